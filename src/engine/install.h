// The install phase: walks the plan disk by disk and record by record and puts every
// selected file in place -- stored files through the RAM buffer, compressed files
// expanded straight into their output file -- reads written files back to check their
// CRC when asked, and lets the user skip a damaged file.
#pragma once
#include <cstdint>

struct InstallContext;
struct DiskRecord;
struct FileRecord;


// The install phase: the free-space check of the plan, then every disk's files.
void install(InstallContext* context);

// Puts the engine's state (the install loop, the RAM buffer's bookkeeping, the output
// and input sides, the decompressor's settings, what became of each file) back as it is
// when the process starts. The decoder is deleted; the memory-service blocks the state
// points to stay with the memory service (free_all).
void engine_reset();

// Expands one compressed file or member from *handle (positioned on its data) into its
// output file; a file split over disks is joined through the input side's next-fragment
// step, and *handle is then the handle of the last fragment's library. A file that is
// not to be written is passed by. Damaged input asks whether to skip the file.
void expand_file(InstallContext* context, DiskRecord* disk, FileRecord* record, int* handle);

// Reads a written file back from handle (orig_size bytes from its position, which is
// kept) and, when the record carries a CRC to check, compares it; a mismatch asks
// whether to skip the file. A plain stored file without a CRC to check keeps the CRC
// read in crc_orig and crc_stored.
void verify_crc(InstallContext* context, FileRecord* record, int handle, const char* name);
