// Formatted window text, the keyboard reader and the prompts built on the windows.
//
// wputs adds lines to a message window (or prints on the console); every prompt opens
// its window, waits for the keys its question allows and closes the window again.
// Answering Abbrechen or Esc ends the run through abort_run.
#pragma once
#include <cstdint>

// Results of ask_retry_ignore.
enum RetryChoice : int { ignore = 0, retry = 2 };

// Formats like printf (nullptr counts as " ") and adds the text to the window.
void wputs(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
void wputs(int handle);  // an empty line

uint8_t get_key();   // ASCII byte, or 0 and then the scan code on the next call
int key_available();  // nonzero when a keystroke waits

void wait_esc(int handle);
uint8_t wait_any_key(int handle);  // 0 for an extended key (read whole)
void esc_or_continue();
void ask_ok_abort(int handle);
int ask_retry_ignore(int handle);  // retry or ignore
void ask_retry(int handle);        // returns when the user chose to retry
int ask_yes_no(int handle);        // 1 Ja, 0 Nein
[[noreturn]] void abort_run(bool in_error_window);

// A report after which the installation cannot go on (a full disk, a damaged file, a
// missing part): no choice of the user's, so the run ends with code 1 and the report's
// text (the window's lines) on stderr, however it ends from here. wait_esc_failing shows
// the Esc prompt under it and returns; fail_run then ends the run as abort_run does.
void wait_esc_failing(int handle);
[[noreturn]] void fail_run(int handle);
// While a text is set, Esc or Abbrechen at a prompt is no choice either: the prompt asks
// for something without which the run cannot go on (the script's disk). The run then
// ends with code 1 and the text on stderr. nullptr: back to a user abort.
void abort_is_failure(const char* text);

// Rings the bell: byte 07h on standard output.
void bell();
unsigned bells_rung();  // bells since the start of the program, for tests

// Lets the reports show their texts in the error and key windows (vinit calls it).
void link_report_windows();
