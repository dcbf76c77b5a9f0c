// The AUTOEXEC.BAT editor: merges the PATH directories into the first PATH line, rewrites
// the SET lines of the variables the script names, recognises lines it would add, and
// appends whatever is still missing.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "engine/plan.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/syschanges.h"
#include "sysfiles/sysfiles.h"

namespace {

constexpr size_t DOS_LINE_MAX = 127;  // longest line COMMAND.COM takes

struct AutoexecRun {
  AutoexecChanges* changes;
  SystemFile file;
  bool changed = false;
  int path_result = 0;  // 0 nothing to add, 1 added, 2 could not be added
  bool path_handled = false;
};

void write_line(AutoexecRun& r, const std::string& text) {
  finish_line(r.file.drive, r.file.out, text, r.file.mode, true);
}

// Characters that may continue a file name: an occurrence of a directory followed by
// one of them is part of a longer name.
bool is_file_name_char(unsigned char c) {
  return is_alnum(c) || c == 0xFF || (c != 0 && std::strchr("`.:\\/$&#@!%'()-{}_*?~^", c));
}

bool is_separator(unsigned char c) { return c == ' ' || c == '\t' || c == '=' || c == ';'; }

// "PATH" at `at` followed by the end of the line or a separator.
bool path_word_at(const std::string& work, size_t at) {
  return work.compare(at, 4, "PATH") == 0 &&
         (at + 4 == work.size() || is_separator(static_cast<unsigned char>(work[at + 4])));
}

// Where the command of the line begins: after leading blanks and an "@" with the
// blanks behind it.
size_t command_start(const std::string& line) {
  size_t p = 0;
  while (p < line.size() && is_blank_or_tab(line[p])) ++p;
  if (p < line.size() && line[p] == '@') {
    ++p;
    while (p < line.size() && is_blank_or_tab(line[p])) ++p;
  }
  return p;
}

// The first condition of the PATH line: the word PATH at the start of the line or
// after a blank, tab or "@".
bool mentions_path(const std::string& work) {
  for (size_t at = work.find("PATH"); at != std::string::npos; at = work.find("PATH", at + 1))
    if (at == 0 || is_blank_or_tab(work[at - 1]) || work[at - 1] == '@') return true;
  return false;
}

// The second condition: the command is PATH, or SET with PATH as the variable; in both
// forms PATH must end there (PATHFIND.EXE and SET PATHX=1 are other commands).
// *path_at is where the word PATH stands.
bool is_path_command(const std::string& work, size_t p, size_t* path_at) {
  *path_at = p;
  if (path_word_at(work, p)) return true;
  if (work.compare(p, 3, "SET") != 0) return false;
  size_t q = p + 3;
  if (q >= work.size() || !is_separator(static_cast<unsigned char>(work[q]))) return false;
  while (q < work.size() && is_separator(static_cast<unsigned char>(work[q]))) ++q;
  *path_at = q;
  return path_word_at(work, q);
}

bool contains_node(const std::string& work, const std::string& node) {
  if (node.empty()) return true;
  for (size_t at = work.find(node); at != std::string::npos; at = work.find(node, at + 1)) {
    size_t after = at + node.size();
    if (after >= work.size() || !is_file_name_char(static_cast<unsigned char>(work[after]))) return true;
  }
  return false;
}

void rtrim_blanks(std::string* s) {
  while (!s->empty() && is_blank_or_tab(s->back())) s->pop_back();
}

void path_too_long(const AutoexecRun& r, const char* node) {
  wputs(key_window, "The directory \"%.200s\" for the PATH statement", node);
  wputs(key_window, "in the %s file cannot be added, since adding",
        r.file.mode == TOK_DISKPROTO ? "AUTOEXEC.NEW" : "AUTOEXEC.BAT");
  wputs(key_window, "it would make the total length of the PATH statement");
  wputs(key_window, "more than 127 characters long (which is");
  wputs(key_window, "the maximum size DOS allows).  You should reduce");
  wputs(key_window, "the size of your PATH statement and then add this");
  wputs(key_window, "node using a text editor.");
  wait_any_key(key_window);
}

// The first PATH line: the missing directories are appended.
void merge_path_line(AutoexecRun& r, const std::string& as_read, std::string work, size_t p, size_t path_at) {
  r.path_handled = true;
  char** nodes = r.changes->path_nodes;
  if (!nodes[0]) {
    write_line(r, as_read);
    return;
  }
  rtrim_blanks(&work);
  char last = work.empty() ? 0 : work.back();
  if (work.size() == path_at + 4 && path_at == p) {
    work += ' ';
  } else if (work.size() == path_at + 4) {
    work += '=';  // "SET PATH" alone: a SET needs its "=" to set anything
  } else if (last != ';' && last != '=') {
    work += ';';
  }
  for (int i = 0; nodes[i]; ++i) {
    std::string node = dos_upper(nodes[i]);
    if (!contains_node(work, node)) {
      if (r.file.mode == TOK_SCREENPROTO) {
        report_change(r.file, "The node \"%s\" %s added to the existing PATH command\n", node.c_str(), r.file.verb);
        r.changed = true;
        r.path_result = 1;
      } else if (node.size() + work.size() + 1 > DOS_LINE_MAX) {
        path_too_long(r, node.c_str());
        if (r.path_result != 1) r.path_result = 2;
      } else {
        work += node;
        work += ';';
        report_change(r.file, "The node \"%s\" %s added to the existing PATH command\n", node.c_str(), r.file.verb);
        r.changed = true;
        r.path_result = 1;
      }
    }
  }
  for (int i = 0; nodes[i]; ++i) EMemFree(&nodes[i]);
  if (r.file.mode == TOK_SCREENPROTO) return;
  if (r.path_result == 1) {
    rtrim_blanks(&work);
    if (!work.empty() && work.back() == ';') work.pop_back();
    write_line(r, work);
  } else {
    write_line(r, as_read);
  }
}

std::vector<std::string> value_nodes(const std::string& value) {
  std::vector<std::string> nodes;
  const char* cursor = value.c_str();
  while (char* node = split_path_node(&cursor)) {
    nodes.emplace_back(node);
    EMemFree(&node);
  }
  return nodes;
}

bool has_node(const std::vector<std::string>& nodes, const std::string& node) {
  for (const std::string& n : nodes)
    if (same_text_ci(n, node)) return true;
  return false;
}

// Applies one append or prepend to a value: the missing nodes are added, the value's own
// text stays as it is. True when something was added.
bool extend_value(AutoexecRun& r, SetChange* change, const std::string& name, std::string* value) {
  std::vector<std::string> present = value_nodes(*value);
  std::string added;
  for (ValueNode* n = change->first_node; n; n = n->next) {
    std::string node = n->text;
    if (has_node(present, node)) continue;
    present.push_back(node);
    if (!added.empty()) added += ';';
    added += node;
    report_change(r.file, "The node \"%s\" %s added to the \"%s\" variable\n", node.c_str(), r.file.verb, name.c_str());
    r.changed = true;
  }
  if (added.empty()) return false;
  if (change->kind == TOK_SETPREPEND) {
    *value = value->empty() ? added : added + ";" + *value;
  } else {
    if (!value->empty() && value->back() != ';') *value += ';';
    *value += added;
  }
  return true;
}

// A SET line of a variable the script changes. Returns false when the line is not of
// the SET form this editor reads.
bool edit_set_line(AutoexecRun& r, const std::string& line, size_t p, std::string* rebuilt) {
  size_t q = p + 3;
  while (q < line.size() && is_blank_or_tab(line[q])) ++q;
  size_t name_start = q;
  while (q < line.size() && line[q] != '=' && !is_blank_or_tab(line[q])) ++q;
  std::string name = line.substr(name_start, q - name_start);
  while (q < line.size() && is_blank_or_tab(line[q])) ++q;
  if (name.empty() || q >= line.size() || line[q] != '=') return false;
  ++q;
  while (q < line.size() && is_blank_or_tab(line[q])) ++q;
  std::string value = line.substr(q);
  if (value.empty()) return false;

  bool value_changed = false;
  for (SetChange* s = r.changes->set_changes; s; s = s->next) {
    if ((s->done & SETCHANGE_DONE) || !same_text_ci(s->name, name)) continue;
    s->done |= SETCHANGE_DONE;
    if (s->kind == TOK_SETREPLACE) {
      std::string wanted = s->first_node && s->first_node->text ? s->first_node->text : "";
      if (!same_text_ci(value, wanted)) {
        value = wanted;
        report_change(r.file, "The variable \"%s\" %s changed to equal \"%s\"\n", name.c_str(), r.file.verb, wanted.c_str());
        r.changed = true;
        value_changed = true;
      }
    } else if (extend_value(r, s, name, &value)) {
      value_changed = true;
    }
  }
  if (!value_changed) return false;
  *rebuilt = line.substr(p, 3) + " " + name + "=" + value;
  rtrim_blanks(rebuilt);
  if (!rebuilt->empty() && rebuilt->back() == ';') rebuilt->pop_back();
  return true;
}

// A line that is not the PATH line: SET lines of changed variables are rewritten,
// other lines tell which verbatim lines are already there.
void ordinary_line(AutoexecRun& r, const std::string& as_read, const std::string& line, size_t p) {
  if (starts_nocase(line, p, "SET") && p + 3 < line.size() && is_blank_or_tab(line[p + 3])) {
    std::string rebuilt;
    write_line(r, edit_set_line(r, line, p, &rebuilt) ? rebuilt : as_read);
    return;
  }
  std::string command = line.substr(p);
  rtrim_blanks(&command);
  for (char* v : r.changes->verbatim) {
    if (!v) break;
    const char* wanted = v[0] == '@' ? v + 1 : v;
    if (v[0] && same_text_ci(command, wanted)) v[0] = '\0';  // already present
  }
  write_line(r, as_read);
}

void long_line(AutoexecRun& r, uint32_t number, const std::string& as_read) {
  wputs(err_window, "Your %s file appears to have an fehler.", "AUTOEXEC.BAT");
  wputs(err_window, "Line %lu has a string that is longer than the maximum", static_cast<unsigned long>(number));
  wputs(err_window, "length your operating system allows.");
  wputs(err_window);
  wputs(err_window, "This line is being ignored.");
  wait_esc(err_window);
  write_line(r, as_read);
}

void edit_lines(AutoexecRun& r) {
  std::string as_read;
  for (uint32_t number = 1;; ++number) {
    LineEnd end = read_system_line(&as_read);
    if (as_read.size() > DOS_LINE_MAX) {
      long_line(r, number, as_read);
      if (end == LineEnd::end_of_file) break;
      continue;
    }
    bool blank = as_read.find_first_not_of(" \t") == std::string::npos;
    if (end == LineEnd::line_feed && blank) {
      write_line(r, as_read);
      continue;
    }
    if (as_read.empty()) break;
    std::string line = as_read;
    if (is_blank_or_tab(line.back())) line.pop_back();
    std::string work = dos_upper(line);
    size_t p = command_start(work);
    size_t path_at = 0;
    if (!r.path_handled && mentions_path(work) && is_path_command(work, p, &path_at))
      merge_path_line(r, as_read, work, p, path_at);
    else
      ordinary_line(r, as_read, line, p);
    if (end == LineEnd::end_of_file) break;
  }
}

std::string joined_nodes(const SetChange* s) {
  std::string value;
  for (const ValueNode* n = s->first_node; n; n = n->next) {
    if (!value.empty()) value += ';';
    value += n->text;
  }
  return value;
}

// What is still missing after the last line: the PATH, the SET lines, the verbatim lines.
void add_missing(AutoexecRun& r) {
  char** nodes = r.changes->path_nodes;
  if (!r.path_handled && nodes[0]) {
    std::string line = "PATH=";
    for (int i = 0; nodes[i]; ++i) {
      if (i > 0) line += ';';
      line += dos_upper(nodes[i]);
      EMemFree(&nodes[i]);
    }
    report_change(r.file, "A \"%s\" line %s added\n", line.c_str(), r.file.verb);
    r.changed = true;
    write_line(r, line);
  }
  for (SetChange* s = r.changes->set_changes; s; s = s->next) {
    if (s->done & SETCHANGE_DONE) continue;
    r.changed = true;
    std::string value = s->kind == TOK_SETREPLACE ? (s->first_node && s->first_node->text ? s->first_node->text : "")
                                                  : joined_nodes(s);
    report_change(r.file, "The new variable \"%s\" %s set to \"%s\"\n", s->name, r.file.verb, value.c_str());
    write_line(r, std::string("SET ") + s->name + "=" + value);
  }
  for (char* v : r.changes->verbatim) {
    if (!v) break;
    if (!v[0]) continue;
    r.changed = true;
    report_change(r.file, "The entire line \"%s\" %s added\n", v, r.file.verb);
    write_line(r, v);
  }
}

}  // namespace

void edit_autoexec(InstallContext* context) {
  AutoexecChanges* changes = context->autoexec_changes;
  if (!autoexec_has_changes(changes)) {
    free_autoexec_changes(&context->autoexec_changes);
    return;
  }
  AutoexecRun r{changes, {}};
  RewriteScope rewrite;
  prepare_system_file(context, &changes->mode, changes->flags & SYSCHANGE_VERBOSE, boot_letter(context),
                      "AUTOEXEC.BAT", "AUTOEXEC.BAK", "AUTOEXEC.NEW", &r.file);
  read_system_file(&r.file);
  if (r.file.in >= 0) edit_lines(r);
  add_missing(r);
  close_system_file(&r.file);
  wputs(console_window, "\n\n");
  free_autoexec_changes(&context->autoexec_changes);
  report_system_file(context, r.changed, r.path_result, r.file);
}
