// File and drive built-ins.
#include "builtins/files.h"
#include "builtins/state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/exit.h"
#include "base/memory.h"
#include "base/reports.h"
#include "builtins/dates.h"
#include "drives/drives.h"
#include "drives/paths.h"
#include "engine/fileops.h"
#include "engine/output.h"
#include "engine/plan.h"
#include "platform/dos.h"
#include "platform/names.h"
#include "engine/press.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/outdrive.h"
#include "vars/simple.h"


namespace {

// Counts the terminating null: expand_wild cuts its result to 149 characters.
constexpr size_t EXPAND_WILD_SIZE = 150;  // the work buffer of expand_wild
// The bounds handed to alloc_best when crcfile_handler has no shared checksum buffer: 512 bytes is
// the least it asks for, 30720 the most.
constexpr uint32_t CRC_BUFFER_MIN = 512;
constexpr uint32_t CRC_BUFFER_WANTED = 30720;

// An owned string argument as a std::string; `given` tells a missing string apart.
struct Text {
  std::string text;
  // Stays false for an omitted argument, which an empty text alone can't show: mkdir_handler
  // answers "" with 1 but a missing path with a syntax error.
  bool given = false;
};

// Takes over a string the argument parser allocated: the text is copied first, then the block is
// freed through the caller's own pointer. A null pointer gives an empty text with `given` false,
// so callers may pass arguments that were left out.
Text take(char*& s, bool upper_case) {
  Text t;
  if (s) {
    t.text = s;
    t.given = true;
    EMemFree(&s);
  }
  if (upper_case) t.text = dos_upper(t.text);
  return t;
}

// One string argument in parentheses, upper-cased.
Text read_path(InstallContext* context) {
  char* s = nullptr;
  parse_args(context, {arg_string(&s)});
  return take(s, true);
}

// Every match of a search, as full names (the pattern's directory and the found name),
// taken before anything is changed so that the changes do not disturb the search.
std::vector<std::string> matches(const std::string& pattern, uint16_t attributes) {
  std::vector<std::string> names;
  DosFindData found{};
  char full[PATH_BUFFER_SIZE];
  // EDirFind returns 0 for a find; `first` starts the search and is false from the second round
  // on, which continues it through the same `found` record. That record must therefore live
  // outside the loop.
  for (bool first = true; EDirFind(first, pattern.c_str(), &found, attributes, full, sizeof full) == 0;
       first = false)
    names.emplace_back(full);
  return names;
}

// The first entry a search finds, or none.
bool first_match(const std::string& pattern, uint16_t attributes, DosFindData* found) {
  char full[PATH_BUFFER_SIZE];
  return EDirFind(true, pattern.c_str(), found, attributes, full, sizeof full) == 0;
}

// Directories count as well, and a wildcard pattern is true as soon as one entry matches.
bool exists(const std::string& path) {
  DosFindData found{};
  return first_match(path, SEARCH_ENTRIES, &found);
}

// The part after the last backslash, or after the colon when there is none: both "C:\A\B.TXT" and
// "C:B.TXT" give "B.TXT".
std::string bare_name(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos) return path.substr(slash + 1);
  return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
}

// The script passes a drive as a number holding the character code; the low byte is used, so 63h
// ('c') becomes 43h ('C').
uint8_t drive_letter_of(int32_t value) {
  return static_cast<uint8_t>(to_upper_ascii(static_cast<uint8_t>(value)));
}

// A drive argument (kind 7) that must be a letter A to Z: its index 0..25.
int read_drive_index(InstallContext* context, const char* name) {
  int32_t value = 0;
  parse_args(context, {arg_long(&value)});
  uint8_t letter = drive_letter_of(value);
  // The returned index goes straight into drive_table, so this check relies on syntax_expected not
  // returning.
  if (letter < 'A' || letter > 'Z') syntax_expected("A drive letter between A and Z in %s", name);
  return letter - 'A';
}

}  // namespace

// Walks the pattern's file part while `source` follows the position in the name and `limit` ends
// the part now being filled: first the base name, after the pattern's dot the whole name. For
// *.BAK and FILE.TXT, "*" copies FILE (source 0 to 4), the dot moves limit from 4 to 8, and B, A,
// K are taken literally, giving FILE.BAK.
std::string expand_wild(const char* pattern, const char* name) {
  std::string out;
  // The directory part, or a drive alone ("C:*.BAK").
  const char* slash = std::strrchr(pattern, '\\');
  // A backslash takes precedence over a drive colon. The test of pattern[0] keeps an empty pattern
  // from being read past its end.
  const char* file = slash ? slash + 1 : (pattern[0] && pattern[1] == ':' ? pattern + 2 : pattern);
  out.assign(pattern, static_cast<size_t>(file - pattern));
  size_t length = std::strlen(name);
  const char* dot = std::strchr(name, '.');
  size_t limit = dot ? static_cast<size_t>(dot - name) : length;
  size_t source = 0;
  bool past_dot = false;
  for (const char* p = file; *p; ++p) {
    if (*p == '*') {
      if (source < limit) out.append(name + source, limit - source);
      source = limit > source ? limit : source;
      if (past_dot) break;
      // Whatever stands between "*" and the next dot is ignored, since the base name is already
      // complete. Without a further dot the result ends here; otherwise p rests on the dot, which
      // the test below then handles.
      p = std::strchr(p, '.');
      if (!p) break;
    } else if (*p == '?') {
      // Beyond the end of the current part "?" adds nothing: NEW?.* with A.TXT has source 1 and
      // limit 1 at the "?", so it gives NEW and not a filler character.
      if (source < limit) out += name[source];
    } else if (*p != '.') {
      out += *p;
    }
    if (*p == '.') {
      out += '.';
      limit = length;
      past_dot = true;
    }
    if (source < limit) ++source;
  }
  // A name ending in "." is the name without it, as DOS reads it.
  if (!out.empty() && out.back() == '.' && out.size() > 1 && out[out.size() - 2] != '\\') out.pop_back();
  if (out.size() >= EXPAND_WILD_SIZE) out.resize(EXPAND_WILD_SIZE - 1);
  return out;
}

// Works through the text in pairs of letter and sign, so later pairs win over earlier ones.
// Starting from 21h (archive, read-only), "R-H+" gives 20h and then 22h.
uint8_t apply_attr_changes(uint8_t attributes, const char* changes) {
  static const struct { char letter; uint8_t bit; const char* error; } LETTERS[] = {
      {'R', DOS_ATTR_READONLY, "Letter in @FileAttr() after 'R' in 2nd parameter"},
      {'H', DOS_ATTR_HIDDEN, "Letter in @FileAttr() after 'H' in 2nd parameter"},
      {'S', DOS_ATTR_SYSTEM, "Letter in @FileAttr() after 'S' in 2nd parameter"},
      {'A', DOS_ATTR_ARCHIVE, "Letter in @FileAttr() after 'A' in 2nd parameter"},
  };
  // The step of two is sound only because a letter at the very end meets the null as its sign and
  // ends in syntax_unexpected, which must not return; otherwise p would pass the terminator.
  for (const char* p = changes; *p; p += 2) {
    int letter = to_upper_ascii(static_cast<unsigned char>(*p));
    const auto* entry = std::find_if(std::begin(LETTERS), std::end(LETTERS),
                                     [&](const auto& e) { return e.letter == letter; });
    if (entry == std::end(LETTERS)) syntax_unexpected("Letter in @FileAttr() 2nd parameter");
    if (p[1] == '+')
      attributes |= entry->bit;
    else if (p[1] == '-')
      attributes &= static_cast<uint8_t>(~entry->bit);
    else
      syntax_unexpected("%s", entry->error);
  }
  return attributes;
}

void exists_handler(InstallContext* context, Variable* self) {
  char* s = parse_string_arg(context);
  Text path = take(s, true);
  self->value = exists(path.text) ? 1 : 0;
}

void direxists_handler(InstallContext* context, Variable* self) {
  Text path = read_path(context);
  DosFindData found{};
  // The first entry found decides; with a pattern, later matches are not looked at.
  self->value = first_match(path.text, SEARCH_ENTRIES, &found) && (found.attributes & DOS_ATTR_DIRECTORY) ? 1 : 0;
}

void filesize_handler(InstallContext* context, Variable* self) {
  Text path = read_path(context);
  // Set before the first exit, so a missing file, a failed open and a failed seek all report -1.
  self->value = -1;
  if (!exists(path.text)) return;
  int h = s_open(path.text.c_str(), OPEN_READ | OPEN_BINARY, 0, nullptr);
  if (h < 0) return;
  // Seeking to the end returns the offset there, which is the size; nothing is read.
  int64_t end = s_seek(h, 0, DOS_SEEK_END, nullptr, nullptr);
  if (end >= 0) self->value = static_cast<int32_t>(end);
  s_close(&h, nullptr, nullptr);
}

void filedate_handler(InstallContext* context, Variable* self) {
  char* s = nullptr;
  int32_t date = 0;
  // The number of arguments selects the mode: with one the file date is read, with two it is set
  // on every match.
  int count = parse_args(context, {arg_string(&s), arg_optional(), arg_long(&date)});
  Text pattern = take(s, true);
  self->value = -1;
  for (const std::string& name : matches(pattern.text, SEARCH_FILES)) {
    int h;
    if (count < 2) {
      h = s_open(name.c_str(), OPEN_READ | OPEN_BINARY, 0, "@FileDate()");
      uint16_t dos_date = 0, dos_time = 0;
      dos_get_file_time(h, &dos_date, &dos_time);
      // date_from_dos expects the date in the high and the time in the low 16 bits. With several
      // matches the value of the last one remains.
      self->value = date_from_dos(uint32_t(dos_date) << 16 | dos_time);
    } else {
      // Assigned before the open, so the result is the requested date once a file has matched,
      // even if that file can't be opened and is skipped.
      self->value = date;
      h = s_open(name.c_str(), OPEN_READWRITE | OPEN_BINARY, 0, nullptr);
      if (h < 0) continue;
      uint32_t packed = date_to_dos(date);
      dos_set_file_time(h, static_cast<uint16_t>(packed >> 16), static_cast<uint16_t>(packed));
    }
    s_close(&h, name.c_str(), "f_filedate");
  }
}

void fileattr_handler(InstallContext* context, Variable* self) {
  char* s = nullptr;
  char* c = nullptr;
  parse_args(context, {arg_string(&s), arg_optional(), arg_string(&c)});
  Text pattern = take(s, true);
  Text changes = take(c, false);
  bool reports = self->type != VAR_FUNCTION;  // @FILEATTR; @CHMOD reports nothing
  // Without changes this is a query on the first match. If nothing is found, the variable keeps
  // its old value.
  if (changes.text.empty()) {
    DosFindData found{};
    char full[PATH_BUFFER_SIZE];
    if (EDirFind(true, pattern.text.c_str(), &found, SEARCH_ENTRIES, full, sizeof full) != 0) return;
    uint16_t attributes = 0;
    // The low byte alone is replaced: a value of 1200h and attributes 21h give 1221h.
    if (dos_get_attributes(full, &attributes) == 0 && reports)
      self->value = (self->value & ~0xFF) | (attributes & 0xFF);
    return;
  }
  for (const std::string& name : matches(pattern.text, SEARCH_ENTRIES)) {
    uint16_t attributes = 0;
    if (dos_get_attributes(name.c_str(), &attributes) != 0) continue;
    // The change text is parsed anew for each entry, because the result depends on that entry's
    // present attributes.
    uint8_t changed = apply_attr_changes(static_cast<uint8_t>(attributes), changes.text.c_str());
    // The directory and volume bits are the entry's kind, not attributes to set.
    dos_set_attributes(name.c_str(), changed & ~(DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME));
  }
}

void delete_handler(InstallContext* context, Variable* self) {
  Text pattern = read_path(context);
  // A missing argument leaves the variable as it was, unlike a pattern without matches, which sets
  // -1.
  if (!pattern.given) return;
  self->value = -1;  // nothing matched: nothing was deleted
  for (const std::string& name : matches(pattern.text, SEARCH_FILES))
    self->value = EDelete(name.c_str()) == 0 ? 0 : -1;
}

void rename_handler(InstallContext* context, Variable*) {
  char* a = nullptr;
  char* b = nullptr;
  parse_args(context, {arg_string(&a), arg_string(&b)});
  Text source = take(a, true);
  Text target = take(b, true);
  char path[PATH_BUFFER_SIZE] = "";
  // Copying at most size - 1 characters into a zeroed buffer keeps the text terminated, which
  // strncpy alone doesn't guarantee for a long path.
  std::strncpy(path, source.text.c_str(), sizeof path - 1);
  make_rel_abs(path, sizeof path, nullptr);
  std::string pattern = path;
  // Keeps the trailing backslash. The new names are resolved against this directory, so a plain
  // target name stays beside its source: C:\A\X.TXT renamed to *.BAK becomes C:\A\X.BAK.
  std::string dir = pattern.substr(0, pattern.find_last_of('\\') + 1);
  if (target.text.size() > 1 && target.text[1] == ':')
    syntax_unexpected("Drive specified in second argument to @Rename()");
  for (const std::string& name : matches(pattern, SEARCH_ENTRIES)) {
    char to[PATH_BUFFER_SIZE] = "";
    std::strncpy(to, expand_wild(target.text.c_str(), bare_name(name).c_str()).c_str(), sizeof to - 1);
    make_rel_abs(to, sizeof to, dir.c_str());
    if (exists(to)) continue;  // never onto an existing name, the file itself included
    ERename(name.c_str(), to);
  }
}

// Settles once what kind of destination it has (pattern, directory or single name), then builds a
// target for each source from that.
void copy_handler(InstallContext* context, Variable*) {
  char* a = nullptr;
  char* b = nullptr;
  parse_args(context, {arg_string(&a), arg_string(&b)});
  Text source = take(a, true);
  std::string destination = take(b, true).text;
  while (!destination.empty() && destination.back() == ' ') destination.pop_back();
  size_t slash = destination.find_last_of('\\');
  std::string file_part = slash == std::string::npos ? destination : destination.substr(slash + 1);
  // Wildcards are looked for in the last path component, the part expand_wild fills in.
  bool pattern = file_part.find_first_of("*?") != std::string::npos;
  bool into_dir = pattern;
  if (!into_dir) {
    // A destination ending in a backslash, or a drive alone, names a directory too.
    DosFindData found{};
    into_dir = (!destination.empty() && destination.back() == '\\') ||
               (destination.size() == 2 && destination[1] == ':') ||
               (first_match(destination, SEARCH_ENTRIES, &found) && (found.attributes & DOS_ATTR_DIRECTORY));
  }
  // Ends in a backslash or a bare drive colon, ready for a name to be added: "C:\DIR" becomes
  // "C:\DIR\", while "A:" stays as it is so that "A:X.TXT" still means the drive's current
  // directory.
  std::string prefix = destination;
  if (into_dir && !prefix.empty() && prefix.back() != '\\' && !(prefix.size() == 2 && prefix[1] == ':'))
    prefix += '\\';
  for (const std::string& name : matches(source.text, SEARCH_FILES)) {
    std::string target = destination;
    if (pattern)
      target = expand_wild(destination.c_str(), bare_name(name).c_str());
    else if (into_dir)
      target = prefix + bare_name(name);
    s_copy(name.c_str(), target.c_str());
  }
}

void crcfile_handler(InstallContext* context, Variable* self) {
  Text path = read_path(context);
  self->value = -1;
  DosFindData found{};
  if (!first_match(path.text, SEARCH_FILES, &found)) return;
  int h = s_open(path.text.c_str(), OPEN_READ | OPEN_BINARY, 0, nullptr);
  if (h < 0) return;
  void* buffer = work_memory().checksum_buffer;
  size_t size = CHECKSUM_BUFFER_SIZE;
  // Noted before the allocation fills `buffer`, because the shared work buffer must not be freed
  // here.
  bool own = buffer == nullptr;
  if (own) alloc_best(&buffer, CRC_BUFFER_MIN, CRC_BUFFER_WANTED, &size, self->name);
  uint16_t crc = 0xFFFF;
  int rc = calc_crc(&crc, h, found.size, static_cast<uint32_t>(size), buffer);
  if (own) EMemFree(&buffer);
  if (rc == 0 || rc == 255) self->value = crc;
  s_close(&h, path.text.c_str(), self->name);
}

void write_handler(InstallContext* context, Variable*) {
  char* f = nullptr;
  char* m = nullptr;
  char* t = nullptr;
  // The leading optional mark lets the parser accept missing arguments, so the required text is
  // checked by hand below.
  parse_args(context, {arg_optional(), arg_string(&f), arg_string(&m), arg_string(&t)});
  Text file = take(f, true);
  Text mode = take(m, false);
  Text text = take(t, false);
  if (!text.given) fatal_message("Did not specify 3rd parameter to @Write()");
  // The name is kept between calls: a script names the file once, and later calls may leave it
  // out.
  if (file.given) builtins.files.write_name = file.text;
  if (builtins.files.write_name.empty()) fatal_message("No filename specified for @Write() command");
  const std::string& name = builtins.files.write_name;
  std::string how = mode.given ? mode.text : "at";
  for (char& c : how)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  bool text_mode = how.find('t') != std::string::npos;

  int h = -1;
  DosFindData found{};
  // Taken for text added to a file that exists and isn't empty. An empty or missing file has no
  // mark to look for and falls through to the branches below.
  if ((how == "at" || how == "r+t" || how == "rt+") && first_match(name, SEARCH_FILES, &found) && found.size > 0) {
    // Text appended to a DOS text file replaces its end-of-file mark (1Ah).
    h = s_open(name.c_str(), OPEN_READWRITE | OPEN_BINARY, 0, "@Write()");
    uint8_t local[WRITE_BUFFER_SIZE];
    uint8_t* buffer = work_memory().write_buffer ? work_memory().write_buffer : local;
    int64_t position = 0, mark = -1;
    for (;;) {
      int32_t n = s_read(h, buffer, WRITE_BUFFER_SIZE, "@Write()");
      if (n <= 0) break;
      if (const void* at = std::memchr(buffer, 0x1A, static_cast<size_t>(n))) {
        // `position` counts the bytes of the blocks already read, so the sum is the offset in the
        // file. Offset 0 is a valid mark, hence -1 for none.
        mark = position + (static_cast<const uint8_t*>(at) - buffer);
        break;
      }
      position += n;
    }
    // Writing starts on the mark itself and so overwrites it; without a mark it starts at the end
    // of the file.
    s_seek(h, mark >= 0 ? static_cast<int32_t>(mark) : 0, mark >= 0 ? DOS_SEEK_SET : DOS_SEEK_END,
           name.c_str(), "@Write()");
  } else if (how[0] == 'a') {
    h = s_open(name.c_str(), OPEN_WRITE | OPEN_CREATE | OPEN_APPEND | OPEN_BINARY, PERM_READ | PERM_WRITE,
               "@Write()");
  } else {
    // Modes that don't begin with "a" start from a new file, as do "r+t" and "rt+" when there was
    // no content to extend.
    EDelete(name.c_str());
    h = s_open(name.c_str(), OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC | OPEN_BINARY, PERM_READ | PERM_WRITE,
               "@Write()");
  }

  std::string data;
  if (text_mode) {
    for (char c : text.text) {
      // The file is opened in binary mode, so line ends are converted here: "A\nB" is written as
      // 41h 0Dh 0Ah 42h.
      if (c == '\n') data += '\r';
      data += c;
    }
  } else {
    data = text.text;
  }
  // s_write gets the letter of the output drive; without a context or such a variable, or while it
  // still holds 0, "." is passed instead.
  char drive = context && context->outdrive_var ? static_cast<char>(context->outdrive_var->small) : '.';
  if (!data.empty())
    s_write(drive ? drive : '.', data.data(), static_cast<uint32_t>(data.size()), h,
            "@Write: Could not write to file");
  s_close(&h, name.c_str(), "@Write");
}

void drive_handler(InstallContext* context, Variable* self) {
  int index = read_drive_index(context, self->name);
  const DriveEntry& e = drive_table(index);
  bool present = e.flags & DRIVE_EXISTS;
  // One handler serves four built-ins, told apart by the first letter after "@DRIVE". A new name
  // sharing this handler needs a distinct letter there, or it is answered as @DRIVEREMOTE.
  switch (self->name[6]) {
    case 'E': self->value = present ? 1 : 0; break;  // @DRIVEEXISTS
    case 'S': self->value = present ? e.total_size : -1; break;
    case 'F': self->value = present ? e.free_size : -1; break;
    default: self->value = present ? ((e.flags & DRIVE_NETWORK) ? 1 : 0) : -1; break;  // @DRIVEREMOTE
  }
}

void drivecdrom_handler(InstallContext* context, Variable* self) {
  int index = read_drive_index(context, self->name);
  // An absent drive gives 0 here, not the -1 of drive_handler's sizes.
  self->value = (drive_table(index).flags & DRIVE_CDROM) ? 1 : 0;
}

void disk_handler(InstallContext* context, Variable* self) {
  char letter = 0;
  int token = 0;
  switch (read_drive_arg(context, &letter, &token)) {
    // There is no break: the case relies on syntax_unexpected not returning.
    case DRIVE_ARG_NOT_DRIVE: syntax_unexpected("%s as argument for %s", token_text(), self->name);
    case DRIVE_ARG_BARE:
      if (!is_letter(static_cast<unsigned char>(letter)))
        syntax_unexpected("%c as an argument for %s", letter, self->name);
      break;
    default: break;
  }
  letter = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(letter)));
  // Index 5 is the first letter after "@DISK".
  bool size = self->name[5] == 'S';  // @DISKSIZE
  self->value = letter >= 'A' && letter <= 'Z' ? (size ? drive_total_size(letter) : drive_free_size(letter)) : -1;
}

void removable_handler(InstallContext* context, Variable* self) {
  int32_t value = context && context->outdrive_var ? context->outdrive_var->small : 0;
  // The argument is optional, parentheses included. Looking ahead leaves the next token alone when
  // there are none, and the output drive stays the default.
  if (peek_next() == '(') parse_args(context, {arg_optional(), arg_long(&value)});
  uint8_t letter = drive_letter_of(value);
  const DriveEntry& e = drive_table(letter - 'A');
  if (!(e.flags & DRIVE_EXISTS)) fatal_message("Reference to unavailable drive %c: by @Removable", letter);
  // A kind of -1 means not yet known: the user is asked, and the drive is then marked as asked.
  // The result below is read through `e` afterwards, so `e` must refer to the table's own entry
  // and not to a copy.
  if (e.kind == -1) {
    ask_drive_type(context, letter - 'A');
    drive_mark_type_asked(letter - 'A');
  }
  self->value = e.kind;
}

void mkdir_handler(InstallContext* context, Variable* self) {
  Text path = read_path(context);
  self->value = -1;
  if (!path.given) syntax_expected("A quoted string for %s", self->name);
  if (path.text.empty()) {
    self->value = 1;
    return;
  }
  std::string p = path.text;
  for (char& c : p)
    if (c == '/') c = '\\';
  // "C:\" becomes "C:", whose remaining directory is empty and counts as a root below; a lone "\"
  // is kept.
  if (p.size() > 1 && p.back() == '\\') p.pop_back();
  int drive = dos_get_drive();
  std::string dir = p;
  if (p.size() >= 2 && p[1] == ':') {
    // The path is already upper-cased, so C gives 2. Something like "1:" gives a negative number,
    // which the range check below turns into result 2.
    drive = p[0] - 'A';
    dir = p.substr(2);
  }
  // A root ("C:\", "\") or a drive's current directory ("C:") is there whenever its
  // drive is; a search would not find it, as it is no entry of a directory.
  bool root = dir.empty() || dir == "\\";
  if (!root && exists(p)) {
    self->value = 0;
    return;
  }
  // The current drive and the directory of every drive are as before afterwards
  // (mkpath_keep_cwd keeps the directories).
  int old_drive = dos_get_drive();
  // The old state of the bit is saved, since the caller may have had it set already.
  uint8_t terse = context ? context->flags & PROJECT_TERSE : 0;
  if (context) context->flags |= PROJECT_TERSE;  // no "Erstelle:" lines for a script's own directories
  // The switch is confirmed by asking for the current drive again, which is how an unavailable
  // drive is noticed.
  if (drive >= 0 && drive < 26) dos_set_drive(drive);
  if (drive < 0 || drive >= 26 || dos_get_drive() != drive) {
    self->value = 2;
  } else if (root) {
    self->value = 0;
  } else {
    // A relative directory ("C:NEU", "NEU\SUB", "..\NEU") lies below the drive's current
    // directory, which mkpath, starting at the root, would not see.
    char absolute[PATH_BUFFER_SIZE] = "";
    std::snprintf(absolute, sizeof absolute, "%s", p.c_str());
    make_rel_abs(absolute, sizeof absolute, nullptr);
    // The drive goes to mkpath_keep_cwd as a separate letter, so it is cut off here: "C:NEU" in
    // the current directory \INST becomes "C:\INST\NEU" and then "\INST\NEU".
    std::string where = absolute[0] && absolute[1] == ':' ? absolute + 2 : absolute;
    mkpath_keep_cwd(context, static_cast<char>('A' + drive), where.c_str());
    // Success is judged by searching for the directory afterwards. This has to happen before the
    // old drive is restored.
    self->value = exists(p) ? 0 : 3;
  }
  dos_set_drive(old_drive);
  // Puts back the saved bit alone, so other flags changed in the meantime survive.
  if (context) context->flags = static_cast<uint8_t>((context->flags & ~PROJECT_TERSE) | terse);
}
