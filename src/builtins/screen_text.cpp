// Text at screen positions and the keyboard flush.
#include "builtins/screen_text.h"

#include <cstdint>
#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"

namespace {

// Screen rows and columns count from 0; a script's row and column count from the first
// row and column inside the frame of the first screen (row 1, column 1).
constexpr int64_t LAST_ROW = 23;
constexpr int64_t LAST_COL = 78;

void check_range(const char* what, int64_t v, int64_t last, const char* name) {
  if (v < 1) fatal_message("%s argument to %s() too %s", what, name, "low");
  if (v > last) fatal_message("%s argument to %s() too %s", what, name, "high");
}

}  // namespace

void move_handler(InstallContext* context, Variable* self) {
  int32_t row = 0, col = 0;
  char* text = nullptr;
  parse_args(context, {arg_long(&row), arg_long(&col), arg_optional(), arg_string(&text)});
  int64_t screen_row = int64_t(row) + 1, screen_col = int64_t(col) + 1;
  if (screen_row < 1 || screen_row > LAST_ROW) {
    if (text) EMemFree(&text);
    check_range("Row", screen_row, LAST_ROW, self->name);
  }
  if (screen_col < 1 || screen_col > LAST_COL) {
    if (text) EMemFree(&text);
    check_range("Column", screen_col, LAST_COL, self->name);
  }
  set_cursor(int(screen_row), int(screen_col));
  if (text) {
    write_at(int(screen_row), int(screen_col), text, get_attr());
    EMemFree(&text);
  }
}

void movecstr_handler(InstallContext* context, Variable* self) {
  int cursor_row = 0, cursor_col = 0;
  get_cursor(&cursor_row, &cursor_col);
  // The defaults give the cursor's own position.
  int32_t row = cursor_row - 1, col = cursor_col - 1, attr = get_attr();
  char* text = nullptr;
  parse_args(context,
             {arg_optional(), arg_long(&row), arg_long(&col), arg_long(&attr), arg_string(&text)});
  if (!text) fatal_message("String argument not specified to %s", self->name);
  int64_t length = static_cast<int64_t>(std::strlen(text));
  int64_t screen_row = int64_t(row) + 1, screen_col = int64_t(col) + 1;
  if (self->name[6] == 'C') {  // @MOVECCSTR centres the text on the column
    if (length / 2 > screen_col)
      screen_col = 0;
    else
      screen_col -= length / 2;
  }
  if (screen_col + length > LAST_COL) screen_col = LAST_COL - length;
  if (screen_col < 1) screen_col = 1;
  if (screen_row < 1) screen_row = 1;
  if (screen_row > LAST_ROW) screen_row = LAST_ROW;
  write_at(int(screen_row), int(screen_col), text, static_cast<uint8_t>(attr));
  set_cursor(cursor_row, cursor_col);
  EMemFree(&text);
}

void flushkeyboard_handler(InstallContext* context, Variable*) {
  // The parentheses may be left out, so arguments are parsed only when one opens.
  if (peek_next() == '(') parse_args(context, {arg_end()});
  while (key_available()) get_key();
}
