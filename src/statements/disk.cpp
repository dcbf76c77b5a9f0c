// The disk block and the space each planned file needs.
#include "statements/disk.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "engine/diskid.h"
#include "engine/diskin.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/display.h"
#include "statements/file.h"
#include "vars/expr.h"

DiskState disk_state;

namespace {

// @LABEL = "text": the disk's label; the first label also names the disk that holds
// the script when that is not known yet. With @IMMEDIATE the disk is installed at once
// when it is the one in the input drive.
void disk_label(InstallContext* context, DiskRecord* disk) {
  DiskState& ds = disk_state;
  expect_text("=");
  char* text = get_str(context, 1);
  if (disk->label) EMemFree(&disk->label);
  disk->label = text;
  CompileState& cs = compile_state;
  if (!cs.current_disk_label || !cs.current_disk_label[0]) {
    if (cs.current_disk_label) EMemFree(&cs.current_disk_label);
    EMemPerm(&cs.current_disk_label, text);
  }
  ds.disk_unlabelled = false;
  Variable* immediate = lookup_var("@IMMEDIATE");
  if (immediate && immediate->value != 0) {
    if (!ds.diskid_text) EMemCalloc(&ds.diskid_text, DISK_LABEL_SIZE, 1, "get_disk");
    char in_letter = static_cast<char>(
        context_var(context, &InstallContext::indrive_var, "@INDRIVE")->small);
    if (read_id(in_letter, nullptr, 0, nullptr, 0, ds.diskid_text, DISK_LABEL_SIZE) == 1 &&
        same_text_ci(ds.diskid_text, text))
      input_state.disk_immediate = true;
  }
}

// Appends a record to the disk's own list (plain files and libraries).
void link_to_disk(DiskRecord* disk, FileRecord* record) {
  DiskState& ds = disk_state;
  if (ds.last_file)
    ds.last_file->next = record;
  else
    disk->files = record;
  ds.last_file = record;
}

// The bytes a planned file needs: on its output floppy for a removable drive, else on
// the drive itself. A project that states its requirement counts nothing per file.
void count_needed(InstallContext* context, FileRecord* file) {
  if (context->required_space != 0) {
    if (file_state.size_given)
      syntax_unexpected("@Size commands cannot be used when @Requires is specified");
    return;
  }
  if ((file->flags & FILE_OUT_ABSOLUTE) && file->out_name[1] != ':') fatal_message("assert failed");
  int drive = file_out_drive(context, file);
  DriveEntry& e = drive_table(drive);
  if (drive_counts_removable(drive) && !requires_harddisk()) {
    // A removable drive reached first by a file without an output clause has no
    // floppy yet: it gets the drive's first one.
    if (!e.current_out_disk) process_label(file, drive, nullptr);
    e.current_out_disk->needed += file->orig_size;
  } else {
    e.bytes_needed += file->orig_size;
  }
}

void file_entry(InstallContext* context, DiskRecord* disk) {
  DiskState& ds = disk_state;
  FileRecord* file = get_file(context);
  if (!file) return;
  // TODO(integration): in immediate mode (input_state.disk_immediate) the entry is installed at
  // once -- a member from the open library, a compressed single file as a library of
  // its own, anything else copied -- and the record freed. Until the install engine
  // exists the entry is planned like any other.
  count_needed(context, file);
  if (ds.in_library) {
    if (ds.last_member)
      ds.last_member->next = file;
    else
      ds.library->members = file;
    ds.last_member = file;
  } else {
    link_to_disk(disk, file);
  }
}

void begin_library(InstallContext* context, DiskRecord* disk) {
  DiskState& ds = disk_state;
  if (ds.in_library) syntax_unexpected("%s", "@BEGINLIB");
  int c = skip_blanks();
  if (c == -1 || !is_fname_char(c)) syntax_expected("ein Bibliothek Dateiname");
  char* text = get_fname(context, 1);
  FileRecord* library = nullptr;
  EMemCalloc(&library, 1, sizeof *library, "get_disk");
  library->flags = FILE_KIND_LIBRARY;
  library->name = library_name(text);
  EMemFree(&text);
  ds.in_library = true;
  // TODO(integration): in immediate mode the library is opened at once through the
  // library reader and becomes its current library.
  link_to_disk(disk, library);
  ds.library = library;
  ds.last_member = nullptr;
}

void end_library() {
  DiskState& ds = disk_state;
  if (!ds.in_library) syntax_unexpected("%s", "@ENDLIB");
  // TODO(integration): in immediate mode flushram, close the library and free its record.
  ds.in_library = false;
}

}  // namespace

char* library_name(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p) s += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  if (s.size() >= 2 && is_letter(static_cast<unsigned char>(s[0])) && s[1] == ':') s.erase(0, 2);
  size_t slash = s.find_last_of("\\/");
  std::string dir = slash == std::string::npos ? "" : s.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? s : s.substr(slash + 1);
  size_t dot = file.rfind('.');
  std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  if (ext.empty()) ext = "RED";
  size_t size = dir.size() + base.size() + ext.size() + 2;
  char* name = nullptr;
  EMemCalloc(&name, size, 1, "get_disk 2");
  std::snprintf(name, size, "%s%s.%s", dir.c_str(), base.c_str(), ext.c_str());
  return name;
}

int get_disk(InstallContext* context) {
  DiskState& ds = disk_state;
  ds.disk_unlabelled = true;
  input_state.disk_immediate = false;
  ds.last_file = nullptr;
  DiskRecord* disk = nullptr;
  EMemCalloc(&disk, 1, sizeof *disk, "get_disk disk");
  DiskRecord** tail = &context->disks;
  while (*tail) tail = &(*tail)->next;
  *tail = disk;

  for (;;) {
    int t = get_token(context, 1);
    switch (t) {
      case TOK_LABEL: disk_label(context, disk); break;
      case TOK_FILE: file_entry(context, disk); break;
      case TOK_BEGINLIB: begin_library(context, disk); break;
      case TOK_ENDLIB: end_library(); break;
      case TOK_DISPLAY:
        if (!input_state.disk_immediate) syntax_unexpected("%s", "@DISPLAY");
        display_block(context);
        break;
      case TOK_GOTO:
        unget_token(t);
        set_goto_pending();
        return DISK_GOTO;
      case TOK_ENDDISK:
        if (ds.in_library) syntax_expected("%s", "@ENDLIB");
        if (ds.disk_unlabelled) syntax_expected("%s", "@LABEL");
        // TODO(integration): in immediate mode the disk has been installed: its record
        // and label are freed and unlinked from the plan.
        return 0;
      default:
        if (do_conditional(context, t)) break;
        syntax_unexpected("%s", report_token_text(t));
    }
  }
}
