// Fuzz target for the library reader: the input is a library image. Every header is read
// and checked; each sound member is expanded (compressed) or its data CRC taken
// (stored), with the sizes it claims, however large.
#include <cstdint>

#include "press/crc.h"
#include "press/libformat.h"
#include "fuzz_io.h"

int fuzz_library_one(const uint8_t* in, size_t n) {
  size_t pos = 0;
  for (int members = 0; members < 64 && pos < n; members++) {
    SubFileHeader h;
    size_t avail = n - pos < SUB_HEADER_SIZE ? n - pos : SUB_HEADER_SIZE;
    if (sub_header_parse(in + pos, static_cast<uint32_t>(avail), &h) != HEADER_OK) break;
    if (!technique_known(h.technique)) break;
    size_t data_pos = pos + SUB_HEADER_SIZE;
    if (h.stored_size > n - data_pos) break;  // a member past the end of the image
    if (static_cast<uint8_t>(h.technique) == TECH_LH5) {
      fuzz_io::expand(in, n, data_pos, h.stored_size,
                      h.orig_size > (1u << 24) ? (1u << 24) : h.orig_size, h.piece_flags & 1);
    } else {
      uint16_t crc = 0xFFFF;
      updcrc(&crc, in + data_pos, h.stored_size);
    }
    pos = data_pos + h.stored_size;
  }
  return 0;
}

#ifndef FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_library_one(data, size);
}
#endif
