// Links from the variables subsystem to state that later subsystems own: the compile
// pass (block being executed, the @GOTO-inside-a-block flag), the group and option
// sets and the dialog centre of @LOCALWINDOW. Each owner sets its entries with the
// link_vars_* functions below when it starts; an entry left empty has a neutral default
// (noted per entry).
#pragma once
#include <cstdint>

struct InstallContext;

struct VarsLinks {
  // Code of the block statement being executed (recorded with labels). Default 0.
  int (*open_block)();
  // Called by a block statement that stops at @GOTO inside its block. Default: nothing.
  void (*set_goto_pending)();
  // Group test: 1 when the group letter is selected. Default 0.
  int (*group_test)(InstallContext* context, int letter);
  // Option test: 1 when option n is set. Default 0.
  int (*option_test)(InstallContext* context, uint16_t n);
  // The dialog centre set by @LOCALWINDOW for this statement; row 0 when unset.
  // Default: unset.
  void (*dialog_centre)(int* row, int* col);
};

void link_vars_open_block(int (*open_block)());
void link_vars_goto_pending(void (*set_goto_pending)());
void link_vars_group_test(int (*group_test)(InstallContext* context, int letter));
void link_vars_option_test(int (*option_test)(InstallContext* context, uint16_t n));
void link_vars_dialog_centre(void (*dialog_centre)(int* row, int* col));

// The dialog centre for this statement through its link: row 0 when unset.
void vars_dialog_centre(int* row, int* col);

// Puts the subsystem's state back as at the start of the process: links empty, no
// expression being read. trim_dir's scratch is dropped, not freed (the memory service
// keeps its blocks and may have released them already).
void vars_reset();
