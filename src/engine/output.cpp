// Output files and directories.
#include "engine/output.h"
#include "engine/state.h"

#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "drives/paths.h"
#include "engine/diskid.h"
#include "engine/fileops.h"
#include "engine/outcomes.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "engine/progress.h"
#include "platform/dos.h"
#include "platform/outfile.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"

namespace {


constexpr int CREATE_MODE = OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC | OPEN_BINARY;
constexpr int CREATE_PERMISSION = PERM_READ | PERM_WRITE;

// Shows the text of the last DOS failure, when there is one.
void show_dos_error(int window) {
  const char* text = dos_error_text();
  if (text) wputs(window, "%s", text);
}

// Creates the file (emptied when it exists) once the directories are there; asks to
// retry or abort while that fails.
int create_after_mkpath(const char* path, int mode) {
  for (;;) {
    int handle = s_open(path, mode, CREATE_PERMISSION, nullptr);
    if (handle >= 0) return handle;
    show_dos_error(warn_window);
    wputs(warn_window, "Kann die Ausgabedatei nicht \x94" "ffnen");
    wputs(warn_window, "Dateiname: %s", path);
    ask_retry(warn_window);
  }
}

// Creates the missing directories of the path (the current drive and directory are
// kept) and opens the file with mode.
int open_with_mkpath(InstallContext* context, const char* path, int mode) {
  char drive = 0;
  std::string dir;
  split_path(path, &drive, &dir, nullptr, nullptr);
  if (dir.empty() || !drive) fatal_message("Kann die Ausgabedatei \"%s\" nicht \x94" "ffnen.", path);
  mkpath_keep_cwd(context, drive, dir.c_str());
  return create_after_mkpath(path, mode);
}

// Continues a stored file written in pieces, or appends a stored file to an existing one.
int reopen_for_append(InstallContext* context, FileRecord* record, const char* path) {
  if (!path_is_file(path)) fatal_message("Unable to reopen output file: \"%s\"", path);
  int handle = s_open(path, OPEN_WRITE | OPEN_APPEND | OPEN_BINARY, 0, nullptr);
  if (handle < 0) fatal_message("Unable to reopen output file: \"%s\"", path);
  int64_t size = s_seek(handle, 0, DOS_SEEK_END, path, "reopening output file");
  // A further piece continues the file being written; an appended file keeps what it held.
  dos_output_begin(handle, path, record->ram_flushed != 0 ? -1 : size);
  if (record->flags & FILE_APPEND) display_copy_progress(context, "Appending: %s", path);
  return handle;
}

// Appends an expanded file: the existing contents stay, a missing file is created.
int open_for_expanded_append(InstallContext* context, const char* path) {
  display_copy_progress(context, "Anh\x84ngen: %s", path);
  constexpr int mode = OPEN_WRITE | OPEN_CREATE | OPEN_BINARY;
  bool existed = path_is_file(path);
  int handle = s_open(path, mode, CREATE_PERMISSION, nullptr);
  if (handle < 0) handle = open_with_mkpath(context, path, mode);
  int64_t size = s_seek(handle, 0, DOS_SEEK_END, path, "reopening output file");
  dos_output_begin(handle, path, existed ? size : -1);
  return handle;
}

// Marks the record skipped after telling so; the file at the path is not touched.
int skip(InstallContext* context, FileRecord* record, const char* path) {
  display_copy_progress(context, "\x9A" "berspringe: %s", path);
  record->flags |= FILE_SKIPPED;
  return -1;
}

bool user_allows_overwrite(const char* path) {
  wputs(check_window, "Die Datei \"%s\" existiert bereits und wird jetzt", path);
  wputs(check_window, "\x81" "berschrieben. Bist Du sicher, da\xE1 Du diese Datei \x81" "berschreiben willst?");
  wputs(check_window);
  wputs(check_window, "\x9A" "berschreiben (J/N)?");
  return ask_yes_no(check_window) == 1;
}

}  // namespace

namespace {

int open_out(InstallContext* context, FileRecord* record) {
  if (!engine.output.path) EMemCalloc(&engine.output.path, OUT_PATH_MAX, 1, "s_open_out");
  char* path = engine.output.path;
  if (!build_output_path(context, record, path, OUT_PATH_MAX))
    fatal_message("Kann die Ausgabedatei \"%s\" nicht \x94" "ffnen.", record->out_name ? record->out_name : "");

  int drive = to_upper_ascii(static_cast<unsigned char>(path[0])) - 'A';
  if (drive >= 0 && drive < 26 && drive_counts_removable(drive) && !requires_harddisk())
    new_out_disk(context, record);

  bool append = record->flags & FILE_APPEND, expand = record->flags & FILE_COMPRESSED;
  if (record->ram_flushed != 0 || (append && !expand)) return reopen_for_append(context, record, path);
  if (append) return open_for_expanded_append(context, path);

  // Most files are new: created exclusively, in one step, which tells that the file did
  // not exist without a lookup of its own. Quietly: any failure (the file exists, a
  // write-protected or empty drive, a missing directory) goes the usual way below, with
  // its questions in their order.
  CriticalHandler handler = dos_get_critical_handler();
  dos_set_critical_handler(nullptr);
  int created = s_open(path, CREATE_MODE | OPEN_EXCL, CREATE_PERMISSION, nullptr);
  dos_set_critical_handler(handler);
  if (created >= 0) {
    dos_output_begin(created, path, -1);
    display_copy_progress(context, "Schreibe: %s", path);
    return created;
  }

  if (path_is_file(path)) {
    switch (record->overwrite) {
      case POLICY_NOOVERWRITE:
        return skip(context, record, path);
      case POLICY_ASKOVERWRITE:
        if (!user_allows_overwrite(path)) return skip(context, record, path);
        break;
      default:
        display_copy_progress(context, "Schreibe: %s", path);
        break;
    }
    // The old file goes now that its replacement is written at once.
    EDelete(path);
  } else {
    display_copy_progress(context, "Schreibe: %s", path);
  }
  for (;;) {
    int handle = s_open(path, CREATE_MODE, CREATE_PERMISSION, nullptr);
    if (handle >= 0) {
      dos_output_begin(handle, path, -1);
      return handle;
    }
    int retry = 0;
    const char* text = dos_error_text(&retry);
    if (!retry) break;  // typically a missing directory
    std::string error = text ? text : "";
    wputs(warn_window, "Kann die Datei %s nicht \x94" "ffnen. Ohne diese Datei kannn die", path);
    wputs(warn_window, "Installation nicht fortgef\x81hrt werden.");
    if (!error.empty()) {
      wputs(warn_window);
      wputs(warn_window, "%s", error.c_str());
    }
    ask_retry(warn_window);
  }
  int handle = open_with_mkpath(context, path, CREATE_MODE);
  dos_output_begin(handle, path, -1);
  return handle;
}

}  // namespace

int s_open_out(InstallContext* context, FileRecord* record) {
  int handle = open_out(context, record);
  // Only the overwrite policy passes a file by.
  if (handle >= 0)
    outcome_begin(record, engine.output.path);
  else
    outcome_passed(record, engine.output.path,
                   record->overwrite == POLICY_NOOVERWRITE ? FileOutcome::kept : FileOutcome::skipped);
  return handle;
}

void mkpath(InstallContext* context, char drive, const char* dir) {
  int number = to_upper_ascii(static_cast<unsigned char>(drive)) - 'A';
  dos_set_drive(number);
  if (dos_get_drive() != number) {
    const char* text = dos_error_text();
    std::string error = text ? text : "";
    if (!error.empty()) wputs(err_window, "%s", error.c_str());
    wputs(err_window, "Kann nicht auf das %c: Laufwerk wechseln", 'A' + number);
    wputs(err_window);
    if (!error.empty()) wputs(err_window, "%s", error.c_str());
    fail_run(err_window);
  }
  if (!engine.output.dir) EMemCalloc(&engine.output.dir, PATH_BUFFER_SIZE, 1, "mkpath");
  std::strncpy(engine.output.dir, dir, PATH_BUFFER_SIZE - 1);
  size_t length = std::strlen(engine.output.dir);
  if (length > 0 && engine.output.dir[length - 1] == '\\') engine.output.dir[--length] = '\0';

  EChDir("\\", nullptr);
  std::string made = std::string(1, static_cast<char>('A' + number)) + ":";
  for (char* part = engine.output.dir; *part;) {
    char* end = std::strchr(part, '\\');
    if (end) *end = '\0';
    if (*part) made += std::string("\\") + part;
    if (*part && EChDir(part, nullptr) != 0) {
      display_copy_progress(context, "Erstelle: %s", part);
      if (EMkDir(part) != 0) fatal_message("Kann kein neues Verzeichnis erstellen\nVerzeichnis: %s", part);
      outcome_dir(made.c_str());
      if (EChDir(part, nullptr) != 0)
        fatal_message("Kann nicht in das neue Verzeichnis wechseln\nVerzeichnis: %s", part);
    }
    if (!end) break;
    part = end + 1;
  }
}

void mkpath_keep_cwd(InstallContext* context, char drive, const char* dir) {
  // mkpath leaves the drive in the directory it made last: that drive's own current
  // directory comes back too, since "X:DISK.ID" and other relative names of the drive
  // are read from it.
  char cwd[PATH_BUFFER_SIZE] = {};
  int number = to_upper_ascii(static_cast<unsigned char>(drive)) - 'A';
  std::string restore = std::string(1, static_cast<char>('A' + number)) + ":\\";
  if (dos_get_cwd(number + 1, cwd, sizeof cwd) == 0) restore += cwd;
  ESaveCWD();
  mkpath(context, drive, dir);
  ERestoreCWD();
  dos_chdir(restore.c_str());
}

int set_ftime(int handle, uint32_t stamp, const char* name, const char* tag) {
  uint16_t time = static_cast<uint16_t>(stamp & 0xFFFF), date = static_cast<uint16_t>(stamp >> 16);
  while (dos_set_file_time(handle, date, time) != 0) {
    if (!tag) return -1;
    wputs(warn_window, "%s", tag);
    show_dos_error(warn_window);
    wputs(warn_window, "Unable to change time/date information");
    if (name) wputs(warn_window, "for file: %s", name);
    if (ask_retry_ignore(warn_window) == ignore) return -1;
  }
  return 0;
}

uint32_t get_ftime(int handle) {
  uint16_t date = 0, time = 0;
  if (dos_get_file_time(handle, &date, &time) != 0) return 0;
  return static_cast<uint32_t>(date) << 16 | time;
}

int get_fattr(const char* path, uint8_t* attributes) {
  uint16_t a = 0;
  int rc = dos_get_attributes(path, &a);
  if (rc == 0) *attributes = static_cast<uint8_t>(a);
  return rc;
}

int set_fattr(const char* path, uint8_t attributes) { return dos_set_attributes(path, attributes); }

int64_t fsize_by_name(const char* path) {
  DosFindData found;
  constexpr uint16_t any_file = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
  if (dir_find_first(path, any_file, &found) != 0) return -1;
  return found.size;
}
