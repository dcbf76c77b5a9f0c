// Paths and directories: directory search, current drive and directory, path splitting
// and absolutisation, small DOS calls on paths.
#include "drives/paths.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/state.h"
#include "platform/names.h"
#include "screen/prompt.h"
#include "screen/window.h"

namespace {

// Wraps the DOS calls for searching, splitting, completing and changing paths. Buffers that
// outlive a call sit in drive_table_state.paths, are allocated on first use and are dropped by
// drive_table_reset. ESaveCWD must come before ERestoreCWD, and there is one saved slot, so a
// second save replaces the first. make_rel_abs completes a path from a given base or from the
// current directory. The thin wrappers at the end hand the DOS result back, while ERestoreCWD and
// make_rel_abs end the program when a directory cannot be reached or read.
PathsScratch& scratch() { return drive_table_state.paths; }

char upper(char c) { return static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c))); }

// The current directory of drive number (1 = A) as "X:\DIR" into buffer; 0 or 1.
int cwd_of(int drive_number, char* buffer, size_t size) {
  char dir[PATH_BUFFER_SIZE];
  if (dos_get_cwd(drive_number, dir, sizeof dir) != 0) return 1;
  // DOS reports the directory without drive and leading backslash: drive 3 and TOOLS give
  // C:\TOOLS, the root gives C:\. A path that does not fit counts as a failure.
  int n = std::snprintf(buffer, size, "%c:\\%s", 'A' + drive_number - 1, dir);
  return n < 0 || static_cast<size_t>(n) >= size ? 1 : 0;
}

// Removes the last directory of an absolute "X:\A\B\" (never the root).
void drop_last_dir(std::string& dir) {
  size_t root = dir.size() >= 2 && dir[1] == ':' ? 2 : 0;
  if (dir.size() <= root + 1) return;
  size_t end = dir.size() - 1;  // the trailing backslash
  size_t cut = dir.rfind('\\', end - 1);
  if (cut == std::string::npos || cut < root) return;
  dir.erase(cut + 1);
}

}  // namespace

int dir_find_first(const char* pattern, uint16_t attributes, DosFindData* result) {
  DosFindData local{};
  int rc = dos_find_first(pattern, attributes, &local);
  std::memcpy(result, &local, sizeof local);
  return rc;
}

int dir_find_next(DosFindData* result) {
  DosFindData local;
  // The record carries DOS's search state from one call to the next, so result must be the one the
  // last find filled.
  std::memcpy(&local, result, sizeof local);
  int rc = dos_find_next(&local);
  std::memcpy(result, &local, sizeof local);
  return rc;
}

int EDirFind(bool first, const char* pattern, DosFindData* result, uint16_t attributes,
             char* full_name, size_t size) {
  if (!pattern || !*pattern) return 1;
  if (!scratch().find_buffer) EMemCalloc(&scratch().find_buffer, 1, PATH_BUFFER_SIZE, "EDirFind()");
  int rc = first ? dir_find_first(pattern, attributes, result) : dir_find_next(result);
  if (rc != 0) return rc;
  // The directory part: up to the last backslash, or the drive prefix of "X:NAME" so
  // that the full name still points at the searched drive.
  const char* slash = std::strrchr(pattern, '\\');
  // C:\TOOLS\*.DAT gives 9 characters and B:*.DAT gives 2, to which the found name is added. Later
  // calls of a search therefore need the same pattern as the first.
  size_t dir_len = slash ? static_cast<size_t>(slash - pattern) + 1
                         : (pattern[0] && pattern[1] == ':' ? 2 : 0);
  if (dir_len >= PATH_BUFFER_SIZE) return DOSERR_PATH_NOT_FOUND;
  std::memcpy(scratch().find_buffer, pattern, dir_len);
  scratch().find_buffer[dir_len] = '\0';
  int n = std::snprintf(full_name, size, "%s%s", scratch().find_buffer, result->name);
  if (n < 0 || static_cast<size_t>(n) >= size) return DOSERR_PATH_NOT_FOUND;
  return 0;
}

// A tag makes a failure fatal; without one the caller gets 1. With buffer nullptr a block is
// allocated and passes to the caller through out, which must then be given.
int EGetCWD(char** out, char* buffer, size_t size, const char* tag) {
  bool allocated = false;
  if (!buffer) {
    EMemCalloc(&buffer, 1, size, tag ? "EGetCWD" : nullptr);
    if (!buffer) return 1;
    allocated = true;
  }
  if (cwd_of(dos_get_drive() + 1, buffer, size) != 0) {
    if (tag) fatal_message("EGetCWD(): Could not get current directory.");
    if (allocated) EMemFree(&buffer);
    return 1;
  }
  if (out) *out = buffer;
  return 0;
}

void ESaveCWD() {
  if (!scratch().saved_cwd) EMemCalloc(&scratch().saved_cwd, 1, PATH_BUFFER_SIZE, "ESaveCWD()");
  if (EGetCWD(nullptr, scratch().saved_cwd, PATH_BUFFER_SIZE, nullptr) != 0)
    fatal_message("ESaveCWD(): Fehler - unable to save Current Working Directory");
  scratch().cwd_saved = true;
}

void ERestoreCWD() {
  if (!scratch().cwd_saved) fatal_message("Attempt to use ERestoreCWD() without calling ESaveCWD() first");
  int drive = scratch().saved_cwd[0] - 'A';
  dos_set_drive(drive);
  if (dos_get_drive() != drive) fatal_message("ERestoreCWD: Could not change to original drive.");
  // The saved text has the form X:\DIR; past its prefix the rest applies to the current drive,
  // which is why the drive is set first.
  if (dos_chdir(scratch().saved_cwd + 2) != 0)
    fatal_message("ERestoreCWD: Could not change to original directory.");
  scratch().cwd_saved = false;  // each save is restored once
}

// Works on the text alone; parts passed as nullptr are skipped. c:tools/a.b.dat gives C, \tools\,
// a.b and dat. Even a relative directory gets the leading backslash, so the result does not tell
// the two apart.
void split_path(const char* path, char* drive, std::string* dir, std::string* base,
                std::string* ext) {
  const char* p = path;
  char letter = 0;
  if (p[0] && p[1] == ':') {
    letter = upper(p[0]);
    p += 2;
  }
  const char* name = p;
  for (const char* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') name = q + 1;
  std::string directory(p, static_cast<size_t>(name - p));
  std::string file(name);
  if (file == "." || file == "..") {  // a trailing . or .. names a directory
    directory += file + "\\";
    file.clear();
  }
  for (char& c : directory)
    if (c == '/') c = '\\';
  if (!directory.empty() && directory[0] != '\\') directory.insert(0, "\\");
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  std::string stem = file, extension;
  size_t dot = file.rfind('.');
  if (dot != std::string::npos) {
    stem = file.substr(0, dot);
    extension = file.substr(dot + 1);
  }
  if (drive) *drive = letter;
  if (dir) *dir = directory;
  if (base) *base = stem;
  if (ext) *ext = extension;
}

void normalise_path(char* path) {
  for (; *path; ++path)
    if (*path == '/') *path = '\\';
}

void make_rel_abs(char* path, size_t size, const char* base) {
  normalise_path(path);
  std::string rest = path;
  if (rest.size() > 2 && rest.find(':', 2) != std::string::npos) return;
  char cwd[PATH_BUFFER_SIZE];
  std::string result;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (rest.size() > 2 && rest[2] == '\\') return;  // already absolute
    // D:FILE is relative to drive D's own current directory; base is not used for it.
    int letter = upper(rest[0]);
    if (letter < 'A' || letter > 'Z' || cwd_of(letter - 'A' + 1, cwd, sizeof cwd) != 0)
      fatal_message("EGetCWD(): Could not get current directory.");
    result = cwd;
    rest.erase(0, 2);
  } else if (base) {
    result = base;
  } else {
    EGetCWD(nullptr, cwd, sizeof cwd, "make_rel_abs");
    result = cwd;
  }
  for (char& c : result)
    if (c == '/') c = '\\';
  if (result.empty() || result.back() != '\\') result += '\\';

  while (!rest.empty() && rest[0] == '.') {
    if (rest.compare(0, 2, ".\\") == 0) {
      rest.erase(0, 2);
    } else if (rest.compare(0, 3, "..\\") == 0) {
      rest.erase(0, 3);
      drop_last_dir(result);
    } else if (rest == ".") {
      rest.clear();
    } else if (rest == "..") {  // the parent, like "..\"
      rest.clear();
      drop_last_dir(result);
    } else {
      // rest is not shortened here, so the loop relies on fail_run not returning. A name such as
      // .X ends up here too.
      wputs(err_window, "Illegal path specified (> 2 periods!)");
      wputs(err_window, "Filename: %s", path);
      fail_run(err_window);
    }
  }
  if (!rest.empty() && rest[0] == '\\')
    result.erase(result.size() >= 2 && result[1] == ':' ? 2 : 0);
  result += rest;
  std::snprintf(path, size, "%s", result.c_str());
}

bool path_is_file(const char* path) {
  uint16_t attributes = 0;
  return dos_get_attributes(path, &attributes) == 0 && !(attributes & DOS_ATTR_DIRECTORY);
}

int EDelete(const char* path) { return dos_delete(std::string(path).c_str()); }

int ERename(const char* from, const char* to) {
  return dos_rename(std::string(from).c_str(), std::string(to).c_str());
}

int EChDir(const char* path, const char* failure_message) {
  int rc = dos_chdir(std::string(path).c_str());
  // Passed through %s so that a percent sign in the message is not read as a format.
  if (rc != 0 && failure_message) fatal_message("%s", failure_message);
  return rc;
}

int EMkDir(const char* path) { return dos_mkdir(std::string(path).c_str()); }

int ERmDir(const char* path) { return dos_rmdir(std::string(path).c_str()); }

const char* EGetEnv(const char* name) {
  // A name longer than 300 characters is cut before the lookup.
  return dos_getenv(std::string(name).substr(0, 300).c_str());
}
