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

