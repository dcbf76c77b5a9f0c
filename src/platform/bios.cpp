// BIOS services: the text buffer, video mode, cursor, scrolling, the video detection
// answers of a colour VGA, and the keyboard on top of the terminal's key queue.
#include "platform/bios.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/state.h"
#include "platform/terminal.h"

using namespace platform;

namespace {

constexpr uint16_t STARTUP_SHAPE = 0x0607;

// This file's part of the console state.
BiosState& bios = console.bios;
bool& bios_ready = console.bios_ready;

void clear_cells(TextCell* cells, int count, uint8_t attr) {
  for (int i = 0; i < count; i++) cells[i] = TextCell{0x20, attr};
}

void ensure_ready() {
  if (!bios_ready) bios_reset();
}

// The program puts its screen up: the first video service it asks for (the video
// detection, a mode set, a write), or its first key wait. Plain reads of the cursor
// and of the buffer do not count, so that the dumps and the drawing can use them.
void start_screen() {
  ensure_ready();
  if (bios.started) return;
  bios.started = true;
  tty_activate();
}

TextCell* cell_at_cursor() {
  if (bios.row < 0 || bios.col < 0) return nullptr;
  int offset = bios.row * SCREEN_COLS + bios.col;
  if (bios.col >= SCREEN_COLS || offset >= SCREEN_ROWS * SCREEN_COLS) return nullptr;
  return &bios.cells[offset];
}

// Moves the rows of a clipped rectangle by delta (negative: up) and blanks the rows
// that came free. lines 0, or more than the height, blanks the whole rectangle.
void scroll(int lines, int up, uint8_t attr, int top, int left, int bottom, int right) {
  start_screen();
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom >= SCREEN_ROWS) bottom = SCREEN_ROWS - 1;
  if (right >= SCREEN_COLS) right = SCREEN_COLS - 1;
  if (top > bottom || left > right) return;
  int height = bottom - top + 1, width = right - left + 1;
  if (lines <= 0 || lines > height) lines = height;
  if (width == SCREEN_COLS && lines < height) {
    // Whole rows: the moved ones lie in one piece.
    int dst = up ? top : top + lines, src = up ? top + lines : top;
    memmove(&bios.cells[dst * SCREEN_COLS], &bios.cells[src * SCREEN_COLS],
            size_t(height - lines) * SCREEN_COLS * sizeof(TextCell));
  } else {
    for (int i = 0; i < height - lines; i++) {
      int dst = up ? top + i : bottom - i;
      int src = up ? dst + lines : dst - lines;
      memmove(&bios.cells[dst * SCREEN_COLS + left], &bios.cells[src * SCREEN_COLS + left],
              width * sizeof(TextCell));
    }
  }
  for (int i = height - lines; i < height; i++) {
    int row = up ? top + i : bottom - i;
    clear_cells(&bios.cells[row * SCREEN_COLS + left], width, attr);
  }
  tty_refresh(false);
}

}  // namespace

void bios_reset() {
  bios_ready = true;
  clear_cells(bios.cells, SCREEN_ROWS * SCREEN_COLS, 0x07);
  bios.mode = 3;
  bios.row = bios.col = 0;
  bios.shape = STARTUP_SHAPE;
  bios.started = false;
  bios.dialog_top = bios.dialog_bottom = -1;
  bios.in_break = false;
}

bool bios_screen_started() { return bios_ready && bios.started; }

TextCell* bios_text_buffer() {
  ensure_ready();
  return bios.cells;
}

void bios_set_mode(uint8_t mode) {
  start_screen();
  bios.mode = mode & 0x7F;
  if (!(mode & 0x80)) clear_cells(bios.cells, SCREEN_ROWS * SCREEN_COLS, 0x07);
  bios.row = bios.col = 0;
  bios.shape = bios.mode == 7 ? 0x0B0C : STARTUP_SHAPE;
  tty_refresh(false);
}

uint8_t bios_get_mode() {
  start_screen();
  return bios.mode;
}

void bios_set_cursor(int row, int col) {
  start_screen();
  bios.row = row;
  bios.col = col;
  tty_refresh(false);
}

void bios_get_cursor(int* row, int* col) {
  ensure_ready();
  *row = bios.row;
  *col = bios.col;
}

void bios_set_cursor_shape(uint16_t shape) {
  start_screen();
  bios.shape = shape;
}

uint16_t bios_get_cursor_shape() {
  ensure_ready();
  return bios.shape;
}

void bios_write_char_attr(uint8_t ch, uint8_t attr, int count) {
  start_screen();
  if (bios.row < 0 || bios.col < 0 || bios.col >= SCREEN_COLS) return;
  // Like the adapter memory, the cells run on into the following rows.
  for (int offset = bios.row * SCREEN_COLS + bios.col;
       count > 0 && offset < SCREEN_ROWS * SCREEN_COLS; count--, offset++) {
    bios.cells[offset] = TextCell{ch, attr};
  }
  tty_refresh(false);
}

uint16_t bios_read_char_attr() {
  start_screen();
  const TextCell* c = cell_at_cursor();
  if (!c) return 0x0720;
  return static_cast<uint16_t>(c->attr << 8 | c->ch);
}

void bios_scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  scroll(lines, 1, attr, top, left, bottom, right);
}

void bios_scroll_down(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  scroll(lines, 0, attr, top, left, bottom, right);
}

void bios_teletype(uint8_t ch) {
  start_screen();
  int row = bios.row < 0 ? 0 : bios.row >= SCREEN_ROWS ? SCREEN_ROWS - 1 : bios.row;
  int col = bios.col < 0 ? 0 : bios.col >= SCREEN_COLS ? SCREEN_COLS - 1 : bios.col;
  switch (ch) {
    case 0x07:
      tty_bell();
      return;
    case 0x08:
      if (col > 0) col--;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      row++;
      break;
    default:
      bios.cells[row * SCREEN_COLS + col].ch = ch;
      if (++col == SCREEN_COLS) {
        col = 0;
        row++;
      }
      break;
  }
  if (row == SCREEN_ROWS) {
    row = SCREEN_ROWS - 1;
    uint8_t attr = bios.cells[row * SCREEN_COLS + col].attr;
    scroll(1, 1, attr, 0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
  }
  bios.row = row;
  bios.col = col;
  tty_refresh(false);
}

uint8_t bios_ega_info_byte() {
  start_screen();
  return 0x60;  // EGA/VGA active (bit 3 clear), 256 KB (bits 5-6 = 3), colour (bit 1 clear)
}

void bios_ega_query(uint8_t* bl, uint8_t* bh, uint8_t* cl) {
  *bl = 3;  // 256 KB
  *bh = 0;  // colour
  *cl = 8;  // switch setting of a colour display
}

uint8_t bios_vga_bitmask_readback() { return 1; }

void bios_refresh() { tty_refresh(true); }

void bios_set_dialog_rows(int top, int bottom) {
  ensure_ready();
  bios.dialog_top = top;
  bios.dialog_bottom = bottom;
}

void bios_get_dialog_rows(int* top, int* bottom) {
  ensure_ready();
  *top = bios.dialog_top;
  *bottom = bios.dialog_bottom;
}

// Performs a host action typed like a key. The break handler may itself read keys.
static void run_action(const KeyEvent& ev) {
  switch (ev.action) {
    case KeyAction::BREAK: {
      // A break while the handler's question is up is not asked again: one question
      // answers them all, and the screen saves never run out through the keyboard.
      if (bios.in_break) break;
      BreakHandler handler = dos_get_break_handler();
      if (!handler) dos_exit(0);  // no handler installed: DOS ends the program
      bios.in_break = true;
      handler();
      bios.in_break = false;
      break;
    }
    case KeyAction::CHANGE_ALL:
      if (!dos_change_all_media()) tty_media_unchanged();
      break;
    case KeyAction::SWAP: dos_change_media(ev.drive); break;
    case KeyAction::EJECT: dos_eject(ev.drive); break;
    case KeyAction::INSERT: dos_insert_media(ev.drive, ev.medium); break;
    case KeyAction::KEY: break;
  }
}

uint16_t bios_read_key() {
  start_screen();
  for (;;) {
    tty_refresh(true);
    dump_at_wait();
    KeyEvent ev;
    if (!tty_next_key(&ev, true)) {
      dump_key(nullptr);
      dos_exit_message("dorvant: no more keys");
      dos_exit(125);
    }
    dump_key(&ev);
    if (ev.action == KeyAction::KEY) return ev.code;
    run_action(ev);
  }
}

bool bios_key_ready() {
  ensure_ready();
  // Keys of --keys are typed when the program waits for one: the scripted user never
  // types ahead, so a flush of the keyboard does not eat them.
  if (!tty_interactive()) return false;
  start_screen();
  tty_refresh(false);
  // A media key typed ahead waits for the next key wait: changing the disk between two
  // copied chunks would take it from under the copy.
  KeyEvent ev;
  while (tty_poll_key(&ev)) {
    if (ev.action == KeyAction::KEY) return true;
    run_action(ev);
  }
  return false;
}
