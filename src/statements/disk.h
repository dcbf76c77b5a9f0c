// The disk block: @DEFINEDISK ... @ENDDISK with @LABEL and @BEGINLIB ... @ENDLIB.
// get_disk appends one DiskRecord to the plan and links the libraries and file entries
// of the block into it, counting the bytes each planned file needs on its drive.
#pragma once

struct InstallContext;
struct FileRecord;

// Token code returned when the block stopped at @GOTO (pushed back, goto pending).
constexpr int DISK_GOTO = 148;

// After @DEFINEDISK: reads the block; returns 0 at @ENDDISK or DISK_GOTO at @GOTO.
int get_disk(InstallContext* context);

// The library name of @BEGINLIB: upper case, drive dropped, empty extension "RED".
// Returns a memory-service block (tag "get_disk 2").
char* library_name(const char* text);

// Flags of the block being read (process-wide, one disk block at a time).
struct DiskState {
  bool in_library = false;
  bool disk_unlabelled = false;  // @DEFINEDISK seen, @LABEL not yet
  char* diskid_text = nullptr;   // DISK.ID text of the input drive (tag "get_disk")
  FileRecord* library = nullptr; // current library record in plan mode
  FileRecord* last_member = nullptr;
  FileRecord* last_file = nullptr;
};
extern DiskState disk_state;
