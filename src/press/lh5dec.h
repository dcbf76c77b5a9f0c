// The -lh5- decoder, the other side of the encoder in lh5enc.h: LZ77 over an 8 KB window
// with static Huffman codes per block. Its input comes from a source callback (the
// block-CRC reader of blockin.h, or a stream in memory); its output is a chunk of the
// window at a time. Failures come back as values; nothing is reported or ended here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

constexpr uint32_t LH5_WINDOW = 8192;       // sliding window, longest match distance
constexpr uint32_t LH5_CHUNK_MAX = 65536;   // most bytes one decode call produces
constexpr int LH5_NC = 510;                 // literal/length symbols
constexpr int LH5_NT = 19;                  // code-length symbols
constexpr int LH5_NP = 14;                  // position symbols

// Hands the decoder the next bytes of the stream: sets *data and returns their count
// (the bytes stay valid until the next call); 0 at the end of the input, -1 when the
// input failed (the source knows why). After the end the stream goes on with zero bits,
// and a symbol that takes any of them fails with lh5_past_end.
using Lh5Source = long (*)(void* context, const uint8_t** data);

enum Lh5Result {
  lh5_ok = 0,
  lh5_bad_table,     // code lengths that do not make a complete code
  lh5_bad_length,    // a code length above 16
  lh5_bad_distance,  // a match reaching back before the start of the stream
  lh5_past_end,      // the stream ended inside a symbol
  lh5_input_failed,  // the source returned -1
};

// The report text of a result ("Bad table", ...), null for lh5_ok and lh5_input_failed
// (the source says what went wrong with the input).
const char* lh5_result_text(Lh5Result result);

struct Lh5DecoderState;

class Lh5Decoder {
 public:
  Lh5Decoder(Lh5Source source, void* context);
  ~Lh5Decoder();
  Lh5Decoder(const Lh5Decoder&) = delete;
  Lh5Decoder& operator=(const Lh5Decoder&) = delete;

  // Begins a new stream, its input from the same source or from another one.
  void start();
  void start(Lh5Source source, void* context);
  // Produces the next count bytes (1 to LH5_CHUNK_MAX) of the stream; *out points at
  // them until the next call. After a failure the stream cannot go on.
  Lh5Result decode(uint32_t count, const uint8_t** out);

  // Bytes of a match that ran over the end of the last chunk (already decoded, handed
  // out at the start of the next one).
  uint32_t carried() const;
  // Symbols (literals and matches) decoded in this stream.
  uint64_t symbols() const;

 private:
  std::unique_ptr<Lh5DecoderState> s_;
};

// A whole stream in memory into out (out_size bytes). The result of the decoder.
Lh5Result lh5_decompress(const uint8_t* stream, size_t size, uint8_t* out, size_t out_size);
