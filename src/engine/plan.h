// The installation plan: the one InstallContext and the records hung from it for the
// distribution disks, the files and libraries to install and their members.
//
// The plan is built by the script pass and read by the install phase and the system
// file editors afterwards. Records live until the program ends (except those of
// immediate mode). Texts are memory-service blocks.
#pragma once
#include <cstdint>

struct Variable;
struct AutoexecChanges;
struct ConfigChanges;
struct OptionNode;

// InstallContext::flags
enum : uint8_t {
  PROJECT_VERIFY = 0x02,  // @VERIFY: verify every file
  PROJECT_TERSE = 0x04,   // @TERSE: quiet installing display
};

struct FileRecord;

struct DiskRecord {
  char* label;        // @LABEL, compared with the disk's DISK.ID
  FileRecord* files;  // plain files and libraries in script order
  DiskRecord* next;
};

// FileRecord::flags
enum : uint8_t {
  FILE_APPEND = 0x01,      // @APPENDTO: append to an existing output file
  FILE_COMPRESSED = 0x02,  // @DECOMPRESS: the source must be expanded
  FILE_VERIFY = 0x04,      // @CRC given: verify the CRC
  FILE_WRITTEN = 0x08,     // the install phase has written the file completely
  FILE_KIND_MASK = 0x30,
  FILE_KIND_PLAIN = 0x00,
  FILE_KIND_LIBRARY = 0x10,
  FILE_KIND_MEMBER = 0x20,
  FILE_OUT_ABSOLUTE = 0x40,  // out_name is a full path with drive
  FILE_SKIPPED = 0x80,       // the install phase passes the file by: it is not written
};

// FileRecord::flags2
enum : uint8_t {
  FILE2_WILDCARD = 0x02,    // name is a pattern with ? or *
  FILE2_LAST_PIECE = 0x04,  // the last (or only) fragment of its file
  FILE2_JOINED = 0x08,      // a split file's continuation, read by its join: passed by after
};

struct FileRecord {
  char* name;            // source name, upper case; a library's path; a member name or pattern
  uint32_t date_time;    // engine
  uint32_t orig_size;    // @SIZE, 0 when not given
  uint32_t stored_size;  // @SIZE at first; the engine replaces it
  uint32_t data_offset;  // engine
  uint32_t ram_flushed;  // engine
  uint32_t ram_read;     // engine
  uint16_t crc_orig;     // @CRC
  uint16_t crc_stored;   // @CRC
  char* out_disk_label;  // output floppy of a removable output drive
  char* out_name;        // relative to the output directory, or full (FILE_OUT_ABSOLUTE); may equal name
  uint8_t technique;     // engine
  uint8_t flags;         // FILE_*
  uint8_t flags2;        // FILE2_*
  uint16_t piece;        // engine
  uint16_t overwrite;    // token code: 82 @OVERWRITE (default), 83 @ASKOVERWRITE, 101 @NOOVERWRITE
  uint8_t* ram_pos;      // engine
  FileRecord* members;   // library: its first member
  FileRecord* next;      // next in the disk's list; among members, the next member
};

struct InstallContext {
  Variable* name_var;       // @NAME
  Variable* version_var;    // @VERSION
  Variable* indrive_var;    // @INDRIVE
  Variable* outdrive_var;   // @OUTDRIVE
  uint8_t flags;            // PROJECT_*
  uint32_t required_space;  // @REQUIRES bytes; 0 = count the file sizes
  OptionNode* options;      // the option-number set
  AutoexecChanges* autoexec_changes;
  ConfigChanges* config_changes;
  Variable* subdir_var;     // @SUBDIR
  char* selected_groups;    // selected group letters; nullptr = no selection made
  DiskRecord* disks;        // non-null makes the program run the install phase
};

// The variables of the plan: the context's record when the registry stored it there,
// otherwise the store's (a missing one is fatal).
Variable* context_var(InstallContext* context, Variable* InstallContext::*field, const char* name);

// The output drive's letter (@OUTDRIVE), upper case.
char outdrive_letter(InstallContext* context);
// The internal flag REQUIRES_HARDDISK (0 when the name does not exist).
bool requires_harddisk();

