// Distribution disks and output floppies: the DISK.ID file (three lines naming the
// product, its version and the disk's label), reading and writing it, asking for the
// right distribution disk in the input drive and for a fitting floppy in an output
// drive. The script pass uses the same reader to learn which disk holds the script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct InstallContext;
struct DiskRecord;
struct FileRecord;

constexpr size_t DISK_ID_MAX = 1000;    // larger files are refused
constexpr size_t DISK_ID_LINE = 256;    // the line buffers of the disk checks

// Reads "<drive>:DISK.ID" (the drive's current directory). Each wanted buffer (non-null,
// size > 0) is cleared and receives its line without trailing whitespace. Returns 1
// when all three lines were taken; 0 when the file is there but unusable (too large,
// unreadable, an empty line, a value too long for its buffer -- the first and the last
// reported to the user); -1 when there is no DISK.ID or it cannot be opened (the DOS
// error is left for the caller's report).
int read_id(char drive, char* product, size_t product_size, char* version, size_t version_size,
            char* label, size_t label_size);

// Writes "<drive>:\DISK.ID" with @NAME, @VERSION and the label, each line ended by LF CR.
// drive: a letter, or a drive number 0 to 25.
void make_id(InstallContext* context, const char* label, int drive);

// Returns 0 once the disk of the plan is in the input drive (@INDRIVE): its DISK.ID
// names this product and version and the disk's label. Asks until it is; Esc or A at
// the prompts ends the installation.
int new_in_disk(InstallContext* context, DiskRecord* disk);

// Returns once a floppy for the record is in its output drive: the record's output
// floppy (or one the user agreed to take over), with room for what the plan writes on
// it. A blank floppy gets its DISK.ID at once. Marks the output floppy labelled.
void new_out_disk(InstallContext* context, FileRecord* record);

