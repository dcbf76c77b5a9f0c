// The CONFIG.SYS editor: raises FILES, BUFFERS and LASTDRIVE where they are below what
// the product needs, recognises drivers that are loaded already (by DEVICE or
// DEVICEHIGH, from any directory), and appends the missing settings.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "engine/plan.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/syschanges.h"
#include "sysfiles/sysfiles.h"

namespace {

// Merges a recorded set of wanted settings into CONFIG.SYS in one pass over the old file.
// edit_config settles the mode and opens the files, edit_lines copies each line or a raised
// version of it, and add_missing appends what the pass did not find. ConfigRun carries the state
// between these steps, and a device found to be loaded is struck out of the record itself by
// emptying its string. In the listing mode nothing is written, yet the same steps run and their
// messages form the list.
constexpr size_t CONFIG_LINE_MAX = 254;  // longer lines are copied whole, unexamined

struct ConfigRun {
  ConfigChanges* changes;
  SystemFile file;
  bool changed = false;
  // The three seen flags mean that a line for the setting exists, even if it was high enough
  // already; they keep add_missing from appending a second one.
  bool files_seen = false;
  bool buffers_seen = false;
  bool lastdrive_seen = false;
};

void write_line(ConfigRun& r, const std::string& text) {
  finish_line(r.file.drive, r.file.out, text, r.file.mode, true);
}

bool is_skip_char(char c) { return c == '=' || c == ';' || is_blank_or_tab(c); }

// Returns s.size() when the test holds to the end, so a caller must check the result before
// indexing with it.
size_t skip_while(const std::string& s, size_t at, bool (*test)(char)) {
  while (at < s.size() && test(s[at])) ++at;
  return at;
}

// The driver of a device text: its first word, without drive and directory.
std::string driver_name(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && !is_blank_or_tab(text[end]) && text[end] != '\n') ++end;
  std::string word = text.substr(at, end - at);
  // For "C:\DOS\HIMEM.SYS /V" the word ends at the blank, the last separator is at 6, and
  // "HIMEM.SYS" is returned.
  size_t cut = word.find_last_of("\\/:");
  return cut == std::string::npos ? word : word.substr(cut + 1);
}

// Where the driver of a DEVICE or DEVICEHIGH line (upper case, p at the keyword) begins:
// after the keyword, the separators and, for DEVICEHIGH, its options (/L:..., /S,
// SIZE=...).
size_t driver_start(const std::string& work, size_t p) {
  // DEVICE is also the start of DEVICEHIGH, so the longer word has to be tested; 10 and 6 are the
  // lengths of the two keywords.
  bool high = starts_nocase(work, p, "DEVICEHIGH");
  size_t at = skip_while(work, p + (high ? 10 : 6), is_skip_char);
  // Options may come in any number and order: "DEVICEHIGH=/L:1 /S C:\X.SYS" passes /L:1, then /S,
  // and stops at the C.
  while (high && at < work.size()) {
    if (work[at] == '/') {
      while (at < work.size() && !is_blank_or_tab(work[at]) && work[at] != '=') ++at;
    } else if (starts_nocase(work, at, "SIZE=")) {
      at += 5;
      while (at < work.size() && !is_blank_or_tab(work[at])) ++at;
    } else {
      break;
    }
    at = skip_while(work, at, is_skip_char);
  }
  return at;
}

bool devices_pending(const ConfigChanges* c) {
  // A null pointer ends the list, while an empty string is an entry already dealt with.
  for (char* const* d = c->devices; *d; ++d)
    if ((*d)[0]) return true;
  return false;
}

void device_line(ConfigRun& r, const std::string& work, size_t p) {
  std::string loaded = driver_name(work, driver_start(work, p));
  for (char** d = r.changes->devices; *d; ++d) {
    if (!(*d)[0]) continue;
    std::string wanted = dos_upper(*d);
    if (!loaded.empty() && driver_name(wanted, skip_while(wanted, 0, is_skip_char)) == loaded) {
      (*d)[0] = '\0';  // already loaded
      return;
    }
  }
}

// The decimal number at `at`, or -1 when there is none. Compared as DOS compares it: as
// a signed 16-bit value.
int32_t number_at(const std::string& s, size_t at, size_t* end) {
  uint32_t n = 0;
  size_t i = at;
  while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) {
    n = n * 10 + static_cast<uint32_t>(s[i] - '0');
    // Holding n at 65535 keeps the next step within 32 bits however many digits follow.
    if (n > 0xFFFF) n = 0xFFFF;
    ++i;
  }
  *end = i;
  // 40000 comes back as -25536 because of the 16-bit cast.
  return i == at ? -1 : static_cast<int16_t>(n);
}

// FILES or BUFFERS: raised to the wanted value; what follows the number stays (the
// secondary buffers of BUFFERS=20,8).
bool raise_count(ConfigRun& r, const std::string& work, size_t p, const char* keyword, uint16_t wanted,
                 std::string* out) {
  size_t end;
  int32_t current = number_at(work, skip_while(work, p + std::strlen(keyword), is_skip_char), &end);
  // A value equal to or above the wanted one leaves the line untouched; a line without a number is
  // always rewritten.
  if (current >= 0 && static_cast<int16_t>(wanted) <= current) return false;
  report_change(r.file, "The %s= size %s increased from %u to %u\n", keyword, r.file.verb,
                static_cast<unsigned>(current < 0 ? 0 : current), static_cast<unsigned>(wanted));
  char text[32];
  std::snprintf(text, sizeof text, "%s=%d", keyword, wanted);
  *out = text;
  // With 30 wanted, "BUFFERS=20,8" becomes "BUFFERS=30,8". The tail comes from the upper case
  // copy.
  if (current >= 0) *out += work.substr(end);
  r.changed = true;
  return true;
}

bool raise_lastdrive(ConfigRun& r, const std::string& work, size_t p, std::string* out) {
  // 9 is the length of LASTDRIVE. Unless a blank, tab or equals sign follows, the line is left as
  // it is.
  size_t at = p + 9;
  if (at >= work.size() || !is_skip_char(work[at]) || work[at] == ';') return false;
  while (at < work.size() && (work[at] == '=' || is_blank_or_tab(work[at]))) ++at;
  // A missing letter counts as 0, which is below any wanted letter, so a bare "LASTDRIVE=" is
  // filled in and the message shows a question mark.
  unsigned char current = at < work.size() ? static_cast<unsigned char>(work[at]) : 0;
  if (r.changes->lastdrive <= current) return false;
  report_change(r.file, "The LASTDRIVE= letter %s increased from %c to %c\n", r.file.verb,
                current >= ' ' ? current : '?', r.changes->lastdrive);
  char text[16];
  std::snprintf(text, sizeof text, "LASTDRIVE=%c", r.changes->lastdrive);
  *out = text;
  r.changed = true;
  return true;
}

void edit_lines(ConfigRun& r) {
  const ConfigChanges* c = r.changes;
  std::string as_read;
  for (;;) {
    LineEnd end = read_system_line(&as_read);
    if (as_read.size() > CONFIG_LINE_MAX) {
      write_line(r, as_read);
      if (end == LineEnd::end_of_file) break;
      continue;
    }
    if (as_read.empty() && end != LineEnd::line_feed) break;
    std::string line = as_read;
    if (!line.empty() && is_blank_or_tab(line.back())) line.pop_back();
    std::string work = dos_upper(line);
    size_t p = skip_while(work, 0, [](char ch) { return is_blank_or_tab(ch); });
    std::string rewritten;
    bool rewrite = false;
    if (devices_pending(c) && starts_nocase(work, p, "DEVICE")) {
      device_line(r, work, p);
    } else if (c->lastdrive && starts_nocase(work, p, "LASTDRIVE")) {
      r.lastdrive_seen = true;
      rewrite = raise_lastdrive(r, work, p, &rewritten);
    } else if (c->buffers_wanted && starts_nocase(work, p, "BUFFERS")) {
      r.buffers_seen = true;
      rewrite = raise_count(r, work, p, "BUFFERS", c->buffers_wanted, &rewritten);
    } else if (c->files_wanted && starts_nocase(work, p, "FILES")) {
      r.files_seen = true;
      rewrite = raise_count(r, work, p, "FILES", c->files_wanted, &rewritten);
    }
    write_line(r, rewrite ? rewritten : as_read);
    if (end == LineEnd::end_of_file) break;
  }
}

void add_line(ConfigRun& r, const std::string& line) {
  report_change(r.file, "The line \"%s\" %s added.\n", line.c_str(), r.file.verb);
  write_line(r, line);
  r.changed = true;
}

// The settings still missing, in the order DEVICE, FILES, LASTDRIVE, BUFFERS.
void add_missing(ConfigRun& r) {
  ConfigChanges* c = r.changes;
  for (char** d = c->devices; *d; ++d)
    if ((*d)[0]) add_line(r, std::string("DEVICE=") + *d);
  char text[32];
  if (c->files_wanted && !r.files_seen) {
    std::snprintf(text, sizeof text, "FILES=%d", c->files_wanted);
    add_line(r, text);
  }
  if (c->lastdrive && !r.lastdrive_seen) {
    std::snprintf(text, sizeof text, "LASTDRIVE=%c", c->lastdrive);
    add_line(r, text);
  }
  if (c->buffers_wanted && !r.buffers_seen) {
    std::snprintf(text, sizeof text, "BUFFERS=%d", c->buffers_wanted);
    add_line(r, text);
  }
}

}  // namespace

void edit_config(InstallContext* context) {
  ConfigChanges* changes = context->config_changes;
  if (!config_has_changes(changes)) {
    free_config_changes(&context->config_changes);
    return;
  }
  ConfigRun r{changes, {}};
  RewriteScope rewrite;
  prepare_system_file(context, &changes->mode, changes->flags & SYSCHANGE_VERBOSE, boot_letter(context),
                      "CONFIG.SYS", "CONFIG.BAK", "CONFIG.NEW", &r.file);
  read_system_file(&r.file);
  if (r.file.in >= 0) edit_lines(r);
  add_missing(r);
  close_system_file(&r.file);
  free_config_changes(&context->config_changes);
  report_system_file(context, r.changed, 0, r.file);
}
