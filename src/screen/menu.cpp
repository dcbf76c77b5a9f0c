// The selection menu and its check set.
#include "screen/menu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "platform/bios.h"
#include "platform/keys.h"
#include "platform/names.h"
#include "screen/prompt.h"
#include "screen/state.h"
#include "screen/window.h"

namespace {

// Runs a scrolling list in a saved screen region and keeps one bit per item for check marks.
// select_menu saves the screen, draws the frame and rows, then repeats a cycle of key, action,
// clamping and partial redraw until an item is chosen or the menu is cancelled. In checkbox mode
// the bits are the truth and the words in the item strings only mirror them, so a changed bit must
// be followed by write_mark before its row is drawn. The bit set is shared by all menus and
// outlives each of them.
constexpr uint8_t ATTR_NORMAL = 0x0F, ATTR_HIGHLIGHT = 0xF0;
constexpr int LINE_CHARS = 78;
const char MARK_YES[] = " JA   ";
const char MARK_NO[] = " NEIN ";
constexpr int MARK_LEN = 6;

// What a key does in the menu.
enum class MenuAction : uint8_t {
  none, first, up, down, page_up, page_down, last,
  toggle_mark, set_mark, clear_mark,     // the current item's mark, then down
  all_marks_on, all_marks_off, invert_marks,
  choose, cancel,
};

struct MenuKey {
  int code;  // a typed byte (letters upper case), or the scan code of an extended key
  MenuAction action;
};

// The cursor block (extended keys: their scan codes), the number pad's digits, the
// WordStar control keys, and the marking keys of a check list. Typed bytes and scan
// codes share one code space, as the menu reads them.
constexpr MenuKey MENU_KEYS[] = {
    {ctrl_byte('A'), MenuAction::first},       {'7', MenuAction::first},
    {scan_of(KEY_HOME), MenuAction::first},
    {ctrl_byte('E'), MenuAction::up},          {ctrl_byte('S'), MenuAction::up},
    {'8', MenuAction::up},                     {scan_of(KEY_UP), MenuAction::up},
    {ctrl_byte('D'), MenuAction::down},        {ctrl_byte('X'), MenuAction::down},
    {'2', MenuAction::down},                   {scan_of(KEY_DOWN), MenuAction::down},
    {ctrl_byte('R'), MenuAction::page_up},     {ctrl_byte('W'), MenuAction::page_up},
    {'9', MenuAction::page_up},                {scan_of(KEY_PGUP), MenuAction::page_up},
    {ctrl_byte('C'), MenuAction::page_down},   {ctrl_byte('Z'), MenuAction::page_down},
    {'3', MenuAction::page_down},              {scan_of(KEY_PGDN), MenuAction::page_down},
    {ctrl_byte('F'), MenuAction::last},        {'1', MenuAction::last},
    {scan_of(KEY_END), MenuAction::last},
    {' ', MenuAction::toggle_mark},            {'*', MenuAction::toggle_mark},
    {'+', MenuAction::set_mark},               {'-', MenuAction::clear_mark},
    {'T', MenuAction::all_marks_on},           {'Y', MenuAction::all_marks_on},
    {'N', MenuAction::all_marks_off},          {'U', MenuAction::all_marks_off},
    {'S', MenuAction::invert_marks},
    {KEY_BYTE_ENTER, MenuAction::choose},      {KEY_BYTE_ESC, MenuAction::cancel},
};

// Letters appear in the table in upper case only, so the caller folds typed bytes first. Control
// bytes are separate codes: Ctrl+S moves up, while a typed S inverts the marks.
MenuAction menu_action(int code) {
  for (const MenuKey& key : MENU_KEYS)
    if (key.code == code) return key.action;
  return MenuAction::none;
}

// Every access to the bits goes through here, so the 500 bytes exist before the first read or
// write.
uint8_t* checks() {
  if (!screen_state.menu.checks) EMemCalloc(&screen_state.menu.checks, CHECK_ITEMS / 8, 1, "list");
  return screen_state.menu.checks;
}

// One list: its items, area and position.
struct Menu {
  char** items;
  int top, left, bottom, right;
  // rows is the distance from the top row to the bottom row, one less than the number of rows
  // shown; first is the item on the top row.
  int rows, last, current, first;
  bool checkbox;
};

// Items outside the visible range are ignored, so callers need not test for scrolling. A row below
// the last item is still drawn, as blanks, to clear what was there.
void draw_row(const Menu& m, int index) {
  if (index < m.first || index > m.first + m.rows) return;
  char line[SCREEN_COLS + 1];
  int width = m.right - m.left + 1;
  if (width > SCREEN_COLS) width = SCREEN_COLS;
  if (width < 0) width = 0;
  int n = 0;
  line[n++] = ' ', line[n++] = ' ';
  if (index <= m.last)
    for (const char* p = m.items[index]; *p && n < LINE_CHARS; p++) line[n++] = *p;
  while (n < LINE_CHARS) line[n++] = ' ';
  // Cuts the padded line to the list's width. With left 10 and right 39 the width is 30, which
  // leaves 28 columns for the item after the two leading blanks.
  line[width < n ? width : n] = 0;
  uint8_t attr = index == m.current && index <= m.last ? ATTR_HIGHLIGHT : ATTR_NORMAL;
  write_at(m.top + index - m.first, m.left, line, attr);
}

void draw_all(const Menu& m) {
  for (int i = m.first; i <= m.first + m.rows; i++) draw_row(m, i);
}

// Writes the item's mark into its string: padded with blanks to the line width, the
// mark ending one column before the right edge of the list.
void write_mark(const Menu& m, int index) {
  char* item = m.items[index];
  int width = m.right - m.left;
  int len = static_cast<int>(std::strlen(item));
  while (len < width) item[len++] = ' ';
  item[width] = 0;
  // With left 10 and right 39 the width is 29 and the mark starts at offset 21. A rewrite lands on
  // the same offset because the string is already padded and both words have six characters.
  int at = width - 2 - MARK_LEN;
  if (at < 0) at = 0;
  std::memcpy(item + at, check_get(index) ? MARK_YES : MARK_NO,
              static_cast<size_t>(std::min(MARK_LEN, width - at)));
}

// Cuts the mark off again: trailing blanks, the mark's word, the blanks before it.
void remove_mark(char* item) {
  int len = static_cast<int>(std::strlen(item));
  while (len > 0 && item[len - 1] == ' ') len--;
  while (len > 0 && item[len - 1] != ' ') len--;
  while (len > 0 && item[len - 1] == ' ') len--;
  item[len] = 0;
}

}  // namespace

void check_clear_all() { std::memset(checks(), 0, CHECK_ITEMS / 8); }

int check_set(int index, bool on) {
  if (index < 0 || index >= CHECK_ITEMS) return 0;
  // The highest bit of a byte belongs to the lowest index: index 10 is bit 0x20 of byte 1.
  uint8_t bit = static_cast<uint8_t>(0x80 >> (index % 8));
  if (on) checks()[index / 8] |= bit; else checks()[index / 8] &= static_cast<uint8_t>(~bit);
  return on ? 1 : 0;
}

// An index outside the set reads as unmarked, matching check_set, which stores nothing for it and
// returns 0.
int check_get(int index) {
  if (index < 0 || index >= CHECK_ITEMS) return 0;
  return (checks()[index / 8] & (0x80 >> (index % 8))) ? 1 : 0;
}

int select_menu(char** items, int top, int left, int bottom, int right, int last, int start,
                bool checkbox) {
  // Leaves before anything is saved, so no scr_pop is owed on this path.
  if (last < 0) return -1;
  // The saved region includes the frame, one cell on each side. The cursor is hidden only
  // afterwards, so that scr_pop brings back the caller's shape.
  if (!scr_push(top - 1, left - 1, bottom + 1, right + 1)) fatal_text(scr_push_failure());
  hide_cursor();
  Menu m{items, top, left, bottom, right, bottom - top, last, start, 0, checkbox};
  if (m.rows < 0) m.rows = 0;
  if (m.current < 0) m.current = 0;
  if (m.current > last) m.current = last;
  // A start item beyond the first screenful appears on the bottom row: with rows 9 and start 15,
  // first becomes 6.
  m.first = m.current > m.rows ? m.current - m.rows : 0;
  draw_box(top - 1, left - 1, bottom + 1, right + 1, BORDER_BLOCK, get_attr());
  if (checkbox)
    for (int i = 0; i <= last; i++) write_mark(m, i);
  draw_all(m);
  int result = -1;
  for (;;) {
    int code = get_key();
    if (code == 0) {
      code = get_key();  // extended keys share the code space with the characters
    } else {
      // Only typed bytes are folded; a scan code must reach the table unchanged.
      code = to_upper_ascii(code);
    }
    int old_current = m.current, old_first = m.first;
    bool all_marks = false, done = false;
    int changed_mark = -1;
    bool down = false;
    MenuAction action = menu_action(code);
    switch (action) {
      case MenuAction::first:
        m.current = 0, m.first = 0;
        break;
      case MenuAction::up:
        // The actions may step outside the list. Going up from item 0 makes both values -1, and
        // the clamps after the switch bring them back to 0.
        if (m.current == m.first) m.first--;
        m.current--;
        break;
      case MenuAction::down:
        down = true;
        break;
      case MenuAction::page_up:
        // A page moves by rows, one less than the visible count, so one line of the old page stays
        // in view.
        m.current -= m.rows, m.first -= m.rows;
        break;
      case MenuAction::page_down:
        m.current += m.rows, m.first += m.rows;
        break;
      case MenuAction::last:
        m.current = last, m.first = last - m.rows;
        break;
      case MenuAction::toggle_mark:
      case MenuAction::set_mark:
      case MenuAction::clear_mark:
        if (checkbox) {
          bool bit = action == MenuAction::set_mark     ? true
                     : action == MenuAction::clear_mark ? false
                                                        : !check_get(m.current);
          check_set(m.current, bit);
          // Remembers the item before the down step below moves the highlight away from it.
          changed_mark = m.current;
        }
        down = true;
        break;
      case MenuAction::all_marks_on:
      case MenuAction::all_marks_off:
      case MenuAction::invert_marks:
        if (checkbox) {
          for (int i = 0; i <= last; i++)
            check_set(i, action == MenuAction::invert_marks ? !check_get(i)
                                                            : action == MenuAction::all_marks_on);
          all_marks = true;
        }
        break;
      case MenuAction::choose:
        done = true, result = m.current;
        break;
      case MenuAction::cancel:
        done = true, result = -1;
        break;
      case MenuAction::none:
        break;
    }
    if (down) {
      if (m.current == m.first + m.rows) m.first++;
      m.current++;
    }
    // This limit must come before the test for zero: with last 4 and rows 9 it gives -5, which the
    // next line raises to 0. The highlight is then fitted to the settled first.
    if (m.first > last - m.rows) m.first = last - m.rows;
    if (m.first < 0) m.first = 0;
    if (m.current < m.first) m.current = m.first;
    if (m.current > m.first + m.rows) m.current = m.first + m.rows;
    if (m.current > last) m.current = last;
    if (changed_mark >= 0) write_mark(m, changed_mark);
    if (all_marks)
      for (int i = 0; i <= last; i++) write_mark(m, i);
    // Scrolling or a change to all marks affects every visible row; otherwise only the row left
    // behind and the new one are drawn.
    if (m.first != old_first || all_marks) {
      draw_all(m);
    } else {
      Menu plain = m;
      plain.current = -1;  // nothing highlighted
      if (old_current != m.current) draw_row(plain, old_current);
      if (changed_mark >= 0 && changed_mark != m.current) draw_row(plain, changed_mark);
      draw_row(m, m.current);
    }
    if (done) break;
  }
  // The strings are cleaned on cancel as well, but the bits keep their changes, so the caller
  // reads the result with check_get even after Esc.
  if (checkbox)
    for (int i = 0; i <= last; i++) remove_mark(items[i]);
  scr_pop();
  return result;
}
