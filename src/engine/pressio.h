// The I/O behind press and calc_crc: how they read their input, write their output, poll
// the keyboard between chunks and show the spinner. DOS handles by default; the tests set
// their own.
#pragma once
#include <cstdint>

struct PressIo {
  int32_t (*read)(int handle, void* buffer, uint32_t count);         // bytes read or -1
  int32_t (*write)(int handle, const void* buffer, uint32_t count);  // bytes written or -1
  void (*poll)();          // after each chunk, before it is written (Esc check); may be null
  void (*spin)(char c);    // one spinner step; null for none
};

// The I/O press and calc_crc use from now on (the tests give their own); it starts out
// with the DOS handles of the platform (dos_read, dos_write, the spinner on standard
// error) and no poll.
void press_set_io(const PressIo& io);
