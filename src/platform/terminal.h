// Terminal and headless screen of the platform (platform-internal).
//
// In interactive mode (stdin and stdout are terminals and no --keys) the text buffer
// is drawn in the terminal and the keyboard is read in raw mode. Otherwise nothing
// touches the terminal: keys come from --keys (or there are none) and the screen lives
// only in memory for the --screen and --trace dumps.
#pragma once
#include <string>

#include "platform/bios.h"
#include "platform/keys.h"

// Starts the screen side: parses host_config.keys (a usage error ends with code 2),
// creates the --screen and --trace files and registers the exit hook that writes the
// screen dump, restores the terminal and prints the exit messages. Nothing is sent to
// the terminal yet. Called by platform_init.
void tty_start();
// Gives the terminal back (normal mode, cursor shown, main screen). Idempotent; safe
// from signal handlers and exit hooks. The screen is not drawn again afterwards.
void tty_shutdown();
// For the fatal-signal handler: whether a host program we started has the terminal
// (a Ctrl-C or Ctrl-\ is then meant for it), and giving the terminal back.
bool tty_child_has_terminal();
void tty_restore_on_signal();
// Around a host program that runs in the terminal: give the terminal back, then take
// it again and redraw everything.
void tty_suspend();
void tty_resume();

// --- Used by the BIOS and console services ---------------------------------------------

bool tty_interactive();
// The program puts its screen up: interactively, enter raw mode and the alternate screen
// of the terminal (standard input, and /dev/tty for drawing when standard output is
// redirected). Without a terminal on standard input it draws nothing, and the first
// wait for a key ends the program with code 2 and a line naming --keys. Once only.
void tty_activate();
// Which screen row is shown first when the terminal has one row less than the screen
// (24): 0 hides the last row, 1 the first. The rows of the cursor (-1: hidden) and of the
// dialog on top (-1: none) stay in view; otherwise the edge row that is all one
// character (a frame or blank line) gives way, the bottom one first.
int tty_first_shown_row(int cursor_row, int dialog_top, int dialog_bottom, bool top_plain,
                        bool bottom_plain);
// Draws the changed cells and the cursor (a terminal of 80x24 shows 24 of the 25 rows, a
// smaller one only a line asking to enlarge it, until it is large enough); with now = false at most every few
// milliseconds, so that long work without key waits is still shown.
void tty_refresh(bool now);
void tty_bell();
// The next key event. With wait, blocks until one comes; false when the keys ran out
// (headless) or the terminal input ended. Without wait, false when none is queued.
bool tty_next_key(KeyEvent* event, bool wait);
// Puts an event back at the front of the queue.
void tty_unread(const KeyEvent& event);
// For a poll for a waiting key (no wait): the first keystroke or break that is queued,
// passing over media keys, which stay queued for the next key wait. A break is taken out
// of the queue; a keystroke is put at its front, to be read next. False when neither is
// queued.
bool tty_poll_key(KeyEvent* event);
// A media key changed nothing: the next key wait shows which drives have a single
// medium (in the terminal's title and the row below the screen).
void tty_media_unchanged();
// Replaces the queued keys with the parsed key notation (false with *error when it is
// not valid). For tty_start and tests.
bool tty_load_keys(const std::string& text, std::string* error);

// --- Screen dumps (terminal_dump.cpp) ---------------------------------------------------

// The screen as UTF-8 text: 25 lines, each byte as its code page 437 glyph, trailing
// blanks trimmed, each line ended by a line feed.
std::string screen_dump(const TextCell* cells);
// Creates the --screen and --trace files; false with *error when one cannot be made.
bool dump_open(std::string* error);
// The program waits for a key: keep the screen for --screen and append it to --trace.
void dump_at_wait();
// The key read at that wait (nullptr: the keys ran out).
void dump_key(const KeyEvent* event);
// The program ends: keep the current screen unless it already waited for a key.
void dump_at_exit();
// The program ends with code: appends the screen as it stands (before the user's screen
// is restored) and the line "exit <code>" to --trace.
void dump_trace_exit(int code);
// Writes the --screen file (once).
void dump_finish();
// The first dump write that failed ("cannot write FILE: reason"), "" when none did.
const std::string& dump_failure();

// --- Console (console.cpp) --------------------------------------------------------------

// The last exit hook: writes the --screen dump, restores the terminal and prints the
// queued exit messages on stderr. Idempotent.
void console_at_exit();
