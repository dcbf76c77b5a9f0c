// The disk block: @DEFINEDISK ... @ENDDISK with @LABEL and @BEGINLIB ... @ENDLIB.
// get_disk appends one DiskRecord to the plan and links the libraries and file entries
// of the block into it, counting the bytes each planned file needs on its drive.
#pragma once

struct InstallContext;
struct DiskRecord;
struct FileRecord;

// Token code returned when the block stopped at @GOTO (pushed back, goto pending).
constexpr int DISK_GOTO = 148;

// After @DEFINEDISK: reads the block; returns 0 at @ENDDISK or DISK_GOTO at @GOTO.
int get_disk(InstallContext* context);

// Immediate mode, while a split file is expanded: reads on in the script after the file's
// entry -- the rest of its disk block, the statements up to the next @DEFINEDISK, that
// disk's statements -- up to the first @FILE of the next disk's first library, whose
// record it returns (the caller frees it). The library is opened (asked for by its disk's
// label) and its handle stored in *library_handle. nullptr when no disk follows.
// Changing @IMMEDIATE meanwhile ends the installation.
FileRecord* get_disk2(InstallContext* context, int* library_handle);

// The library name of @BEGINLIB: upper case, drive dropped, empty extension "RED".
// Returns a memory-service block (tag "get_disk 2").
char* library_name(const char* text);

// Flags of the block being read (process-wide, one disk block at a time).
struct DiskState {
  bool in_library = false;
  bool disk_unlabelled = false;  // @DEFINEDISK seen, @LABEL not yet
  char* diskid_text = nullptr;   // DISK.ID text of the input drive (tag "get_disk")
  DiskRecord* disk = nullptr;    // the block being read
  bool continuing = false;       // get_disk2 reads on for a split file
  FileRecord* library = nullptr; // current library record
  FileRecord* last_member = nullptr;
  FileRecord* last_file = nullptr;
};
extern DiskState disk_state;
