// The codec core over memory for the fuzz targets: a block reader on a byte range and a
// decoder whose output is only counted.
#pragma once
#include <cstdint>
#include <cstring>

#include "press/blockin.h"
#include "press/lh5dec.h"

namespace fuzz_io {

struct Range {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

inline int32_t read(void* context, uint8_t* buf, uint32_t n) {
  Range* r = static_cast<Range*>(context);
  size_t left = r->size - r->pos;
  size_t k = n < left ? n : left;
  std::memcpy(buf, r->data + r->pos, k);
  r->pos += k;
  return static_cast<int32_t>(k);
}

// Expands stored bytes of data[pos...] (block CRCs included) to out_size bytes; the
// bytes produced, which is out_size unless the stream failed.
inline uint64_t expand(const uint8_t* data, size_t size, size_t pos, uint32_t stored,
                       uint32_t out_size, bool exact) {
  static uint8_t buffer[7 * BLOCK_SIZE];
  static Lh5Decoder decoder(BlockReader::source, nullptr);
  Range range{data, size, pos};
  BlockReader reader(buffer, sizeof buffer);
  reader.open(BlockInput{read, nullptr, nullptr, &range}, stored, exact, true, true);
  decoder.start(BlockReader::source, &reader);
  uint64_t written = 0;
  while (written < out_size) {
    uint64_t left = out_size - written;
    uint32_t n = left < LH5_CHUNK_MAX ? static_cast<uint32_t>(left) : LH5_CHUNK_MAX;
    const uint8_t* chunk = nullptr;
    if (decoder.decode(n, &chunk) != lh5_ok) break;
    written += n;
  }
  return written;
}

}  // namespace fuzz_io
