// File entries: @FILE with its clauses (CRC, size, groups, options, overwrite policy,
// output targets by size class) and the output target itself, which
// resolves drive, directory and variables into the output path and ties the file to a
// labelled output floppy of a removable output drive.
#pragma once
#include <cstdint>

struct InstallContext;
struct FileRecord;
struct OutDiskRecord;



// After @FILE (inside @BEGINLIB ... @ENDLIB the entry is a library member). Returns the
// new record, or nullptr when the entry is not selected or fits no output disk (it is
// then freed). The token that ended the entry is given back.
FileRecord* get_file(InstallContext* context);

// The size class (kilobytes) of an output clause keyword, -1 for other tokens.
int32_t clause_class(int token);
// Whether c may stand as itself in an output target.
bool plain_path_char(int c);

// Reads one output target after an output clause: sets out_name,
// out_disk_label and FILE_OUT_ABSOLUTE of the record.
void parse_out(InstallContext* context, FileRecord* file);

// Makes the drive's current output floppy the one labelled like `record` (which is
// freed when that label is known already), or, with no record and no current floppy,
// the drive's default first floppy (whose label the file then carries).
void process_label(FileRecord* file, int drive, OutDiskRecord* record);


// Frees a record of the plan with its texts (out_name only when it is not name), and
// for a library its members.
void free_file_record(FileRecord* file);
// Frees an output floppy record and its label.
void free_out_disk(OutDiskRecord* record);

