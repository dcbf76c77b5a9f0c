// Character reader: read buffer, push-back stack, comments, line counting, budget.
#include "script/reader.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "platform/dos.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/state.h"
#include "script/store.h"

namespace {

// A push-back entry carrying this bit is a line feed that was given back before it
// passed the line counter (the character after a lone "/"); it is counted when read.
constexpr int16_t UNCOUNTED = 0x4000;
// A push-back entry carrying this bit is a line feed that had passed the line counter
// when it was given back: giving it back took the line off again, reading it again
// counts it again. So the line number always names the line of the next character,
// whatever a look-ahead has read and given back.
constexpr int16_t RECOUNT = 0x2000;
// A push-back entry carrying this bit is the carriage return the reader supplies after
// a line feed: it is read like any other, but it is no byte of the file, so the logical
// position (reader_tell) does not count it. Positions saved by labels, @FINISH and a
// suspended script then point at the same statement whether the file's lines end in
// CR LF or in LF alone.
constexpr int16_t SUPPLIED = 0x1000;
constexpr int16_t SUPPLIED_CR = '\r' | SUPPLIED;

void ensure_buffers() {
  ScriptReader& r = lex.reader;
  if (!r.buffer) EMemCalloc(&r.buffer, READER_BUFFER_SIZE, 1, "readch");
  if (!r.stack) EMemCalloc(&r.stack, READER_PUSHBACK, sizeof(int16_t), "readch");
}

void push_entry(int16_t entry, const char* overflow_message) {
  ScriptReader& r = lex.reader;
  ensure_buffers();
  r.stack[r.depth++] = entry;
  if (r.depth >= READER_PUSHBACK) fatal_message("%s", overflow_message);
}

// Fills the buffer from the file; the number of bytes, 0 at the end of the file. A
// failing read asks to retry (or ends the installation).
int fill_buffer() {
  ScriptReader& r = lex.reader;
  uint32_t want = static_cast<uint32_t>(std::min<int32_t>(r.budget, READER_BUFFER_SIZE));
  for (;;) {
    int32_t n = dos_read(lex.handle, r.buffer, want);
    if (n >= 0) return static_cast<int>(n);
    if (const char* text = dos_error_text()) wputs(warn_window, "%s", text);
    wputs(warn_window, "Kann auf das Laufwerk nicht zugreifen.");
    wputs(warn_window);
    wputs(warn_window, "If you have removed or replaced the disk in this drive");
    wputs(warn_window, "when this operation was started, then please replace it.");
    wputs(warn_window, "Also, please make sure the disk drive door is shut.");
    wputs(warn_window);
    ask_retry(warn_window);
  }
}

// One character from the push-back stack or the file. *fresh tells whether it has not
// yet passed the line counter of readch (and so is followed by its carriage return);
// *recount, whether it is a line feed that was counted and given back, which counts
// again when it is read again.
int take(bool* fresh, bool* recount = nullptr) {
  ScriptReader& r = lex.reader;
  ensure_buffers();
  int c;
  *fresh = true;
  if (recount) *recount = false;
  r.took_supplied_cr = false;
  if (r.depth > 0) {
    int16_t e = r.stack[--r.depth];
    if (e == SUPPLIED_CR) {
      c = '\r';
      *fresh = false;
      r.took_supplied_cr = true;
    } else if (e != -1 && (e & UNCOUNTED)) {
      c = e & 0xFF;
    } else if (e != -1 && (e & RECOUNT)) {
      c = e & 0xFF;
      *fresh = false;
      if (recount) *recount = true;
    } else {
      c = e;
      *fresh = false;
    }
  } else if (r.index < r.count) {
    c = r.buffer[r.index++];
    --r.budget;
  } else {
    if (r.budget <= 0) return -1;
    int n = fill_buffer();
    if (n == 0) return -1;
    r.count = static_cast<uint16_t>(n);
    r.index = 1;
    c = r.buffer[0];
    --r.budget;
  }
  // Ctrl-Z is the end of data only when it is the last byte the buffer holds.
  if (c == 0x1A && r.index >= r.count) return -1;
  return c;
}

// The entry that gives back a carriage return: the supplied one stays marked when it was
// the character taken last.
int16_t carriage_return_entry() {
  ScriptReader& r = lex.reader;
  bool supplied = r.took_supplied_cr;
  r.took_supplied_cr = false;
  return supplied ? SUPPLIED_CR : static_cast<int16_t>('\r');
}

// A counted line feed is given back on top of the stack: a plain carriage return right
// beneath it is the one supplied after it (read and given back first), since the reader
// supplies it on top of the stack the moment it delivers the line feed.
void mark_supplied_beneath() {
  ScriptReader& r = lex.reader;
  if (r.depth > 0 && r.stack[r.depth - 1] == '\r') r.stack[r.depth - 1] = SUPPLIED_CR;
}

// Gives back a character taken with take(), keeping its counting state.
void give_back(int c, bool fresh, bool recount) {
  if (c == '\r') {
    push_entry(carriage_return_entry(), "Interner Fehler: Unread too many characters in unreadch()");
    return;
  }
  if (c == '\n' && recount) mark_supplied_beneath();
  if (c == '\n' && (fresh || recount))
    push_entry(static_cast<int16_t>('\n' | (fresh ? UNCOUNTED : RECOUNT)),
               "Interner Fehler: Unread too many characters in unreadch()");
  else
    push_entry(static_cast<int16_t>(c < 0 ? -1 : (c & 0xFF)),
               "Interner Fehler: Unread too many characters in unreadch()");
}

// Skips a block comment whose "/*" has been read. The data ending inside it aborts.
void skip_block_comment() {
  ScriptReader& r = lex.reader;
  uint32_t start_line = r.line;
  int prev = 0;  // the "*" of the opening does not count for the closing
  for (;;) {
    bool fresh, recount;
    int c = take(&fresh, &recount);
    if (c == -1) {
      wputs(err_window, "A comment beginning on line %lu", static_cast<unsigned long>(start_line));
      wputs(err_window, "swallowed the entire script file.");
      fail_run(err_window);
    }
    if (c == '\n' && (fresh || recount)) ++r.line;
    if (prev == '*' && c == '/') return;
    prev = c;
  }
}

}  // namespace

int readch_raw() {
  bool fresh;
  return take(&fresh);
}

int readch(int comments) {
  ScriptReader& r = lex.reader;
  bool fresh, recount;
  int c = take(&fresh, &recount);
  if (c == -1) return -1;
  if (c == '\r' || c == '\n') {
    r.at_line_start = true;
    if (c == '\n' && (fresh || recount)) ++r.line;
  } else if (r.at_line_start && !is_alnum(c)) {
    r.at_line_start = false;
  }
  if (c == '/' && comments) {
    bool next_fresh, next_recount;
    int n = take(&next_fresh, &next_recount);
    if (n == '*') {
      skip_block_comment();
      return ' ';
    }
    if (n == '/') {
      do {
        c = take(&fresh, &recount);
      } while (c != -1 && c != '\n');
      r.at_line_start = true;
      if (c == -1 || fresh || recount) ++r.line;
    } else {
      give_back(n, next_fresh, next_recount);
      return '/';
    }
  }
  // A line feed read for the first time is followed by a carriage return; a line feed
  // read again finds its carriage return still on the stack.
  if (c == '\n' && fresh) push_entry(SUPPLIED_CR, "Interner Fehler: Unread too many characters in unreadch()");
  return c;
}

namespace {

// The push-back entry of a character given back by a caller: a line feed it read
// through readch has been counted, so the count is taken back until it is read again.
int16_t given_back_entry(int c) {
  ScriptReader& r = lex.reader;
  if (c == '\r') return carriage_return_entry();
  r.took_supplied_cr = false;
  if (c == '\n' && r.line > 1) {
    --r.line;
    mark_supplied_beneath();
    return static_cast<int16_t>('\n' | RECOUNT);
  }
  return static_cast<int16_t>(c < 0 ? -1 : (c & 0xFF));
}

}  // namespace

void unreadch(int c) {
  push_entry(given_back_entry(c), "Interner Fehler: Unread too many characters in unreadch()");
}

void unreadstr(const char* text) {
  for (size_t i = std::strlen(text); i > 0; --i)
    push_entry(given_back_entry(static_cast<uint8_t>(text[i - 1])),
               "Interner Fehler: unread too many characters in unreadstr()");
}

int peekch() {
  int c = readch(1);
  unreadch(c);
  return c;
}

int skip_blanks() {
  int c;
  do {
    c = readch(1);
  } while (c != -1 && is_blank(c));
  unreadch(c);
  return c;
}

int peek_next() {
  ScriptReader& r = lex.reader;
  if (!r.peek_buffer) EMemCalloc(&r.peek_buffer, PEEK_NEXT_BUFFER, 1, "peek_next");
  int n = 0;
  int c = -1;
  while (n < PEEK_NEXT_BUFFER - 1) {
    c = readch(1);
    if (c == -1) break;
    r.peek_buffer[n++] = static_cast<char>(c);
    if (!is_blank(c)) break;
  }
  r.peek_buffer[n] = '\0';
  unreadstr(r.peek_buffer);
  return c;
}

void link_report_script() {
  // The syntax reports name the script by @SCRIPTFILE (a missing variable is the
  // store's fatal report) and take the reader's line.
  link_report_script_to([] { return static_cast<const char*>(lookup_or_fail("@SCRIPTFILE")->text); },
                        [] { return static_cast<unsigned long>(reader_line()); });
}

void reset_reader() {
  ScriptReader& r = lex.reader;
  r.count = 0;
  r.index = 0;
  r.depth = 0;
  r.line = 1;
  r.budget = 0x7FFFFFFF;
  r.took_supplied_cr = false;
}

int reader_handle() { return lex.handle; }
void set_reader_handle(int handle) { lex.handle = handle; }
uint32_t reader_line() { return lex.reader.line; }
void reader_set_line(uint32_t line) { lex.reader.line = line; }
int32_t reader_budget() { return lex.reader.budget; }
void reader_set_budget(int32_t budget) { lex.reader.budget = budget; }
bool reader_at_line_start() { return lex.reader.at_line_start; }
void reader_set_line_start(bool on) { lex.reader.at_line_start = on; }

int32_t reader_tell() {
  const ScriptReader& r = lex.reader;
  int64_t pos = dos_seek(lex.handle, 0, DOS_SEEK_CUR);
  // Characters given back stand for bytes before the file position, except the
  // carriage returns the reader supplied and the end-of-data marks.
  int32_t given_back = 0;
  for (uint16_t i = 0; i < r.depth; ++i)
    if (r.stack[i] != -1 && r.stack[i] != SUPPLIED_CR) ++given_back;
  return static_cast<int32_t>(pos - (r.count - r.index) - given_back);
}
