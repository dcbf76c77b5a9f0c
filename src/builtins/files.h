// File and drive built-ins: tests for files and directories, sizes, dates and
// attributes, deleting, copying, renaming, creating directories, file CRCs, appending
// text to a file, and what the drive table knows about a drive.
//
// Every path goes through the platform's DOS services and so stays on the mapped
// drives. Paths are upper-cased before use. A directory search here is the DOS search
// with the attribute mask 27h (files only) or 37h (directories too).
#pragma once
#include <cstdint>
#include <string>

struct InstallContext;
struct Variable;

enum : uint16_t {
  SEARCH_FILES = 0x27,     // read-only, hidden, system, archive
  SEARCH_ENTRIES = 0x37,   // the same and directories
};

void exists_handler(InstallContext* context, Variable* self);
void direxists_handler(InstallContext* context, Variable* self);
void filesize_handler(InstallContext* context, Variable* self);
void filedate_handler(InstallContext* context, Variable* self);
void fileattr_handler(InstallContext* context, Variable* self);  // @FILEATTR, @CHMOD
void delete_handler(InstallContext* context, Variable* self);
// @COPY (sources, destination): into a directory, onto names a pattern gives, or onto
// one name; a file copied onto itself is left as it is.
void copy_handler(InstallContext* context, Variable* self);
void rename_handler(InstallContext* context, Variable* self);
// @MKDIR (path): 0 when the directory exists afterwards (or already did), 1 for an
// empty path, 2 when its drive cannot be made current, 3 when it could not be made.
void mkdir_handler(InstallContext* context, Variable* self);
void crcfile_handler(InstallContext* context, Variable* self);  // @CRCFILE, @FILECRC
void write_handler(InstallContext* context, Variable* self);
// @DRIVEEXISTS, @DRIVESIZE, @DRIVEFREE, @DRIVEREMOTE
void drive_handler(InstallContext* context, Variable* self);
void drivecdrom_handler(InstallContext* context, Variable* self);
void disk_handler(InstallContext* context, Variable* self);  // @DISKSIZE, @DISKFREE
void removable_handler(InstallContext* context, Variable* self);

// The name a destination pattern gives a source name (a bare file name): the
// pattern's directory, then its file part with "*" and "?" filled from the name
// (\DIR\*.BAK and FILE.TXT give \DIR\FILE.BAK; NEW?.* and A.TXT give NEW.TXT).
// At most 149 characters.
std::string expand_wild(const char* pattern, const char* name);

// The attribute byte after applying changes such as "R+H-" (R, H, S, A in either case,
// each followed by + or -). A letter followed by anything else, or any other
// character, is a syntax error.
uint8_t apply_attr_changes(uint8_t attributes, const char* changes);
