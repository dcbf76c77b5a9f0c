// The selection menu and its check set.
#include "screen/menu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "platform/bios.h"
#include "screen/prompt.h"
#include "screen/window.h"

namespace {

constexpr uint8_t ATTR_NORMAL = 0x0F, ATTR_HIGHLIGHT = 0xF0;
constexpr int LINE_CHARS = 78;
const char MARK_YES[] = " JA   ";
const char MARK_NO[] = " NEIN ";
constexpr int MARK_LEN = 6;

struct MenuState {
  uint8_t* checks = nullptr;  // CHECK_ITEMS bits, allocated on first use
};
MenuState M;

uint8_t* checks() {
  if (!M.checks) EMemCalloc(&M.checks, CHECK_ITEMS / 8, 1, "list");
  return M.checks;
}

// One list: its items, area and position.
struct Menu {
  char** items;
  int top, left, bottom, right;
  int rows, last, current, first;
  bool checkbox;
};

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
  uint8_t bit = static_cast<uint8_t>(0x80 >> (index % 8));
  if (on) checks()[index / 8] |= bit; else checks()[index / 8] &= static_cast<uint8_t>(~bit);
  return on ? 1 : 0;
}

int check_get(int index) {
  if (index < 0 || index >= CHECK_ITEMS) return 0;
  return (checks()[index / 8] & (0x80 >> (index % 8))) ? 1 : 0;
}

int select_menu(char** items, int top, int left, int bottom, int right, int last, int start,
                bool checkbox) {
  if (last < 0) return -1;
  if (!scr_push(top - 1, left - 1, bottom + 1, right + 1)) fatal_text(scr_push_failure());
  hide_cursor();
  Menu m{items, top, left, bottom, right, bottom - top, last, start, 0, checkbox};
  if (m.rows < 0) m.rows = 0;
  if (m.current < 0) m.current = 0;
  if (m.current > last) m.current = last;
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
    } else if (code >= 'a' && code <= 'z') {
      code -= 'a' - 'A';
    }
    int old_current = m.current, old_first = m.first;
    bool all_marks = false, done = false;
    int changed_mark = -1;
    bool down = false;
    switch (code) {
      case 1: case 55: case 71:
        m.current = 0, m.first = 0;
        break;
      case 5: case 19: case 56: case 72:
        if (m.current == m.first) m.first--;
        m.current--;
        break;
      case 4: case 24: case 50: case 80:
        down = true;
        break;
      case 18: case 23: case 57: case 73:
        m.current -= m.rows, m.first -= m.rows;
        break;
      case 3: case 26: case 51: case 81:
        m.current += m.rows, m.first += m.rows;
        break;
      case 6: case 49: case 79:
        m.current = last, m.first = last - m.rows;
        break;
      case 32: case 42: case 43: case 45:
        if (checkbox) {
          bool bit = code == 43 ? true : code == 45 ? false : !check_get(m.current);
          check_set(m.current, bit);
          changed_mark = m.current;
        }
        down = true;
        break;
      case 84: case 89: case 78: case 85: case 83:
        if (checkbox) {
          for (int i = 0; i <= last; i++)
            check_set(i, code == 83 ? !check_get(i) : (code == 84 || code == 89));
          all_marks = true;
        }
        break;
      case 13:
        done = true, result = m.current;
        break;
      case 27:
        done = true, result = -1;
        break;
      default:
        break;
    }
    if (down) {
      if (m.current == m.first + m.rows) m.first++;
      m.current++;
    }
    if (m.first > last - m.rows) m.first = last - m.rows;
    if (m.first < 0) m.first = 0;
    if (m.current < m.first) m.current = m.first;
    if (m.current > m.first + m.rows) m.current = m.first + m.rows;
    if (m.current > last) m.current = last;
    if (changed_mark >= 0) write_mark(m, changed_mark);
    if (all_marks)
      for (int i = 0; i <= last; i++) write_mark(m, i);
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
  if (checkbox)
    for (int i = 0; i <= last; i++) remove_mark(items[i]);
  scr_pop();
  return result;
}
