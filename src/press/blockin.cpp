// The block-CRC reader: large reads, the CRC of each block, the fragment change of split
// files, and the allowances of the input size.
#include "press/blockin.h"

#include <cstring>

#include "press/crc.h"

namespace {

constexpr uint32_t SLACK = BLOCK_SIZE + 200;  // allowance while more fragments follow

uint32_t add_sat(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

const uint8_t ZEROS[64] = {};
const uint8_t END_BYTE[1] = {0xFF};

}  // namespace

BlockReader::BlockReader(uint8_t* buffer, uint32_t buf_size) : s_{} {
  s_.buf = buffer;
  s_.buf_size = buf_size;
}

void BlockReader::open(const BlockInput& in, uint32_t in_size, bool exact, bool block_crc,
                       bool fatal) {
  uint8_t* buf = s_.buf;
  uint32_t buf_size = s_.buf_size;
  s_ = BlockReaderState{};
  s_.in = in;
  s_.buf = buf;
  s_.buf_size = buf_size;
  s_.frag_left = in_size;
  s_.fetch = s_.deliverable = exact ? in_size : add_sat(in_size, BLOCK_SIZE + 1);
  s_.block_crc = block_crc;
  s_.fatal = fatal;
}

// Checks each 4096-byte block of the n bytes just read. The CRC bytes stay where they
// are: the stream is handed out a block at a time, around them.
void BlockReader::check_blocks(uint32_t n) {
  for (uint32_t off = 0; off < n; off += BLOCK_SIZE) {
    uint32_t len = n - off < BLOCK_SIZE ? n - off : BLOCK_SIZE;
    uint16_t crc = 0xFFFF;
    updcrc(&crc, s_.buf + off, len);
    if (crc != 0 || len < 2) {
      if (s_.fatal) {
        s_.fault = block_corrupt;
        return;
      }
      if (s_.in.damaged) s_.in.damaged(s_.in.context);
    }
  }
}

long BlockReader::more(const uint8_t** data) {
  if (s_.fault != block_ok) return -1;
  if (s_.fetch == 0) {  // past the allowance the stream is zero bytes
    *data = ZEROS;
    return sizeof ZEROS;
  }
  for (;;) {
    if (s_.index < s_.fill) {
      // The stream bytes of the block index is in: a block without its 2 CRC bytes.
      uint32_t block = s_.index - s_.index % BLOCK_SIZE;
      uint32_t end = block + BLOCK_SIZE < s_.fill ? block + BLOCK_SIZE : s_.fill;
      if (s_.block_crc) end = end - block >= 2 ? end - 2 : block;
      if (s_.index >= end) {  // nothing but CRC bytes left in this block
        s_.index = block + BLOCK_SIZE;
        continue;
      }
      uint32_t n = end - s_.index;
      if (n > s_.fetch) n = s_.fetch;
      *data = s_.buf + s_.index;
      s_.index = s_.index + n == end && s_.block_crc ? block + BLOCK_SIZE : s_.index + n;
      s_.fetch -= n;
      return static_cast<long>(n);
    }
    if (s_.deliverable == 0) {
      // One byte past the end does no harm; the decoder may not use what follows.
      if (s_.eof_given) return 0;
      s_.eof_given = true;
      s_.fetch--;
      *data = END_BYTE;
      return 1;
    }
    if (s_.frag_left == 0) {
      uint16_t exact = 0;
      uint32_t expanded = 0;
      uint32_t size = 0;
      if (!s_.in.next || s_.in.next(s_.in.context, &size, &expanded, &exact) != 0 || size == 0) {
        s_.fault = block_read_failed;
        return -1;
      }
      s_.fetch = s_.deliverable = exact ? size : add_sat(size, SLACK);
      s_.frag_left = size;
    }
    uint32_t n = s_.frag_left < s_.buf_size ? s_.frag_left : s_.buf_size;
    if (s_.in.read(s_.in.context, s_.buf, n) != static_cast<int32_t>(n)) {
      s_.fault = block_read_failed;
      return -1;
    }
    s_.frag_left -= n;
    s_.deliverable = s_.deliverable > n ? s_.deliverable - n : 0;
    s_.fill = n;
    s_.index = 0;
    if (s_.block_crc) check_blocks(n);
    if (s_.fault != block_ok) return -1;
  }
}

long BlockReader::source(void* reader, const uint8_t** data) {
  return static_cast<BlockReader*>(reader)->more(data);
}
