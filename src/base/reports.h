// Reports: fatal messages, syntax errors, notices, DOS error texts and the critical-error
// handler.
//
// Every report that ends the program goes out through dos_exit with code 1 (the exit
// hooks still restore the screen and free memory). The windowed reports draw through
// the screen's links (report_links); fatal_error and the memory service write to DOS
// standard error.
#pragma once
#include <cstdint>

[[noreturn]] void fatal_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void syntax_unexpected(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void syntax_expected(const char* format, ...) __attribute__((format(printf, 1, 2)));
void notice_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error(const char* text);

// Text of the last failed DOS call or critical error (nullptr when none); *retry tells
// whether asking the user to retry makes sense. Resets the last error.
const char* dos_error_text(int* retry = nullptr);

// The critical-error record, filled by critical_error_handler.
struct CriticalRecord {
  uint16_t device_word;  // high byte DOS flags (bit 15: not a disk), low byte drive (0 = A)
  uint8_t code;          // critical-error code 0 to 12
  bool flag;             // set by the handler, cleared by dos_error_text
};
const CriticalRecord& critical_record();
void critical_error_handler(uint16_t device_word, uint8_t code);
void critical_clear();  // forgets a critical error reported (its flag)

// Library error number (the C library's errno analogue); 0 when none.
int library_errno();
void set_library_errno(int number);

// --- Links to the layers above ---------------------------------------------------------
//
// The reports sit below the screen and the script reader, so the wiring at start-up
// sets these links through the functions below: the screen's two report windows, the
// script reader's default script name and line. An empty link has a neutral default
// (noted per entry).
using ScriptNameSource = const char* (*)();
using ScriptLineSource = unsigned long (*)();
struct ReportLinks {
  // Shows a fatal report (head, then rest when not nullptr) in the error window and
  // waits for Esc. Default: the text goes to standard error.
  void (*show_fatal)(const char* head, const char* rest);
  // Shows a notice in the key window and waits for a key (Esc aborts the run).
  // Default: the text goes to standard error.
  void (*show_notice)(const char* text);
  // The default script name and line of the syntax reports. Default: "" and line 0.
  ScriptNameSource script_name;
  ScriptLineSource script_line;
};
void link_report_windows_to(void (*show_fatal)(const char*, const char*), void (*show_notice)(const char*));
void link_report_script_to(ScriptNameSource script_name, ScriptLineSource script_line);

// --- Where the syntax reports take the script's name and line from ---------------------
//
// The syntax reports head their text with the running script's full path and the
// reader's current line. By default the path is the text of the built-in @SCRIPTFILE
// (a missing variable is the store's fatal report) and the line is the reader's (the
// defaults come through report_links). Code that reads a file other than the script,
// or a test, may set its own sources; nullptr restores the default of that source.
void reports_set_script_source(ScriptNameSource file_name, ScriptLineSource line);

// Start-up switches the windowed reports on once the screen is up. Before that (and
// in programs that never start the screen) fatal_message, the syntax reports and
// notice_message write their text to DOS standard error instead, without a key wait.
void reports_use_windows(bool on);

// --- Reports taken over by a caller -----------------------------------------------------
//
// The script check reads a whole script and lists every fault instead of ending at the
// first: it takes over the reports that end the program. While a catcher is set, every
// such report hands it its kind and its own text (for the syntax reports the quoted
// text without the verdict) before anything is shown; the catcher must not return (it
// unwinds to the checker's statement loop). nullptr restores the normal reports.
enum class ReportKind { fatal, unexpected, expected };
using ReportCatcher = void (*)(ReportKind kind, const char* text);
void reports_set_catcher(ReportCatcher catcher);
ReportCatcher reports_catcher();  // the catcher set, or nullptr

// --- The key wait of the reports on standard error -------------------------------------
//
// fatal_error and the memory service's reports wait for one key (bios_read_key) before
// the program ends. report_wait_key is that wait; a test may replace it with
// reports_set_key_wait (nullptr restores the BIOS wait).
void report_wait_key();
void reports_set_key_wait(void (*wait)());
