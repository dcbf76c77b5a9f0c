// The terminal: raw-mode keyboard, drawing of the text buffer, headless key queue, and
// giving the terminal back on every way out.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/config.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keys_term.h"
#include "platform/images.h"

namespace {

constexpr int CELLS = SCREEN_ROWS * SCREEN_COLS;
constexpr long REFRESH_INTERVAL_NS = 40L * 1000 * 1000;
constexpr int ESC_TIMEOUT_MS = 40;  // how long an Esc waits for the rest of a sequence

struct Terminal {
  bool started = false;
  bool interactive = false;      // drawn in and read from the terminal
  bool activated = false;        // tty_activate ran
  volatile sig_atomic_t raw = 0; // raw mode and alternate screen in force
  bool ended = false;            // tty_shutdown ran: no more drawing
  volatile sig_atomic_t suspended = 0;  // a host program has the terminal
  int in = STDIN_FILENO;         // keyboard
  int out = STDOUT_FILENO;       // screen (/dev/tty when stdout is redirected)
  struct termios saved {};
  bool truecolor = false;

  int rows = 0, cols = 0;        // size of the terminal
  int first_row = 0;             // first screen row shown (1 when row 0 gives way)
  bool notice_shown = false;     // the terminal is too small: only the notice is up
  bool no_keyboard = false;      // no --keys and standard input is not a terminal

  std::deque<KeyEvent> queue;    // keys of --keys, or decoded terminal keys
  std::vector<uint8_t> pending;  // terminal bytes not decoded yet
  bool input_ended = false;

  TextCell shown[CELLS];         // what the terminal shows
  bool shown_valid = false;
  int shown_row = -1, shown_col = -1;
  int shown_cursor = -1;         // -1 unknown, 0 hidden, 1 block, 2 underline
  struct timespec last_refresh {};
};

Terminal term;
volatile sig_atomic_t window_changed = 0;
volatile sig_atomic_t redraw_all = 0;  // the terminal came back from a stop: draw it all
volatile sig_atomic_t continue_count = 0;  // SIGCONTs received

void write_all(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(term.out, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void write_str(const std::string& s) { write_all(s.data(), s.size()); }

// The part of giving the terminal back that is safe inside a signal handler: colours,
// cursor, wrapping, xterm's Meta-sends-Esc as it was, the main screen, the modes.
void restore_terminal() {
  if (!term.raw) return;
  term.raw = 0;
  static const char RESET[] = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1036r\x1b[?1049l";
  write_all(RESET, sizeof RESET - 1);
  tcsetattr(term.in, TCSADRAIN, &term.saved);
}

// Raw mode and the alternate screen; signal-safe, so that a continued program can take
// the terminal back from its handler. Ctrl+Z still stops the program (the terminal's
// suspend key stays), Ctrl+C and Ctrl+\ come in as keys. The cursor keys are put in
// normal mode and xterm's Alt is made to send Esc first, so that the key decoder sees
// the sequences it expects.
void enter_raw_mode() {
  struct termios raw = term.saved;
  cfmakeraw(&raw);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(term.in, TCSADRAIN, &raw);
  term.raw = 1;
  static const char ENTER[] = "\x1b[?1049h\x1b[?7l\x1b[?1l\x1b[?1036s\x1b[?1036h\x1b[0m\x1b[H\x1b[2J";
  write_all(ENTER, sizeof ENTER - 1);
  redraw_all = 1;
}

void on_window_change(int) { window_changed = 1; }

// Wakes a key wait and counts, so that the stop handler sees a continue that came while
// it was still giving the terminal back; the stop handler does the rest.
void on_continue(int) { continue_count = continue_count + 1; }

// Ctrl+Z or a stop from outside: give the terminal back, stop, and take it again when
// the shell continues the program (fg). A host program that has the terminal, or a
// program whose screen is not up, keeps the terminal as it is.
//
// The shell may continue the job before this handler has stopped the program: when the
// program runs under a wrapper script in the same job, the shell reports the job stopped
// as soon as the wrapper stops, and a quick fg sends the continue while this handler is
// still restoring the terminal. Stopping after that continue would leave the program
// stopped in a job the shell counts as running, so the stop is skipped then.
void on_stop(int sig) {
  int saved_errno = errno;
  sig_atomic_t continues_before = continue_count;
  bool had_raw = term.raw;
  restore_terminal();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  if (continue_count == continues_before) raise(sig);  // stops here; returns once continued
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_stop;
  sigaction(sig, &sa, nullptr);
  if (had_raw && !term.suspended && !term.ended) {
    window_changed = 1;  // the size may have changed while stopped
    enter_raw_mode();
  }
  errno = saved_errno;
}

void install_signal_handlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a key wait wakes up to redraw.
  sa.sa_handler = on_window_change;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = on_continue;
  sigaction(SIGCONT, &sa, nullptr);
  struct sigaction old {};
  sigaction(SIGTSTP, nullptr, &old);
  sa.sa_handler = on_stop;
  if (old.sa_handler != SIG_IGN) sigaction(SIGTSTP, &sa, nullptr);  // ignored: no job control
}

void enter_raw() {
  enter_raw_mode();
  term.shown_valid = false;
  term.shown_cursor = -1;
  term.shown_row = term.shown_col = -1;
}

const uint8_t CGA_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
const uint32_t CGA_RGB[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                              0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                              0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void append_colour(std::string& out, int base, int colour, bool bright_code) {
  char buf[48];
  if (term.truecolor) {
    uint32_t rgb = CGA_RGB[colour];
    snprintf(buf, sizeof buf, ";%d;2;%u;%u;%u", base + 8, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
  } else if (colour >= 8 && bright_code) {
    snprintf(buf, sizeof buf, ";%d", base + 60 + CGA_TO_ANSI[colour & 7]);
  } else {
    snprintf(buf, sizeof buf, ";%d", base + CGA_TO_ANSI[colour & 7]);
  }
  out += buf;
}

// Select Graphic Rendition for a CGA attribute: foreground in the low nibble, background
// in bits 4-6, bit 7 a bright background (as the adapter is set up for this program) or,
// with --blink, blinking.
void append_attr(std::string& out, uint8_t attr) {
  bool blink = (attr & 0x80) && host_config.blink;
  int background = (attr >> 4) & (blink ? 0x07 : 0x0F);
  out += "\x1b[0";
  append_colour(out, 30, attr & 0x0F, true);
  append_colour(out, 40, background, true);
  if (blink) out += ";5";
  out += 'm';
}

void append_goto(std::string& out, int row, int col) {
  char buf[24];
  snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
}

void read_size() {
  struct winsize ws {};
  if (ioctl(term.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term.rows = ws.ws_row;
    term.cols = ws.ws_col;
  } else {
    term.rows = SCREEN_ROWS;  // size unknown: assume the screen fits
    term.cols = SCREEN_COLS;
  }
}

bool too_small() { return term.cols < SCREEN_COLS || term.rows < SCREEN_ROWS - 1; }

// In place of a picture that does not fit: one line, cut to the terminal's width.
void show_notice() {
  char text[160];
  snprintf(text, sizeof text, "dorvant: enlarge the window to %d\xC3\x97%d (it has %d\xC3\x97%d)",
           SCREEN_COLS, SCREEN_ROWS - 1, term.cols, term.rows);
  std::string line;
  int width = 0;
  for (const char* p = text; *p && width < term.cols; width++) {
    size_t n = (static_cast<uint8_t>(*p) & 0xE0) == 0xC0 ? 2 : 1;
    line.append(p, n);
    p += n;
  }
  write_str("\x1b[0m\x1b[2J\x1b[H\x1b[?25l" + line);
  term.shown_cursor = 0;
  term.notice_shown = true;
}

bool row_is_plain(const TextCell* cells, int row) {
  for (int c = 1; c < SCREEN_COLS; c++)
    if (cells[row * SCREEN_COLS + c].ch != cells[row * SCREEN_COLS].ch) return false;
  return true;
}

void draw() {
  if (!term.raw) return;
  if (window_changed || redraw_all) {
    window_changed = 0;
    redraw_all = 0;
    read_size();
    write_str("\x1b[0m\x1b[2J");
    term.shown_valid = false;
    term.shown_cursor = -1;
    term.notice_shown = false;
  }
  if (too_small()) {
    if (!term.notice_shown) show_notice();
    return;
  }
  const TextCell* cells = bios_text_buffer();
  int row, col;
  bios_get_cursor(&row, &col);
  uint16_t shape = bios_get_cursor_shape();
  bool visible = !(shape & 0x2000) && row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;

  int shown_rows = term.rows < SCREEN_ROWS ? term.rows : SCREEN_ROWS;
  int first = 0;
  if (shown_rows < SCREEN_ROWS) {
    int dialog_top, dialog_bottom;
    bios_get_dialog_rows(&dialog_top, &dialog_bottom);
    first = tty_first_shown_row(visible ? row : -1, dialog_top, dialog_bottom,
                                row_is_plain(cells, 0), row_is_plain(cells, SCREEN_ROWS - 1));
  }
  if (first != term.first_row) {  // the picture moves by a row: draw it all
    term.first_row = first;
    write_str("\x1b[0m\x1b[2J");
    term.shown_valid = false;
  }

  std::string out;
  int attr = -1, at_row = -1, at_col = -1;
  for (int i = first * SCREEN_COLS; i < (first + shown_rows) * SCREEN_COLS; i++) {
    const TextCell& c = cells[i];
    if (term.shown_valid && term.shown[i].ch == c.ch && term.shown[i].attr == c.attr) continue;
    int r = i / SCREEN_COLS - first, cl = i % SCREEN_COLS;
    if (r != at_row || cl != at_col) append_goto(out, r, cl);
    if (c.attr != attr) append_attr(out, c.attr);
    attr = c.attr;
    out += cp437_glyph(c.ch);
    at_row = r;
    at_col = cl + 1;
    term.shown[i] = c;
  }
  term.shown_valid = true;
  if (!out.empty()) term.shown_row = -1;  // the terminal's cursor moved while drawing

  row -= first;
  visible = visible && row >= 0 && row < shown_rows;
  int style = !visible ? 0 : ((shape >> 8) & 0x1F) <= 2 ? 1 : 2;
  if (visible && (row != term.shown_row || col != term.shown_col || !out.empty())) {
    append_goto(out, row, col);
    term.shown_row = row;
    term.shown_col = col;
  }
  if (style != term.shown_cursor) {
    if (style == 0) out += "\x1b[?25l";
    else out += style == 1 ? "\x1b[2 q\x1b[?25h" : "\x1b[4 q\x1b[?25h";
    term.shown_cursor = style;
  }
  if (!out.empty()) write_str(out);
}

// Reads what the terminal has sent within timeout_ms (-1: wait). False when nothing came.
bool read_input(int timeout_ms) {
  if (term.input_ended) return false;
  // A resize or a stop and continue that came since the last drawing is shown before
  // the wait (the signal may have come just before it and not interrupt it).
  if (window_changed || redraw_all) draw();
  struct pollfd p {term.in, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r < 0) {
    if (errno == EINTR && (window_changed || redraw_all)) draw();
    return false;
  }
  if (r == 0) return false;
  uint8_t buf[256];
  ssize_t n = read(term.in, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {  // end of input, or the terminal went away
    term.input_ended = true;
    return false;
  }
  term.pending.insert(term.pending.end(), buf, buf + n);
  return true;
}

void decode_input(bool complete) {
  size_t used = 0;
  while (used < term.pending.size()) {
    KeyEvent ev;
    bool got = false;
    size_t n = keys_decode(term.pending.data() + used, term.pending.size() - used, complete, &ev, &got);
    if (n == 0) break;
    used += n;
    if (got) term.queue.push_back(ev);
  }
  term.pending.erase(term.pending.begin(), term.pending.begin() + static_cast<long>(used));
}

// Decodes what came; an unfinished escape sequence gets a moment to complete.
void gather(int timeout_ms) {
  if (read_input(timeout_ms)) decode_input(false);
  while (!term.pending.empty()) {
    if (read_input(ESC_TIMEOUT_MS)) {
      decode_input(false);
    } else {
      decode_input(true);
    }
  }
}

}  // namespace

void tty_start() {
  if (term.started) return;
  term.started = true;
  std::string error;
  if (host_config.headless && !tty_load_keys(host_config.keys, &error)) {
    images_discard();  // a usage error: nothing ran, no image is written
    platform_discard_made_dirs();
    dos_host_error(error);
    std::exit(2);
  }
  if (!dump_open(&error)) {
    images_discard();  // a usage error: nothing ran, no image is written
    platform_discard_made_dirs();
    dos_host_error(error);
    std::exit(2);
  }
  // Without --keys the keyboard and the screen are the terminal's; tty_activate finds it.
  term.interactive = !host_config.headless;
  const char* colorterm = getenv("COLORTERM");
  term.truecolor = colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0);
  // Registered first, so it runs after every exit hook of the program.
  dos_at_exit(console_at_exit);
}

bool tty_load_keys(const std::string& text, std::string* error) {
  std::vector<KeyEvent> keys;
  if (!keys_parse(text, &keys, error)) return false;
  for (const KeyEvent& ev : keys) {
    if (ev.action == KeyAction::INSERT && ev.medium >= dos_media_count(ev.drive)) {
      *error = "the keys insert a medium the drive does not have: " + key_name(ev);
      return false;
    }
  }
  term.queue.assign(keys.begin(), keys.end());
  return true;
}

bool tty_interactive() { return term.interactive; }

// Ends the program before anything was drawn: no terminal to draw on or read from.
[[noreturn]] void refuse_without_terminal(const char* what) {
  char text[200];
  snprintf(text, sizeof text,
           "dorvant: %s is not a terminal; run it in a terminal or give the keys with --keys or --keys-file",
           what);
  term.ended = true;  // never draw
  images_discard();
  dos_exit_message(text);
  dos_exit(2);
}

void tty_activate() {
  if (!term.interactive || term.activated || term.ended) return;
  term.activated = true;
  // The keys come from standard input. When only standard output is redirected, the
  // screen is drawn on the terminal itself (/dev/tty), as less and vim do.
  // Without a keyboard the program runs on without drawing (a dry run needs no key);
  // the first key wait then ends it as a usage error.
  if (!isatty(STDIN_FILENO)) {
    term.interactive = false;
    term.no_keyboard = true;
    return;
  }
  if (!isatty(STDOUT_FILENO)) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) refuse_without_terminal("standard output");
    term.in = term.out = fd;
  }
  if (tcgetattr(term.in, &term.saved) != 0) refuse_without_terminal("standard input");
  read_size();
  install_signal_handlers();
  enter_raw();
}

bool tty_child_has_terminal() { return term.suspended; }

void tty_restore_on_signal() { restore_terminal(); }

void tty_shutdown() {
  restore_terminal();
  term.ended = true;
}

void tty_suspend() {
  if (!term.raw) return;
  tty_refresh(true);
  term.suspended = 1;
  restore_terminal();
}

void tty_resume() {
  if (term.raw || !term.suspended || term.ended) return;
  term.suspended = 0;
  enter_raw();
  tty_refresh(true);
}

void tty_refresh(bool now) {
  if (!term.raw) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  long elapsed = (t.tv_sec - term.last_refresh.tv_sec) * 1000000000L + (t.tv_nsec - term.last_refresh.tv_nsec);
  if (!now && elapsed < REFRESH_INTERVAL_NS) return;
  term.last_refresh = t;
  draw();
}

void tty_bell() {
  if (term.raw) write_str("\a");
}

bool tty_next_key(KeyEvent* event, bool wait) {
  if (wait && term.no_keyboard) refuse_without_terminal("standard input");
  for (;;) {
    if (term.interactive && term.raw) {
      if (term.queue.empty()) gather(0);
      while (wait && term.queue.empty() && !term.input_ended) gather(-1);
    }
    if (term.queue.empty()) return false;
    *event = term.queue.front();
    term.queue.pop_front();
    // While only the notice is up, a key would answer a dialog nobody can see; the
    // break still comes through (its question shows once the window is large enough).
    if (term.raw && term.notice_shown && event->action == KeyAction::KEY) continue;
    return true;
  }
}

int tty_first_shown_row(int cursor_row, int dialog_top, int dialog_bottom, bool top_plain,
                        bool bottom_plain) {
  constexpr int LAST = SCREEN_ROWS - 1;
  int lo = SCREEN_ROWS, hi = -1;
  if (cursor_row >= 0) lo = hi = cursor_row;
  if (dialog_top >= 0 && dialog_bottom >= dialog_top) {
    lo = lo < dialog_top ? lo : dialog_top;
    hi = hi > dialog_bottom ? hi : dialog_bottom;
  }
  bool need_top = lo <= 0, need_bottom = hi >= LAST;
  if (need_bottom && !need_top) return 1;
  if (need_top && !need_bottom) return 0;
  if (need_top && need_bottom) return cursor_row == LAST ? 1 : 0;
  // Nothing asks for either edge: hide the one that shows less (a frame or blank line).
  return bottom_plain || !top_plain ? 0 : 1;
}

void tty_unread(const KeyEvent& event) { term.queue.push_front(event); }
