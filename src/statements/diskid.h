// Reading the DISK.ID file of a distribution disk: three lines naming the product, its
// version and the disk's label. The script pass uses it to learn which disk holds the
// running script; the disk checks of the install engine use the same reader.
#pragma once
#include <cstddef>

constexpr size_t DISK_ID_MAX = 1000;  // larger files are refused

// Reads "<drive>:DISK.ID" (the drive's current directory). Each wanted buffer (non-null,
// size > 0) is cleared and receives its line without trailing whitespace. Returns 1
// when all three lines were taken; 0 when the file is there but unusable (too large,
// unreadable, an empty line, a value too long for its buffer -- the last two reported
// to the user); -1 when there is no DISK.ID or it cannot be opened.
int read_id(char drive, char* product, size_t product_size, char* version, size_t version_size,
            char* label, size_t label_size);
