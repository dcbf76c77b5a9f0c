// The disk block and the space each planned file needs.
#include "statements/disk.h"
#include "statements/state.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "engine/diskid.h"
#include "engine/diskin.h"
#include "engine/fileops.h"
#include "engine/ramcopy.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "platform/report.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/display.h"
#include "statements/file.h"
#include "vars/expr.h"


namespace {

// @LABEL = "text": the disk's label; the first label also names the disk that holds
// the script when that is not known yet. With @IMMEDIATE the disk is installed at once
// when it is the one in the input drive.
void disk_label(InstallContext* context, DiskRecord* disk) {
  DiskState& ds = statements.disk;
  expect_text("=");
  char* text = get_str(context, 1);
  if (disk->label) EMemFree(&disk->label);
  disk->label = text;
  CompileState& cs = statements.compile;
  if (!cs.current_disk_label || !cs.current_disk_label[0]) {
    if (cs.current_disk_label) EMemFree(&cs.current_disk_label);
    EMemPerm(&cs.current_disk_label, text);
  }
  ds.disk_unlabelled = false;
  Variable* immediate = lookup_var("@IMMEDIATE");
  if (immediate && immediate->value != 0) {
    // The next disk of a split file is asked for before it is compared with the label.
    if (ds.continuing) new_in_disk(context, disk);
    if (!ds.diskid_text) EMemCalloc(&ds.diskid_text, DISK_LABEL_SIZE, 1, "get_disk");
    char in_letter = static_cast<char>(
        context_var(context, &InstallContext::indrive_var, "@INDRIVE")->small);
    if (read_id(in_letter, nullptr, 0, nullptr, 0, ds.diskid_text, DISK_LABEL_SIZE) == 1 &&
        same_text_ci(ds.diskid_text, text))
      input_set_immediate(true);
  }
}

// Appends a record to the disk's own list (plain files and libraries).
void link_to_disk(DiskRecord* disk, FileRecord* record) {
  DiskState& ds = statements.disk;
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
    if (statements.file.size_given)
      syntax_unexpected("@Size commands cannot be used when @Requires is specified");
    return;
  }
  if ((file->flags & FILE_OUT_ABSOLUTE) && file->out_name[1] != ':') fatal_message("assert failed");
  int drive = file_out_drive(context, file);
  if (drive_counts_removable(drive) && !requires_harddisk()) {
    // A removable drive reached first by a file without an output clause has no
    // floppy yet: it gets the drive's first one.
    if (!drive_table(drive).current_out_disk) process_label(file, drive, nullptr);
    drive_out_disk_add_needed(drive, file->orig_size);
  } else {
    drive_add_needed(drive, file->orig_size);
  }
}

// Immediate mode: the entry is installed as it is read -- a member from the open
// library, a compressed single file as a library of its own, anything else copied --
// and its record freed.
void install_entry(InstallContext* context, DiskRecord* disk, FileRecord* file) {
  DiskState& ds = statements.disk;
  // A removable output drive gets the floppy the plan would have given the file.
  int drive = file_out_drive(context, file);
  if (drive_counts_removable(drive) && !requires_harddisk() && !drive_table(drive).current_out_disk)
    process_label(file, drive, nullptr);
  if (ds.in_library) {
    take_member(context, disk, ds.library, file);
  } else if (file->flags & FILE_COMPRESSED) {
    int handle = -1;
    open_in(context, disk, file, &handle);
    flush_pending(context);
    s_close(&handle, file->name, "get_disk() 2");
  } else {
    copy_file(context, disk, file);
    flush_pending(context);
  }
  free_file_record(file);
}

void file_entry(InstallContext* context, DiskRecord* disk) {
  DiskState& ds = statements.disk;
  FileRecord* file = get_file(context);
  if (!file) return;
  if (input_immediate()) {
    install_entry(context, disk, file);
    return;
  }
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
  DiskState& ds = statements.disk;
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
  ds.library = library;
  ds.last_member = nullptr;
  if (input_immediate()) {
    // Opened at once; its members are taken from it as their entries are read.
    open_immediate_library(context, disk, library);
    return;
  }
  link_to_disk(disk, library);
}

void end_library(InstallContext* context) {
  DiskState& ds = statements.disk;
  if (!ds.in_library) syntax_unexpected("%s", "@ENDLIB");
  if (input_immediate() && ds.library) {
    flush_pending(context);
    close_immediate_library(ds.library->name, "get_disk() 1");
    copy_file(nullptr, nullptr, nullptr);  // the library's handle is gone
    free_file_record(ds.library);
    ds.library = nullptr;
  }
  ds.in_library = false;
}

// A new disk block: its record appended to the plan.
DiskRecord* begin_disk(InstallContext* context) {
  DiskState& ds = statements.disk;
  ds.disk_unlabelled = true;
  input_set_immediate(false);
  ds.last_file = nullptr;
  DiskRecord* disk = nullptr;
  EMemCalloc(&disk, 1, sizeof *disk, "get_disk disk");
  DiskRecord** tail = &context->disks;
  while (*tail) tail = &(*tail)->next;
  *tail = disk;
  ds.disk = disk;
  return disk;
}

// @ENDDISK: a disk installed while it was read leaves the plan.
void end_disk(InstallContext* context) {
  DiskState& ds = statements.disk;
  if (ds.in_library) syntax_expected("%s", "@ENDLIB");
  if (ds.disk_unlabelled) syntax_expected("%s", "@LABEL");
  if (!input_immediate() || !ds.disk) {
    report_note_all();  // the run report holds the plan as far as it is read
    return;
  }
  DiskRecord** link = &context->disks;
  while (*link && *link != ds.disk) link = &(*link)->next;
  if (*link) *link = ds.disk->next;
  if (ds.disk->label) EMemFree(&ds.disk->label);
  EMemFree(&ds.disk);
  input_set_immediate(false);
}

// One statement of a disk block. Returns 1 when it was @ENDDISK, DISK_GOTO at @GOTO,
// else 0. While a split file is assembled (member not null) a library member is handed
// to the caller instead of being installed.
int disk_statement(InstallContext* context, int t, FileRecord** member) {
  DiskState& ds = statements.disk;
  switch (t) {
    case TOK_LABEL: disk_label(context, ds.disk); break;
    case TOK_FILE:
      if (member && ds.in_library) {
        *member = get_file(context);
        break;
      }
      file_entry(context, ds.disk);
      break;
    case TOK_BEGINLIB: begin_library(context, ds.disk); break;
    case TOK_ENDLIB: end_library(context); break;
    case TOK_DISPLAY:
      if (!input_immediate()) syntax_unexpected("%s", "@DISPLAY");
      display_block(context);
      break;
    case TOK_GOTO:
      unget_token(t);
      set_goto_pending();
      return DISK_GOTO;
    case TOK_ENDDISK:
      end_disk(context);
      return 1;
    default:
      if (do_conditional(context, t)) break;
      syntax_unexpected("%s", report_token_text(t));
  }
  return 0;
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
  begin_disk(context);
  for (;;) {
    int result = disk_statement(context, get_token(context, 1), nullptr);
    if (result == 1) return 0;
    if (result == DISK_GOTO) return DISK_GOTO;
  }
}

FileRecord* get_disk2(InstallContext* context, int* library_handle) {
  DiskState& ds = statements.disk;
  bool immediate_at_start = input_immediate();
  FileRecord* member = nullptr;
  for (;;) {
    int t = get_token(context, 1);
    ds.continuing = true;
    int result = disk_statement(context, t, &member);
    if (t == TOK_LABEL && input_immediate() != immediate_at_start) {
      wputs(err_window, "When processing a split file, the value of @Immediate");
      wputs(err_window, "changed from %d to %d (probably due to an improper", immediate_at_start ? 1 : 0,
            input_immediate() ? 1 : 0);
      wputs(err_window, "@Label or @DefineDisk change). Current disk: %s", ds.disk->label);
      char in_letter = static_cast<char>(
          context_var(context, &InstallContext::indrive_var, "@INDRIVE")->small);
      char diskid[DISK_LABEL_SIZE] = "";
      read_id(in_letter, nullptr, 0, nullptr, 0, diskid, sizeof diskid);
      wputs(err_window, "Neue Diskette: %s", diskid);
      wputs(err_window);
      wputs(err_window, "Please ensure that you don't change the value of @Immediate");
      wputs(err_window, "while assembling a split file.");
      fail_run(err_window);
    }
    ds.continuing = false;
    if (t == TOK_BEGINLIB) *library_handle = immediate_library();
    if (member) return member;
    if (result == DISK_GOTO) return nullptr;
    if (result == 1) {
      // The statements between the disks run as in the pass, up to the next disk.
      if (compile_continue(context) != 0) return nullptr;
      begin_disk(context);
    }
  }
}
