// Text screen, windows and the screen-save stack.
//
// Everything writes straight into the platform's text buffer; the BIOS calls are used
// for single characters, the cursor, scrolling and mode changes. Writes are clipped to
// the buffer so that no caller can reach outside it.
#include "screen/window.h"

#include <algorithm>
#include <cstring>

#include "base/memory.h"
#include "base/exit.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/names.h"
#include "screen/prompt.h"
#include "screen/state.h"

// Keeps a text screen on which message windows, boxes and running text are drawn, and puts back
// what they covered. vinit probes the display and fills the window slots, and has to run before
// any window is used. Opening a window lays out its collected lines, saves the region beneath with
// scr_push and draws over it; closing it frees the lines and restores the region with scr_pop. The
// current attribute, the viewport and the save stack are shared by all of this, so saves must be
// undone in reverse order. Running text wraps and scrolls inside the viewport, while direct writes
// ignore the viewport and are clipped at the screen edge.
ScreenState screen_state;

// Afterwards there is no window table, so window_slot is fatal and restore_screen does nothing
// until vinit has run again.
void screen_reset() { screen_state = ScreenState{}; }

namespace {

struct BorderChars {
  uint8_t tl, tr, bl, br, ls, rs, top, bottom;
};
// Indexed by the border value; the order of each row must match the fields of BorderChars.
// draw_box rejects indexes outside 0 to 4.
const BorderChars BORDERS[5] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xB3, 0xC4, 0xC4},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xBA, 0xCD, 0xCD},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xB3, 0xCD, 0xCD},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xBA, 0xC4, 0xC4},
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDB, 0xDB, 0xDC, 0xDF},
};

// Does no range check: callers test with on_screen or clamp their coordinates first.
TextCell* cell(int row, int col) { return bios_text_buffer() + row * SCREEN_COLS + col; }
bool on_screen(int row, int col) {
  return row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
}
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Waiting for vertical retrace only matters on a real CGA; the host buffer never snows.
void retrace() {}

// Tells the platform which rows the dialog on top occupies (a terminal of 24 rows keeps
// them in view).
void publish_dialog_rows() {
  // Reads the top entry of the save stack, so it has to be called after each change of save_count;
  // -1, -1 reports that no dialog is left.
  if (screen_state.save_count == 0) bios_set_dialog_rows(-1, -1);
  else
    bios_set_dialog_rows(screen_state.saves[screen_state.save_count - 1].dialog_top,
                         screen_state.saves[screen_state.save_count - 1].dialog_bottom);
}

// Moves the span [lo, hi] into [min, max] without changing its length as far as it
// fits; what is still too long is cut at max.
void keep_within(int* lo, int* hi, int min, int max) {
  // With limits 2 to 23, a span of 0 to 5 becomes 2 to 7 and one of 20 to 26 becomes 17 to 23. A
  // span of 0 to 90 within 2 to 77 first moves to 2 to 92 and is then cut to 2 to 77.
  if (*lo < min) *hi += min - *lo, *lo = min;
  if (*hi > max) {
    int over = *hi - max;
    *lo = *lo - over < min ? min : *lo - over;
    *hi = max;
  }
}

void free_lines(Window& w) {
  for (int i = 0; i < WINDOW_MAX_LINES; i++)
    if (w.lines[i]) EMemFree(&w.lines[i]);
  w.line_count = 0;
}

}  // namespace

const VideoInfo& video_info() { return screen_state.video; }

// --- Start and end ---------------------------------------------------------------------

void video_detect() {
  // Starts with a guess from the current video mode and refines it only when the EGA data prove
  // consistent. Each early return keeps the guess.
  VideoInfo& v = screen_state.video;
  uint8_t ega = bios_ega_info_byte();
  // Writing a blank and stepping back leaves a cell under the cursor in the attribute now in use,
  // which the next line reads from the high byte.
  dos_console_write(2, " \b", 2);
  v.startup_attr = static_cast<uint8_t>(bios_read_char_attr() >> 8);
  screen_state.retrace_wait = true;
  v.startup_mode = v.text_mode = bios_get_mode();
  v.startup_shape = bios_get_cursor_shape();
  // The low byte of the shape is the cursor's last scan line, from which block_cursor and
  // underline_cursor build their shapes.
  v.startup_end_line = v.startup_shape & 0xFF;
  if (v.startup_mode == 3 || v.startup_mode == 1) {
    v.memory_kb = 16, v.adapter = 'C', v.monitor = 'C', v.graphics_mode = 6;
  } else if (v.startup_mode == 7) {
    v.memory_kb = 4, v.adapter = 'M', v.monitor = 'M', v.graphics_mode = 0;
    screen_state.retrace_wait = false;
  } else {
    v.memory_kb = 16, v.adapter = 'C', v.monitor = 'M', v.graphics_mode = 6;
  }
  if (ega & 0x08) return;  // an EGA is not the active display
  // These start values cannot equal the masked values compared below, which lie in 0 to 3 and 0 to
  // 1. If the query leaves them untouched, the function returns with the guess from the mode.
  uint8_t bl = 0x10, bh = 0xFF, cl = 0;
  bios_ega_query(&bl, &bh, &cl);
  if (bl != ((ega >> 5) & 3) || bh != ((ega >> 1) & 1)) return;
  screen_state.retrace_wait = false;
  // Values not listed keep the monitor and modes chosen from the startup mode.
  switch (cl) {
    case 0: case 6:
      v.monitor = 'C', v.graphics_mode = 13, v.text_mode = 1;
      break;
    case 1: case 2: case 7: case 8:
      v.monitor = 'C', v.graphics_mode = 14, v.text_mode = 3;
      break;
    case 3: case 9:
      v.monitor = 'H', v.graphics_mode = 16, v.text_mode = 3;
      break;
    case 4: case 5: case 10: case 11:
      v.monitor = 'M', v.graphics_mode = 15, v.text_mode = 7;
      break;
    default:
      break;
  }
  // The size code counts blocks of 64 KB from zero, so 3 means 256 KB.
  v.memory_kb = static_cast<uint16_t>((bl + 1) * 64);
  if (bios_vga_bitmask_readback() == 1) {
    v.adapter = 'V';
    // Replaces the modes chosen in the switch for every monitor but 'M', including text mode 1
    // from its first case.
    if (v.monitor != 'M') v.graphics_mode = 18, v.text_mode = 3;
  } else {
    v.adapter = 'E';
  }
}

// Only the argument is folded to upper case, so word must be given in capitals.
static bool arg_is(const char* a, const char* word) {
  for (; *a && *word; a++, word++) {
    if (to_upper_ascii(static_cast<unsigned char>(*a)) != *word) return false;
  }
  // The loop stops at the end of the shorter string, so both must have ended: BW8 matches neither
  // BW nor BW80.
  return *a == 0 && *word == 0;
}

// Builds the windows for the detected or requested display. arg may be null; an unknown word
// leaves the detected mode in force.
void vinit(const char* arg) {
  if (screen_state.windows) {  // started again (tests): give back what the last start held
    for (int i = 0; i < WINDOW_SLOTS; i++) {
      free_lines(screen_state.windows[i]);
      if (screen_state.windows[i].title) EMemFree(&screen_state.windows[i].title);
    }
    while (screen_state.save_count > 0) {
      ScreenSave& e = screen_state.saves[--screen_state.save_count];
      if (e.cells) EMemFree(&e.cells);
    }
    screen_state.real_saves = 0;
  } else {
    EMemCalloc(&screen_state.windows, WINDOW_SLOTS, sizeof(Window), "vinit");
  }
  // Comes after the release loop above, since it wipes the pointers that loop needs.
  std::memset(screen_state.windows, 0, WINDOW_SLOTS * sizeof(Window));
  screen_state.started = true;
  screen_state.failure = "";
  video_detect();
  screen_state.window_count = 0;
  VideoInfo& v = screen_state.video;
  v.forced = false;
  if (arg) {
    if (*arg == '-' || *arg == '/') arg++;
    if (arg_is(arg, "BW80") || arg_is(arg, "BW")) v.forced = true, v.text_mode = 2;
    if (arg_is(arg, "MONO")) v.forced = true, v.text_mode = 7;
  }
  static const char* const TITLES[7] = {" FEHLER ", " DR\x9A" "CKE BELIEBIGE TASTE ",
                                        " \x9A" "BERPR\x9A" "FE ", " \x9A" "BERPR\x9A" "FE ",
                                        nullptr, nullptr, nullptr};
  static const int CENTRES[2][7][2] = {
      {{9, 40}, {15, 40}, {13, 40}, {13, 40}, {20, 0}, {0, 0}, {9, 39}},  // mono, b/w
      {{9, 39}, {15, 39}, {13, 39}, {13, 39}, {20, 0}, {0, 0}, {9, 39}},  // colour
  };
  uint8_t attrs[7];
  bool shadow;
  int layout;
  // This branch is also taken when detection alone found mode 7, so forced is set again here.
  // Neither this branch nor the next one changes the video mode.
  if (v.text_mode == 7) {
    v.forced = true, screen_state.segment = 0xB000, screen_state.attr = 0x0F;
    for (uint8_t& a : attrs) a = 0x0F;
    shadow = false, layout = 0;
  } else if (v.text_mode == 2) {
    v.forced = true, screen_state.segment = 0xB800, screen_state.attr = 0x0F;
    for (int i = 0; i < 7; i++) attrs[i] = i < 5 ? 0x78 : 0x0F;
    shadow = false, layout = 0;
  } else {
    // All remaining modes end up in text mode 2, and text_mode is updated below so that
    // restore_screen can tell whether the startup mode must be set again.
    bios_set_mode(2);
    screen_state.segment = 0xB800, screen_state.attr = 0x1F;
    const uint8_t colour[7] = {0x4F, 0x2F, 0x2F, 0x4F, 0x2F, 0x2F, 0x4F};
    std::memcpy(attrs, colour, sizeof attrs);
    shadow = true, layout = 1;
    v.text_mode = 2;
  }
  // window_count was zeroed above and set_window counts up before use, so the rows of these tables
  // become handles 1 to 7. Reordering them would change which window a handle means.
  for (int i = 0; i < 7; i++)
    set_window(CENTRES[layout][i][0], CENTRES[layout][i][1], attrs[i], BORDER_DOUBLE, shadow,
               TITLES[i]);
  screen_state.limit_bottom = 24, screen_state.limit_right = 79;
  screen_state.vp_top = 0, screen_state.vp_left = 0, screen_state.vp_bottom = 24, screen_state.vp_right = 79;
}

void restore_screen() {
  if (!screen_state.started) return;
  VideoInfo& v = screen_state.video;
  if (v.text_mode != v.startup_mode) bios_set_mode(v.startup_mode);
  // The attribute and the full viewport are set before clearing, because clear_viewport fills with
  // the current attribute and covers only the viewport.
  screen_state.attr = v.startup_attr;
  screen_state.vp_top = 0, screen_state.vp_left = 0, screen_state.vp_bottom = 24, screen_state.vp_right = 79;
  clear_viewport();
  v.text_mode = bios_get_mode();
  set_cursor_shape(v.startup_shape);
}

// Writes to standard error through DOS and uses no window, so it also works when the window table
// itself is the trouble.
[[noreturn]] void fatal_text(const char* message) {
  static const char press[] = "Dr\x81" "cke beliebige Taste zum fortfahren ...";
  if (screen_state.fatal_reporting) program_exit();  // a second failure during the key wait
  screen_state.fatal_reporting = true;
  dos_console_write(2, "\n", 1);
  dos_console_write(2, message, std::strlen(message));
  dos_console_write(2, "\n", 1);
  dos_console_write(2, press, sizeof press - 1);
  // Recorded before the key wait, so that a second failure during the wait, which exits at once,
  // already finds it set.
  exit_failing(1, message);
  get_key();
  program_exit();
}

// --- Windows ---------------------------------------------------------------------------

Window& window_slot(int handle) {
  // The null test catches calls made before vinit. Since fatal_text does not return, callers get a
  // valid record without checking.
  if (!screen_state.windows || handle < 0 || handle >= WINDOW_SLOTS) fatal_text("Interner Fehler - window");
  return screen_state.windows[handle];
}

const Window& window_record(int handle) { return window_slot(handle); }

// The window holds an entry of the save stack until it is closed, so windows opened on top of it
// must be closed first.
void open_window(int handle) {
  window_slot(handle).flags |= WIN_OPEN;
  put_window(handle);
}

void close_window(int handle) {
  // The flag has to go first: clear_window then frees the collected lines instead of blanking the
  // area, and scr_pop restores the screen.
  window_slot(handle).flags &= static_cast<uint8_t>(~WIN_OPEN);
  clear_window(handle);
  scr_pop();
}

int set_window(int centre_row, int centre_col, uint8_t attr, int border, bool shadow,
               const char* title) {
  // Slot 0 is never handed out, so the highest handle is WINDOW_SLOTS - 1.
  if (screen_state.window_count + 1 >= WINDOW_SLOTS) fatal_text("Interner Fehler - set_window");
  int handle = ++screen_state.window_count;
  Window& w = screen_state.windows[handle];
  std::memset(&w, 0, sizeof w);
  w.centre_row = static_cast<int16_t>(centre_row);
  w.centre_col = static_cast<int16_t>(centre_col);
  w.attr = attr;
  w.border = static_cast<uint16_t>(border);
  w.flags = WIN_COLLECT | (shadow ? WIN_SHADOW : 0);
  w.cursor_shape = CURSOR_HIDDEN;
  if (title && *title) EMemPerm(&w.title, title);
  return handle;
}

// Computes the layout, saves the screen, then draws shadow, interior, frame, title and lines in
// that order. A window without WIN_COLLECT keeps the edges already in its record, apart from the
// shift into the allowed area.
int put_window(int handle) {
  Window& w = window_slot(handle);
  size_t title_len = w.title ? std::strlen(w.title) : 0;
  if (w.flags & WIN_COLLECT) {
    if (w.line_count > WINDOW_SHOW_LINES)
      fatal_text("Diagnostik Fehler: unterminated array, put_window");
    // The title counts as a line, so it sets the width when all the lines are shorter.
    int width = static_cast<int>(title_len);
    for (int i = 0; i < w.line_count; i++)
      if (w.lines[i]) width = std::max(width, static_cast<int>(std::strlen(w.lines[i])));
    // The interior is two columns wider than the longest line, one blank on each side. Centre 39
    // and width 30 give left 24 and right 55; three lines centred on row 9 occupy rows 8 to 10. A
    // window without lines still gets one row.
    int left = std::max(w.centre_col - width / 2, 1);
    int top = std::max(w.centre_row - w.line_count / 2, 0);
    w.left = static_cast<uint16_t>(left);
    w.right = static_cast<uint16_t>(left + width + 1);
    w.top = static_cast<uint16_t>(top);
    w.bottom = static_cast<uint16_t>(top + std::max<int>(w.line_count, 1) - 1);
  }
  int b = w.border != BORDER_NONE ? 1 : 0;
  int s = (w.flags & WIN_SHADOW) ? 1 : 0;
  // The window stays within rows 2..23 and columns 2..77. One that reaches past them is
  // moved, not cut, so that its frame stays around all its lines; the screen is saved
  // where it will be drawn.
  int top = w.top, bottom = w.bottom, left = w.left, right = w.right;
  keep_within(&top, &bottom, 2, 23);
  keep_within(&left, &right, 2, 77);
  w.top = static_cast<uint16_t>(top), w.bottom = static_cast<uint16_t>(bottom);
  w.left = static_cast<uint16_t>(left), w.right = static_cast<uint16_t>(right);
  // The region must cover all that is drawn below. With border and shadow it reaches two rows
  // under the interior and three columns to its right, exactly where the shadow ends.
  if (!scr_push(w.top - b, w.left - 1, w.bottom + s + b, w.right + 2 * s + b)) {
    if (handle != err_window) fatal_text(screen_state.failure);
    // The error window must show even when nothing can be saved; its scr_pop then
    // finds a marker and restores nothing.
    if (screen_state.save_count < SAVE_CAPACITY) {
      // The cleared entry has no cells and is left out of real_saves; scr_pop recognises it by the
      // null pointer.
      ScreenSave& e = screen_state.saves[screen_state.save_count++];
      std::memset(&e, 0, sizeof e);
    }
  }
  // scr_push put the whole saved region here; this narrows it to the framed rows, so the result
  // has to be published again.
  screen_state.saves[screen_state.save_count - 1].dialog_top = w.top - b;  // the shadow may be out of view
  screen_state.saves[screen_state.save_count - 1].dialog_bottom = w.bottom + b;
  publish_dialog_rows();
  // These settings follow scr_push, which has just stored the previous ones. Made earlier, they
  // would be what scr_pop restores.
  set_attr(w.attr);
  set_cursor_shape(w.cursor_shape);
  set_viewport(w.top, w.left, w.bottom, w.right);
  // Must be set before clear_window below, which would otherwise free the lines about to be drawn.
  w.flags |= WIN_OPEN;
  if (w.flags & WIN_SHADOW)
    draw_box(w.top - 2, w.left - 2, w.bottom + 2, w.right + 3, BORDER_SHADOW, w.attr);
  clear_window(handle);
  if (b) draw_box(w.top - 1, w.left - 1, w.bottom + 1, w.right + 1, w.border, w.attr);
  if (title_len) {
    // Centred on the frame's top row: with left 24, right 55 and a title of 8 characters it starts
    // at column 35.
    int col = w.left + (static_cast<int>(w.right) - w.left - static_cast<int>(title_len)) / 2;
    write_at(w.top - 1, col, w.title, w.attr);
  }
  // Text starts one column inside, so this many characters end exactly at the right edge. It
  // shortens lines only when the window had to be cut to fit the screen.
  int cut = w.right - w.left;
  char line[SCREEN_COLS + 1];
  for (int i = 0; i < w.line_count; i++) {
    if (!w.lines[i]) continue;
    std::strncpy(line, w.lines[i], SCREEN_COLS);
    line[SCREEN_COLS] = 0;
    if (cut >= 0 && cut <= SCREEN_COLS) line[cut] = 0;
    write_at(w.top + i, w.left + 1, line, w.attr);
  }
  return w.line_count ? w.line_count : w.right - w.left + 1;
}

// Has two effects, chosen by WIN_OPEN: an open window is blanked and keeps its lines, a closed one
// loses its lines and the screen stays as it is. Both reset the window's cursor to the top left.
void clear_window(int handle) {
  Window& w = window_slot(handle);
  if (w.flags & WIN_OPEN) {
    set_attr(w.attr);
    clear_rect(w.top, w.left, w.bottom, w.right);
  } else {
    free_lines(w);
  }
  w.cursor_row = static_cast<int16_t>(w.top);
  w.cursor_col = static_cast<int16_t>(w.left);
}

// Moves nothing on the screen; a collecting window uses the new centre when put_window next lays
// it out.
void set_window_centre(int handle, int row, int col) {
  Window& w = window_slot(handle);
  w.centre_row = static_cast<int16_t>(row);
  w.centre_col = static_cast<int16_t>(col);
}
int window_centre_row(int handle) { return window_record(handle).centre_row; }
int window_centre_col(int handle) { return window_record(handle).centre_col; }
void set_window_cursor(int handle, int row, int col) {
  Window& w = window_slot(handle);
  // Relative to the edges found by put_window, which also resets the cursor, so a position set
  // before opening is lost.
  w.cursor_row = static_cast<int16_t>(w.top + row);
  w.cursor_col = static_cast<int16_t>(w.left + col);
}

// --- Attribute and viewport ------------------------------------------------------------

uint8_t set_attr(uint8_t attr) {
  uint8_t old = screen_state.attr;
  screen_state.attr = attr;
  return old;
}
uint8_t get_attr() { return screen_state.attr; }

int set_viewport(int top, int left, int bottom, int right) {
  if (bottom > screen_state.limit_bottom) bottom = screen_state.limit_bottom;
  if (right > screen_state.limit_right) right = screen_state.limit_right;
  // An empty area is refused with 0 and the former viewport stays in force. The lower and right
  // edges have been cut to the limits by then, so an area wholly beyond them is refused too.
  if (bottom < top || right < left) return 0;
  screen_state.vp_top = std::max(top, 0), screen_state.vp_left = std::max(left, 0);
  screen_state.vp_bottom = bottom, screen_state.vp_right = right;
  return 1;
}

void get_viewport(int* top, int* left, int* bottom, int* right) {
  *top = screen_state.vp_top, *left = screen_state.vp_left, *bottom = screen_state.vp_bottom, *right = screen_state.vp_right;
}

void clear_viewport() { clear_rect(screen_state.vp_top, screen_state.vp_left, screen_state.vp_bottom, screen_state.vp_right); }

void clear_rect(int top, int left, int bottom, int right) {
  // A count of 0 makes the BIOS blank the whole rectangle in the current attribute.
  scroll_up(0, top, left, bottom, right);
  set_cursor(top, left);
}

void scroll_up(int lines, int top, int left, int bottom, int right) {
  top = clampi(top, 0, SCREEN_ROWS - 1), bottom = clampi(bottom, 0, SCREEN_ROWS - 1);
  left = clampi(left, 0, SCREEN_COLS - 1), right = clampi(right, 0, SCREEN_COLS - 1);
  if (bottom < top || right < left) return;
  bios_scroll_up(lines, screen_state.attr, top, left, bottom, right);
}

// --- Cursor ----------------------------------------------------------------------------

void set_cursor(int row, int col) { bios_set_cursor(row, col); }
void get_cursor(int* row, int* col) { bios_get_cursor(row, col); }
uint16_t get_cursor_shape() { return bios_get_cursor_shape(); }
void set_cursor_shape(uint16_t shape) { bios_set_cursor_shape(shape); }
void hide_cursor() { set_cursor_shape(CURSOR_HIDDEN); }
void block_cursor() { set_cursor_shape(screen_state.video.startup_end_line & 0xFF); }
void underline_cursor() {
  uint16_t end = screen_state.video.startup_end_line & 0xFF;
  // The high byte is the first scan line and the low byte the last: an end line of 7 gives 0x0607,
  // a cursor two lines high. block_cursor leaves the high byte 0 and so starts at the top of the
  // cell.
  set_cursor_shape(static_cast<uint16_t>(((end - 1) & 0xFF) << 8 | end));
}

// --- Writing ---------------------------------------------------------------------------

int write_at(int row, int col, const char* text, uint8_t attr) {
  int len = static_cast<int>(std::strlen(text));
  retrace();
  if (row >= 0 && row < SCREEN_ROWS) {
    // Each cell is tested by itself, so text starting at column -2 loses two characters and the
    // rest appears from column 0. Control characters are stored as they are.
    for (int i = 0; i < len; i++)
      if (on_screen(row, col + i)) *cell(row, col + i) = {static_cast<uint8_t>(text[i]), attr};
  }
  // Clipped characters count too, so the cursor and the result may lie beyond the right edge.
  set_cursor(row, col + len);
  return col + len;
}

void put_char_at(int row, int col, uint8_t ch, uint8_t attr) {
  set_cursor(row, col);
  if (on_screen(row, col)) bios_write_char_attr(ch, attr, 1);
}

void tty_putc(uint8_t ch) {
  int row, col;
  get_cursor(&row, &col);
  // Brings a cursor from outside the viewport back in. A character in the last column leaves the
  // cursor one past the edge, and the wrap happens here, when the next one arrives.
  if (col < screen_state.vp_left) {
    col = screen_state.vp_left;
  } else if (col > screen_state.vp_right) {
    col = screen_state.vp_left;
    row++;
  }
  switch (ch) {
    case 0x03:
      return;
    case 0x07:
      bell();
      return;
    case 0x08:
      // Stops at the left edge and never returns to the row above. The BIOS write leaves the
      // cursor on the blanked cell.
      if (col > screen_state.vp_left) col--;
      set_cursor(row, col);
      if (on_screen(row, col)) bios_write_char_attr(' ', screen_state.attr, 1);
      return;
    case 0x09:
      if (col <= 78) {
        // Stops are columns 7, 15 and so on to 79: from column 10 or from 7 the next is 15. Only
        // the cursor moves; the cells skipped keep their contents.
        set_cursor(row, (col + 1) / 8 * 8 + 7);
      } else {
        set_cursor(row, col);
        tty_putc('\r');
        tty_putc('\n');
      }
      return;
    case 0x0C:
      clear_viewport();
      return;
    default:
      break;
  }
  // True when the character can be handled without scrolling. On the bottom row a newline scrolls,
  // and so does a character for the last column.
  if (row < screen_state.vp_bottom || (row == screen_state.vp_bottom && col < screen_state.vp_right && ch != '\n')) {
    if (ch == '\r') {
      col = screen_state.vp_left;
    } else if (ch == '\n') {
      // A newline keeps the column; tty_puts adds the carriage return.
      row++;
    } else {
      set_cursor(row, col);
      if (on_screen(row, col)) bios_write_char_attr(ch, screen_state.attr, 1);
      col++;
    }
  } else {
    scroll_up(1, screen_state.vp_top, screen_state.vp_left, screen_state.vp_bottom, screen_state.vp_right);
    row = screen_state.vp_bottom;
    if (ch == '\r') {
      col = screen_state.vp_left;
    } else if (ch != '\n') {
      // After the scroll the character opens the fresh bottom row. In a viewport of 25 rows and 80
      // columns, one due at row 24, column 79 lands at row 24, column 0.
      set_cursor(row, screen_state.vp_left);
      bios_write_char_attr(ch, screen_state.attr, 1);
      col = screen_state.vp_left + 1;
    }
  }
  set_cursor(row, col);
}

namespace {

// Must exclude every byte that tty_putc treats specially; the zero byte is excluded to stop a run
// at the end of the text.
bool plain_char(uint8_t ch) {
  return ch != 0 && ch != 0x03 && ch != 0x07 && ch != 0x08 && ch != 0x09 && ch != 0x0C &&
         ch != '\r' && ch != '\n';
}

// Puts the plain characters at the start of text that fit on the cursor's row of the
// viewport (those that neither wrap nor scroll) as tty_putc would, one cursor move for
// the run. Returns how many it took.
size_t tty_put_run(const uint8_t* text) {
  int row, col;
  get_cursor(&row, &col);
  const ScreenState& s = screen_state;
  // A cursor outside the viewport is left to tty_putc, which knows how to wrap it or scroll.
  if (col < s.vp_left || col > s.vp_right || row > s.vp_bottom || !on_screen(row, col)) return 0;
  // On the bottom row the last column is never written: the character scrolls first.
  int room = (row < s.vp_bottom ? s.vp_right + 1 : s.vp_right) - col;
  // With a viewport of columns 0 to 79 and the cursor at 70, room is 10 on an upper row and 9 on
  // the bottom row.
  if (col + room > SCREEN_COLS) room = SCREEN_COLS - col;
  int n = 0;
  while (n < room && plain_char(text[n])) n++;
  if (n == 0) return 0;
  set_cursor(row, col);
  TextCell* c = cell(row, col);
  for (int i = 0; i < n; i++) c[i] = {text[i], s.attr};
  set_cursor(row, col + n);
  return static_cast<size_t>(n);
}

}  // namespace

void tty_puts(const char* text) {
  const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
  while (*t) {
    // When no run fits, a single byte goes through tty_putc, so each pass advances and the loop
    // ends.
    if (size_t n = tty_put_run(t)) {
      t += n;
      continue;
    }
    tty_putc(*t);
    if (*t == '\n') tty_putc('\r');
    t++;
  }
}

void draw_box(int top, int left, int bottom, int right, int border, uint8_t attr) {
  if (border == BORDER_SHADOW) {
    retrace();
    // The shadow recolours cells and keeps their characters: two columns at the right, starting
    // two rows below the top, and then the bottom row, starting three columns in.
    for (int r = top + 2; r <= bottom - 1; r++)
      for (int c = right - 1; c <= right; c++)
        if (on_screen(r, c)) cell(r, c)->attr = 0x07;
    for (int c = left + 3; c <= right; c++)
      if (on_screen(bottom, c)) cell(bottom, c)->attr = 0x0F;
    return;
  }
  if (border < 0 || border > 4 || right < left) return;
  const BorderChars& b = BORDERS[border];
  // Allows one column beyond the screen on each side, which write_at clips. The buffer has one
  // more byte for the terminator.
  int width = std::min(right - left + 1, SCREEN_COLS + 2);
  char edge[SCREEN_COLS + 3];
  auto build = [&](uint8_t first, uint8_t fill, uint8_t last) {
    edge[0] = static_cast<char>(first);
    for (int i = 1; i < width - 1; i++) edge[i] = static_cast<char>(fill);
    // A box one column wide shows only its left corner characters.
    if (width > 1) edge[width - 1] = static_cast<char>(last);
    edge[width] = 0;
  };
  build(b.tl, b.top, b.tr);
  write_at(top, left, edge, attr);
  for (int r = top + 1; r < bottom; r++) {
    put_char_at(r, left, b.ls, attr);
    put_char_at(r, right, b.rs, attr);
  }
  build(b.bl, b.bottom, b.br);
  write_at(bottom, left, edge, attr);
}

// --- Screen-save stack -----------------------------------------------------------------

int scr_push(int top, int left, int bottom, int right) {
  // Two limits apply: real_saves counts entries that hold cells, save_count also the markers. On
  // failure the reason is left in failure and 0 is returned.
  if (screen_state.real_saves >= SAVE_LIMIT || screen_state.save_count >= SAVE_CAPACITY) {
    screen_state.failure = "Not enough array storage for screen save";
    return 0;
  }
  // The copy loop below does no checks of its own and depends on this clamping. Reversed edges
  // then shrink to a single row or column.
  top = clampi(top, 0, SCREEN_ROWS - 1), bottom = clampi(bottom, 0, SCREEN_ROWS - 1);
  left = clampi(left, 0, SCREEN_COLS - 1), right = clampi(right, 0, SCREEN_COLS - 1);
  if (bottom < top) bottom = top;
  if (right < left) right = left;
  // The distance between stored rows is one cell more than is copied: columns 10 to 19 fill 10 of
  // 11 cells. scr_pop must compute the same distance.
  int per_row = right - left + 2;
  TextCell* cells = nullptr;
  if (EMemCalloc(&cells, static_cast<size_t>(per_row * (bottom - top + 1)), sizeof(TextCell),
                 nullptr) != 0 || !cells) {
    screen_state.failure = "Not enough memory: screen.scr_push";
    return 0;
  }
  // The entry is taken only once the memory is there, so a failed call leaves the stack unchanged.
  ScreenSave& e = screen_state.saves[screen_state.save_count++];
  screen_state.real_saves++;
  get_cursor(&e.cursor_row, &e.cursor_col);
  e.cursor_shape = get_cursor_shape();
  e.top = top, e.left = left, e.bottom = bottom, e.right = right;
  e.vp_top = screen_state.vp_top, e.vp_left = screen_state.vp_left, e.vp_bottom = screen_state.vp_bottom, e.vp_right = screen_state.vp_right;
  e.attr = screen_state.attr;
  e.cells = cells;
  // Default for callers such as the menu; put_window replaces it with the rows of its frame.
  e.dialog_top = top, e.dialog_bottom = bottom;
  publish_dialog_rows();
  retrace();
  for (int r = top; r <= bottom; r++)
    std::memcpy(cells + (r - top) * per_row, cell(r, left), (right - left + 1) * sizeof(TextCell));
  return 1;
}

void scr_pop() {
  if (screen_state.save_count == 0) fatal_text("Interner Fehler - scr_pop");
  // The entry stays readable after the count drops, because only a later push reuses its place.
  ScreenSave& e = screen_state.saves[--screen_state.save_count];
  // Published after the count went down, so the platform now hears about the dialog underneath.
  publish_dialog_rows();
  // With a marker the attribute, viewport and cursor also stay as the error window left them.
  if (!e.cells) return;  // marker of an error window drawn without a save
  screen_state.real_saves--;
  int per_row = e.right - e.left + 2;
  retrace();
  for (int r = e.top; r <= e.bottom; r++)
    std::memcpy(cell(r, e.left), e.cells + (r - e.top) * per_row,
                (e.right - e.left + 1) * sizeof(TextCell));
  set_cursor(e.cursor_row, e.cursor_col);
  set_cursor_shape(e.cursor_shape);
  // Assigned directly, since these values were in force when the entry was saved and need no new
  // clipping.
  screen_state.attr = e.attr;
  screen_state.vp_top = e.vp_top, screen_state.vp_left = e.vp_left, screen_state.vp_bottom = e.vp_bottom, screen_state.vp_right = e.vp_right;
  EMemFree(&e.cells);
}

// A successful push does not clear the text, so it is meaningful only right after scr_push has
// returned 0.
const char* scr_push_failure() { return screen_state.failure; }
// Counts saves that hold cells; markers of error windows are left out.
int scr_depth() { return screen_state.real_saves; }
