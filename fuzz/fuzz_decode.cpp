// Fuzz target for the -lh5- decoder behind the block reader: the input's first 3 bytes
// give the expanded size (up to 16 MB), the rest is the stream, which gets valid block
// CRCs so that the decoder itself sees the bytes.
#include <cstdint>
#include <vector>

#include "press/crc.h"
#include "fuzz_io.h"

int fuzz_decode_one(const uint8_t* in, size_t n) {
  if (n < 3) return 0;
  uint32_t out_size = static_cast<uint32_t>(in[0] | in[1] << 8 | in[2] << 16);
  std::vector<uint8_t> lib;
  size_t off = 3;
  do {
    size_t k = n - off < 4094 ? n - off : 4094;
    uint16_t crc = 0xFFFF;
    updcrc(&crc, in + off, static_cast<uint32_t>(k));
    lib.insert(lib.end(), in + off, in + off + k);
    lib.push_back(static_cast<uint8_t>(crc >> 8));
    lib.push_back(static_cast<uint8_t>(crc));
    off += k;
  } while (off < n);
  fuzz_io::expand(lib.data(), lib.size(), 0, static_cast<uint32_t>(lib.size()), out_size, true);
  return 0;
}

#ifndef FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_decode_one(data, size);
}
#endif
