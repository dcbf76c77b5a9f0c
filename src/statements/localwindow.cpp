// The dialog centre of @LOCALWINDOW and the placement of the selection lists.
#include "statements/localwindow.h"
#include "statements/state.h"

#include "base/reports.h"
#include "script/args.h"
#include "vars/links.h"


bool dialog_centre_get(int* row, int* col) {
  if (statements.dialog_centre.row == 0) return false;
  statements.dialog_centre.used = true;
  *row = statements.dialog_centre.row;
  *col = statements.dialog_centre.col;
  return true;
}

void dialog_centre_set(int row, int col) { statements.dialog_centre = {row, col, true, false}; }

void dialog_centre_clear() { statements.dialog_centre = {0, 0, false, false}; }

void dialog_centre_next_statement() {
  if (statements.dialog_centre.fresh && !statements.dialog_centre.used) {
    statements.dialog_centre.fresh = false;
    return;
  }
  dialog_centre_clear();
}

void localwindow_handler(InstallContext* context, Variable*) {
  int32_t row = 0, col = 0;
  parse_args(context, {arg_long(&row), arg_long(&col)});
  if (row < 1 || row > 25 || col < 1 || col > 80)
    fatal_message("Coordinates for @LocalWindow() out of bounds");
  dialog_centre_set(row, col);
}

DialogPlace place_list(int items, int width) {
  // h is rows minus one: 5 items give 4, 20 give 12. With row 25 and h 4, top 23 is cut to 18, so
  // the last row is 22.
  int h = items > LIST_ROWS_MAX ? LIST_ROWS_MAX : items - 1;
  if (h < 0) h = 0;
  int top, left, row, col;
  if (dialog_centre_get(&row, &col)) {
    top = row - h / 2;
    if (top < 2) top = 2;
    if (top > 22 - h) top = 22 - h;
    left = col - width / 2;
    if (left < 2) left = 2;
    if (left > 77 - width) left = 77 - width;
  } else {
    top = 5;
    left = (80 - width) / 2;
  }
  // The frame lies one column outside the list.
  if (left + width > 78) left = 78 - width;
  if (left < 1) left = 1;
  return {top, left, top + h, left + width};
}

static void centre_for_vars(int* row, int* col) {
  if (!dialog_centre_get(row, col)) *row = *col = 0;
}

void link_dialog_centre() { link_vars_dialog_centre(centre_for_vars); }
