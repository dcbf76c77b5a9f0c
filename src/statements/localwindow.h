// The dialog centre: @LOCALWINDOW (row, column) asks the dialogs of the statement that
// follows it (input boxes, selection lists) to centre there, or, inside a block
// statement, the dialogs of that statement. The compile pass calls
// dialog_centre_next_statement before every statement.
#pragma once

struct InstallContext;
struct Variable;


// true and the centre when one is set for this statement.
bool dialog_centre_get(int* row, int* col);
void dialog_centre_set(int row, int col);
void dialog_centre_clear();
// A new statement begins: a centre that the statement before set and no dialog used yet
// (@LOCALWINDOW standing alone) is kept for it; any other is cleared.
void dialog_centre_next_statement();

// @LOCALWINDOW (row, column): coordinates outside the screen are fatal.
void localwindow_handler(InstallContext* context, Variable* self);

// Where a selection list of `items` rows and `width` columns (right - left) goes: at
// the dialog centre when one is set, else at row 5, centred. The list and its frame
// stay on the screen.
struct DialogPlace {
  int top, left, bottom, right;
};
constexpr int LIST_ROWS_MAX = 12;   // rows - 1 of a list that scrolls
constexpr int LIST_WIDTH_MAX = 77;  // widest list whose frame fits the screen
DialogPlace place_list(int items, int width);

// Lets the input statements of vars/ read the centre (vars/links.h).
void link_dialog_centre();
