// The plan's side of the free-space check: the output path of a planned record, the
// recount of the bytes of existing files that the plan will overwrite (check_file over
// every record and library member), and the check run before anything is installed.
// The drive table's counters and the free-space error are in engine/drives.h.
#pragma once
#include <cstddef>

struct InstallContext;
struct FileRecord;

constexpr int OUT_PATH_MAX = 500;  // bytes of an output path buffer, terminator included

// Drive index (0..25) the record is written to: the drive of a full output path, else
// @OUTDRIVE.
int file_out_drive(InstallContext* context, const FileRecord* file);

// Output path of a record as the installer writes it: out_name when it is a full path,
// else the @OUTDRIVE letter, @SUBDIR and out_name (name when out_name is empty).
// Returns false when the path does not fit into size bytes (buffer then holds "").
bool build_output_path(InstallContext* context, const FileRecord* file, char* buffer, size_t size);

// Adds the size of an existing file at the record's output path to the overwritten
// count of its drive or output floppy (drive index 0..25, or -1 for all drives).
void check_file(InstallContext* context, const FileRecord* file, int drive);

// Recomputes the overwritten counts for one drive or, with -1, for all.
void recount(InstallContext* context, int drive);

// The check at the start of the install phase: the stated requirement on the output
// drive, or the bytes needed on every drive. Not enough room shows the free-space
// error and ends the installation.
void plan_check(InstallContext* context);
