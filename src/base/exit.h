// The program's one orderly way out, and the work memory the run keeps until then.
//
// program_exit runs the application's exit step once (it shuts down the decompressor
// and frees the work buffers), then ends the program with exit_path.code through
// dos_exit, whose exit hooks restore the screen and free all memory.
#pragma once
#include <cstdint>

struct ExitPath {
  int16_t code;        // code of a normal end; @RETURNVALUE sets it
  bool code_set;       // @RETURNVALUE has set the code (it then also ends an abort)
  int failing;         // a report that ends the program is up: its code; 0 when none
  bool exiting;        // program_exit has begun
  void (*on_exit)();   // the application's exit step, set at start-up; nullptr: none
};
extern ExitPath exit_path;

constexpr int EXIT_USER_ABORT = 3;  // Esc, Abbrechen, J to the break question

// @RETURNVALUE: the code of a normal end and of a user abort.
void exit_set_code(int16_t code);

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

// Work memory sized at start-up.
// TODO(integration): the RAM buffer's positions move to the copy engine's state once
// it exists; the two fixed buffers to the file built-ins' state.
constexpr unsigned CHECKSUM_BUFFER_SIZE = 4096;
constexpr unsigned WRITE_BUFFER_SIZE = 512;
struct WorkMemory {
  uint8_t* ram_buffer;  // RAM buffer of the buffered copy
  uint8_t* ram_fill;    // next free byte
  uint8_t* ram_end;     // ram_buffer + its size
  uint8_t* checksum_buffer;  // CHECKSUM_BUFFER_SIZE bytes: file checksums of the file built-ins
  uint8_t* write_buffer;     // WRITE_BUFFER_SIZE bytes: @Write of the file built-ins
};
extern WorkMemory work_memory;
