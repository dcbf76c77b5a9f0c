// Links from the variables subsystem to state that later subsystems own: the compile
// pass (block being executed, the @GOTO-inside-a-block flag), the group and option
// sets, the dialog centre of @LOCALWINDOW and the machine-value refresh of the system
// built-ins. Each owner sets its entries when it starts; an entry left empty has a
// neutral default (noted per entry).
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
extern VarsLinks vars_links;
