// The decompressor's entry point as the installer calls it: initialise, expand one member
// (possibly split over several libraries) into an open output handle, release. It is a
// thin layer over the codec (press/blockin.h reads and checks the blocks, press/lh5dec.h
// decodes): DOS handles, the buffers, the reports through callbacks, the Esc check and the
// spinner. Also the CRC of a stretch of an open file (calc_crc).
#pragma once
#include <cstdint>

#include "press/blockin.h"

struct InstallContext;

// Operation bits of press().
enum : uint16_t {
  PRESS_COMPRESS = 1,  // accepted, does nothing
  PRESS_EXPAND = 2,
  PRESS_INIT = 4,
  PRESS_RELEASE = 8,
};

constexpr uint32_t PRESS_BLOCK = BLOCK_SIZE;

// A report: one message text.
using PressMessageFn = void (*)(const char* text);
// The next fragment of a split file, for the run press() was given: fills the handle, its
// stored size, (when the pointer is not null) its expanded size, and whether it is the
// last piece. 0, or 1 when the fragment cannot be used (the handle is then closed).
using PressInputFn = int (*)(InstallContext* context, int* handle, uint32_t* stored,
                             uint32_t* expanded, uint16_t* last_piece);
using PressOutputFn = int (*)(const void* data, uint32_t count);  // only its presence counts

// Returns 0 on success, 1 on failure (a corrupt block in fatal mode, a stream that cannot
// be decoded, a failed read). Null callbacks select the default handler (message on
// standard error, a key, exit code 1). The non-fatal block-CRC report and the short-write
// report go on. `context` is the run in_fn is called for (left out by calls without one).
int press(uint16_t flags, uint16_t bias, int in_handle, int out_handle, PressInputFn in_fn,
          PressOutputFn out_fn, PressMessageFn corrupt_fn, PressMessageFn error_fn,
          uint32_t in_size, uint32_t out_size, uint32_t* fetch_left, uint32_t* out_left,
          uint16_t exact_size, uint8_t block_crc, uint8_t fatal_corrupt,
          InstallContext* context = nullptr);

// Reads length bytes from the handle's current position (through the I/O of
// engine/pressio.h) and runs updcrc over them. buffer_size 0: a buffer of its own, the
// length but at most 30720 bytes, halved down to 512 when memory is short. Returns 0, 1
// when a full chunk could not be read, 2 when the last part could not be read, 255 for a
// length of 0.
int calc_crc(uint16_t* crc, int handle, uint32_t length, uint32_t buffer_size, void* buffer);
