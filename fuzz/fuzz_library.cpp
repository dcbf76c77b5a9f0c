// Fuzz target for the library reader: the input is a library image. Every header is read
// with h_read and checked; each sound member is expanded (compressed) or its data CRC
// taken (stored), with the sizes it claims, however large.
#include <cstdint>

#include "press/crc.h"
#include "press/libformat.h"
#include "press/press.h"
#include "fuzz_io.h"

int fuzz_library_one(const uint8_t* in, size_t n) {
  fuzz_io::start(in, n);
  for (int members = 0; members < 64; members++) {
    size_t header = fuzz_io::pos;
    SubFileHeader h;
    if (h_read(10, &h, "fuzz") != 0) break;
    if (!technique_known(h.technique)) break;
    size_t data_pos = header + SUB_HEADER_SIZE;
    if (h.stored_size > n - data_pos) break;  // a member past the end of the image
    if (static_cast<uint8_t>(h.technique) == TECH_LH5) {
      press(PRESS_EXPAND, 0, 10, 11, nullptr, nullptr, fuzz_io::message, fuzz_io::message,
            h.stored_size, h.orig_size > (1u << 24) ? (1u << 24) : h.orig_size, nullptr, nullptr,
            h.piece_flags & 1, 1, 1);
    } else {
      uint16_t crc = 0xFFFF;
      calc_crc(&crc, 10, h.stored_size, 0, nullptr);
    }
    fuzz_io::pos = data_pos + h.stored_size;
  }
  return 0;
}

#ifndef FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_library_one(data, size);
}
#endif
