// The -lh5- encoder, the other side of the decoder in lh5dec.h: LZ77 over the 8 KB window
// (hash chains, lazy matching) and blocks with their own Huffman codes, code lengths
// limited to 16 bits. Input is fed in pieces of any size and the stream comes out through
// a callback as it is made; memory is fixed (well under 1 MB), whatever the input size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Receives the next bytes of the stream.
using Lh5Output = void (*)(void* context, const uint8_t* data, size_t count);

constexpr int LH5_LEVEL_FAST = 1;
constexpr int LH5_LEVEL_DEFAULT = 6;  // lazy; 7 to 9 parse by cost, smaller and slower
constexpr int LH5_LEVEL_BEST = 9;

struct Lh5EncoderState;

class Lh5Encoder {
 public:
  // level: 1 (fast) to 9 (best); values outside are clamped.
  Lh5Encoder(int level, Lh5Output out, void* context);
  ~Lh5Encoder();
  Lh5Encoder(const Lh5Encoder&) = delete;
  Lh5Encoder& operator=(const Lh5Encoder&) = delete;

  void write(const void* data, size_t count);
  // Ends the stream: the last block and the last bits (padded to a byte). The encoder can
  // then take a new stream.
  void finish();
  // Input bytes taken and stream bytes given out so far in this stream.
  uint64_t bytes_in() const;
  uint64_t bytes_out() const;

 private:
  std::unique_ptr<Lh5EncoderState> s_;
};

// The whole stream of a buffer in one call.
std::vector<uint8_t> lh5_compress(const void* data, size_t count, int level = LH5_LEVEL_DEFAULT);

// Code lengths of at most max_len bits with the least total size for the given symbol
// frequencies (package-merge); symbols of frequency 0 get length 0. With fewer than two
// used symbols the lengths are all 0 (the stream then names the one symbol instead).
// For up to 1024 symbols and max_len up to 32 (else all lengths are 0).
void lh5_code_lengths(const uint32_t* freq, int n, int max_len, uint8_t* len);

// The working lists of the code lengths, kept by a caller that makes many codes (the
// encoder holds one) so that nothing is allocated or shared per call.
struct Lh5LengthScratch {
  static constexpr int MAX_SYMS = 1024;
  uint64_t weight[2][2 * MAX_SYMS];    // the weights of this level's list and the one below
  uint8_t is_symbol[32][2 * MAX_SYMS];  // per level: which entries are symbols
};
void lh5_code_lengths(const uint32_t* freq, int n, int max_len, uint8_t* len, Lh5LengthScratch& scratch);
