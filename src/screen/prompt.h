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

// Rings the bell: byte 07h on standard output.
void bell();
unsigned bells_rung();  // bells since the start of the program, for tests

// Lets the reports show their texts in the error and key windows (vinit calls it).
void link_report_windows();
