// The block-CRC reader: reads the stored data of a compressed member in large pieces,
// checks and strips the CRC of each 4096-byte block, asks for the next fragment of a
// split file, and hands the -lh5- decoder the stream bytes (it is the decoder's source).
//
// How much it hands out follows the format's rules: the input size is all there is for
// a whole file or the last fragment (exact), else 4097 bytes more may be asked for; past
// the input's end the decoder gets one 0xFF byte, then the end; past the allowance,
// zero bytes.
#pragma once
#include <cstdint>

constexpr uint32_t BLOCK_SIZE = 4096;  // block of the block-CRC format, CRC included

// What the reader reads from; the context is handed back to each function.
struct BlockInput {
  // Reads count bytes; returns the number read (fewer only at the end) or -1.
  int32_t (*read)(void* context, uint8_t* buffer, uint32_t count);
  // Moves on to the next fragment: its stored size, expanded size (the pointer may be
  // null) and whether it is the last piece. 0, or 1 when there is no usable fragment.
  // May be null (a whole member only).
  int (*next)(void* context, uint32_t* stored, uint32_t* expanded, uint16_t* last_piece);
  // A damaged block when damage does not end the expansion; may be null.
  void (*damaged)(void* context);
  void* context;
};

enum BlockFault {
  block_ok = 0,
  block_read_failed,  // a short read, or no next fragment: "Das Entpacken abgebrochen"
  block_corrupt,      // a block CRC wrong where damage ends the expansion
};

struct BlockReaderState {
  BlockInput in;
  uint8_t* buf;
  uint32_t buf_size;
  uint32_t fill;         // bytes read into buf, CRCs included
  uint32_t index;        // next byte to hand out
  uint32_t frag_left;    // bytes still to read of the current fragment
  uint32_t deliverable;  // bytes that may still be read before the end of the input
  uint32_t fetch;        // stream bytes the decoder may still take
  bool block_crc;
  bool fatal;
  bool eof_given;
  BlockFault fault;
};

class BlockReader {
 public:
  // buffer: buf_size bytes (at least BLOCK_SIZE, a multiple of it) owned by the caller.
  BlockReader(uint8_t* buffer, uint32_t buf_size);

  // Starts reading a member of in_size stored bytes (the current fragment's size);
  // exact: it is the whole file or the last fragment.
  void open(const BlockInput& in, uint32_t in_size, bool exact, bool block_crc, bool fatal);

  // The decoder's source (Lh5Source) with the reader as its context.
  static long source(void* reader, const uint8_t** data);

  BlockFault fault() const { return s_.fault; }
  // Stream bytes the decoder could still have taken.
  uint32_t fetch_left() const { return s_.fetch; }

 private:
  long more(const uint8_t** data);
  void check_blocks(uint32_t n);
  BlockReaderState s_;
};
