// The program's one orderly way out, and the work memory the run keeps until then.
//
// program_exit runs the application's exit step once (it shuts down the decompressor
// and frees the work buffers), then ends the program with exit_path().code through
// dos_exit: inside the run's boundary that unwinds to the program's entry, which ends the
// process (images, dumps, report, then the exit hooks that restore the screen and free
// all memory).
#pragma once
#include <cstdint>

struct ExitPath {
  int16_t code;        // code of a normal end; @RETURNVALUE sets it
  bool code_set;       // @RETURNVALUE has set the code (it then also ends an abort)
  int failing;         // a report that ends the program is up: its code; 0 when none
  bool exiting;        // program_exit has begun
  void (*on_exit)();   // the application's exit step, set at start-up; nullptr: none
};
// The exit path as it stands (for reading).
const ExitPath& exit_path();

// The application's exit step, run once by the first program_exit or program_abort
// (nullptr: none). Set by the wiring at start-up.
void link_exit_step(void (*step)());

constexpr int EXIT_USER_ABORT = 3;  // Esc, Abbrechen, J to the break question

// @RETURNVALUE: the code of a normal end and of a user abort.
void exit_set_code(int16_t code);
// The code of a normal end set by the program itself (a dry run, a script check): a code
// of failure then makes the end a failed one, as @RETURNVALUE's does not.
void exit_set_program_code(int16_t code);

// Puts the exit path back as the process starts it (the exit step link stays): for a
// test that goes on after a run ended inside the boundary.
void exit_reset();

// A report that ends the program is about to be shown (and waits for a key): however the
// program now ends, also by a J to the break question during that wait, it ends with
// `code`, and `text` is printed on stderr once the terminal is restored. Once only: a
// later report keeps the first one's code and text.
void exit_failing(int code, const char* text);

// Runs the exit step (once), then ends the program: with exit_path.code at the normal
// end of the run, with the failing report's code while one is up.
[[noreturn]] void program_exit();
// The user aborted (Esc or Abbrechen at a prompt, J to the break question): as
// program_exit, with EXIT_USER_ABORT unless @RETURNVALUE set a code. An aborted run must
// never look like a finished installation to a calling script.
[[noreturn]] void program_abort();

// Work memory sized at start-up (the RAM copy buffer is the install engine's).
constexpr unsigned CHECKSUM_BUFFER_SIZE = 4096;
constexpr unsigned WRITE_BUFFER_SIZE = 512;
struct WorkMemory {
  uint8_t* checksum_buffer;  // CHECKSUM_BUFFER_SIZE bytes: file checksums of the file built-ins
  uint8_t* write_buffer;     // WRITE_BUFFER_SIZE bytes: @Write of the file built-ins
};
const WorkMemory& work_memory();  // nullptr buffers until work_memory_allocate
void work_memory_allocate();      // both buffers; a shortage ends the program
void work_memory_release();       // frees what work_memory_allocate took

// Puts the whole base layer's state back as the process starts it: the exit path, the
// work memory (forgotten, not freed), the reports with their links and sources, the DOS
// error record. The memory registry stays: its blocks are held by the other layers.
void base_reset();
