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

#include "platform/charset.h"
#include "platform/config.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/host.h"
#include "platform/images.h"
#include "platform/keys_term.h"
#include "platform/state.h"
#include "platform/terminfo.h"

using namespace platform;

namespace {

constexpr long REFRESH_INTERVAL_NS = 40L * 1000 * 1000;
// How long an unfinished key sequence waits for the rest: a lone Esc briefly, so that
// the Esc key acts at once, a sequence that has begun long enough for a slow link.
constexpr int ESC_ALONE_MS = 120;
constexpr int SEQUENCE_REST_MS = 500;

// This file's part of the console state.
Terminal& term = console.term;
volatile sig_atomic_t& window_changed = console.signals.window_changed;
volatile sig_atomic_t& redraw_all = console.signals.redraw_all;
volatile sig_atomic_t& continue_count = console.signals.continue_count;
volatile sig_atomic_t& take_back = console.signals.take_back;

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
// The picture is cleared first: a terminal without an alternate screen would keep it,
// and the exit messages would be written into its middle.
void restore_terminal() {
  if (!term.raw) return;
  term.raw = 0;
  static const char RESET[] =
      "\x1b[0m\x1b[H\x1b[2J\x1b[?2004l\x1b[?25h\x1b[0 q\x1b[?7h\x1b[?1036r\x1b[?1049l";
  write_all(RESET, sizeof RESET - 1);
  if (term.title_pushed) {
    static const char POP_TITLE[] = "\x1b[23;0t";
    write_all(POP_TITLE, sizeof POP_TITLE - 1);
    term.title_pushed = 0;
  }
  tcsetattr(term.in, TCSADRAIN, &term.saved);
}

// Raw mode and the alternate screen. Ctrl+Z still stops the program (the terminal's
// suspend key stays), Ctrl+C and Ctrl+\ come in as keys. The cursor keys and the keypad
// are put in normal mode, xterm's Alt is made to send Esc first and pasted text comes
// between markers, so that the key decoder sees the sequences it expects.
//
// A program in the background that sets the modes is stopped by SIGTTOU; once continued
// in the foreground the call fails with EINTR and is made again. The modes are read
// back and set again while they differ (another process may set them at the same
// time). False when they cannot be set (the terminal went away).
//
// With capture, the modes to give back at the end are the terminal's as they are when
// raw mode is set: a program started in the background finds the shell's line editor's
// modes first, and the shell's own only once it is in the foreground.
bool enter_raw_mode(bool capture) {
  bool take = capture;
  for (int attempt = 0;; attempt++) {
    if (take && tcgetattr(term.in, &term.saved) != 0) return false;
    take = false;
    struct termios raw = term.saved;
    cfmakeraw(&raw);
    raw.c_lflag |= ISIG;
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(term.in, TCSADRAIN, &raw) == 0) {
      struct termios now {};
      if (tcgetattr(term.in, &now) == 0 && !(now.c_lflag & (ICANON | ECHO)) && (now.c_lflag & ISIG))
        break;
      if (attempt >= 100) break;  // never read back as set: taken as set all the same
    } else if (errno == EINTR) {
      take = capture;  // held up in the background until now: the modes are the shell's now
      if (attempt >= 100000) return false;
    } else {
      return false;
    }
  }
  term.raw = 1;
  static const char ENTER[] =
      "\x1b[?1049h\x1b[?7l\x1b[?1l\x1b>\x1b[?1036s\x1b[?1036h\x1b[?2004h\x1b[0m\x1b[H\x1b[2J";
  write_all(ENTER, sizeof ENTER - 1);
  redraw_all = 1;
  return true;
}

void on_window_change(int) { window_changed = 1; }

// Wakes a key wait and counts, so that the stop handler sees a continue that came while
// it was still giving the terminal back. Whatever happened while the program was
// stopped (a shell that set its own modes, bg, a stop from outside), raw mode is put in
// force again by the program itself, outside the handler (take_terminal_back).
void on_continue(int) {
  continue_count = continue_count + 1;
  take_back = 1;
}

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
  if (had_raw) {
    window_changed = 1;  // the size may have changed while stopped
    take_back = 1;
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

void enter_raw(bool capture) {
  term.up = 1;
  enter_raw_mode(capture);
  term.shown_valid = false;
  term.shown_cursor = -1;
  term.shown_row = term.shown_col = -1;
  term.title.clear();
  term.hint_shown.clear();
}

// After a continue: raw mode again while the screen is up (a program in the background
// is stopped by the attempt until it is in the foreground).
void take_terminal_back() {
  if (!take_back) return;
  take_back = 0;
  if (!term.up || term.suspended || term.ended) return;
  // Given back at the stop: the modes the shell gives the program now are the user's.
  enter_raw(!term.raw);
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

// The lines of a text broken at blanks to fit width columns (a word longer than that
// is cut), at most rows of them. Characters are counted as UTF-8 characters.
std::vector<std::string> wrap_text(const std::string& text, int width, int rows) {
  std::vector<std::string> lines;
  std::string line, word;
  int line_width = 0, word_width = 0;
  auto flush_word = [&] {
    if (word_width == 0) return;
    if (line_width > 0 && line_width + 1 + word_width > width) {
      lines.push_back(line);
      line.clear();
      line_width = 0;
    }
    if (line_width > 0) line += ' ', line_width++;
    line += word;
    line_width += word_width;
    word.clear();
    word_width = 0;
  };
  for (size_t i = 0; i <= text.size();) {
    if (i == text.size() || text[i] == ' ') {
      flush_word();
      i++;
      continue;
    }
    size_t n = 1;
    while (i + n < text.size() && (static_cast<uint8_t>(text[i + n]) & 0xC0) == 0x80) n++;
    if (word_width < width) word.append(text, i, n), word_width++;
    i += n;
  }
  if (line_width > 0) lines.push_back(line);
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<size_t>(rows > 0 ? rows : 0));
  return lines;
}

// In place of a picture that does not fit: a notice broken into lines of the window.
void show_notice() {
  char ask[80], has[80];
  snprintf(ask, sizeof ask, "dorvant: enlarge the window to %d\xC3\x97%d", SCREEN_COLS, SCREEN_ROWS - 1);
  snprintf(has, sizeof has, "(it has %d\xC3\x97%d)", term.cols, term.rows);
  // One line where it fits, else the request and the size each on lines of their own.
  std::vector<std::string> lines = wrap_text(std::string(ask) + " " + has, term.cols, term.rows);
  if (lines.size() > 1) {
    lines = wrap_text(ask, term.cols, term.rows);
    for (const std::string& line : wrap_text(has, term.cols, term.rows)) lines.push_back(line);
    if (static_cast<int>(lines.size()) > term.rows) lines.resize(static_cast<size_t>(term.rows));
  }
  std::string out = "\x1b[0m\x1b[2J\x1b[H\x1b[?25l";
  int row = 0;
  for (const std::string& line : lines) {
    append_goto(out, row++, 0);
    out += charset_text(line);
  }
  write_str(out);
  term.shown_cursor = 0;
  term.notice_shown = true;
}

// The terminal's title (saved first, so that the exit can give the user's back).
void set_title(const std::string& text) {
  if (text == term.title) return;
  term.title = text;
  std::string out;
  if (!term.title_pushed) {
    out += "\x1b[22;0t";
    term.title_pushed = 1;
  }
  std::string shown = charset_text(text);
  for (char& c : shown)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = '?';
  out += "\x1b]2;" + shown + "\x07";
  write_str(out);
}

// The hint (or notice) in the row below the 80x25 screen, where the terminal has one.
void draw_hint() {
  if (term.rows <= SCREEN_ROWS || term.hint == term.hint_shown) return;
  term.hint_shown = term.hint;
  std::string out = "\x1b[0m";
  append_goto(out, SCREEN_ROWS, 0);
  out += "\x1b[K";
  std::vector<std::string> line = wrap_text(term.hint, term.cols < SCREEN_COLS ? term.cols : SCREEN_COLS, 1);
  if (!line.empty()) out += charset_text(line[0]);
  write_str(out);
  term.shown_row = -1;  // the cursor moved
}

// Host text for the title and the hint row (medium names are host names): control
// characters, C1 controls among them, and bytes that are no UTF-8 character become '?',
// so that nothing of a name reaches the terminal as a control.
std::string printable_host_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t n = utf8_decode(text.data() + i, text.size() - i, &cp);
    if (n == 0 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += '?';
      i += n ? n : 1;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  return out;
}

// While the program waits for a key: the media of the drives that hold more than one
// and the keys that change them, or the notice of a media key that changed nothing.
void show_media_hint() {
  std::string status = printable_host_text(drive_media_status());
  std::string text = !term.notice.empty() ? term.notice
                     : status.empty()      ? ""
                                           : status + " \xE2\x80\x94 Ctrl+F4/F12: next disk";
  term.hint = text;
  if (!text.empty()) {
    set_title(text);
  } else if (term.title_pushed) {  // nothing to tell any more: the user's title again
    write_str("\x1b[23;0t");
    term.title_pushed = 0;
    term.title.clear();
  }
}

bool row_is_plain(const TextCell* cells, int row) {
  for (int c = 1; c < SCREEN_COLS; c++)
    if (cells[row * SCREEN_COLS + c].ch != cells[row * SCREEN_COLS].ch) return false;
  return true;
}

void draw() {
  take_terminal_back();
  if (!term.raw) return;
  // The size is read at every drawing: without a controlling terminal (setsid) no
  // SIGWINCH tells of a resize.
  int rows = term.rows, cols = term.cols;
  read_size();
  if (window_changed || redraw_all || rows != term.rows || cols != term.cols) {
    window_changed = 0;
    redraw_all = 0;
    write_str("\x1b[0m\x1b[2J");
    term.shown_valid = false;
    term.shown_cursor = -1;
    term.notice_shown = false;
    term.hint_shown.clear();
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
    term.hint_shown.clear();
  }
  draw_hint();

  std::string out;
  int attr = -1, at_row = -1, at_col = -1;
  for (int i = first * SCREEN_COLS; i < (first + shown_rows) * SCREEN_COLS; i++) {
    const TextCell& c = cells[i];
    if (term.shown_valid && term.shown[i].ch == c.ch && term.shown[i].attr == c.attr) continue;
    int r = i / SCREEN_COLS - first, cl = i % SCREEN_COLS;
    if (r != at_row || cl != at_col) append_goto(out, r, cl);
    if (c.attr != attr) append_attr(out, c.attr);
    attr = c.attr;
    out += charset_glyph(c.ch);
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
  if (window_changed || redraw_all || take_back) draw();
  struct pollfd p {term.in, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r < 0) {
    if (errno == EINTR && (window_changed || redraw_all || take_back)) draw();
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

// A pasted text is typed into the program as its characters: its line ends, tabs and
// other control keys are left out, and so are the keys it cannot type.
void decode_input(bool complete) {
  size_t used = 0;
  while (used < term.pending.size()) {
    const uint8_t* b = term.pending.data() + used;
    size_t left = term.pending.size() - used;
    bool start = false;
    size_t marker = keys_paste_marker(b, left, &start);
    if (marker) {
      term.in_paste = start;
      used += marker;
      continue;
    }
    KeyEvent ev;
    bool got = false;
    size_t n = keys_decode(b, left, complete, &ev, &got);
    if (n == 0) break;
    used += n;
    if (!got) continue;
    if (term.in_paste) {
      if (ev.action != KeyAction::KEY || (ev.code & 0xFF) < 0x20) continue;
      ev.pasted = true;
    }
    term.queue.push_back(ev);
  }
  term.pending.erase(term.pending.begin(), term.pending.begin() + static_cast<long>(used));
}

// Decodes what came; an unfinished key sequence gets a moment to complete.
void gather(int timeout_ms) {
  if (read_input(timeout_ms)) decode_input(false);
  while (!term.pending.empty()) {
    bool lone_esc = term.pending.size() == 1 && term.pending[0] == 0x1B;
    if (read_input(lone_esc ? ESC_ALONE_MS : SEQUENCE_REST_MS)) {
      decode_input(false);
    } else {
      decode_input(true);
    }
  }
}

bool is_media_key(const KeyEvent& ev) {
  return ev.action != KeyAction::KEY && ev.action != KeyAction::BREAK;
}

// The key read now: a host notice goes with the key after it, and a pasted text rings
// the bell once at most.
void key_taken(const KeyEvent& ev) {
  if (!term.notice.empty()) {
    term.notice.clear();
    if (term.raw) show_media_hint();
  }
  if (!ev.pasted || !term.paste_keys) term.paste_bell = false;
  term.paste_keys = ev.pasted;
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
  if (term.interactive && isatty(STDIN_FILENO)) {
    // A terminal that cannot place the cursor would show the escape sequences as text.
    const char* kind = getenv("TERM");
    if (!terminal_addresses_cursor(kind)) {
      images_discard();
      platform_discard_made_dirs();
      dos_host_error(std::string("the terminal (TERM=") + kind +
                     ") cannot show the screen; give the keys with --keys or --keys-file");
      std::exit(2);
    }
    charset_select(charset_of_locale());
  }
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
  enter_raw(true);
}

bool tty_child_has_terminal() { return term.suspended; }

void tty_restore_on_signal() { restore_terminal(); }

void tty_shutdown() {
  term.up = 0;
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
  enter_raw(false);
  tty_refresh(true);
}

void tty_refresh(bool now) {
  take_terminal_back();
  if (!term.raw) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  long elapsed = (t.tv_sec - term.last_refresh.tv_sec) * 1000000000L + (t.tv_nsec - term.last_refresh.tv_nsec);
  if (!now && elapsed < REFRESH_INTERVAL_NS) return;
  term.last_refresh = t;
  draw();
}

void tty_bell() {
  if (!term.raw) return;
  if (term.paste_keys) {  // what a paste typed past the end of a field: one bell for it all
    if (term.paste_bell) return;
    term.paste_bell = true;
  }
  write_str("\a");
}

void tty_media_unchanged() {
  if (!term.raw) return;
  term.notice = drive_media_unchanged();
}

bool tty_next_key(KeyEvent* event, bool wait) {
  if (wait && term.no_keyboard) refuse_without_terminal("standard input");
  for (;;) {
    if (term.interactive && term.up) {
      if (wait && term.raw) {
        show_media_hint();
        draw();
      }
      if (term.queue.empty()) gather(0);
      while (wait && term.queue.empty() && !term.input_ended) gather(-1);
    }
    if (term.queue.empty()) return false;
    *event = term.queue.front();
    term.queue.pop_front();
    // While only the notice is up, a key would answer a dialog nobody can see; the
    // break still comes through (its question shows once the window is large enough).
    if (term.raw && term.notice_shown && event->action == KeyAction::KEY) continue;
    key_taken(*event);
    return true;
  }
}

bool tty_poll_key(KeyEvent* event) {
  if (term.interactive && term.up) gather(0);
  for (auto it = term.queue.begin(); it != term.queue.end();) {
    if (is_media_key(*it)) {
      ++it;
      continue;
    }
    if (term.raw && term.notice_shown && it->action == KeyAction::KEY) {
      it = term.queue.erase(it);
      continue;
    }
    *event = *it;
    term.queue.erase(it);
    if (event->action == KeyAction::KEY) term.queue.push_front(*event);  // read before the media keys
    return true;
  }
  return false;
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
