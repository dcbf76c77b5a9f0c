// The decompressor's one entry point: initialise, expand one member (possibly split over
// several libraries) into an open output, release. Behind it the raw input reads the
// member in large buffers, checks and strips the 4096-byte block CRCs and asks for the
// next fragment of a split file; the -lh5- decoder (huf.h) turns the stream into bytes.
#pragma once
#include <cstdint>

// Operation bits of press().
enum : uint16_t {
  PRESS_COMPRESS = 1,  // accepted, does nothing
  PRESS_EXPAND = 2,
  PRESS_INIT = 4,
  PRESS_RELEASE = 8,
};

constexpr uint32_t PRESS_BLOCK = 4096;  // block of the block-CRC format, CRC included

// A report: one message text.
using PressMessageFn = void (*)(const char* text);
// The next fragment of a split file: fills the handle, its stored size, (when the pointer
// is not null) its expanded size, and whether it is the last piece. 0, or 1 when the
// fragment cannot be used (the handle is then closed).
using PressInputFn = int (*)(int* handle, uint32_t* stored, uint32_t* expanded,
                             uint16_t* last_piece);
using PressOutputFn = int (*)(const void* data, uint32_t count);  // only its presence counts

// Returns 0 on success, 1 on failure (a corrupt block in fatal mode, a stream that cannot
// be decoded). Null callbacks select the default handler (message on standard error, a
// key, exit code 1). An error reported while expanding whose callback returns ends the
// expansion with 1; the non-fatal block-CRC report and the short-write report go on.
int press(uint16_t flags, uint16_t bias, int in_handle, int out_handle, PressInputFn in_fn,
          PressOutputFn out_fn, PressMessageFn corrupt_fn, PressMessageFn error_fn,
          uint32_t in_size, uint32_t out_size, uint32_t* fetch_left, uint32_t* out_left,
          uint16_t exact_size, uint8_t block_crc, uint8_t fatal_corrupt);

// The raw input's side of a fragment change: the input that remains is exactly this many
// bytes (the input callback calls it for the last piece of a split file).
void raw_in_set_exact(uint32_t size);
