// Script locator: path building, opening with the drive and disk questions, and
// suspend/resume of the script around other work.
#include "statements/locator.h"
#include "statements/state.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "platform/dos.h"
#include "screen/menu.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/store.h"
#include "statements/compile.h"

namespace {

constexpr size_t PATH_SIZE = 260;


const char* file_name_source() { return script_file_path(); }
unsigned long line_source() { return reader_line(); }

void ensure_buffers() {
  LocatorState& l = statements.locator;
  if (l.path) return;
  EMemCalloc(&l.path, PATH_SIZE, 1, "open_data");
  EMemCalloc(&l.cwd, PATH_SIZE, 1, "open_data");
  EMemCalloc(&l.drive, 5, 1, "open_data");
  EMemCalloc(&l.dir, PATH_SIZE, 1, "open_data");
}

// Current drive and directory as "X:\DIR" ("X:\" at the root) into statements.locator.cwd.
void current_directory() {
  char dir[PATH_SIZE - 4] = "";
  if (dos_get_cwd(0, dir, sizeof dir) != 0) dir[0] = '\0';
  std::snprintf(statements.locator.cwd, PATH_SIZE, "%c:\\%s", 'A' + dos_get_drive(), dir);
}

// Builds the script path from a path the caller gave: drive (made current), directory
// (the drive's current one when none is given; kept relative when written relative),
// name (DORVANT) and extension (DAT).
void build_from_path(char* given) {
  LocatorState& l = statements.locator;
  for (char* p = given; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');

  const char* rest = given;
  char letter;
  if (is_letter(given[0]) && given[1] == ':') {
    letter = given[0];
    dos_set_drive(letter - 'A');
    rest = given + 2;
  } else {
    letter = static_cast<char>('A' + dos_get_drive());
  }

  // Directory: everything up to the last backslash; then name and extension.
  const char* last_slash = std::strrchr(rest, '\\');
  const char* file = last_slash ? last_slash + 1 : rest;
  if (last_slash) {
    size_t n = static_cast<size_t>(last_slash - rest) + 1;
    std::snprintf(l.dir, PATH_SIZE, "%s%.*s", rest[0] == '\\' ? "" : "\\", static_cast<int>(n),
                  rest);
  } else {
    current_directory();
    std::snprintf(l.dir, PATH_SIZE, "%s", l.cwd + 2);
  }
  char name[PATH_SIZE], ext[PATH_SIZE];
  const char* dot = std::strchr(file, '.');
  if (dot) {
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(dot - file), file);
    std::snprintf(ext, sizeof ext, "%s", dot + 1);
  } else {
    std::snprintf(name, sizeof name, "%s", file);
    ext[0] = '\0';
  }
  if (!name[0]) std::strcpy(name, "DORVANT");
  if (!ext[0]) std::strcpy(ext, "DAT");

  size_t len = std::strlen(l.dir);
  if (len > 0 && l.dir[len - 1] == '\\') l.dir[--len] = '\0';
  // A directory written relative ("SUB\X") stays relative to the drive's current one.
  const char* first_slash = std::strchr(given, '\\');
  bool has_drive = given[0] && given[1] == ':';
  if (first_slash && first_slash != given && !(has_drive && first_slash == given + 2) &&
      l.dir[0] == '\\')
    std::memmove(l.dir, l.dir + 1, std::strlen(l.dir));

  // A path too long for DOS becomes empty, so that the open fails rather than opening
  // a shortened name.
  if (std::snprintf(l.path, PATH_SIZE, "%c:%s\\%s.%s", letter, l.dir, name, ext) >=
      static_cast<int>(PATH_SIZE))
    l.path[0] = '\0';
}

void build_default_path() {
  current_directory();
  size_t len = std::strlen(statements.locator.cwd);
  if (len > 0 && statements.locator.cwd[len - 1] == '\\') statements.locator.cwd[len - 1] = '\0';
  std::snprintf(statements.locator.path, PATH_SIZE, "%s\\DORVANT.DAT", statements.locator.cwd);
}

// The script's disk has gone from its drive: ask for it back.
void ask_for_script_disk() {
  clear_viewport();
  wputs(key_window, "Please remove the disk in drive %c:", statements.locator.path[0]);
  wputs(key_window, "and replace it with the disk labeled:");
  wputs(key_window);
  const char* label = statements.compile.current_disk_label;
  wputs(key_window, "%s", label ? label : "");
  wputs(key_window);
  wputs(key_window, "Press the [Esc] key to abort");
  wputs(key_window, "Beliebige Taste dr\x81" "cken, wenn fertig...");
  // Without its script the run cannot go on: Esc here ends it as a failure.
  std::string failure = std::string("Please remove the disk in drive ") + statements.locator.path[0] +
                        ":\nand replace it with the disk labeled:\n" + (label ? label : "");
  abort_is_failure(failure.c_str());
  wait_any_key(key_window);
  abort_is_failure(nullptr);
}

// The script is not where it was looked for: let the user choose the input drive.
void get_in_drive() {
  if (const char* text = dos_error_text()) {
    int len = static_cast<int>(std::strlen(text));
    write_at(1, (80 - len) / 2, text, 0xCF);
  }
  bool exists[26];
  for (int d = 0; d < 26; ++d) exists[d] = (drive_table(d).flags & DRIVE_EXISTS) != 0;

  set_cursor(2, 12);
  wputs(console_window, "DORVANT.EXE konnte nicht die zu installierende Software finden.\n");
  set_cursor(4, 24);
  wputs(console_window, "Bitte w\x84hle das EINGABE Laufwerk:");
  set_cursor(16, 1);
  wputs(console_window, "\tDas EINGABE Laufwerk beinhaltet normaler weise die\n");
  wputs(console_window, "\terste Diskette (oder CD) der zu installierenden Software.\n");

  char* items[26];
  char letters[26];
  int n = 0, preselected = 0;
  for (int d = 0; d < 26; ++d) {
    if (!exists[d]) continue;
    EMemCalloc(&items[n], 16, 1, "get_in_drive");
    std::snprintf(items[n], 16, "Laufwerk %c:", 'A' + d);
    letters[n] = static_cast<char>('A' + d);
    if (letters[n] <= statements.locator.path[0]) preselected = n;
    ++n;
  }
  int v = n - 1 < 7 ? n - 1 : 7;
  int chosen = select_menu(items, 7, 34, 7 + v, 46, n - 1, preselected, false);
  char letter = chosen >= 0 ? letters[chosen] : 0;
  for (int i = 0; i < n; ++i) EMemFree(&items[i]);
  if (chosen < 0) abort_run(false);
  std::snprintf(statements.locator.path, PATH_SIZE, "%c:\\DORVANT.DAT", letter);
  clear_viewport();
}

// Puts the opened script into the built-ins @SCRIPTFILE and @INDRIVE when the
// variable store holds them.
void publish_builtins(bool first_open) {
  if (Variable* v = lookup_var("@SCRIPTFILE")) {
    if (v->small == 1 && v->text) EMemFree(&v->text);
    v->text = nullptr;
    EMemPerm(&v->text, statements.locator.path);
    v->small = 1;
  }
  if (first_open)
    if (Variable* v = lookup_var("@INDRIVE")) v->small = static_cast<uint8_t>(statements.locator.in_drive);
}

}  // namespace

void link_locator_reports() { reports_set_script_source(file_name_source, line_source); }

int open_data(InstallContext* context, char* path) {
  LocatorState& l = statements.locator;
  reader_set_line_start(true);
  ensure_buffers();

  bool keep = l.script_opened && (!path || std::strcmp(path, l.path) == 0);
  if (!keep) {
    if (path)
      build_from_path(path);
    else
      build_default_path();
  }

  for (;;) {
    int handle = dos_open(l.path, DOS_READ);
    if (handle >= 0) {
      bool first_open = !l.script_opened;
      if (first_open) {
        l.in_drive = l.path[0];
        l.drive[0] = l.path[0];
        l.drive[1] = '\0';
        l.script_opened = true;
      }
      publish_builtins(first_open);
      set_reader_handle(handle);  // the lexer reads the script from here on
      return handle;
    }
    if (l.script_opened && l.path[0] == l.in_drive)
      ask_for_script_disk();
    else
      get_in_drive();
  }
}

void suspend_script(int* handle) {
  SuspendRecord& s = statements.suspended;
  s.offset = reader_tell();
  s.budget = reader_budget();
  s.line = reader_line();
  s.screen_saved = statements.locator.save_screen_on_suspend;
  if (s.screen_saved) {
    if (!scr_push(0, 0, 24, 79)) fatal_message("%s", scr_push_failure());
    get_cursor(&s.cursor_row, &s.cursor_col);
    s.cursor_shape = get_cursor_shape();
  }
  dos_close(*handle);
  if (reader_handle() == *handle) set_reader_handle(-1);
  *handle = -1;
}

void resume_script(InstallContext* context, int* handle) {
  SuspendRecord& s = statements.suspended;
  *handle = open_data(context, nullptr);
  reset_reader();
  if (dos_seek(*handle, s.offset, DOS_SEEK_SET) != s.offset)
    fatal_message("Kann die Skript Datei \"DORVANT.DAT\" nicht wieder \x94" "ffnen.");
  reader_set_budget(s.budget);
  reader_set_line(s.line);
  // The screen comes back only if suspend saved it, whatever the flag says now.
  if (s.screen_saved) {
    s.screen_saved = false;
    scr_pop();
    set_cursor_shape(s.cursor_shape);
    set_cursor(s.cursor_row, s.cursor_col);
  }
}

const char* script_file_path() { return statements.locator.script_opened ? statements.locator.path : ""; }
char script_in_drive() { return statements.locator.in_drive; }
