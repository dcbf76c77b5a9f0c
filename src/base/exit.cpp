// The program's one orderly exit path.
#include "base/exit.h"

#include "base/memory.h"
#include "base/state.h"
#include "platform/dos.h"
#include "platform/report.h"

ExitState exit_state;

const ExitPath& exit_path() { return exit_state.path; }
void link_exit_step(void (*step)()) { exit_state.path.on_exit = step; }

void exit_reset() {
  void (*step)() = exit_state.path.on_exit;
  exit_state.path = ExitState{}.path;
  exit_state.path.on_exit = step;
}

void exit_set_program_code(int16_t code) { exit_state.path.code = code; }

const WorkMemory& work_memory() { return exit_state.work; }

void work_memory_allocate() {
  EMemCalloc(&exit_state.work.checksum_buffer, CHECKSUM_BUFFER_SIZE, 1, "init 2");
  EMemCalloc(&exit_state.work.write_buffer, WRITE_BUFFER_SIZE, 1, "init 2");
}

void work_memory_release() {
  if (exit_state.work.checksum_buffer) EMemFree(&exit_state.work.checksum_buffer);
  if (exit_state.work.write_buffer) EMemFree(&exit_state.work.write_buffer);
}

void base_reset() {
  exit_state = ExitState{};
  reports = ReportsState{};
}

void exit_set_code(int16_t code) {
  exit_state.path.code = code;
  exit_state.path.code_set = true;
}

void exit_failing(int code, const char* text) {
  if (exit_state.path.failing) return;
  exit_state.path.failing = code;
  dos_exit_message(text);
}

[[noreturn]] static void leave(int code, const char* reason) {
  // Why the run ends, for the report: a report that ends the program tells it first.
  report_set_reason(exit_state.path.failing ? "failed" : reason);
  if (!exit_state.path.exiting) {
    exit_state.path.exiting = true;
    if (exit_state.path.on_exit) exit_state.path.on_exit();
  }
  dos_exit(exit_state.path.failing ? exit_state.path.failing : code);
}

// A normal end that carries a code of failure (set by the program, not by @RETURNVALUE: a
// --check that found faults, a script that could not be read) did not finish.
void program_exit() {
  const ExitPath& path = exit_state.path;
  leave(path.code, path.code == 0 || path.code_set ? "finished" : "failed");
}

void program_abort() { leave(exit_state.path.code_set ? exit_state.path.code : EXIT_USER_ABORT, "aborted"); }
