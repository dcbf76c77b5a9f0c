// Output files and directories: opening a file the installer writes (overwrite policy,
// continuing a file written in pieces, appending, the right output floppy, missing
// directories), creating a directory path, and the small operations on written files:
// date and time, attributes, the size of a file by name.
#pragma once
#include <cstdint>

struct InstallContext;
struct FileRecord;

// Overwrite policies of FileRecord::overwrite (token codes); any other value overwrites.
enum : uint16_t {
  POLICY_OVERWRITE = 82,
  POLICY_ASKOVERWRITE = 83,
  POLICY_NOOVERWRITE = 101,
};

// Opens the record's output file for writing and returns the handle, or -1 when the file
// is not to be written (the record is then marked skipped, FILE_SKIPPED). Continues a
// file written in pieces (ram_flushed not 0) and appends (FILE_APPEND) at the end of the
// existing file; otherwise an existing file is kept, asked about or replaced by the
// record's policy, and is deleted only right before its replacement is created. Missing
// directories of the path are created. From here until the writer calls
// dos_output_end (platform/outfile.h) the file counts as being written: a way out of the
// program meanwhile deletes it (or cuts an appended file back to what it held).
int s_open_out(InstallContext* context, FileRecord* record);

// Creates every missing directory of dir ("\A\B\" or "\A\B") on drive (letter), from the
// root down, showing "Erstelle: <name>" for each. The drive becomes the current drive
// and its current directory is left changed: callers save and restore them.
void mkpath(InstallContext* context, char drive, const char* dir);
// mkpath that leaves the current drive, its directory and the directory of drive as they
// were.
void mkpath_keep_cwd(InstallContext* context, char drive, const char* dir);

// Gives an open file its date and time (stamp: DOS time in the low 16 bits, DOS date in
// the high 16 bits). 0, or -1 when it could not be set: without a tag at once, with a
// tag after the user chose to ignore it (or to abort, which ends the installation).
int set_ftime(int handle, uint32_t stamp, const char* name, const char* tag);
// The stamp of an open file, 0 on failure.
uint32_t get_ftime(int handle);

// Attributes by path: the DOS status (0, or -1 with the DOS error left).
int get_fattr(const char* path, uint8_t* attributes);
int set_fattr(const char* path, uint8_t attributes);

// Size of a file by name (read-only, hidden, system and archive files are found), or -1
// when there is no such file.
int64_t fsize_by_name(const char* path);
