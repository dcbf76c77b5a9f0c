// The one-line input box and its field editor.
#include "screen/input.h"

#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "screen/prompt.h"
#include "screen/state.h"
#include "screen/window.h"

namespace {

enum : uint8_t {
  SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_END = 0x4F,
  SCAN_DOWN = 0x50, SCAN_INS = 0x52, SCAN_DEL = 0x53, SCAN_CTRL_LEFT = 0x73,
  SCAN_CTRL_RIGHT = 0x74, SCAN_CTRL_END = 0x75, SCAN_CTRL_HOME = 0x77,
};
// Code page 437 triangles, pointing left and right: they show that text is hidden on that side.
constexpr uint8_t MARK_LEFT = 0x11, MARK_RIGHT = 0x10;
const char NAME_PUNCT[] = ":$&#@!%'`()-{}_/\\.";

// One field being edited.
struct Field {
  int row, col;         // row and first text column
  int width;            // visible width
  int max_length;
  uint8_t fill, attr, marker_attr;
  char* text;
  // cursor and scroll are indexes into text, not columns; the cursor's screen column is col +
  // cursor - scroll.
  int length, cursor, scroll;
  // Set while a marker is on the screen, so that redraw blanks a marker cell only if it drew there
  // itself.
  bool left_mark, right_mark;
};

bool is_alpha(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_word(uint8_t c) { return is_alpha(c) || is_digit(c); }

void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
  char s[2] = {static_cast<char>(ch), 0};
  write_at(row, col, s, attr);
}

// Brings scroll into line with the cursor first, since the markers and the visible slice are both
// computed from it. With width 10, scroll 0 and the cursor at 10, scroll becomes 1 and the cursor
// lands on the last cell.
void redraw(Field& f) {
  // The cursor stays on a cell of the field: past the last visible cell the text
  // scrolls so that the cursor is on the last one (the column after it holds the marker).
  if (f.cursor > f.scroll + f.width - 1) f.scroll = f.cursor - f.width + 1;
  if (f.cursor < f.scroll) f.scroll = f.cursor;
  if (f.scroll < 0) f.scroll = 0;
  if (f.scroll > 0) {
    put_cell(f.row, f.col - 1, MARK_LEFT, f.marker_attr);
    f.left_mark = true;
  } else if (f.left_mark) {
    put_cell(f.row, f.col - 1, ' ', f.attr);
    f.left_mark = false;
  }
  // True only when at least one character lies beyond the right edge: at width 10 and scroll 0, 10
  // characters just fit and the eleventh brings the marker.
  if (f.length >= f.scroll + f.width + 1) {
    put_cell(f.row, f.col + f.width, MARK_RIGHT, f.marker_attr);
    f.right_mark = true;
  } else if (f.right_mark) {
    put_cell(f.row, f.col + f.width, ' ', f.attr);
    f.right_mark = false;
  }
  char visible[SCREEN_COLS + 1];
  int n = f.length - f.scroll;
  if (n > f.width) n = f.width;
  // visible has room for SCREEN_COLS characters and the NUL, so a wider field must be clamped
  // before the copy.
  if (n > SCREEN_COLS) n = SCREEN_COLS;
  if (n < 0) n = 0;
  std::memcpy(visible, f.text + f.scroll, static_cast<size_t>(n));
  // The cell after the text, where the cursor stands at its end, shows blank.
  while (n < f.width && n < SCREEN_COLS && f.scroll + n <= f.length) visible[n++] = static_cast<char>(f.fill);
  visible[n] = 0;
  write_at(f.row, f.col, visible, f.attr);
}

// Blanks the cell that showed the last character before the text got shorter.
void blank_last(Field& f) {
  // Callers shorten length first, so length is now the index of the cell to clear. The range check
  // keeps the blank off the marker columns.
  int pos = f.length - f.scroll;
  if (pos >= 0 && pos < f.width) put_cell(f.row, f.col + pos, f.fill, f.attr);
}

// Fills the field cells from text index `from` (relative to the visible start) to the
// end of the visible width.
void blank_from(Field& f, int from) {
  for (int c = from; c < f.width; c++) put_cell(f.row, f.col + c, f.fill, f.attr);
}

// Also used to restart after Esc has emptied the text. It leaves scroll alone; the next redraw
// pulls it back to the cursor.
void start(Field& f) {
  f.length = static_cast<int>(std::strlen(f.text));
  // Text wider than the field is shown from its beginning, shorter text with the cursor behind it.
  // The clamps below then apply max_length: 12 characters in a field 20 wide with max_length 8
  // give length 8 and cursor 8.
  f.cursor = f.length > f.width ? 0 : f.length;
  if (f.length > f.max_length) f.length = f.max_length;
  if (f.cursor > f.length) f.cursor = f.length;
  hide_cursor();
  blank_from(f, f.length);
  if (f.length > 0) redraw(f);
  if (screen_state.field.insert) block_cursor(); else underline_cursor();
}

}  // namespace

// The three editing keys pass in every class, so the caller must handle them before storing a key
// as text. Letters are ASCII only; bytes from 0x80 up pass just in CHARS_ANY.
bool char_class_accepts(int char_class, uint8_t key) {
  if (key == KEY_BYTE_BKSP || key == KEY_BYTE_ENTER || key == KEY_BYTE_ESC) return true;
  switch (char_class) {
    case CHARS_ANY: return key >= 0x20 && key != 0x7F;
    case CHARS_DIGITS: return is_digit(key);
    // strchr also finds the terminating NUL of the list, so key 0 has to be excluded first.
    case CHARS_NAME: return is_word(key) || (key && std::strchr(NAME_PUNCT, key));
    case CHARS_ALNUM: return is_word(key);
    case CHARS_ALPHA: return is_alpha(key);
    case CHARS_HEX:
      return is_digit(key) || (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
    case CHARS_DIR:
      return is_word(key) || (key && key != ':' && std::strchr(NAME_PUNCT, key));
    default: return false;
  }
}

// The mode lives in screen_state, not in the field, so a change with Ins carries over to the next
// field edited.
bool field_insert_mode() { return screen_state.field.insert; }
void set_field_insert_mode(bool on) { screen_state.field.insert = on; }

// Edits buffer in place; it needs max_length + 1 bytes. The field takes visible_width + 2 columns
// from col on: left marker, text, right marker. Each return first restores the cursor shape found
// on entry, because start and Ins change it.
int edit_field(int row, int col, int max_length, uint8_t fill_char, char* buffer,
               int char_class, uint8_t attr, int visible_width) {
  uint16_t saved_shape = get_cursor_shape();
  Field f{};
  f.row = row, f.col = col + 1;
  f.width = visible_width < 1 ? 1 : visible_width;
  f.max_length = max_length < 0 ? 0 : max_length;
  f.fill = fill_char, f.attr = attr;
  // Keeps the background and uses the same colour, with the intensity bit set, as foreground: attr
  // 0x1F gives 0x19.
  f.marker_attr = static_cast<uint8_t>((attr & 0xF0) | (((attr >> 4) | 0x08) & 0x0F));
  f.text = buffer;
  start(f);
  for (;;) {
    redraw(f);
    set_cursor(f.row, f.col + f.cursor - f.scroll);
    uint8_t k = get_key();
    if (k == KEY_BYTE_ENTER) {
      // start may have clipped length without touching the buffer, so the text is cut to the
      // accepted length here.
      buffer[f.length] = 0;
      set_cursor_shape(saved_shape);
      return KEY_BYTE_ENTER;
    }
    if (k == KEY_BYTE_ESC) {
      // The first Esc only empties the field and editing goes on; Esc in an empty field leaves it.
      if (f.length > 0) {
        buffer[0] = 0;
        start(f);
        continue;
      }
      set_cursor_shape(saved_shape);
      return KEY_BYTE_ESC;
    }
    if (k != 0) {
      // The length check bounds the writes below: a character is stored only while length is under
      // max_length, so the NUL lands at buffer[max_length] at the furthest. Backspace is exempt,
      // or a full field could not be shortened.
      if (!char_class_accepts(char_class, k) || (f.length >= f.max_length && k != KEY_BYTE_BKSP)) {
        bell();
      } else if (k == KEY_BYTE_BKSP) {
        if (f.cursor == 0) {
          bell();
        } else {
          // Moves the tail one place left over the deleted character: in "abcd" with the cursor at
          // 2, "cd" moves to index 1 and leaves "acd". The ranges overlap, hence memmove.
          std::memmove(buffer + f.cursor - 1, buffer + f.cursor,
                       static_cast<size_t>(f.length - f.cursor));
          f.length--, f.cursor--;
          buffer[f.length] = 0;
          blank_last(f);
        }
      } else if (screen_state.field.insert) {
        std::memmove(buffer + f.cursor + 1, buffer + f.cursor,
                     static_cast<size_t>(f.length - f.cursor));
        buffer[f.cursor] = static_cast<char>(k);
        f.length++, f.cursor++;
        buffer[f.length] = 0;
      } else {
        buffer[f.cursor] = static_cast<char>(k);
        // Overwriting lengthens the text only at its end; elsewhere the old NUL still stands.
        if (f.cursor == f.length) f.length++, buffer[f.length] = 0;
        f.cursor++;
      }
      continue;
    }
    // A zero byte announces an extended key; the second read fetches its scan code.
    switch (get_key()) {
      case SCAN_HOME:
      case SCAN_CTRL_HOME:
        f.cursor = 0;
        break;
      case SCAN_END:
      case SCAN_CTRL_END:
        f.cursor = f.length;
        break;
      case SCAN_LEFT:
        if (f.cursor == 0) bell(); else f.cursor--;
        break;
      case SCAN_RIGHT:
        if (f.cursor >= f.length) bell(); else f.cursor++;
        break;
      case SCAN_UP:
        set_cursor_shape(saved_shape);
        return FIELD_UP;
      case SCAN_DOWN:
        set_cursor_shape(saved_shape);
        return FIELD_DOWN;
      case SCAN_INS:
        screen_state.field.insert = !screen_state.field.insert;
        if (screen_state.field.insert) block_cursor(); else underline_cursor();
        break;
      case SCAN_DEL:
        if (f.cursor >= f.length) {
          bell();
        } else {
          // Moves only the characters behind the deleted one, which is none when the cursor is on
          // the last.
          std::memmove(buffer + f.cursor, buffer + f.cursor + 1,
                       static_cast<size_t>(f.length - f.cursor - 1));
          f.length--;
          buffer[f.length] = 0;
          blank_last(f);
        }
        break;
      case SCAN_CTRL_LEFT:
        if (f.cursor == 0) {
          bell();
        } else {
          // Skips separators to the left, then the word before them: in "foo bar" the cursor goes
          // from 7 to 4, then to 0.
          int i = f.cursor;
          while (i > 0 && !is_word(static_cast<uint8_t>(buffer[i - 1]))) i--;
          while (i > 0 && is_word(static_cast<uint8_t>(buffer[i - 1]))) i--;
          f.cursor = i;
        }
        break;
      case SCAN_CTRL_RIGHT:
        if (f.cursor >= f.length) {
          bell();
        } else {
          // Leaves the current word, then skips the separators: in "foo bar" the cursor goes from
          // 0 to 4, then to the end at 7.
          int i = f.cursor;
          while (i < f.length && is_word(static_cast<uint8_t>(buffer[i]))) i++;
          while (i < f.length && !is_word(static_cast<uint8_t>(buffer[i]))) i++;
          f.cursor = i;
        }
        break;
      default:
        break;  // other extended keys are ignored
    }
  }
}

// prompt must be writable, since one longer than 72 characters is cut in place. The box is 40 to
// 72 columns wide, following the longer of prompt and initial text.
int input_box(char* prompt, char* buffer, int max_length, int char_class) {
  int prompt_len = static_cast<int>(std::strlen(prompt));
  int width = 40;
  if (prompt_len > 40) {
    if (prompt_len > 72) prompt[72] = 0, prompt_len = 72;
    width = prompt_len;
  }
  int text_len = static_cast<int>(std::strlen(buffer));
  if (text_len > width) width = text_len > 72 ? 72 : text_len;
  int row = window_centre_row(input_window);
  // The centre row is held within 3 to 21 before the 1 is added, so the input line falls on rows 4
  // to 22.
  row = (row > 21 ? 21 : (row < 3 ? 3 : row)) + 1;
  int left = window_centre_col(input_window) - 30;
  if (left < 3) left = 3;
  int right = left + width;
  // Too far right, the box is shifted rather than narrowed: left 10 and width 72 would end at 82,
  // so it becomes 3 to 75.
  if (right > 75) {
    right = 75;
    left = 75 - width;
    if (left < 3) left = 3;
  }
  Window& w = window_slot(input_window);
  w.top = w.bottom = static_cast<uint16_t>(row);
  w.left = static_cast<uint16_t>(left);
  w.right = static_cast<uint16_t>(right);
  // The prompt becomes the title for this box; the stored title stays as it was, also
  // where the run ends during the edit and unwinds through here.
  struct TitleBack {
    Window& w;
    char* saved;
    ~TitleBack() { w.title = saved; }
  } title_back{w, w.title};
  char* saved_title = w.title;
  w.title = prompt;
  w.flags = static_cast<uint8_t>((w.flags & ~WIN_COLLECT) | WIN_OPEN);
  put_window(input_window);
  // The 3 leaves room for both markers inside the box: with left 10 and right 50 the markers use
  // columns 11 and 49, and the text the 37 columns from 12 to 48.
  int key = edit_field(w.top, w.left + 1, max_length, ' ', buffer, char_class, w.attr,
                       w.right - w.left - 3);
  w.flags &= static_cast<uint8_t>(~WIN_OPEN);
  clear_window(input_window);
  w.title = saved_title;
  w.flags |= WIN_COLLECT;
  scr_pop();
  return key;
}
