// The install phase, expanding compressed files and checking written files.
#include "engine/install.h"
#include "engine/state.h"

#include <string>

#include "base/reports.h"
#include "engine/diskin.h"
#include "engine/fileops.h"
#include "engine/outcomes.h"
#include "engine/output.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "engine/press.h"
#include "engine/pressio.h"
#include "engine/progress.h"
#include "engine/ramcopy.h"
#include "platform/dos.h"
#include "platform/outfile.h"
#include "screen/prompt.h"
#include "screen/window.h"


namespace {

bool is_library(const FileRecord* r) { return (r->flags & FILE_KIND_MASK) == FILE_KIND_LIBRARY; }
bool is_plain(const FileRecord* r) { return (r->flags & FILE_KIND_MASK) == FILE_KIND_PLAIN; }
bool compressed(const FileRecord* r) { return r->flags & FILE_COMPRESSED; }
bool last_piece(const FileRecord* r) { return r->flags2 & FILE2_LAST_PIECE; }

// The text goes through "%s" so that a percent sign in it is not taken for a format.
void press_notice(const char* text) { notice_message("%s", text); }
void press_fatal(const char* text) { fatal_message("%s", text); }

std::string output_path(InstallContext* context, const FileRecord* record) {
  char path[OUT_PATH_MAX];
  build_output_path(context, record, path, sizeof path);
  return path;
}

// Passes a file that is not to be written: the input moves behind its data, behind the
// last fragment for a split file.
void pass_by(InstallContext* context, FileRecord* record, int* handle) {
  s_seek(*handle, static_cast<int32_t>(record->stored_size), DOS_SEEK_CUR, record->name, "Entpacke:skip");
  if (last_piece(record)) return;
  uint32_t stored = 0, expanded = 0;
  uint16_t last = 0;
  while (!last) {
    if (get_in_handle(context, handle, &stored, &expanded, &last) != 0) return;
  }
  s_seek(*handle, static_cast<int32_t>(stored), DOS_SEEK_CUR, record->name, "Entpacke:skip");
}

// A damaged compressed input: a whole file may be skipped, a split file cannot.
void damaged(InstallContext* context, FileRecord* record, const std::string& path, int* out,
             int* handle, bool whole, uint32_t start) {
  if (!whole) {
    dos_output_reason("its input is damaged");
    wputs(err_window, "Die Eingabedatei \"%s\" wurde besch\x84" "digt.", record->name);
    wputs(err_window, "Kann die Ausgabedatei \"%s\" nicht erstellen.", path.c_str());
    wputs(err_window);
    wputs(err_window, "Da diese Datei auf mehrere Disketten (oder auf mehrere");
    wputs(err_window, "gepackte Dateien) verteilt ist, kann es nicht \x81" "bersprungen");
    wputs(err_window, "werden und damit die Installation nicht fortgef\x81hrt werden.");
    fail_run(err_window);
  }
  wputs(check_window, "Die Eingabedatei \"%s\" wurde besch\x84" "digt.", record->name);
  wputs(check_window, "Kann die Ausgabedatei \"%s\" nicht erstellen.", path.c_str());
  wputs(check_window);
  wputs(check_window, "Du kannst entweder versuchen diese Datei zu \x81" "berspringen und versuchen");
  wputs(check_window, "die restlichen Dateien zu Installieren oder die Installation abzubrechen.");
  wputs(check_window);
  wputs(check_window, "M\x94" "chtest Du diese Datei \x81" "berspringen (J/N)?");
  if (ask_yes_no(check_window) != 1) abort_run(false);
  display_copy_progress(context, "\x9A" "berspringe: %s", record->name);
  record->flags |= FILE_SKIPPED;
  s_close(out, path.c_str(), "expand");
  outcome_end(path.c_str(), FileOutcome::damaged);  // before the end, which would take it as installed
  dos_output_end();  // the user chose to keep what was written of it
  s_seek(*handle, static_cast<int32_t>(start), DOS_SEEK_SET, record->name, "Entpacke:skip");
  s_seek(*handle, static_cast<int32_t>(record->stored_size), DOS_SEEK_CUR, record->name, "Entpacke:skip");
}

// Closes a library that stays open for its members and forgets it in copy_file.
void close_library(int* handle, const char* name, const char* tag) {
  if (*handle >= 0) s_close(handle, name, tag);
  copy_file(nullptr, nullptr, nullptr);
  engine.install.library_open = false;
  engine.install.open_library = nullptr;
}

// Opens a library of the disk for its members (scanning it) and keeps it open.
void open_library(InstallContext* context, DiskRecord* disk, FileRecord* library) {
  copy_file(context, disk, library);
  if (library->members) {
    engine.install.library_open = true;
    engine.install.open_library = library;
  }
}

// Where the install loop stands: a disk, a record of its list and, inside a library,
// the next member.
struct Cursor {
  DiskRecord* disk;
  FileRecord* record;
  // The member to handle next; null while in_members is set means that the library is finished.
  FileRecord* member;
  bool in_members;
};

// After a compressed file: a file split over disks has been joined by reading the first
// member of the first library of each following disk up to the one that held its last
// fragment. Those continuations are marked, so that the loop passes them by when it
// gets there; the loop itself goes on behind the split file, in plan order, so that no
// other record of these disks is left out. The input handle now reads the last
// fragment's library.
void after_split(const Cursor& c) {
  DiskRecord* last = split_disk();
  if (!last || last == c.disk) return;
  for (DiskRecord* d = c.disk->next; d; d = d->next) {
    if (d->files && d->files->members) d->files->members->flags2 |= FILE2_JOINED;
    if (d == last) break;
  }
  engine.install.library_open = true;
  engine.install.open_library = last->files;
}

// A library whose every member a join has read already: nothing is left to do in it.
bool all_joined(const FileRecord* r) {
  if (!r->members) return false;
  for (const FileRecord* m = r->members; m; m = m->next)
    if (!(m->flags2 & FILE2_JOINED)) return false;
  return true;
}

// The record the loop works on next after this disk (libraries read whole by joins
// are passed by), or nullptr at the end of the plan.
const FileRecord* next_work(const DiskRecord* disk) {
  for (const DiskRecord* d = disk->next; d; d = d->next)
    for (const FileRecord* r = d->files; r; r = r->next)
      if (!all_joined(r)) return r;
  return nullptr;
}

void expand_record(InstallContext* context, Cursor* c, FileRecord* record, int* handle) {
  flush_pending(context);
  open_in(context, c->disk, record, handle);
  // A compressed file of its own is a library of one member: its data follows the header.
  if ((record->flags & FILE_KIND_MASK) == FILE_KIND_PLAIN)
    s_seek(*handle, static_cast<int32_t>(record->data_offset), DOS_SEEK_SET, record->name, "open_in 3");
  display_copy_progress(context, "Entpacke: %s", record->name);
  expand_file(context, c->disk, record, handle);
  after_split(*c);
}

}  // namespace

void expand_file(InstallContext* context, DiskRecord* disk, FileRecord* record, int* handle) {
  split_begin(disk, record);
  if (!compressed(record) || record->stored_size == 0 || (record->flags & FILE_SKIPPED)) return;
  std::string path = output_path(context, record);
  int out = s_open_out(context, record);
  if (out < 0) {
    pass_by(context, record, handle);
    return;
  }
  bool whole = last_piece(record);
  uint32_t start = 0;
  if (whole) s_seek_to(*handle, 0, DOS_SEEK_CUR, record->name, "Entpacke:querry fp", &start);
  int rc = press(PRESS_EXPAND, 0, *handle, out, get_in_handle, nullptr, press_notice, press_fatal,
                 record->stored_size, record->orig_size, nullptr, nullptr, whole ? 1 : 0, 1, 1, context);
  if (!whole) *handle = current_input_handle();
  if (rc == 1) {
    damaged(context, record, path, &out, handle, whole, start);
    return;
  }
  set_ftime(out, record->date_time, path.c_str(), "expand");
  s_close(&out, path.c_str(), "expand");
  dos_output_end();
  if ((context->flags & PROJECT_VERIFY) || (record->flags & FILE_VERIFY)) {
    int check = s_open(path.c_str(), OPEN_READ | OPEN_BINARY, 0, "expand");
    display_copy_progress(context, "\x9A" "berpr\x81" "fe: %s", path.c_str());
    verify_crc(context, record, check, path.c_str());
    s_close(&check, path.c_str(), "expand 2");
  }
}

void verify_crc(InstallContext* context, FileRecord* record, int handle, const char* name) {
  uint32_t start = 0;
  s_seek_to(handle, 0, DOS_SEEK_CUR, name, "Pr\x81" "fe CRC 1", &start);
  if (record->stored_size == 0) return;
  uint16_t crc = 0xFFFF;
  calc_crc(&crc, handle, record->orig_size, 0, nullptr);
  bool check = record->flags & FILE_VERIFY;
  if (is_plain(record) && !compressed(record) && !check) record->crc_orig = record->crc_stored = crc;
  s_seek(handle, static_cast<int32_t>(start), DOS_SEEK_SET, name, "Pr\x81" "fe CRC 2");
  if (!check || crc == record->crc_orig) return;
  wputs(check_window, "Datei: %s", record->name);
  wputs(check_window);
  wputs(check_window, "ist besch\x84" "digt. Du kannst entweder diese Datei \x81" "berspringen und versuchen");
  wputs(check_window, "die restlichen Dateien zu installieren oder die Installation abbrechen.");
  wputs(check_window);
  wputs(check_window, "M\x94" "chtest Du diese Datei \x81" "berspringen? (J/N)?");
  if (ask_yes_no(check_window) != 1) abort_run(false);
  record->flags |= FILE_SKIPPED;
  outcome_end(name, FileOutcome::damaged);
  display_copy_progress(context, "\x9A" "berspringe: %s", record->name);
}

void install(InstallContext* context) {
  InstallState& st = engine.install;
  disk_input.io.poll = check_esc;
  plan_check(context);
  int& handle = engine.ram.in_handle;

  Cursor c{context->disks, context->disks ? context->disks->files : nullptr, nullptr, false};
  while (c.disk) {
    st.disk = c.disk;
    if (!c.record) {
      // A library that a join left open stays open when the loop goes on with it: its
      // members follow without asking for its disk again.
      bool goes_on_in_it = st.open_library && next_work(c.disk) == st.open_library;
      if (st.library_open && !goes_on_in_it) close_library(&handle, "Aktuelle .RED Datei", "install 2");
      c.disk = c.disk->next;
      c.record = c.disk ? c.disk->files : nullptr;
      c.in_members = false;
      continue;
    }
    FileRecord* r = c.record;
    st.record = r;
    if (c.in_members) {
      FileRecord* m = c.member;
      if (!m) {
        c.in_members = false;
        c.record = r->next;
        continue;
      }
      c.member = m->next;
      if (m->flags2 & FILE2_JOINED) continue;  // read with its split file already
      st.record = m;
      // After a join the handle reads another disk's library: this one is opened again.
      if (st.open_library != r) {
        if (st.library_open) close_library(&handle, r->name, "install 1");
        open_library(context, c.disk, r);
      }
      if (compressed(m)) {
        expand_record(context, &c, m, &handle);
      } else {
        if (copy_file(context, c.disk, m) == -1) {
          st.library_open = false;
          st.open_library = nullptr;
        }
        flush_pending(context);
      }
      continue;
    }
    if (compressed(r) && is_plain(r)) {
      c.record = r->next;
      st.open_library = nullptr;
      expand_record(context, &c, r, &handle);
      continue;
    }
    if (all_joined(r)) {  // a library that held only continuations of a split file
      c.record = r->next;
      continue;
    }
    if (is_library(r) || r->members) {
      if (st.library_open && st.open_library == r) {
        // Left open by a join that ended in it: its members follow.
      } else {
        if (st.library_open) close_library(&handle, r->name, "install 1");
        open_library(context, c.disk, r);
      }
      if (r->members) {
        c.in_members = true;
        c.member = r->members;
      } else {
        c.record = r->next;
      }
      continue;
    }
    if (st.library_open) close_library(&handle, r->name, "install 1");
    copy_file(context, c.disk, r);
    c.record = r->next;
  }
  flush_pending(context);
  display_copy_progress(context, nullptr);
}
