// In-memory handles for the fuzz targets: one input image, one output that only counts.
#pragma once
#include <cstdint>
#include <cstring>

#include "press/pressio.h"

namespace fuzz_io {

// Feeds a fuzz input to the decompressor from memory and counts what it writes back. Call start
// before each run: it installs the handlers and resets the image, position and count that they
// share.
inline const uint8_t* data;
inline size_t size;
inline size_t pos;
inline uint64_t written;

inline int32_t read(int h, void* buf, uint32_t n) {
  if (h != 10) return -1;
  size_t left = size - pos;
  size_t k = n < left ? n : left;
  std::memcpy(buf, data + pos, k);
  pos += k;
  return static_cast<int32_t>(k);
}
inline int32_t write(int, const void*, uint32_t n) {
  written += n;
  return static_cast<int32_t>(n);
}
inline void message(const char*) {}

inline void start(const uint8_t* d, size_t n) {
  // The decompressor is set up on the first run only; later runs reuse it.
  static bool ready = false;
  press_io = PressIo{read, write, nullptr, nullptr};
  if (!ready) {
    press(PRESS_INIT | PRESS_EXPAND, 100, 0, 0, nullptr, nullptr, message, message, 0, 0,
          nullptr, nullptr, 0, 0, 0);
    ready = true;
  }
  data = d;
  size = n;
  pos = 0;
  written = 0;
}

}  // namespace fuzz_io
