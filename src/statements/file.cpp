// File entries and output targets.
#include "statements/file.h"
#include "statements/state.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/disk.h"
#include "statements/groups.h"
#include "statements/outdrive.h"
#include "vars/expr.h"


// The size class of an output clause keyword, -1 for other tokens.
int32_t clause_class(int token) {
  // Values are kilobytes. The four keywords of class 0 exclude one another within an entry,
  // because get_file demands strictly rising classes.
  switch (token) {
    case TOK_OUT: case TOK_OUT0K: case TOK_APPENDTO: case TOK_OUTABS: return 0;
    case TOK_OUT128K: return 128;
    case TOK_OUT360K: return 350;
    case TOK_OUT512K: return 512;
    case TOK_OUT720K: return 710;
    case TOK_OUT1M: return 1000;
    case TOK_OUT1440K: return 1430;
    case TOK_OUT5M: return 5000;
    case TOK_OUT10M: return 10000;
    case TOK_OUT20M: return 20000;
    case TOK_OUT30M: return 30000;
    default: return -1;
  }
}

bool plain_path_char(int c) {
  if (is_alnum(c) || c == 255) return true;
  // The check c > 0 matters because strchr would find the string's own terminator for 0; it also
  // rules out the end-of-input value -1.
  return c > 0 && c < 128 && std::strchr("$&#!%'(){}_.-^~`", c) != nullptr;
}

namespace {


// The record holds its own copy of the label, so the record and the caller's text are freed
// independently of each other.
OutDiskRecord* new_out_disk(const char* label, const char* tag) {
  OutDiskRecord* record = nullptr;
  EMemCalloc(&record, 1, sizeof *record, tag);
  record->label = EMemCopy(label, tag);
  return record;
}

// Returns the variable's own text, not a copy, so the caller must not free it; a null text reads
// as an empty directory.
const char* subdir_text(InstallContext* context) {
  const char* text = context_var(context, &InstallContext::subdir_var, "@SUBDIR")->text;
  return text ? text : "";
}

// An upper-case drive letter as a table index; anything else is the table's fatal report.
int drive_index(char letter) {
  int c = to_upper_ascii(static_cast<unsigned char>(letter));
  int index = is_letter(c) ? c - 'A' : -1;
  drive_table(index);
  return index;
}

// Ignores ASCII case because typed path characters are upper-cased in parse_out while text taken
// from a directory variable keeps its case.
bool ascii_prefix(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (to_upper_ascii(static_cast<unsigned char>(text[i])) !=
        to_upper_ascii(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The output path being read, bounded by the buffer of OUT_PATH_MAX bytes.
struct PathText {
  char buffer[OUT_PATH_MAX] = {};
  size_t length = 0;

  void add(const char* text, size_t n) {
    // The test uses >= to leave a byte for the terminator: the longest path is OUT_PATH_MAX - 1
    // characters.
    if (length + n >= OUT_PATH_MAX) fatal_message("String too long: parse_out");
    std::memcpy(buffer + length, text, n);
    length += n;
    buffer[length] = 0;
  }
  void add(const char* text) { add(text, std::strlen(text)); }
  void add(char c) { add(&c, 1); }
  // Gives 0 for an empty path, so the callers' tests for a trailing backslash or dot simply fail
  // at the start.
  char last() const { return length ? buffer[length - 1] : 0; }
};

// Base name and extension of the last part of a source name.
void name_parts(const char* name, std::string* base, std::string* ext) {
  // The extension begins at the last dot of the last path part: LIB\A.B.C gives base "A.B" and
  // extension "C". Without a dot the extension is cleared.
  const char* start = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') start = p + 1;
  const char* dot = std::strrchr(start, '.');
  if (dot) {
    base->assign(start, dot);
    ext->assign(dot + 1);
  } else {
    base->assign(start);
    ext->clear();
  }
}


// A variable reference inside an output target ("@" already seen).
void path_variable(InstallContext* context, PathText* path) {
  unreadch('@');
  int t = get_token(context, 1);
  if (t == TOK_ATAT) {
    path->add('@');
    return;
  }
  if (t != TOK_NAME) syntax_unexpected("%s", token_text()[0] ? token_text() : token_name(t));
  std::string name = token_text();
  Variable* v = lookup_run(context, name.c_str(), 1);
  if (v && v->type == VAR_DIR) {
    if (statements.file.outabs_entry) syntax_unexpected("Subdirectory variable used with @OutAbs");
    const char* text = v->text ? v->text : "";
    if (path->last() == '\\' && text[0] == '\\') ++text;
    path->add(text);
    return;
  }
  if (v && v->type == VAR_DRIVE) {
    if (path->length != 0) syntax_unexpected("Ausgabelaufwerk \":\"");
    if (readch(1) != ':') syntax_expected("%s", ":");
    int letter = to_upper_ascii(v->small);
    if (!is_letter(letter)) syntax_unexpected("%s", name.c_str());
    path->add(static_cast<char>(letter));
    path->add(':');
    return;
  }
  syntax_unexpected("%s", name.c_str());
}

// The drive's free bytes, measured when not known; an empty or full floppy is asked for
// until the drive reports space.
uint32_t out_capacity(int drive) {
  const DriveEntry& e = drive_table(drive);
  if (e.free_size >= 1) return static_cast<uint32_t>(e.free_size);
  char letter = static_cast<char>('A' + drive);
  set_drive_probe(true);
  drive_free_size(letter);
  while (e.free_size < 1) {
    wputs(disk_window, "Please place a blank, formatted disk in drive %c:", letter);
    ask_ok_abort(disk_window);
    drive_free_size(letter);
  }
  set_drive_probe(false);
  return static_cast<uint32_t>(e.free_size);
}

void ask_type_once(InstallContext* context, int drive) {
  if (drive_table(drive).flags & DRIVE_TYPE_ASKED) return;
  ask_drive_type(context, drive);
  drive_mark_type_asked(drive);
}

// out_name may be the same pointer as name when the target equals the source name. Such a shared
// block must not be freed here, since name still owns it.
void free_out_name(FileRecord* file, char* out_name) {
  if (out_name && out_name != file->name) EMemFree(&out_name);
}

// One output clause of size class `size_class` (kilobytes): reads the target and
// keeps it when the output drive has room for the class, otherwise undoes it. Returns
// whether it was taken.
bool output_clause(InstallContext* context, FileRecord* file, uint32_t size_class) {
  FileEntryState& fs = statements.file;
  char* saved_name = file->out_name;
  char* saved_label = file->out_disk_label;
  uint8_t saved_absolute = file->flags & FILE_OUT_ABSOLUTE;
  char* saved_pending =
      fs.pending_out_label ? EMemCopy(fs.pending_out_label, "get_file") : nullptr;
  OutDiskRecord* saved_current[26];
  OutDiskRecord* saved_list[26];
  for (int d = 0; d < 26; ++d) {
    saved_current[d] = drive_table(d).current_out_disk;
    saved_list[d] = drive_table(d).out_disks;
  }

  parse_out(context, file);
  int capacity_drive = file_out_drive(context, file);
  uint32_t capacity = out_capacity(capacity_drive);

  if (uint64_t{size_class} * 1024 <= capacity) {
    // A later clause without a label of its own that still lands on the floppy an
    // earlier clause chose keeps that floppy's label: the file is counted there, and
    // the install asks for that floppy by this label.
    if (!file->out_disk_label && saved_label) {
      int drive = capacity_drive;
      const OutDiskRecord* current =
          drive >= 0 && drive < 26 ? drive_table(drive).current_out_disk : nullptr;
      if (current && current->label && std::strcmp(current->label, saved_label) == 0) {
        file->out_disk_label = saved_label;
        saved_label = nullptr;
      }
    }
    if (saved_name != file->out_name) free_out_name(file, saved_name);
    if (saved_label && saved_label != file->out_disk_label) EMemFree(&saved_label);
    if (saved_pending) EMemFree(&saved_pending);
    return true;
  }

  if (file->out_name != saved_name) free_out_name(file, file->out_name);
  if (file->out_disk_label && file->out_disk_label != saved_label) EMemFree(&file->out_disk_label);
  file->out_name = saved_name;
  file->out_disk_label = saved_label;
  file->flags = static_cast<uint8_t>((file->flags & ~FILE_OUT_ABSOLUTE) | saved_absolute);
  // Floppies this clause added are dropped again (they are always at the front).
  for (int d = 0; d < 26; ++d) {
    while (drive_table(d).out_disks && drive_table(d).out_disks != saved_list[d])
      free_out_disk(drive_take_out_disk(d));
    drive_set_current_out_disk(d, saved_current[d]);
  }
  // A label handed on from a dropped entry still waits for the next clause.
  if (saved_pending) {
    if (fs.pending_out_label) EMemFree(&fs.pending_out_label);
    fs.pending_out_label = saved_pending;
  }
  return false;
}


// The source name after @FILE: upper case, one trailing "." removed.
char* read_source_name(InstallContext* context) {
  int c = skip_blanks();
  if (c == -1 || !is_fname_char(c)) syntax_expected("ein Datei Name");
  char* name = get_fname(context, 1);
  size_t n = std::strlen(name);
  for (size_t i = 0; i < n; ++i) name[i] = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(name[i])));
  // Only one dot goes: "README." becomes "README", while a lone "." leaves nothing and is reported
  // as a missing file name.
  if (n && name[n - 1] == '.') name[--n] = 0;
  if (n == 0) syntax_expected("ein Datei Name");
  return name;
}

}  // namespace

void free_out_disk(OutDiskRecord* record) {
  if (record->label) EMemFree(&record->label);
  EMemFree(&record);
}

// Frees a record with everything it owns, including a library's members, but does not follow the
// record's own next pointer; unlinking it from a list is the caller's task.
void free_file_record(FileRecord* file) {
  if (!file) return;
  for (FileRecord* m = file->members; m;) {
    FileRecord* next = m->next;
    free_file_record(m);
    m = next;
  }
  // Must come before name is freed, because comparing the two pointers is what shows whether
  // out_name is a block of its own.
  free_out_name(file, file->out_name);
  if (file->out_disk_label) EMemFree(&file->out_disk_label);
  if (file->name) EMemFree(&file->name);
  EMemFree(&file);
}

void process_label(FileRecord* file, int drive, OutDiskRecord* record) {
  const DriveEntry& e = drive_table(drive);
  if (!record && !e.current_out_disk) {
    char text[64];
    std::snprintf(text, sizeof text, "INSTALLATIONS Laufwerk %c: Erste Diskette", 'A' + drive);
    if (file->out_disk_label) EMemFree(&file->out_disk_label);
    file->out_disk_label = EMemCopy(text, "process_label");
    record = new_out_disk(text, "process_label");
  }
  if (!record) return;
  OutDiskRecord* found = nullptr;
  for (OutDiskRecord* r = e.out_disks; r && !found; r = r->next)
    if (r != record && std::strcmp(r->label, record->label) == 0) found = r;
  if (found) {
    if (found != record) free_out_disk(record);
    record = found;
  } else if (e.out_disks != record) {
    drive_add_out_disk(drive, record);
  }
  drive_set_current_out_disk(drive, record);
}

void parse_out(InstallContext* context, FileRecord* file) {
  FileEntryState& fs = statements.file;
  // The caller owns the previous name and label; they are only replaced here.
  char* label = fs.pending_out_label;
  fs.pending_out_label = nullptr;
  OutDiskRecord* created = nullptr;
  PathText path;
  fs.ended_at_eof = false;

  skip_blanks();
  for (;;) {
    int c = readch(1);
    if (c == '"') {
      unreadch(c);
      char* text = get_str(context, 1);
      if (label) EMemFree(&label);
      label = text;
      if (created) free_out_disk(created);
      created = new_out_disk(text, "parse_out");
      if (readch(1) != ':') syntax_expected("%s", ":");
      // The path starts afresh right after "label:"; a blank there ends it.
      path.length = 0;
      path.buffer[0] = 0;
    } else if (c == '*') {
      if (fs.outabs_entry) syntax_unexpected("* used with @OutAbs");
      std::string base, ext;
      name_parts(file->name, &base, &ext);
      path.add(path.last() == '.' ? ext.c_str() : base.c_str());
    } else if (c == ':') {
      if (path.length != 1 || !is_letter(static_cast<unsigned char>(path.buffer[0])))
        syntax_unexpected("%s", ":");
      path.add(':');
    } else if (c == '@') {
      path_variable(context, &path);
    } else if (c == '\\') {
      if (path.last() != '\\') path.add('\\');
    } else if (plain_path_char(c)) {
      path.add(static_cast<char>(to_upper_ascii(c)));
    } else {
      unreadch(c);
      fs.ended_at_eof = c == -1;
      break;
    }
  }

  // Completion: drive and output directory in front of what the script left out.
  char out_letter = outdrive_letter(context);
  std::string full(path.buffer, path.length);
  if (!(full.size() >= 2 && is_letter(static_cast<unsigned char>(full[0])) && full[1] == ':'))
    full.insert(0, std::string{out_letter, ':'});
  if (full.size() < 3 || full[2] != '\\') full.insert(2, subdir_text(context));
  if (full.size() >= OUT_PATH_MAX) fatal_message("String too long: parse_out");

  std::string prefix = std::string{out_letter, ':'} + subdir_text(context);
  int drive;
  if (!ascii_prefix(full, prefix)) {
    file->out_name = EMemCopy(full.c_str(), "parse_out");
    file->flags |= FILE_OUT_ABSOLUTE;
    drive = drive_index(full[0]);
  } else {
    std::string rest = full.substr(prefix.size());
    file->flags &= static_cast<uint8_t>(~FILE_OUT_ABSOLUTE);
    file->out_name = rest == file->name ? file->name : EMemCopy(rest.c_str(), "parse_out");
    drive = drive_index(out_letter);
  }
  file->out_disk_label = label;

  if (!(drive_table(drive).flags & DRIVE_EXISTS)) {
    wputs(err_window, "Ausgabelaufwerks Buchstabe %c: existiert nicht", 'A' + drive);
    wputs(err_window, "und das installations Skript gibt an, da\xE1 eine oder mehrere");
    wputs(err_window, "Dateien auf dieses Laufwerk installiert werden sollen.");
    wputs(err_window, "Die Installation kann nicht fortgef\x81hrt werden.");
    wputs(err_window);
    fail_run(err_window);
  }
  ask_type_once(context, drive);
  if (!fs.ended_at_eof && drive_counts_removable(drive) && !requires_harddisk())
    process_label(file, drive, created);
  else if (created)
    free_out_disk(created);
}

FileRecord* get_file(InstallContext* context) {
  FileEntryState& fs = statements.file;
  bool member = statements.disk.in_library;
  FileRecord* file = nullptr;
  EMemCalloc(&file, 1, sizeof *file, "get_file");
  file->overwrite = TOK_OVERWRITE;
  fs.outabs_entry = false;
  fs.size_given = false;
  file->name = read_source_name(context);
  if (std::strpbrk(file->name, "?*")) {
    if (!member) fatal_message("Ambiguous filenames may only be used for files in a library");
    file->flags2 |= FILE2_WILDCARD;
  }
  file->flags = member ? FILE_KIND_MEMBER : FILE_KIND_PLAIN;

  bool group_selected = true;
  bool option_selected = true;
  bool taken = false;     // some output clause was taken
  bool offered = false;   // some output clause was read
  int32_t size_class = -1;
  for (bool more = true; more;) {
    int t = get_token(context, 1);
    switch (t) {
      case TOK_ENDDISK: case TOK_FILE: case TOK_BEGINLIB: case TOK_ENDLIB: case TOK_DISPLAY:
        unget_token(t);
        more = false;
        continue;
      case TOK_CRC: {
        int32_t crc = read_number("@CRC", 0, 65535);
        if (!member) {
          if (crc == 0) syntax_expected("CRC Nummer");
          file->crc_orig = file->crc_stored = static_cast<uint16_t>(crc);
        }
        file->flags |= FILE_VERIFY;
        continue;
      }
      case TOK_GROUP: {
        char* letters = read_ident();
        if (!letters[0]) syntax_expected("group letter(s)");
        if (group_selected && context->selected_groups) {
          bool any = false;
          for (const char* p = letters; *p; ++p)
            if (f_setgroups(context, to_upper_ascii(static_cast<unsigned char>(*p)), SEL_TEST)) any = true;
          group_selected = any;
        }
        EMemFree(&letters);
        continue;
      }
      case TOK_OPTION: {
        int32_t n = read_number("@Option", 0, 65535);
        if (option_selected)
          option_selected = set_option_wrap(context, static_cast<uint16_t>(n), SEL_TEST) != 0;
        continue;
      }
      case TOK_SIZE: {
        if (skip_blanks() == -1) syntax_expected("eine Datei Gr\x94\xE1" "e");
        int32_t size = read_number("@Size", 0, 2147483647);
        file->orig_size = file->stored_size = static_cast<uint32_t>(size);
        fs.size_given = true;
        continue;
      }
      case TOK_DECOMPRESS:
        if (!member) file->flags |= FILE_COMPRESSED;
        continue;
      case TOK_OVERWRITE: case TOK_ASKOVERWRITE: case TOK_NOOVERWRITE:
        file->overwrite = static_cast<uint16_t>(t);
        continue;
      default: break;
    }
    int32_t size_class_of_clause = clause_class(t);
    if (size_class_of_clause < 0) {
      if (do_conditional(context, t)) continue;
      syntax_unexpected("%s", report_token_text(t));
    }
    if (size_class_of_clause <= size_class)
      syntax_unexpected("@Outxxx commands are not in ascending order");
    size_class = size_class_of_clause;
    if (t == TOK_APPENDTO) file->flags |= FILE_APPEND;
    if (t == TOK_OUTABS) fs.outabs_entry = true;
    offered = true;
    if (output_clause(context, file, static_cast<uint32_t>(size_class))) taken = true;
  }

  // An entry whose every output clause was too large for its disk is dropped.
  bool keep = !offered || taken;
  if (keep) {
    if (!file->out_name) file->out_name = EMemCopy(file->name, "get_file 2");
    int drive = file_out_drive(context, file);
    ask_type_once(context, drive);
    if (!fs.first_file_done) {
      fs.first_file_done = true;
      if (drive_counts_removable(drive) && !file->out_disk_label && !requires_harddisk())
        process_label(file, drive, nullptr);
    }
    if (group_selected && option_selected) return file;
  }
  if (file->out_disk_label) {
    if (fs.pending_out_label) EMemFree(&fs.pending_out_label);
    fs.pending_out_label = file->out_disk_label;
    file->out_disk_label = nullptr;
  }
  free_file_record(file);
  return nullptr;
}
