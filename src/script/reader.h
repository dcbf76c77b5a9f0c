// Character reader over an open DOS file: a 1024-byte read buffer, a push-back stack,
// comment removal, line counting and an end-of-data budget.
//
// There is one reader in the program. The script pass reads the installation script
// through it; the system-file editors read AUTOEXEC.BAT and CONFIG.SYS through it with
// comments off after reset_reader(). Every routine reads the file whose DOS handle was
// given to set_reader_handle: whoever opens a file for the reader (the script locator,
// the system-file editors, a test) sets its handle and calls reset_reader(). Characters
// are code page bytes 0..255; -1 is the end of data.
#pragma once
#include <cstdint>

#include "platform/names.h"  // to_upper_ascii, same_text_ci: the case folding of names and words

enum : int {
  READER_BUFFER_SIZE = 1024,  // bytes per read from the file
  READER_PUSHBACK = 3000,     // entries of the push-back stack
  PEEK_NEXT_BUFFER = 512,     // look-ahead buffer of peek_next
};

// Character classes of the script language: ASCII only, whatever the code page.
inline bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(int c) { return is_letter(c) || is_digit(c); }
inline bool is_hex_digit(int c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Space, tab, carriage return, line feed, vertical tab, form feed.
inline bool is_blank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Next byte of the file (or a pushed-back character), -1 at the end of data. A Ctrl-Z
// that leaves the read buffer empty is the end of data. A read error asks the user to
// retry or abort.
int readch_raw();
// readch_raw plus line counting and at-line-start; with comments on, removes "/* */"
// (returned as one blank) and "//" comments. A line feed is followed by a carriage
// return, so a DOS line end reads as CR, LF, CR.
int readch(int comments);
// Gives one character (or -1) back; it is read again first. Overflow is fatal.
void unreadch(int c);
// Gives a whole text back so that it is read again in its original order.
void unreadstr(const char* text);
// The next character as readch with comments on would return it, left in the stream.
int peekch();
// Skips blanks and comments; returns the first other character (or -1), left in the stream.
int skip_blanks();
// Like skip_blanks, but everything read is given back: the stream is unchanged apart
// from removed block comments. Returns the first non-blank character or -1.
int peek_next();
// Empties the buffer and the push-back stack; line 1, budget 7FFFFFFFh. Call after
// every reposition of the file.
void reset_reader();
// Links the syntax reports to the running script: its name (@SCRIPTFILE) and the
// reader's line. Set once by the wiring at start-up.
void link_report_script();
// Logical file offset of the next character to be read (what labels store).
int32_t reader_tell();

// The DOS handle of the file being read (-1 when none is open), and setting it.
int reader_handle();
void set_reader_handle(int handle);

// The line of the next character (for messages and labels), and setting it (a jump to
// a label, a resumed script, a report that names an earlier line).
uint32_t reader_line();
void reader_set_line(uint32_t line);
// Bytes that may still be taken from the file, and setting them.
int32_t reader_budget();
void reader_set_budget(int32_t budget);
// Whether the reader is at the start of a line (set by CR/LF, cleared by a character
// that is not alnum), and setting it.
bool reader_at_line_start();
void reader_set_line_start(bool on);
