// Formatted window text, the keyboard reader and the prompts.
#include "screen/prompt.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/exit.h"
#include "base/reports.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/names.h"
#include "screen/kick.h"
#include "screen/state.h"
#include "screen/window.h"

namespace {

constexpr int TEXT_LIMIT = 500;  // formatted text, tabs expanded, terminator included
constexpr int LINE_WIDTH = 72;

// The answer words; a prompt compares a key with their first letters.
const char* const ANSWERS[5] = {"Okay", "Abbrechen", "Wiederholen", "Ja", "Nein"};
enum { OKAY, ABBRECHEN, WIEDERHOLEN, JA, NEIN };

bool is_answer(uint8_t k, int word) { return to_upper_ascii(k) == static_cast<uint8_t>(ANSWERS[word][0]); }

// A key read whole: extended keys come back as 0 with their scan code consumed, so that
// a scan code can never pass for an answer letter.
uint8_t read_whole_key() {
  uint8_t k = get_key();
  if (k == 0) get_key();
  return k;
}

// Expands tabs: stops at columns 7, 15, ..., 79 counted from the last newline. A tab
// past column 78 has no stop and becomes one blank. The result is cut rather than
// overrunning the buffer.
int expand_tabs(const char* in, char* out) {
  int n = 0, col = 0;
  for (; *in; in++) {
    if (*in == '\t') {
      int stop = col <= 78 ? (col + 1) / 8 * 8 + 7 : col + 1;
      while (col < stop && n < TEXT_LIMIT - 1) out[n++] = ' ', col++;
    } else if (n < TEXT_LIMIT - 1) {
      out[n++] = *in;
      col = *in == '\n' ? 0 : col + 1;
    }
    if (n >= TEXT_LIMIT - 1) break;
  }
  out[n] = 0;
  return n;
}

void add_lines(int handle, const char* text, int length) {
  Window& w = window_slot(handle);
  const char* p = text;
  int left = length;
  do {
    int limit = left < LINE_WIDTH ? left : LINE_WIDTH;
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', limit));
    int len = nl ? static_cast<int>(nl - p) : limit;
    int used = nl ? len + 1 : len;
    // A window holds at most WINDOW_MAX_LINES copies; further lines are dropped.
    if ((w.flags & WIN_COLLECT) && w.line_count < WINDOW_MAX_LINES) {
      char* copy = nullptr;
      EMemCalloc(&copy, static_cast<size_t>(len) + 1, 1,
                 "wputs: Allocating space for formatted string");
      std::memcpy(copy, p, static_cast<size_t>(len));
      w.lines[w.line_count++] = copy;
    }
    p += used;
    left -= used;
  } while (left > 0);
}

}  // namespace

// While the reports are taken over (the script check), a message window's text is
// collected, and a prompt hands it over as a report instead of waiting for a key.
static void hand_over_prompt() {
  ReportCatcher catcher = reports_catcher();
  if (!catcher) return;
  std::string text;
  text.swap(screen_state.prompt.caught_text);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  catcher(ReportKind::fatal, text.c_str());
}

static void wputs_text(int handle, const char* text) {
  if (reports_catcher() && handle != console_window) {
    std::string& caught = screen_state.prompt.caught_text;
    if (!caught.empty()) caught += ' ';
    caught += text;
  }
  if (std::strlen(text) >= TEXT_LIMIT) fatal_error("Zeichenkette zu lang");
  char expanded[TEXT_LIMIT];
  int length = expand_tabs(text, expanded);
  if (handle == console_window) {
    tty_puts(expanded);
    return;
  }
  add_lines(handle, expanded, length);
}

void wputs(int handle, const char* format, ...) {
  if (!format) format = " ";
  // One byte more than the limit, so that a text of exactly the limit is seen as such.
  char text[TEXT_LIMIT + 1];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) n = 0, text[0] = 0;
  if (n >= TEXT_LIMIT) fatal_error("Zeichenkette zu lang");
  wputs_text(handle, text);
}

void wputs(int handle) { wputs_text(handle, " "); }

uint8_t get_key() {
  if (screen_state.prompt.pending_scan) {
    uint8_t scan = screen_state.prompt.pending_scan;
    screen_state.prompt.pending_scan = 0;
    return scan;
  }
  uint16_t key;
  while ((key = bios_read_key()) == KEY_ALT_I) kick_char(key);
  if ((key & 0xFF) == 0) {
    screen_state.prompt.pending_scan = static_cast<uint8_t>(key >> 8);
    return 0;
  }
  return static_cast<uint8_t>(key & 0xFF);
}

int key_available() { return screen_state.prompt.pending_scan != 0 || bios_key_ready(); }

void bell() {
  screen_state.prompt.bells++;
  dos_console_write(1, "\a", 1);
}
unsigned bells_rung() { return screen_state.prompt.bells; }

void wait_esc(int handle) {
  hand_over_prompt();
  wputs(handle, "Dr\x81" "cke die [Esc] Taste...");
  open_window(handle);
  while (read_whole_key() != KEY_BYTE_ESC) bell();
  close_window(handle);
}

uint8_t wait_any_key(int handle) {
  hand_over_prompt();
  Window& w = window_slot(handle);
  char* title = nullptr;
  if (handle == err_window) title = w.title, w.title = nullptr;
  open_window(handle);
  uint8_t k = read_whole_key();
  if (handle == err_window) w.title = title;
  w.flags &= static_cast<uint8_t>(~WIN_OPEN);
  clear_window(handle);
  if (k == KEY_BYTE_ESC) abort_run(false);
  scr_pop();
  return k;
}

void esc_or_continue() {
  // The prompt goes just below the text written last. Its frame must not cover that
  // text: on a line that already holds text it goes one row lower, and near the bottom
  // the text scrolls up to make room instead of being hidden under the prompt.
  int row, col, vp_top, vp_left, vp_bottom, vp_right;
  get_cursor(&row, &col);
  get_viewport(&vp_top, &vp_left, &vp_bottom, &vp_right);
  bool in_viewport = row >= vp_top && row <= vp_bottom && col >= vp_left && col <= vp_right + 1;
  int centre = row + (in_viewport && col > vp_left ? 2 : 1);
  if (centre > 22 && in_viewport) {
    int lines = std::min(centre - 22, row - vp_top);
    if (lines > 0) {
      scroll_up(lines, vp_top, vp_left, vp_bottom, vp_right);
      row -= lines;
      centre -= lines;
      set_cursor(row, col);
    }
  }
  centre = centre < 3 ? 3 : (centre > 22 ? 22 : centre);
  // The column: the prompt is kept whole by put_window, which moves it into the screen.
  col = col < 22 ? 22 : (col > 57 ? 57 : col);
  set_window_centre(esc_window, centre, col);
  wputs(esc_window,
        "Dr\x81" "cke [Esc] um abzubrechen, jede andere Taste um fortzufahren ... ");
  open_window(esc_window);
  uint8_t k = read_whole_key();
  window_slot(esc_window).flags &= static_cast<uint8_t>(~WIN_OPEN);
  clear_window(esc_window);
  if (k == KEY_BYTE_ESC) abort_run(false);
  scr_pop();
}

void ask_ok_abort(int handle) {
  hand_over_prompt();
  wputs(handle, "Installation fortfahren: Ok oder Abbrechen (O/A)?");
  open_window(handle);
  for (;;) {
    uint8_t k = read_whole_key();
    if (k != 0 && is_answer(k, OKAY)) break;
    if (k == KEY_BYTE_ESC || (k != 0 && is_answer(k, ABBRECHEN))) abort_run(false);
    bell();
  }
  close_window(handle);
}

int ask_retry_ignore(int handle) {
  hand_over_prompt();
  wputs(handle, "M\x94" "chtest Du Abbrechen, Wiederholen oder Ignorieren (A/W/I)?");
  open_window(handle);
  int result = -1;
  for (;;) {
    uint8_t k = read_whole_key();
    if (k != 0 && is_answer(k, WIEDERHOLEN)) { result = retry; break; }
    if (k != 0 && to_upper_ascii(k) == 'I') { result = ignore; break; }
    if (k == KEY_BYTE_ESC || (k != 0 && is_answer(k, ABBRECHEN))) abort_run(false);
    bell();
  }
  close_window(handle);
  return result;
}

void ask_retry(int handle) {
  hand_over_prompt();
  wputs(handle, "M\x94" "chtest Du wiederholen oder abbrechen (W/A)?");
  open_window(handle);
  for (;;) {
    uint8_t k = read_whole_key();
    if (k != 0 && is_answer(k, WIEDERHOLEN)) break;
    if (k == KEY_BYTE_ESC || (k != 0 && is_answer(k, ABBRECHEN))) abort_run(false);
    bell();
  }
  close_window(handle);
}

int ask_yes_no(int handle) {
  hand_over_prompt();
  open_window(handle);
  int result = -1;
  for (;;) {
    uint8_t k = read_whole_key();
    if (k != 0 && is_answer(k, JA)) { result = 1; break; }
    if (k != 0 && is_answer(k, NEIN)) { result = 0; break; }
    if (k == KEY_BYTE_ESC) abort_run(false);
  }
  close_window(handle);
  return result;
}

void abort_is_failure(const char* text) { screen_state.prompt.abort_failure_text = text; }

void wait_esc_failing(int handle) {
  const Window& w = window_record(handle);
  std::string text;
  for (int i = 0; i < w.line_count; ++i) {
    if (!w.lines[i]) continue;
    std::string line = w.lines[i];
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  exit_failing(1, text.c_str());
  wait_esc(handle);
}

[[noreturn]] void fail_run(int handle) {
  wait_esc_failing(handle);
  abort_run(handle == err_window);
}

[[noreturn]] void abort_run(bool in_error_window) {
  if (screen_state.prompt.abort_failure_text) exit_failing(1, screen_state.prompt.abort_failure_text);
  int handle = in_error_window ? err_window : key_window;
  Window& w = window_slot(handle);
  w.flags &= static_cast<uint8_t>(~WIN_OPEN);
  clear_window(handle);
  wputs(handle, "Ausf\x81" "hrung unterbrochen.");
  wputs(handle, "Dr\x81" "cke beliebige Taste, um zum Betriebssystem zur\x81" "ckzukehren ...");
  open_window(handle);
  read_whole_key();
  close_window(handle);
  program_abort();
}

void link_report_windows() {
  link_report_windows_to(
      [](const char* head, const char* rest) {
        wputs(err_window, "%s", head);
        if (rest) {
          wputs(err_window, "%s", rest);
          wputs(err_window, "\n");
        }
        wait_esc(err_window);
      },
      [](const char* text) {
        wputs(key_window, "%s", text);
        wait_any_key(key_window);
      });
}
