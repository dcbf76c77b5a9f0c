// Buffered copying of stored files through RAM.
#include "engine/ramcopy.h"
#include "engine/state.h"

#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "engine/diskin.h"
#include "engine/fileops.h"
#include "engine/install.h"
#include "engine/outcomes.h"
#include "engine/output.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "engine/progress.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/outfile.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/store.h"


namespace {

constexpr size_t LABEL_SIZE = 100;
constexpr int KEY_ESC_CODE = 0x1B;

bool immediate() { return disk_input.input.disk_immediate; }

uint32_t buffer_free() { return static_cast<uint32_t>(engine.ram.end - engine.ram.pos); }
bool buffer_low() { return buffer_free() < ram_size() / 10; }

bool is_library(const FileRecord* r) { return (r->flags & FILE_KIND_MASK) == FILE_KIND_LIBRARY; }
bool is_member(const FileRecord* r) { return (r->flags & FILE_KIND_MASK) == FILE_KIND_MEMBER; }

bool same_label(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (to_upper_ascii(static_cast<unsigned char>(*a)) != to_upper_ascii(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

char indrive_letter(InstallContext* context) {
  return static_cast<char>(
      to_upper_ascii(context_var(context, &InstallContext::indrive_var, "@INDRIVE")->small));
}

// A copy of the record for the pending list (not linked, no buffer data yet).
FileRecord* pending_copy(const FileRecord* record) {
  FileRecord* copy = nullptr;
  EMemCalloc(&copy, 1, sizeof *copy, engine.ram.pending ? "copy 2" : "copy 1");
  *copy = *record;
  copy->next = nullptr;
  return copy;
}

void append_pending(FileRecord* copy) {
  FileRecord** tail = &engine.ram.pending;
  while (*tail) tail = &(*tail)->next;
  *tail = copy;
}

// Takes what the input side filled in (sizes, date, offsets, members) into the copy,
// keeping the copy's place in the list.
void refresh_copy(FileRecord* copy, const FileRecord* record) {
  FileRecord* next = copy->next;
  *copy = *record;
  copy->next = next;
}

// When the queue was written out but the current file is not complete, it stays as the
// only queued file and the buffer starts over with its next piece.
void keep_only(FileRecord* copy) {
  for (FileRecord* r = engine.ram.pending; r;) {
    FileRecord* next = r->next;
    if (r != copy) EMemFree(&r);
    r = next;
  }
  engine.ram.pending = copy;
  copy->next = nullptr;
  copy->ram_pos = engine.ram.start;
  engine.ram.pos = engine.ram.start;
}

// A read that comes back short means the input is cut off: nothing sensible can be
// written from it.
[[noreturn]] void input_cut_off(const char* name) {
  wputs(err_window, "Kann Datei nicht lesen");
  wputs(err_window, "Datei: %s", name);
  wputs(err_window, "Die Eingabedatei ist k\x81rzer als erwartet.");
  fail_run(err_window);
}

// The output path of a record into the path buffer of this module.
const char* output_path_of(InstallContext* context, const FileRecord* record) {
  build_output_path(context, record, engine.output_path, sizeof engine.output_path);
  return engine.output_path;
}

// True when every file queued before this one is written or passed by (or is a library).
bool nothing_to_write_before(const FileRecord* copy) {
  for (const FileRecord* r = engine.ram.pending; r != copy; r = r->next)
    if (!r || (!(r->flags & (FILE_WRITTEN | FILE_SKIPPED)) && !is_library(r))) return false;
  return copy->next == nullptr;
}

// Copies the queued file straight from the input to its output file, in pieces of
// DIRECT_CHUNK with the Esc check between them; what the host does not copy goes through
// the RAM buffer (with the usual reports). The record is then marked written and complete.
void copy_directly(InstallContext* context, FileRecord* copy) {
  constexpr uint32_t DIRECT_CHUNK = 1u << 20;
  RamCopyState& rs = engine.ram;
  std::string out_path = output_path_of(context, copy);
  int out = s_open_out(context, copy);
  uint32_t size = copy->stored_size;
  if (out < 0) {  // skipped: the input moves on behind it
    s_seek(rs.in_handle, static_cast<int32_t>(size), DOS_SEEK_CUR, copy->name, "copy_file");
    copy->data_offset += size;
    copy->ram_read = size;
    copy->ram_pos = nullptr;
    return;
  }
  char drive = out_path[0];
  while (copy->ram_read < size) {
    check_esc();
    uint32_t n = size - copy->ram_read < DIRECT_CHUNK ? size - copy->ram_read : DIRECT_CHUNK;
    uint32_t done = dos_copy_range(rs.in_handle, out, n);
    while (done < n) {
      uint32_t k = n - done < ram_size() ? n - done : ram_size();
      if (s_read(rs.in_handle, rs.start, k, "copy_file") != static_cast<int32_t>(k)) input_cut_off(copy->name);
      s_write(drive, rs.start, k, out, "f_ram 1");
      outcome_bytes(out_path.c_str(), rs.start, k);
      done += k;
    }
    copy->ram_read += n;
    copy->ram_flushed += n;
    copy->data_offset += n;
  }
  copy->ram_pos = nullptr;
  copy->flags |= FILE_WRITTEN;
  set_ftime(out, copy->date_time, out_path.c_str(), "flushram");
  s_close(&out, out_path.c_str(), "flushram");
  dos_output_end();
}

}  // namespace

void ram_setup(uint32_t size) {
  EMemCalloc(&engine.ram.start, size, 1, "init");
  engine.ram.pos = engine.ram.start;
  engine.ram.end = engine.ram.start + size;
}

void ram_release() {
  if (!engine.ram.start) return;
  EMemFree(&engine.ram.start);
  engine.ram.pos = engine.ram.end = nullptr;
}

uint32_t ram_size() { return static_cast<uint32_t>(engine.ram.end - engine.ram.start); }

void check_esc() {
  if (!key_available()) return;
  if (get_key() != KEY_ESC_CODE) return;
  wputs(check_window, "M\x94" "chtest Du die Installation abbrechen (J/N)?");
  if (ask_yes_no(check_window) == 1) abort_run(false);
}

int flushram(InstallContext* context, FileRecord** list) {
  RamCopyState& rs = engine.ram;
  int result = 1;
  bool wrote_any = false;
  FileRecord** link = list;
  while (*link) {
    FileRecord* r = *link;
    bool skipped = r->flags & FILE_SKIPPED;
    if (!r->ram_pos && !skipped && r->stored_size != 0 && !(r->flags & FILE_WRITTEN) && !is_library(r))
      return wrote_any ? 1 : 0;
    check_esc();
    bool complete = r->ram_read >= r->stored_size;
    if (skipped || (r->flags & FILE_WRITTEN) || is_library(r)) {
      if (is_library(r)) rs.out_handle = -1;
      r->ram_pos = nullptr;
      if (!complete) return result;  // the file being read stays queued
      *link = r->next;
      EMemFree(&r);
      continue;
    }
    const char* path = output_path_of(context, r);
    std::string out_path = path;
    uint32_t n = r->ram_read - r->ram_flushed;
    if (!(r->ram_flushed != 0 && rs.out_handle >= 0)) {
      rs.out_handle = s_open_out(context, r);
      if (rs.out_handle < 0) {
        r->ram_pos = nullptr;
        if (!complete) return result;
        *link = r->next;
        EMemFree(&r);
        continue;
      }
    }
    char drive = out_path[0];
    const uint8_t* data = r->ram_pos;
    uint32_t left = n;
    while (left > RAM_WRITE_CHUNK) {
      check_esc();
      s_write(drive, data, RAM_WRITE_CHUNK, rs.out_handle, "f_ram 1");
      outcome_bytes(out_path.c_str(), data, RAM_WRITE_CHUNK);
      data += RAM_WRITE_CHUNK;
      left -= RAM_WRITE_CHUNK;
    }
    if (left) {
      s_write(drive, data, left, rs.out_handle, "f_ram 2");
      outcome_bytes(out_path.c_str(), data, left);
    }
    r->ram_flushed += n;
    r->ram_pos = nullptr;

    if (r->ram_flushed < r->stored_size) {
      // The rest comes with the next buffer load; on the input drive the output is
      // closed meanwhile so that the disk may be changed.
      if (to_upper_ascii(static_cast<unsigned char>(drive)) == indrive_letter(context))
        s_close(&rs.out_handle, out_path.c_str(), "flushram");
      return 0;
    }
    r->flags |= FILE_WRITTEN;
    set_ftime(rs.out_handle, r->date_time, out_path.c_str(), "flushram");
    s_close(&rs.out_handle, out_path.c_str(), "flushram");
    dos_output_end();
    if (r->flags & FILE_COMPRESSED) display_copy_progress(context, "Entpacke: %s", out_path.c_str());
    if ((context->flags & PROJECT_VERIFY) || (r->flags & FILE_VERIFY)) {
      int check = s_open(out_path.c_str(), OPEN_READ | OPEN_BINARY, 0, "Flushram");
      display_copy_progress(context, "\x9A" "berpr\x81" "fe: %s", out_path.c_str());
      if (immediate() && !(r->flags & FILE_COMPRESSED) && !(r->flags2 & FILE2_LAST_PIECE)) {
        // A piece of a file joined in immediate mode: only the bytes of this piece.
        s_seek(check, -static_cast<int32_t>(r->stored_size), DOS_SEEK_END, out_path.c_str(), "Flushram");
        uint32_t orig = r->orig_size;
        r->orig_size = r->stored_size;
        verify_crc(context, r, check, out_path.c_str());
        r->orig_size = orig;
      } else {
        verify_crc(context, r, check, out_path.c_str());
      }
      s_close(&check, out_path.c_str(), "flushram");
    }
    rs.out_handle = -1;
    wrote_any = true;
    result = 1;
    *link = r->next;
    EMemFree(&r);
  }
  return result;
}

void flush_pending(InstallContext* context) {
  flushram(context, &engine.ram.pending);
  // Whatever could not be written (no data in the buffer) is dropped with the queue.
  for (FileRecord* r = engine.ram.pending; r;) {
    FileRecord* next = r->next;
    EMemFree(&r);
    r = next;
  }
  engine.ram.pending = nullptr;
  engine.ram.pos = engine.ram.start;
}

int copy_file(InstallContext* context, DiskRecord* disk, FileRecord* record) {
  RamCopyState& rs = engine.ram;
  if (!context && !disk && !record) {
    rs.in_handle = -1;
    return -1;
  }

  // Files for another output floppy: the queued ones are written to theirs first.
  int out_drive = file_out_drive(context, record);
  if (drive_counts_removable(out_drive) && !requires_harddisk() && record->out_disk_label) {
    if (!rs.last_label) EMemCalloc(&rs.last_label, LABEL_SIZE, 1, "copy_file");
    if (rs.pending && !same_label(record->out_disk_label, rs.last_label)) flush_pending(context);
    std::strncpy(rs.last_label, record->out_disk_label, LABEL_SIZE - 1);
  }

  if (!rs.pending) rs.pos = rs.start;
  FileRecord* copy = pending_copy(record);
  append_pending(copy);

  if (!immediate() && is_library(record) && !record->members) return rs.in_handle;
  if (immediate() && is_member(record)) {
    rs.in_handle = disk_input.input.library_handle;
  } else {
    open_in(context, disk, record, &rs.in_handle);
    rs.opened_here = true;
  }
  refresh_copy(copy, record);
  if (is_library(record)) {
    if (immediate()) {
      s_close(&rs.in_handle, record->out_name ? record->out_name : record->name, "copy 1");
      rs.opened_here = false;
    }
    return rs.in_handle;
  }

  copy->ram_flushed = copy->ram_read = 0;
  copy->ram_pos = copy->stored_size != 0 ? rs.pos : nullptr;
  if (is_member(record)) {
    display_copy_progress(context, "Lese: Bibliotheksdatei --> %s", record->name);
  } else {
    display_copy_progress(context, "Lese: %c:%s", indrive_letter(context), record->name);
  }
  if (rs.file_name) EMemFree(&rs.file_name);
  EMemPerm(&rs.file_name, record->name);

  bool verify = (record->flags & FILE_VERIFY) || (context->flags & PROJECT_VERIFY);
  // A file larger than the buffer, with nothing queued before it, goes through the buffer
  // a piece at a time, each read and written at once: it is copied in that order by the
  // host, without taking it through memory. Not for an output disk to be changed (the
  // input might be on it) or one of a fixed size (whose full disk is told by the bytes
  // missing of a write), a file to be checked or a file added to another one; nor for a
  // plain file whose CRC the run report counts over the bytes written.
  bool direct = nothing_to_write_before(copy) && copy->stored_size >= ram_size() && !verify &&
                !outcome_counts_bytes(record) &&
                !immediate() && !(record->flags & (FILE_APPEND | FILE_COMPRESSED)) &&
                !drive_counts_removable(out_drive) && out_drive >= 0 && out_drive < 26 &&
                !drive_limited(out_drive);
  if (direct) {
    copy_directly(context, copy);
    flushram(context, &rs.pending);  // takes the written file (and copy with it) off the queue
    if (!rs.pending) rs.pos = rs.start;
  } else {
    bool first_chunk = true;
    while (copy->ram_read < copy->stored_size) {
      check_esc();
      uint32_t n = copy->stored_size - copy->ram_read;
      if (n > buffer_free()) n = buffer_free() - 10;
      if (n > RAM_READ_CHUNK) n = RAM_READ_CHUNK;
      if (s_read(rs.in_handle, rs.pos, n, "copy_file") != static_cast<int32_t>(n)) input_cut_off(rs.file_name);
      if (verify && first_chunk) display_copy_progress(context, "\x9A" "berpr\x81" "fe: %s", record->name);
      first_chunk = false;
      rs.pos += n;
      copy->data_offset += n;
      copy->ram_read += n;
      if (buffer_low()) {
        flushram(context, &rs.pending);
        if (!rs.pending) {
          rs.pos = rs.start;
          break;  // everything, this file too, is written
        }
        keep_only(copy);
      }
    }
  }

  bool keep_open = is_member(record) && (record->next || immediate());
  if (rs.opened_here && !keep_open && rs.in_handle >= 0) {
    s_close(&rs.in_handle, rs.file_name, "copy 3");
    rs.opened_here = false;
  }

  FileRecord* next = record->next;
  bool due = !next || (is_library(next) && !next->members && !next->next) || buffer_low();
  if (due && rs.pending) {
    flushram(context, &rs.pending);
    if (!rs.pending) {
      rs.pos = rs.start;
    } else {
      // Only a file that is not complete yet can remain; its data starts over.
      FileRecord* last = rs.pending;
      while (last->next) last = last->next;
      keep_only(last);
    }
  }
  return rs.in_handle;
}
