// The one-line input box and its field editor: horizontal scrolling, insert and
// overwrite mode, word moves and a filter of the characters that may be typed.
#pragma once
#include <cstdint>

#include "platform/keys.h"

// Character classes of the filter.
enum : int {
  CHARS_ANY = 0,       // every byte that is not a control character
  CHARS_DIGITS = 1,    // 0-9
  CHARS_NAME = 2,      // letters, digits and the name punctuation
  CHARS_ALNUM = 3,     // letters and digits
  CHARS_ALPHA = 4,     // letters
  CHARS_HEX = 5,       // 0-9, A-F, a-f
  CHARS_DIR = 6,       // as CHARS_NAME without the colon
};

// Key codes that end a field: Enter, Esc, or the scan codes of Up and Down.
enum : int {
  FIELD_ENTER = KEY_BYTE_ENTER, FIELD_ESC = KEY_BYTE_ESC,
  FIELD_UP = scan_of(KEY_UP), FIELD_DOWN = scan_of(KEY_DOWN),
};

// Asks in input_window (its centre set by the caller). The prompt is cut to 72
// characters in place; buffer holds the default and receives the answer (it must hold
// max_length + 1 bytes).
int input_box(char* prompt, char* buffer, int max_length, int char_class);
int edit_field(int row, int col, int max_length, uint8_t fill_char, char* buffer,
               int char_class, uint8_t attr, int visible_width);

bool char_class_accepts(int char_class, uint8_t key);
bool field_insert_mode();  // insert (true) or overwrite, kept from field to field
void set_field_insert_mode(bool on);
