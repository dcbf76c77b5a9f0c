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
#include "platform/keys_term.h"

namespace {

constexpr int CELLS = SCREEN_ROWS * SCREEN_COLS;
constexpr long REFRESH_INTERVAL_NS = 40L * 1000 * 1000;
constexpr int ESC_TIMEOUT_MS = 40;  // how long an Esc waits for the rest of a sequence

const int FATAL_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

struct Terminal {
  bool started = false;
  bool interactive = false;      // drawn in and read from the terminal
  bool activated = false;        // tty_activate ran
  volatile sig_atomic_t raw = 0; // raw mode and alternate screen in force
  bool ended = false;            // tty_shutdown ran: no more drawing
  volatile sig_atomic_t suspended = 0;  // a host program has the terminal
  struct termios saved {};
  bool truecolor = false;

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

void write_all(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void write_str(const std::string& s) { write_all(s.data(), s.size()); }

// The part of giving the terminal back that is safe inside a signal handler.
void restore_terminal() {
  if (!term.raw) return;
  term.raw = 0;
  static const char RESET[] = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1049l";
  write_all(RESET, sizeof RESET - 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &term.saved);
}

void on_fatal_signal(int sig) {
  // Ctrl-C or Ctrl-\ typed to a host program we started is meant for that program.
  if ((sig == SIGINT || sig == SIGQUIT) && term.suspended) return;
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_window_change(int) { window_changed = 1; }

void install_signal_handlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_fatal_signal;
  for (int sig : FATAL_SIGNALS) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_window_change;  // no SA_RESTART: a key wait wakes up to redraw
  sigaction(SIGWINCH, &sa, nullptr);
}

void enter_raw() {
  struct termios raw = term.saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  term.raw = 1;
  // Alternate screen, no automatic wrap at the last column, cleared.
  write_str("\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J");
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
// in bits 4-6, bit 7 blinking.
void append_attr(std::string& out, uint8_t attr) {
  out += "\x1b[0";
  append_colour(out, 30, attr & 0x0F, true);
  append_colour(out, 40, (attr >> 4) & 0x07, false);
  if (attr & 0x80) out += ";5";
  out += 'm';
}

void append_goto(std::string& out, int row, int col) {
  char buf[24];
  snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
}

void draw() {
  if (!term.raw) return;
  if (window_changed) {
    window_changed = 0;
    write_str("\x1b[0m\x1b[2J");
    term.shown_valid = false;
  }
  const TextCell* cells = bios_text_buffer();
  std::string out;
  int attr = -1, at_row = -1, at_col = -1;
  for (int i = 0; i < CELLS; i++) {
    const TextCell& c = cells[i];
    if (term.shown_valid && term.shown[i].ch == c.ch && term.shown[i].attr == c.attr) continue;
    int row = i / SCREEN_COLS, col = i % SCREEN_COLS;
    if (row != at_row || col != at_col) append_goto(out, row, col);
    if (c.attr != attr) append_attr(out, c.attr);
    attr = c.attr;
    out += cp437_glyph(c.ch);
    at_row = row;
    at_col = col + 1;
    term.shown[i] = c;
  }
  term.shown_valid = true;
  if (!out.empty()) term.shown_row = -1;  // the terminal's cursor moved while drawing

  int row, col;
  bios_get_cursor(&row, &col);
  uint16_t shape = bios_get_cursor_shape();
  bool visible = !(shape & 0x2000) && row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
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
  struct pollfd p {STDIN_FILENO, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r < 0) {
    if (errno == EINTR && window_changed) draw();
    return false;
  }
  if (r == 0) return false;
  uint8_t buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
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
    fprintf(stderr, "dorvant: %s\n", error.c_str());
    std::exit(2);
  }
  if (!dump_open(&error)) {
    fprintf(stderr, "dorvant: %s\n", error.c_str());
    std::exit(2);
  }
  term.interactive = !host_config.headless && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const char* colorterm = getenv("COLORTERM");
  term.truecolor = colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0);
  // Registered first, so it runs after every exit hook of the program.
  std::atexit(console_at_exit);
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

void tty_activate() {
  if (!term.interactive || term.activated || term.ended) return;
  term.activated = true;
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
      (ws.ws_col < SCREEN_COLS || ws.ws_row < SCREEN_ROWS)) {
    char text[120];
    snprintf(text, sizeof text, "dorvant: the terminal has %dx%d characters; it needs at least %dx%d",
             ws.ws_col, ws.ws_row, SCREEN_COLS, SCREEN_ROWS);
    term.ended = true;  // never draw
    dos_exit_message(text);
    dos_exit(2);
  }
  if (tcgetattr(STDIN_FILENO, &term.saved) != 0) {
    term.interactive = false;  // not a terminal after all: run without drawing
    return;
  }
  install_signal_handlers();
  enter_raw();
}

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
  if (term.interactive && term.raw) {
    if (term.queue.empty()) gather(0);
    while (wait && term.queue.empty() && !term.input_ended) gather(-1);
  }
  if (term.queue.empty()) return false;
  *event = term.queue.front();
  term.queue.pop_front();
  return true;
}

void tty_unread(const KeyEvent& event) { term.queue.push_front(event); }
