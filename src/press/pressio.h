// The I/O behind the decompressor: how it reads its input, writes its output, polls the
// keyboard between chunks and shows its spinner. The installer uses DOS handles; a host
// tool sets its own functions over its own handles.
#pragma once
#include <cstdint>

struct PressIo {
  int32_t (*read)(int handle, void* buffer, uint32_t count);         // bytes read or -1
  int32_t (*write)(int handle, const void* buffer, uint32_t count);  // bytes written or -1
  void (*poll)();          // after each chunk, before it is written (Esc check); may be null
  void (*spin)(char c);    // one spinner step; null for none
};

// Starts out with the DOS handles of the platform (dos_read, dos_write, the spinner on
// standard error) and no poll.
extern PressIo press_io;

// What the default report handler does after its message: waits for a key and ends the
// program with exit code 1.
[[noreturn]] void press_default_exit();
