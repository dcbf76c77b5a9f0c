// The variables subsystem's state object, its reset and the setting of its links.
#include "vars/state.h"

// Holds the subsystem's one state object and fills its link slots. Setting a link replaces the
// earlier one, and null empties it. vars_reset assigns a fresh object, so owners must set their
// links again afterwards.
VarsState vars_state;

void link_vars_open_block(int (*open_block)()) { vars_state.links.open_block = open_block; }
void link_vars_goto_pending(void (*set_goto_pending)()) {
  vars_state.links.set_goto_pending = set_goto_pending;
}
void link_vars_group_test(int (*group_test)(InstallContext*, int)) {
  vars_state.links.group_test = group_test;
}
void link_vars_option_test(int (*option_test)(InstallContext*, uint16_t)) {
  vars_state.links.option_test = option_test;
}
void link_vars_dialog_centre(void (*dialog_centre)(int*, int*)) {
  vars_state.links.dialog_centre = dialog_centre;
}

// Both values are zeroed first, so an empty link reads as unset.
void vars_dialog_centre(int* row, int* col) {
  *row = *col = 0;
  if (vars_state.links.dialog_centre) vars_state.links.dialog_centre(row, col);
}

void vars_reset() { vars_state = VarsState{}; }
