// The program's one orderly exit path.
#include "base/exit.h"

#include "platform/dos.h"

ExitPath exit_path = {.code = 0, .code_set = false, .exiting = false, .on_exit = nullptr};
WorkMemory work_memory = {};

void program_exit() {
  if (!exit_path.exiting) {
    exit_path.exiting = true;
    if (exit_path.on_exit) exit_path.on_exit();
  }
  dos_exit(exit_path.code);
}
