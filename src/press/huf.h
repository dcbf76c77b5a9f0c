// The -lh5- decoder: LZ77 over an 8 KB window with static Huffman codes per block. It
// pulls its input from the raw input of press (rawin.h) and fills output chunks of up to
// 8192 bytes; the window is press's output buffer.
#pragma once
#include <cstdint>

constexpr uint32_t HUF_WINDOW = 8192;
constexpr int HUF_NC = 510;  // literal/length symbols
constexpr int HUF_NT = 19;   // code-length symbols
constexpr int HUF_NP = 14;   // position symbols

struct HufState {
  // Tables, allocated once by huf_alloc.
  uint16_t* left;      // 2 * 510 - 1 entries
  uint16_t* right;
  uint8_t* c_len;      // 510
  uint8_t* pt_len;     // 19
  uint16_t* c_table;   // 4096
  uint16_t* pt_table;  // 256
  uint32_t* c_fast;    // 4096: symbol | code length << 16 of c_table, for the fast path
  // Bit input: the next bits of the stream left-aligned in bits, count of them in nbits
  // (at least 16 between symbols); the trailing overrun bits came from reads past the end.
  uint64_t bits;
  int nbits;
  int overrun;
  uint32_t fetch;        // input bytes the bit reader may still take
  uint32_t block_left;   // symbols left in the current block (0: read a header)
  uint32_t match_left;   // match carried into the next chunk
  uint32_t match_src;
  uint32_t produced;     // bytes of this stream so far, up to the window size
  unsigned spin;         // spinner position
};
extern HufState huf;

void huf_alloc();
void huf_free();
void huf_start();
// Produces the next count (1 to 8192) bytes into window[0 .. count).
void huf_decode(uint32_t count, uint8_t* window);
void make_table(int nchar, const uint8_t* bitlen, int tablebits, uint16_t* table);
uint32_t bit_get(int n);
void bit_fill(int n);
