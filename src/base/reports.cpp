// Reports that end the program or stop it for a notice: the fatal message, the two
// syntax-error reports with the script's name and line, the notice, and the last-resort
// fatal error on standard error.
#include "base/reports.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/exit.h"
#include "base/state.h"
#include "platform/bios.h"
#include "platform/dos.h"

ReportsState reports;

namespace {

constexpr size_t MESSAGE_SIZE = 500;  // fatal_message and notice_message
constexpr size_t SYNTAX_SIZE = 600;   // the syntax reports

void write_err(const char* text) { dos_console_write(2, text, std::strlen(text)); }

// Shows a finished report text in the error window, waits for Esc and ends the program
// with code 1. Before the screen is up the text goes to standard error.
[[noreturn]] void show_fatal(const char* text, const char* rest = nullptr) {
  char all[SYNTAX_SIZE + MESSAGE_SIZE];
  std::snprintf(all, sizeof all, "%s%s", text, rest ? rest : "");
  exit_failing(1, all);
  if (reports.windows && reports.links.show_fatal) {
    reports.links.show_fatal(text, rest);
  } else {
    write_err(text);
    if (rest) write_err(rest);
    write_err("\n");
  }
  dos_exit(1);
}

// The syntax report: header with script name and line, the quoted text, the verdict.
// The header and the rest go into the window as two texts, each within the window
// text's limit of 499 characters; together they stay within 600 bytes.
[[noreturn]] void syntax_report(ReportKind kind, const char* verdict, const char* format,
                               va_list args) {
  if (reports.catcher) {
    char text[MESSAGE_SIZE];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    reports.catcher(kind, text);
  }
  char head[SYNTAX_SIZE];
  char rest[MESSAGE_SIZE];
  ScriptNameSource name_source = reports.file_name ? reports.file_name : reports.links.script_name;
  ScriptLineSource line_source = reports.line ? reports.line : reports.links.script_line;
  const char* name = name_source ? name_source() : "";
  unsigned long line = line_source ? line_source() : 0;
  std::snprintf(head, sizeof head, "SKRIPT DATEI: %s ZEILE: %lu SYNTAX FEHLER:\n\n",
                name ? name : "", line);
  size_t head_length = std::strlen(head);
  // The closing quote and the verdict always fit: the caller's text gives way.
  size_t room = sizeof rest - 2 - std::strlen(verdict);  // quotes, verdict, terminator
  if (head_length + sizeof rest > SYNTAX_SIZE) {
    size_t over = head_length + sizeof rest - SYNTAX_SIZE;
    room = over < room ? room - over : 1;
  }
  rest[0] = '"';
  std::vsnprintf(rest + 1, room, format, args);
  size_t used = std::strlen(rest);
  std::snprintf(rest + used, sizeof rest - used, "\"%s", verdict);
  show_fatal(head, rest);
}

}  // namespace

void link_report_windows_to(void (*show_fatal)(const char*, const char*), void (*show_notice)(const char*)) {
  reports.links.show_fatal = show_fatal;
  reports.links.show_notice = show_notice;
}

void link_report_script_to(ScriptNameSource script_name, ScriptLineSource script_line) {
  reports.links.script_name = script_name;
  reports.links.script_line = script_line;
}

void reports_set_script_source(ScriptNameSource file_name, ScriptLineSource line) {
  reports.file_name = file_name;
  reports.line = line;
}

void reports_set_catcher(ReportCatcher catcher) { reports.catcher = catcher; }
ReportCatcher reports_catcher() { return reports.catcher; }

void reports_set_key_wait(void (*wait)()) { reports.key_wait = wait; }

void report_wait_key() {
  if (reports.key_wait)
    reports.key_wait();
  else
    bios_read_key();
}

void fatal_message(const char* format, ...) {
  char buffer[MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (reports.catcher) reports.catcher(ReportKind::fatal, buffer);
  show_fatal(buffer);
}

void syntax_unexpected(const char* format, ...) {
  va_list args;
  va_start(args, format);
  syntax_report(ReportKind::unexpected, "\n\nwar unerwartet", format, args);
}

void syntax_expected(const char* format, ...) {
  va_list args;
  va_start(args, format);
  syntax_report(ReportKind::expected, "\n\nwar erwartet aber wurde nicht gefunden", format, args);
}

void notice_message(const char* format, ...) {
  char buffer[MESSAGE_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (reports.windows && reports.links.show_notice) {
    reports.links.show_notice(buffer);  // Esc aborts the run
  } else {
    write_err(buffer);
    write_err("\n");
  }
}

void reports_use_windows(bool on) { reports.windows = on; }

void fatal_error(const char* text) {
  if (reports.catcher) reports.catcher(ReportKind::fatal, text);
  write_err("\n\nFATALER FEHLER:");
  write_err(text);
  write_err("\n\n");
  exit_failing(1, text);
  report_wait_key();
  dos_exit(1);
}
