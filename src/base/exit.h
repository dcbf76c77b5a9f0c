// The program's one orderly way out, and the work memory the run keeps until then.
//
// program_exit runs the application's exit step once (it shuts down the decompressor
// and frees the work buffers), then ends the program with exit_path.code through
// dos_exit, whose exit hooks restore the screen and free all memory.
#pragma once
#include <cstdint>

struct ExitPath {
  int16_t code;        // code of every orderly exit; @RETURNVALUE sets it
  bool code_set;       // @RETURNVALUE has set the code (it then also ends an abort)
  bool exiting;        // program_exit has begun
  void (*on_exit)();   // the application's exit step, set at start-up; nullptr: none
};
extern ExitPath exit_path;

// Runs the exit step (once), then ends the program with exit_path.code. Used at the
// end of the run, by the Ctrl-C question and by abort_run.
[[noreturn]] void program_exit();

// Work memory sized at start-up (the RAM copy buffer is the install engine's).
constexpr unsigned CHECKSUM_BUFFER_SIZE = 4096;
constexpr unsigned WRITE_BUFFER_SIZE = 512;
struct WorkMemory {
  uint8_t* checksum_buffer;  // CHECKSUM_BUFFER_SIZE bytes: file checksums of the file built-ins
  uint8_t* write_buffer;     // WRITE_BUFFER_SIZE bytes: @Write of the file built-ins
};
extern WorkMemory work_memory;
