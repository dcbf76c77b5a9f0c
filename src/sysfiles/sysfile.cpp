// What both system file editors share: the boot disk check, the change mode with its
// fallbacks, opening the old and the new file, writing lines, the undo of an
// unfinished write, and the report at the end.
#include "sysfiles/sysfiles.h"
#include "sysfiles/state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/reports.h"
#include "drives/drives.h"
#include "drives/paths.h"
#include "engine/fileops.h"
#include "engine/plan.h"
#include "platform/dos.h"
#include "platform/fatal_signals.h"
#include "platform/report.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/file.h"
#include "statements/outdrive.h"

// Decides which system file is read and which is written, and keeps what is needed to take back a
// write that is broken off. An editor calls prepare_system_file, read_system_file, then
// read_system_line and finish_line as often as needed, close_system_file and at last
// report_system_file. Once a question about the mode is answered, the mode can only fall, from
// modifying the file to a prototype to a bare listing. The global state holds the boot disk answer
// for the whole run and the undo record, which is armed before the new file is opened and disarmed
// after both files are closed.
SysfilesState sysfiles;

namespace {

constexpr const char* WRITE_TAG = "modify:finish_line";
constexpr const char* OPEN_TAG = "prepare_system_file";
constexpr int MESSAGE_MAX = 400;  // a change message is cut rather than overrunning a window

// dir must begin and end with a backslash, since none is added here: drive C, "\" and "CONFIG.SYS"
// give "C:\CONFIG.SYS".
std::string full_name(char drive, const char* dir, const char* name) {
  std::string path(1, drive);
  path += ':';
  path += dir;
  path += name;
  return path;
}

// A plain file (not a directory) at path. A drive that is not ready only says no.
bool file_exists(const std::string& path) {
  bool found = path_is_file(path.c_str());
  if (!found) dos_error_text();  // forget a critical error of the probe
  return found;
}

void delete_if_present(const std::string& path) {
  if (file_exists(path)) dos_delete(path.c_str());
}

int create_silent(const std::string& path) {
  // The null tag takes the place of the caller name given in the other opens; here a failure is an
  // expected outcome that the caller handles by falling back, so the DOS error is cleared as well.
  int handle = s_open(path.c_str(), OPEN_READWRITE | OPEN_CREATE | OPEN_TRUNC | OPEN_BINARY,
                      PERM_READ | PERM_WRITE, nullptr);
  if (handle < 0) dos_error_text();
  return handle;
}

// Shows the text of the failed DOS call, if there is one, and waits for a key.
void show_dos_error() {
  // Fetching the text also clears the error, so it is taken once and kept for the output.
  if (const char* text = dos_error_text()) {
    wputs(warn_window, "%s", text);
    wait_any_key(warn_window);
  }
}

// The way out: an unfinished new file goes and the original is put back.
void undo_unfinished_write() {
  SysfilesState& s = sysfiles;
  if (!s.writing) return;
  // Cleared first, so that a second pass through the exit path does nothing.
  s.writing = false;
  // The partial file is closed before it is deleted, and deleted before the rename, because the
  // original needs that name back.
  if (s.out_handle >= 0) dos_close(s.out_handle);
  s.out_handle = -1;
  if (!s.written.empty()) dos_delete(s.written.c_str());
  // restore_from is empty when no old file was moved aside; then deleting the new file is the
  // whole undo.
  if (!s.restore_from.empty()) dos_rename(s.restore_from.c_str(), s.restore_to.c_str());
  dos_unguard_rewrite();
}

// The write is over (complete, or it never started): no exit undoes it any more.
void disarm_undo() {
  sysfiles.writing = false;
  dos_unguard_rewrite();
}

// From here until close_system_file a run that ends (through the editor's RewriteScope),
// or a signal that ends the program, undoes the write.
void arm_undo(const std::string& written, const std::string& restore_from, const std::string& restore_to) {
  SysfilesState& s = sysfiles;
  s.writing = true;
  s.out_handle = -1;
  s.written = written;
  s.restore_from = restore_from;
  s.restore_to = restore_to;
  dos_guard_rewrite(written.c_str(), restore_from.c_str(), restore_to.c_str());
}

// The edit of an editor that has done its work.
void record_edit(const SystemFile& f) {
  if (!sysfiles.new_partial.empty()) sysfiles.new_lines.push_back(sysfiles.new_partial);
  sysfiles.new_partial.clear();
  SystemFileEdit e{};
  e.file = full_name(f.drive, "\\", f.file);
  e.mode = f.mode;
  if (f.mode == TOK_OVERWRITE) e.written = e.file;
  if (f.mode == TOK_DISKPROTO)
    e.written = full_name(f.drive, f.proto_dir.empty() ? "\\" : f.proto_dir.c_str(), f.proto);
  if (f.backup_made) e.backup = full_name(f.drive, "\\", f.backup);
  count_line_changes(sysfiles.old_lines, sysfiles.new_lines, &e.added, &e.replaced, &e.removed);
  sysfiles.edits.push_back(e);
  report_note_head();
}

// The handle is kept twice: the editor writes through f, while the exit path can reach only the
// global state.
void opened_output(SystemFile* f, int handle) {
  f->out = handle;
  sysfiles.out_handle = handle;
}

const char* subdir_text(InstallContext* context) {
  Variable* v = context_var(context, &InstallContext::subdir_var, "@SUBDIR");
  // A variable without text stands for the root directory.
  return v->text ? v->text : "\\";
}

void settle_drive_type(InstallContext* context, char letter) {
  if (letter < 'A' || letter > 'Z') return;
  if (drive_table(letter - 'A').flags & DRIVE_TYPE_ASKED) return;
  ask_drive_type(context, letter - 'A');
  drive_mark_type_asked(letter - 'A');
}

// Mode 82: modify the file itself. False when the mode must be lowered to 84.
bool prepare_modify(SystemFile* f) {
  std::string file = full_name(f->drive, "\\", f->file);
  std::string backup = full_name(f->drive, "\\", f->backup);
  if (file_exists(file)) {
    // The rename needs the backup name to be free, so a backup from an earlier run is given up
    // here.
    delete_if_present(backup);
    if (dos_rename(file.c_str(), backup.c_str()) == 0) {
      // Armed right after the rename: from this moment the user's file exists only under the
      // backup name, and an exit during the two opens must bring it back.
      arm_undo(file, backup, file);
      f->backup_made = true;
      // The old text is read from the backup, since the original name now belongs to the new file.
      f->in = s_open(backup.c_str(), OPEN_READ | OPEN_BINARY, 0, OPEN_TAG);
      opened_output(f, s_open(file.c_str(), OPEN_READWRITE | OPEN_CREATE | OPEN_TRUNC | OPEN_BINARY,
                              PERM_READ | PERM_WRITE, OPEN_TAG));
      return true;
    }
    if (const char* text = dos_error_text()) wputs(key_window, "%s", text);
    wputs(key_window, "Unable to rename %s to %s", file.c_str(), backup.c_str());
    wputs(key_window, "DORVANT will attempt to create a disk prototype file");
    wait_any_key(key_window);
    return false;
  }
  // There is no old file, so the undo has only the new one to delete and nothing to rename.
  arm_undo(file, "", "");
  int handle = create_silent(file);
  if (handle >= 0) {
    opened_output(f, handle);
    // Adding 3 skips the drive, colon and first backslash: "C:\CONFIG.SYS" is shown as
    // "CONFIG.SYS".
    wputs(key_window, "File %s will be created on drive %c:", file.c_str() + 3, f->drive);
    wait_any_key(key_window);
    return true;
  }
  // Nothing was created, so the undo must not stay armed for this name when the next mode is
  // tried.
  disarm_undo();
  wputs(key_window, "Unable to open %s", file.c_str());
  wputs(key_window, "DORVANT will attempt to create a disk prototype file");
  wait_any_key(key_window);
  return false;
}

// Mode 84: write a prototype. False when only the listing is left.
bool prepare_prototype(InstallContext* context, SystemFile* f) {
  std::string file = full_name(f->drive, "\\", f->file);
  std::string backup = full_name(f->drive, "\\", f->backup);
  std::string proto = full_name(f->drive, "\\", f->proto);
  // An existing prototype is moved to the backup name first. With the floppy fallback the root is
  // passed over and only the output directory is used.
  if (!sysfiles.floppy_fallback && file_exists(proto)) {
    delete_if_present(backup);
    if (dos_rename(proto.c_str(), backup.c_str()) != 0) {
      show_dos_error();
      return false;
    }
    arm_undo(proto, backup, proto);
    f->proto_dir = "\\";
    // The input is the real system file, not the earlier prototype, so the new prototype starts
    // from the current settings.
    if (file_exists(file)) f->in = s_open(file.c_str(), OPEN_READ | OPEN_BINARY, 0, OPEN_TAG);
    opened_output(f, s_open(proto.c_str(), OPEN_READWRITE | OPEN_CREATE | OPEN_TRUNC | OPEN_BINARY,
                            PERM_READ | PERM_WRITE, OPEN_TAG));
    return true;
  }
  int handle = -1;
  std::string path;
  if (!sysfiles.floppy_fallback) {
    path = proto;
    arm_undo(path, "", "");
    handle = create_silent(path);
    f->proto_dir = "\\";
  }
  // Reached when the root refused the file or was never tried. The undo is armed again because the
  // path has changed.
  if (handle < 0) {
    f->proto_dir = subdir_text(context);
    path = full_name(f->drive, f->proto_dir.c_str(), f->proto);
    arm_undo(path, "", "");
    handle = create_silent(path);
  }
  if (handle < 0) {
    disarm_undo();
    return false;
  }
  opened_output(f, handle);
  wputs(key_window, "File %s will be created on drive %c:", path.c_str() + 3, f->drive);
  wait_any_key(key_window);
  return true;
}

void ask_for_boot_floppy(InstallContext* context, char boot, const std::string& comspec) {
  char out = outdrive_letter(context);
  wputs(check_window, "This system boots from drive %c:, which is a removable (floppy)", boot);
  wputs(check_window, "drive.  However, that drive does not currently contain the boot");
  wputs(check_window, "floppy.  In order for DORVANT to modify the system files correctly,");
  wputs(check_window, "you must now insert the boot floppy which contains the file:");
  wputs(check_window, "    %.200s", comspec.c_str());
  wputs(check_window, "into drive %c:.", boot);
  wputs(check_window);
  wputs(check_window, "Otherwise, you may instead have DORVANT create sample system");
  wputs(check_window, "files in the directory");
  wputs(check_window, "    %c:%.200s", out, subdir_text(context));
  wputs(check_window, "rather than modifying the system files directly.");
  wputs(check_window);
  wputs(check_window, "Press  Y  after inserting the boot diskette into drive %c:", boot);
  wputs(check_window, "Press  N  to create sample system files on drive %c: instead", out);
}

}  // namespace

RewriteScope::~RewriteScope() { undo_unfinished_write(); }

char boot_letter(InstallContext* context) {
  // The lookup that runs the variable's handler comes first; the plain one, which fails if the
  // name is unknown, is the fallback.
  Variable* v = lookup_run(context, "@BOOTDRIVE", 1);
  if (!v) v = lookup_or_fail("@BOOTDRIVE");
  return static_cast<char>(to_upper_ascii(v->small));
}

int check_boot_disk(InstallContext* context) {
  SysfilesState& s = sysfiles;
  if (s.boot_check >= 0) return s.boot_check;
  const char* env = dos_getenv("COMSPEC");
  std::string comspec = dos_upper(env ? env : "");
  char boot = boot_letter(context);
  if (file_exists(comspec)) return s.boot_check = 1;
  settle_drive_type(context, boot);
  if (boot == outdrive_letter(context) && boot >= 'A' && boot <= 'Z' && drive_table(boot - 'A').kind == 0)
    return s.boot_check = 1;
  for (;;) {
    ask_for_boot_floppy(context, boot, comspec);
    if (!ask_yes_no(check_window)) return s.boot_check = 0;
    if (file_exists(comspec)) return s.boot_check = 1;
  }
}

void prepare_system_file(InstallContext* context, uint16_t* mode, bool verbose, char drive,
                         const char* file, const char* backup, const char* proto, SystemFile* f) {
  *f = SystemFile{};
  sysfiles.old_lines.clear();
  sysfiles.new_lines.clear();
  sysfiles.new_partial.clear();
  f->file = file;
  f->backup = backup;
  f->proto = proto;
  f->verbose = verbose;
  f->drive = drive;
  settle_drive_type(context, drive);
  clear_viewport();
  if (*mode == TOK_ASKOVERWRITE) {
    wputs(check_window, "May I create/modify your %s file if needed (Y/N)?", file);
    *mode = ask_yes_no(check_window) ? TOK_OVERWRITE : TOK_SCREENPROTO;
  }
  if (!check_boot_disk(context)) {
    sysfiles.floppy_fallback = true;
    if (*mode == TOK_OVERWRITE || *mode == TOK_DISKPROTO) *mode = TOK_DISKPROTO;
    f->drive = outdrive_letter(context);
  }
  f->verb = "has been";
  if (*mode == TOK_OVERWRITE) {
    if (prepare_modify(f)) {
      f->mode = TOK_OVERWRITE;
      return;
    }
    *mode = TOK_DISKPROTO;
  }
  if (*mode == TOK_DISKPROTO) {
    if (prepare_prototype(context, f)) {
      f->mode = TOK_DISKPROTO;
      return;
    }
  }
  *mode = TOK_SCREENPROTO;
  f->mode = TOK_SCREENPROTO;
  f->verb = "should be";
  std::string path = full_name(f->drive, "\\", file);
  if (file_exists(path)) f->in = s_open(path.c_str(), OPEN_READ | OPEN_BINARY, 0, nullptr);
  clear_viewport();
  wputs(console_window, "\n The following changes need to be incorporated into: %s\n\n", file);
  draw_box(1, 1, 3, 78, BORDER_SINGLE, 0x1F);
}

void finish_line(char drive, int handle, const std::string& text, uint16_t mode, bool line_end) {
  sysfiles.new_partial += text;
  if (line_end) {
    sysfiles.new_lines.push_back(sysfiles.new_partial);
    sysfiles.new_partial.clear();
  }
  if (mode == TOK_SCREENPROTO || handle < 0) return;
  if (!text.empty()) s_write(drive, text.data(), static_cast<uint32_t>(text.size()), handle, WRITE_TAG);
  if (line_end) s_write(drive, "\r\n", 2, handle, WRITE_TAG);
}

void read_system_file(SystemFile* f) {
  f->lex_handle = reader_handle();
  set_reader_handle(f->in);
  reset_reader();
}

void close_system_file(SystemFile* f) {
  set_reader_handle(f->lex_handle);
  reset_reader();
  if (f->in >= 0) s_close(&f->in, f->backup, "close_system_file");
  if (f->out >= 0) s_close(&f->out, f->file, "close_system_file");
  sysfiles.out_handle = -1;
  // The new file is complete: no way out undoes it any more, and the run report tells of
  // the edit. A signal that ends the program waits until both are done, so that it
  // never finds the edit reported but undone.
  sigset_t fatal, old;
  fatal_signal_set(&fatal);
  sigprocmask(SIG_BLOCK, &fatal, &old);
  disarm_undo();
  record_edit(*f);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void report_change(const SystemFile& f, const char* format, ...) {
  // Prototype mode stays silent even with the verbose flag, and the final report names the file
  // instead.
  if (!(f.mode == TOK_SCREENPROTO || (f.mode == TOK_OVERWRITE && f.verbose))) return;
  char text[MESSAGE_MAX];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The finished text is passed as an argument, not as the format, since a line from the user's
  // file may contain percent signs.
  wputs(console_window, "%s", text);
}

void report_system_file(InstallContext* context, bool changed, int path_result, const SystemFile& f) {
  // path_result matters only when nothing was changed: 2 selects the advice about PATH.
  // edit_config passes 0.
  if (!changed && path_result != 2) {
    wputs(key_window, "No changes need to be made to %s.", f.file);
  } else if (!changed) {
    wputs(key_window, "No changes have been made to %s, but please", f.file);
    wputs(key_window, "remember to reduce the size of and insert ");
    wputs(key_window, "the new node(s) into your PATH statement.");
  } else if (f.mode == TOK_OVERWRITE) {
    wputs(key_window, "The %s file on drive %c: has been created/modified.", f.file, f.drive);
    if (f.backup_made) {
      wputs(key_window, "The original %s file has been renamed to %s", f.file, f.backup);
      wputs(key_window, "If you have any problems with the new %s file when", f.file);
      wputs(key_window, "you reboot your computer, you should restore the original file.");
    }
  } else if (f.mode == TOK_DISKPROTO) {
    const char* dir = f.proto_dir.empty() ? "\\" : f.proto_dir.c_str();
    wputs(key_window, "The file %c:%.200s%s has been created containing a prototype", f.drive, dir, f.proto);
    wputs(key_window, "%s file.  You should incorporate the %c:%.200s%s", f.file, f.drive, dir, f.proto);
    wputs(key_window, "file into any existing %s file on your boot disk.", f.file);
  } else {
    wputs(console_window, "\n");
    // The listing is on the console, so it ends with its own prompt and skips the key wait below.
    esc_or_continue();
    return;
  }
  wait_any_key(key_window);
}

LineEnd read_system_line(std::string* line) {
  line->clear();
  for (;;) {
    int c = readch(0);
    if (c == -1) {
      if (!line->empty()) sysfiles.old_lines.push_back(*line);
      return LineEnd::end_of_file;
    }
    if (c == '\n' || c == 0x1A) {
      sysfiles.old_lines.push_back(*line);
      return c == '\n' ? LineEnd::line_feed : LineEnd::ctrl_z;
    }
    if (c == '\r') continue;
    line->push_back(static_cast<char>(c));
  }
}

// word has to be upper case, as only the text is folded. This is a prefix test: "DEVICE" also
// matches a line that starts with DEVICEHIGH, and a text that ends too early does not match.
bool starts_nocase(const std::string& text, size_t at, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (at + i >= text.size() || to_upper_ascii(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return true;
}

const std::vector<SystemFileEdit>& system_file_edits() { return sysfiles.edits; }

void sysfiles_reset() { sysfiles = SysfilesState{}; }

void count_line_changes(const std::vector<std::string>& old_lines, const std::vector<std::string>& new_lines,
                        unsigned* added, unsigned* replaced, unsigned* removed) {
  *added = *replaced = *removed = 0;
  // The lines both share at the start and at the end stay out of the comparison.
  size_t begin = 0, old_end = old_lines.size(), new_end = new_lines.size();
  while (begin < old_end && begin < new_end && old_lines[begin] == new_lines[begin]) ++begin;
  while (old_end > begin && new_end > begin && old_lines[old_end - 1] == new_lines[new_end - 1]) {
    --old_end;
    --new_end;
  }
  size_t n = old_end - begin, m = new_end - begin;
  auto hunk = [&](size_t gone, size_t come) {
    size_t both = gone < come ? gone : come;
    *replaced += static_cast<unsigned>(both);
    *removed += static_cast<unsigned>(gone - both);
    *added += static_cast<unsigned>(come - both);
  };
  if (n == 0 || m == 0 || n * m > 4000000) {
    hunk(n, m);  // one change of the whole middle
    return;
  }
  // Longest common subsequence of the middle, then its gaps are the hunks.
  std::vector<std::vector<uint32_t>> l(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      l[i][j] = old_lines[begin + i] == new_lines[begin + j] ? l[i + 1][j + 1] + 1
                                                               : std::max(l[i + 1][j], l[i][j + 1]);
  size_t i = 0, j = 0, gone = 0, come = 0;
  while (i < n || j < m) {
    if (i < n && j < m && old_lines[begin + i] == new_lines[begin + j]) {
      hunk(gone, come);
      gone = come = 0;
      ++i;
      ++j;
    } else if (j < m && (i == n || l[i][j + 1] >= l[i + 1][j])) {
      ++come;
      ++j;
    } else {
      ++gone;
      ++i;
    }
  }
  hunk(gone, come);
}
