// The program's one orderly exit path.
#include "base/exit.h"

#include "platform/dos.h"
#include "platform/report.h"

ExitPath exit_path = {.code = 0, .code_set = false, .failing = 0, .exiting = false, .on_exit = nullptr};
WorkMemory work_memory = {};

void exit_set_code(int16_t code) {
  exit_path.code = code;
  exit_path.code_set = true;
}

void exit_failing(int code, const char* text) {
  if (exit_path.failing) return;
  exit_path.failing = code;
  dos_exit_message(text);
}

[[noreturn]] static void leave(int code, const char* reason) {
  // Why the run ends, for the report: a report that ends the program tells it first.
  report_set_reason(exit_path.failing ? "failed" : reason);
  if (!exit_path.exiting) {
    exit_path.exiting = true;
    if (exit_path.on_exit) exit_path.on_exit();
  }
  dos_exit(exit_path.failing ? exit_path.failing : code);
}

// A normal end that carries a code of failure (set by the program, not by @RETURNVALUE: a
// --check that found faults, a script that could not be read) did not finish.
void program_exit() {
  leave(exit_path.code, exit_path.code == 0 || exit_path.code_set ? "finished" : "failed");
}

void program_abort() { leave(exit_path.code_set ? exit_path.code : EXIT_USER_ABORT, "aborted"); }
