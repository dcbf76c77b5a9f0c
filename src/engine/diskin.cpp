// Libraries and split files: opening the input of a record, scanning a library, the
// member header of a fragment and the decoder's next-fragment step.
#include "engine/diskin.h"
#include "engine/state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/memory.h"
#include "base/reports.h"
#include "engine/diskid.h"
#include "engine/fileops.h"
#include "engine/install.h"
#include "engine/plan.h"
#include "engine/pressio.h"
#include "engine/progress.h"
#include "engine/ramcopy.h"
#include "platform/dos.h"
#include "platform/outfile.h"
#include "press/libformat.h"
#include "press/libscan.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/store.h"


namespace {

// "X:NAME" into buffer (size bytes, cut to fit): the path of a file on the input drive,
// made once per file installed.
void drive_path(char* buffer, size_t size, char drive, const char* name) {
  if (size < 3) return;
  buffer[0] = drive;
  buffer[1] = ':';
  size_t n = name ? std::strlen(name) : 0;
  if (n > size - 3) n = size - 3;
  if (n) std::memcpy(buffer + 2, name, n);
  buffer[n + 2] = '\0';
}

int kind(const FileRecord* r) { return r->flags & FILE_KIND_MASK; }
bool compressed(const FileRecord* r) { return r->flags & FILE_COMPRESSED; }
bool immediate_mode() { return disk_input.input.disk_immediate; }
bool has_wildcard(const char* name) { return name && std::strpbrk(name, "*?"); }

char* format_text(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
char* format_text(const char* tag, const char* format, ...) {
  char buffer[PATH_BUFFER_SIZE * 2];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return EMemCopy(buffer, tag);
}

char input_drive(InstallContext* context) {
  return static_cast<char>(to_upper_ascii(context_var(context, &InstallContext::indrive_var, "@INDRIVE")->small));
}

// The handle's position (with a tag, a failing seek asks to retry).
uint32_t tell(int handle, const char* name, const char* tag) {
  uint32_t position = 0;
  s_seek_to(handle, 0, DOS_SEEK_CUR, name, tag, &position);
  return position;
}

void seek_to(int handle, uint64_t position, const char* name, const char* tag) {
  s_seek(handle, static_cast<int32_t>(position), DOS_SEEK_SET, name, tag);
}

// A corrupt header read with a tag: its lines, "Funktion abgebrochen." and the tag.
void report_header_fault(HeaderFault fault, int record_type, const char* tag) {
  const char* const* lines = sub_header_fault_lines(fault);
  if (lines[0]) wputs(err_window, lines[0], record_type);
  if (lines[1]) wputs(err_window, "%s", lines[1]);
  wputs(err_window);
  wputs(err_window, "Funktion abgebrochen.");
  wputs(err_window);
  wputs(err_window, "%s", tag);
  wait_esc(err_window);
}

}  // namespace

int h_read(int handle, SubFileHeader* out, const char* tag) {
  uint8_t raw[SUB_HEADER_SIZE] = {};
  std::memset(out, 0, sizeof *out);
  int32_t got = disk_input.io.read ? disk_input.io.read(handle, raw, 4) : -1;
  if (got < 4) return 1;
  uint32_t avail = 4;
  HeaderFault fault = sub_header_parse(raw, avail, out);
  if (fault != HEADER_NO_MAGIC) {
    got = disk_input.io.read(handle, raw + 4, SUB_HEADER_SIZE - 4);
    if (got > 0) avail += static_cast<uint32_t>(got);
    fault = sub_header_parse(raw, avail, out);
  }
  if (fault == HEADER_OK) return 0;
  if (tag) report_header_fault(fault, raw[2], tag);
  return 1;
}

namespace {

// A member whose data runs past the end of its library cannot be read: it is reported
// as a cut library and not taken.
void report_cut_member(const char* lib_path) {
  report_header_fault(HEADER_CUT, 1, lib_path);
}

[[noreturn]] void not_found(InstallContext* context, const FileRecord* record, const char* message,
                            const char* lib_name) {
  wputs(err_window, "%s", message);
  wputs(err_window);
  wputs(err_window, "Datei: %s", record->name);
  wputs(err_window, "Bibliothek: %c:\\%s", input_drive(context), lib_name);
  fail_run(err_window);
}

// Every planned member must have been found; the walk stops at the first plain file.
void check_found(InstallContext* context, FileRecord* list, const char* message, const char* lib_name) {
  for (FileRecord* r = list; r; r = r->next) {
    if (r->data_offset == 0 || static_cast<int32_t>(r->data_offset) < 0)
      not_found(context, r, message, lib_name);
    if (kind(r) == FILE_KIND_PLAIN) break;
  }
}

// The output name of a record made from a wildcard record for one member.
char* wildcard_out_name(const FileRecord* pattern, FileRecord* made) {
  if (!pattern->out_name) return EMemCopy(made->name, "s_open_in 2");
  char drive = 0;
  std::string dir;
  split_path(pattern->out_name, &drive, &dir, nullptr, nullptr);
  if ((pattern->flags & FILE_OUT_ABSOLUTE) && drive)
    return format_text("s_open 6", "%c:%s%s", drive, dir.c_str(), made->name);
  if (dir.size() > 1) return format_text("s_openin 5", "%s%s", dir.c_str() + 1, made->name);
  return made->name;
}

// A new member record for the library member a wildcard record matched.
FileRecord* record_from_wildcard(const FileRecord* pattern, const SubFileHeader& h, uint32_t data) {
  FileRecord* made = nullptr;
  EMemCalloc(&made, 1, sizeof *made, "s_openin");
  *made = *pattern;
  made->next = nullptr;
  made->members = nullptr;
  made->flags2 &= static_cast<uint8_t>(~FILE2_WILDCARD);
  made->flags = static_cast<uint8_t>((made->flags & ~FILE_KIND_MASK) | FILE_KIND_MEMBER);
  made->name = EMemCopy(h.name, "s_openin 4");
  made->out_name = nullptr;
  fill_from_header(made, h, data);
  made->out_name = wildcard_out_name(pattern, made);
  return made;
}

// Installs a member found while the script is read: a compressed one is expanded
// straight from the library, a stored one is copied through the RAM buffer.
void install_now(InstallContext* context, FileRecord* record, int* handle) {
  if (compressed(record)) {
    flush_pending(context);
    display_copy_progress(context, "Entpacke: %s", record->name);
    expand_file(context, disk_input.input.disk, record, handle);
  } else {
    tell(*handle, record->name, "file");
    copy_file(context, disk_input.input.disk, record);
    tell(*handle, record->name, "error");
  }
}

// Closes a used fragment's handle; in immediate mode that is the open library's.
void close_fragment(int* handle) {
  if (*handle < 0) return;
  if (*handle == disk_input.input.library_handle) disk_input.input.library_handle = -1;
  s_close(handle, "get_in_handle", "press");
}

// A record made from a wildcard entry for one member, once installed.
void free_made(FileRecord* made) {
  if (made->out_name && made->out_name != made->name) EMemFree(&made->out_name);
  EMemFree(&made->name);
  EMemFree(&made);
}

}  // namespace

void fill_from_header(FileRecord* record, const SubFileHeader& h, uint32_t data_offset) {
  record->date_time = static_cast<uint32_t>(h.date) << 16 | h.time;
  record->stored_size = h.stored_size;
  record->orig_size = h.orig_size;
  record->crc_stored = h.crc_stored;
  record->crc_orig = h.crc_orig;
  record->technique = static_cast<uint8_t>(h.technique);
  record->piece = h.piece;
  if (h.piece_flags & 1)
    record->flags2 |= FILE2_LAST_PIECE;
  else
    record->flags2 &= static_cast<uint8_t>(~FILE2_LAST_PIECE);
  if (record->technique == TECH_LH5) record->flags |= FILE_COMPRESSED;
  record->data_offset = data_offset;
}

void read_f(int handle, FileRecord* record) {
  SubFileHeader h;
  h_read(handle, &h, "join");
  record->flags &= static_cast<uint8_t>(~FILE_COMPRESSED);
  fill_from_header(record, h, tell(handle, record->name ? record->name : "", "read_f 1"));
}

namespace {

// A member's name as the library scan compares it (ASCII letters upper case).
std::string upper_name(const char* name) {
  std::string u(name);
  for (char& c : u) c = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c)));
  return u;
}

// The records of a list as the library scan of a whole library needs them: the named
// records by name, the compressed plain files (which any header matches), and the
// wildcard records in list order with the link that points to each (the records made
// from a wildcard go in just before it). Each header then costs a lookup and a test per
// wildcard instead of a walk over the list, which grows with every member a wildcard
// takes; the records filled, made and their order are those of the walk.
struct ScanIndex {
  struct Wildcard {
    FileRecord* record;
    FileRecord** link;
  };
  std::unordered_map<std::string, std::vector<FileRecord*>> by_name;
  std::vector<FileRecord*> any_header;
  std::vector<Wildcard> wildcards;

  explicit ScanIndex(FileRecord** head) {
    for (FileRecord** link = head; *link; link = &(*link)->next) {
      FileRecord* r = *link;
      if (r->flags2 & FILE2_WILDCARD)
        wildcards.push_back({r, link});
      else if (kind(r) == FILE_KIND_PLAIN && compressed(r))
        any_header.push_back(r);
      else
        by_name[upper_name(r->name)].push_back(r);
    }
  }
};

// The library scan's reads: the handle stands on the header already (each scan seeks
// there), so the bytes are read where it is.
int32_t read_here(void* context, uint64_t, uint8_t* buffer, uint32_t count) {
  int handle = *static_cast<int*>(context);
  return disk_input.io.read ? disk_input.io.read(handle, buffer, count) : -1;
}

// A named record takes its member's header.
void take_header(FileRecord* r, const SubFileHeader& h, uint32_t data) {
  fill_from_header(r, h, data);
  if (!r->out_name || !r->out_name[0]) r->out_name = EMemCopy(h.name, "s_open_in 3");
}

}  // namespace

FileRecord* read_lib(InstallContext* context, FileRecord* list, int* handle, const char* lib_name,
                     const char* lib_path) {
  InputState& s = disk_input.input;
  bool immediate = immediate_mode();
  uint32_t resume = tell(*handle, lib_path, "read_lib 1");
  int64_t end = s_seek(*handle, 0, DOS_SEEK_END, lib_path, "read_lib 2");
  if (end <= 0) {
    wputs(err_window, "Bibliotheks Datei hat eine L\x84nge von 0");
    wputs(err_window, "Bibliotheks Name: %s", lib_path);
    fail_run(err_window);
  }
  uint64_t length = static_cast<uint64_t>(end);
  uint64_t pos = 0;
  if (immediate) {
    if (resume >= length) resume = 0;
    pos = resume;
    seek_to(*handle, pos, lib_path, "read_lib 4");
  } else {
    seek_to(*handle, 0, lib_path, "read_lib 5");
  }

  FileRecord* head = list;
  FileRecord* found = nullptr;  // immediate mode: the named record the scan matched
  bool wrapped = false;
  // Normal mode goes once through the whole library: the list is looked up, not walked.
  // Immediate mode asks for one entry and stops at it: the list is walked.
  std::unique_ptr<ScanIndex> index;
  if (!immediate) index = std::make_unique<ScanIndex>(&head);
  for (;;) {
    // Immediate mode goes once round the library, from where the last scan stopped.
    if (immediate && wrapped && pos >= resume) break;
    LibEntry e;
    for (;;) {
      // Read where the handle stands, which leaves it on the member's data.
      lib_entry_at(read_here, handle, pos, length, &e);
      if (e.h.name[0]) break;
      int drive_fault = 0;
      if (const char* text = dos_error_text(&drive_fault)) wputs(warn_window, "%s", text);
      wputs(warn_window, "Kann den Kopf der gepackten Datei nicht lesen");
      ask_retry(warn_window);
      seek_to(*handle, pos, lib_path, "read_lib 9");  // the same header once more
    }
    if (!e.known) break;
    SubFileHeader& h = e.h;
    size_t name_length = std::strlen(h.name);
    if (name_length > 0 && h.name[name_length - 1] == '.') h.name[name_length - 1] = '\0';

    uint64_t data = e.data_pos;
    uint64_t next = e.next_pos;
    bool intact = !e.cut;
    if (index && !intact) {
      // A member cut off by the end of the library is reported if anything asks for it.
      bool asked = index->by_name.count(upper_name(h.name)) || !index->any_header.empty();
      for (const ScanIndex::Wildcard& w : index->wildcards) asked = asked || dos_name_match(w.record->name, h.name);
      if (asked) report_cut_member(lib_path);
    } else if (index) {
      auto named = index->by_name.find(upper_name(h.name));
      if (named != index->by_name.end())
        for (FileRecord* r : named->second) take_header(r, h, static_cast<uint32_t>(data));
      for (FileRecord* r : index->any_header) take_header(r, h, static_cast<uint32_t>(data));
      for (ScanIndex::Wildcard& w : index->wildcards) {
        if (!dos_name_match(w.record->name, h.name)) continue;
        FileRecord* made = record_from_wildcard(w.record, h, static_cast<uint32_t>(data));
        made->next = w.record;
        *w.link = made;
        w.link = &made->next;
        index->by_name[upper_name(made->name)].push_back(made);
      }
    }
    FileRecord* prev = nullptr;
    for (FileRecord* r = index ? nullptr : head; r; prev = r, r = r->next) {
      bool wildcard = r->flags2 & FILE2_WILDCARD;
      bool match = wildcard ? dos_name_match(r->name, h.name)
                            : same_text_ci(r->name, h.name) ||
                                  (kind(r) == FILE_KIND_PLAIN && compressed(r));
      if (!match) continue;
      if (!intact) {
        report_cut_member(lib_path);
        break;
      }
      if (wildcard) {
        FileRecord* made = record_from_wildcard(r, h, static_cast<uint32_t>(data));
        if (!immediate) {
          made->next = r;
          if (prev)
            prev->next = made;
          else
            head = made;
          prev = made;
        } else {
          if (compressed(made) && made->piece != 0)
            fatal_message("Interner Fehler: Split files in @Immediate mode");
          install_now(context, made, handle);
          free_made(made);
        }
      } else {
        take_header(r, h, static_cast<uint32_t>(data));
        found = r;
      }
    }
    if (!intact) {
      // Nothing follows a member cut off by the end of the file.
      if (!immediate || wrapped) break;
      next = length;
    }
    pos = next;
    if (next < length) {
      seek_to(*handle, next, lib_path, "read_lib 9");
    } else if (!immediate) {
      break;
    } else {
      seek_to(*handle, 0, lib_path, "read_lib 8");
      pos = 0;
      wrapped = true;
    }
    if (immediate && found) break;
  }

  if (immediate) {
    FileRecord* r = list;
    if (!(r->flags2 & FILE2_WILDCARD)) {
      if (!found) not_found(context, r, "Datei erwartet, aber in der Bibliothek nicht gefunden", lib_name);
      seek_to(*handle, r->data_offset, lib_path, "read_lib 9");
      s.split_pending = compressed(r) && r->piece != 0;
      install_now(context, r, handle);
    }
    s.last_handle = -1;
    return list;
  }

  // The wildcard records have done their work; the records made from them stay.
  FileRecord** link = &head;
  while (*link) {
    if (has_wildcard((*link)->name))
      *link = (*link)->next;
    else
      link = &(*link)->next;
  }
  check_found(context, head, "Datei erwartet aber in der Bibliothek nicht gefunden", lib_name);
  return head;
}

int open_in(InstallContext* context, DiskRecord* disk, FileRecord* record, int* handle) {
  InputState& s = disk_input.input;
  s.disk = disk;
  drive_path(s.path, sizeof s.path, input_drive(context), record->name);
  int k = kind(record);
  if (k == FILE_KIND_MEMBER) {
    new_in_disk(context, disk);
    if (immediate_mode()) *handle = s.last_handle;
  } else {
    if (*handle >= 0) s_close(handle, "fname unavailable", "s_openin:");
    new_in_disk(context, disk);
    while ((*handle = s_open(s.path, OPEN_READ | OPEN_BINARY, 0, nullptr)) < 0) {
      int drive_fault = 0;
      if (const char* text = dos_error_text(&drive_fault)) wputs(warn_window, "%s", text);
      wputs(warn_window, "Kann die Eingabedatei %s nicht \x94" "ffnen.", s.path);
      ask_retry(warn_window);
    }
  }
  s.last_handle = *handle;

  switch (k) {
    case FILE_KIND_PLAIN:
      if (!compressed(record)) {
        uint16_t date = 0, time = 0;
        while (dos_get_file_time(*handle, &date, &time) != 0) {
          int drive_fault = 0;
          if (const char* text = dos_error_text(&drive_fault)) wputs(warn_window, "%s", text);
          wputs(warn_window, "WARNING: Unable to read file date/time information");
          wputs(warn_window, "von der Eingabedatei: %s", s.path);
          ask_retry(warn_window);
        }
        record->date_time = static_cast<uint32_t>(date) << 16 | time;
        int64_t size = s_seek(*handle, 0, DOS_SEEK_END, s.path, "open_in");
        record->stored_size = record->orig_size = static_cast<uint32_t>(size);
        s_seek(*handle, 0, DOS_SEEK_SET, s.path, "opein 2");
        record->data_offset = 0;
      } else {
        read_lib(context, record, handle, record->name, s.path);
      }
      break;
    case FILE_KIND_MEMBER:
      s_seek(*handle, static_cast<int32_t>(record->data_offset), DOS_SEEK_SET, s.path, "open_in 3");
      break;
    case FILE_KIND_LIBRARY:
      if (immediate_mode()) break;  // stays open for the members that follow
      if (!record->members) {
        wputs(console_window, "\x9A" "berspringe Bibliothek: %s\n", record->name);
        return -1;
      }
      record->members = read_lib(context, record->members, handle, record->name, s.path);
      break;
    default:
      fatal_message("Diagnostik Fehler: s_open_in, Fehler 1");
  }
  return *handle;
}

void take_member(InstallContext* context, DiskRecord* disk, const FileRecord* library, FileRecord* member) {
  InputState& s = disk_input.input;
  s.disk = disk;
  // A split member reads on in the script, which closes (and frees) this library.
  std::string name = library->name;
  char path[PATH_BUFFER_SIZE];
  drive_path(path, sizeof path, input_drive(context), name.c_str());
  s.last_handle = s.library_handle;
  read_lib(context, member, &s.library_handle, name.c_str(), path);
}

void input_link_next_disk(int (*next_disk)(InstallContext* context)) {
  disk_input.links.next_disk = next_disk;
}
bool input_immediate() { return disk_input.input.disk_immediate; }
void input_set_immediate(bool on) { disk_input.input.disk_immediate = on; }
int immediate_library() { return disk_input.input.library_handle; }

void open_immediate_library(InstallContext* context, DiskRecord* disk, FileRecord* library) {
  open_in(context, disk, library, &disk_input.input.library_handle);
}

void close_immediate_library(const char* name, const char* tag) {
  if (disk_input.input.library_handle >= 0) s_close(&disk_input.input.library_handle, name, tag);
}

void split_begin(DiskRecord* disk, FileRecord* record) {
  InputState& s = disk_input.input;
  s.expected_piece = 1;
  s.split_disk = disk;
  s.split_record = record;
}

DiskRecord* split_disk() { return disk_input.input.split_disk; }
FileRecord* split_record() { return disk_input.input.split_record; }
int current_input_handle() { return disk_input.input.last_handle; }

int get_in_handle(InstallContext* context, int* handle, uint32_t* stored, uint32_t* expanded,
                  uint16_t* last_piece) {
  InputState& s = disk_input.input;
  close_fragment(handle);
  if (!s.join) EMemCalloc(&s.join, 1, sizeof *s.join, "join");

  DiskRecord* disk = nullptr;
  FileRecord* record = s.join;
  std::memset(s.join, 0, sizeof *s.join);  // no continuation: fragment 0 fails the check
  if (s.disk_immediate) {
    // The script is read on to the next disk, whose first library is opened; the
    // continuation's header is the first one in it.
    int next = s.split_pending && disk_input.links.next_disk ? disk_input.links.next_disk(context) : -1;
    if (next >= 0) {
      *handle = next;
      read_f(*handle, s.join);
    }
  } else {
    // The continuation is the first member of the first library of the next disk.
    disk = s.split_disk ? s.split_disk->next : nullptr;
    FileRecord* library = disk ? disk->files : nullptr;
    if (library && kind(library) == FILE_KIND_LIBRARY && library->members) {
      new_in_disk(context, disk);
      open_in(context, disk, library, handle);
      record = library->members;
      s_seek(*handle, static_cast<int32_t>(record->data_offset), DOS_SEEK_SET, record->name,
             "split file pointer");
    }
  }

  ++s.expected_piece;
  SplitFault fault = split_continues(s.expected_piece, record->piece, record->technique);
  if (fault == split_out_of_order) {
    close_fragment(handle);
    dos_output_reason("its fragments are out of order");
    wputs(err_window, "Fehler: Falsche Reihenfolge beim wiederherstellen der aufgeteilten Datei.");
    wputs(err_window, "Diese Datei beinhaltet Fragment: %u", record->piece);
    wputs(err_window, "Erwarte Fragment: %u", s.expected_piece);
    fail_run(err_window);
  }
  if (fault == split_not_compressed) {
    close_fragment(handle);
    dos_output_reason("its input uses an unknown technique");
    wputs(err_window, "Unbekannte Kompressions Technik");
    wait_esc_failing(err_window);
    return 1;
  }
  *stored = record->stored_size;
  if (expanded) *expanded = record->orig_size;
  *last_piece = (record->flags2 & FILE2_LAST_PIECE) ? 1 : 0;
  s.split_record = record;
  s.split_disk = disk;
  s.last_handle = *handle;
  return 0;
}
