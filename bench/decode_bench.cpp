// Decode-only benchmark of the codec core, in memory: each file given is compressed once
// (-lh5-, level 6), then every stream is decoded again and again; the best round gives
// MB/s of output and ns per decoded symbol. The CRC-16 over the same bytes is timed too.
// No disk, no system calls in the timed part.
//
//   usage: decode_bench [-r ROUNDS] FILE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "press/crc.h"
#include "press/lh5dec.h"
#include "press/lh5enc.h"

namespace {

// Times the codec on data held in memory. main loads the files, compresses them into streams and
// keeps the plain bytes in originals for checking. Each round restarts one shared Lh5Decoder per
// stream, pulls the output chunk by chunk, then runs the CRC over the originals. A Stream carries
// its expanded size because the decode loop counts down from it to know when to stop.
struct Stream {
  std::vector<uint8_t> data;
  size_t size;
};

struct Source {
  const Stream* s;
  bool given;
};

// Hands over the whole stream on the first call and returns 0, with data untouched, on later ones.
// The given flag makes a Source good for one pass, so main builds a fresh one for each start().
long source(void* context, const uint8_t** data) {
  Source* src = static_cast<Source*>(context);
  if (src->given) return 0;
  src->given = true;
  *data = src->s->data.data();
  return static_cast<long>(src->s->data.size());
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; i++) {
    // A trailing -r with no value after it fails the second test and is taken as a file path.
    if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else paths.push_back(argv[i]);
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: decode_bench [-r ROUNDS] FILE...\n");
    return 2;
  }
  std::vector<Stream> streams;
  std::vector<std::vector<uint8_t>> originals;
  uint64_t total = 0, packed = 0;
  for (const std::string& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file, or one that cannot be read, adds to neither vector, so streams[i] and
    // originals[i] keep describing the same file.
    if (data.empty()) continue;
    streams.push_back(Stream{lh5_compress(data.data(), data.size()), data.size()});
    total += data.size();
    packed += streams.back().data.size();
    originals.push_back(std::move(data));
  }
  Lh5Decoder decoder(source, nullptr);
  double best = 1e30, best_crc = 1e30;
  uint64_t symbols = 0;
  for (int r = 0; r < rounds; r++) {
    // Restarted each round, so the figure printed at the end is the symbol count of one round,
    // matching the single best time it is divided into.
    symbols = 0;
    double t0 = now();
    for (size_t i = 0; i < streams.size(); i++) {
      Source src{&streams[i], false};
      decoder.start(source, &src);
      for (size_t left = streams[i].size; left > 0;) {
        // Asks for full chunks until less than one is left, then for exactly the remainder, so
        // left reaches 0 without wrapping.
        uint32_t n = left < LH5_CHUNK_MAX ? static_cast<uint32_t>(left) : LH5_CHUNK_MAX;
        const uint8_t* chunk = nullptr;
        if (decoder.decode(n, &chunk) != lh5_ok) {
          std::fprintf(stderr, "%s: the stream does not decode\n", paths[i].c_str());
          return 1;
        }
        // size - left is the count already decoded: with size 100 and left 40, the chunk is
        // compared from offset 60. The comparison falls inside the timed span, so it runs in round
        // 0 only and later rounds time decoding without it.
        if (r == 0 && std::memcmp(chunk, originals[i].data() + (streams[i].size - left), n) != 0) {
          std::fprintf(stderr, "%s: decoded bytes differ\n", paths[i].c_str());
          return 1;
        }
        left -= n;
      }
      symbols += decoder.symbols();
    }
    double t = now() - t0;
    if (t < best) best = t;
    t0 = now();
    uint16_t crc = 0xFFFF;
    for (const auto& o : originals) updcrc(&crc, o.data(), static_cast<uint32_t>(o.size()));
    t = now() - t0;
    if (t < best_crc) best_crc = t;
    if (crc == 0x1234) std::fprintf(stderr, " ");  // keeps the CRC loop
  }
  std::printf("decode: %zu files, %.1f MB from %.1f MB of streams, %llu symbols (%.2f bytes each)\n",
              streams.size(), total / 1e6, packed / 1e6, static_cast<unsigned long long>(symbols),
              static_cast<double>(total) / static_cast<double>(symbols));
  std::printf("decode: best of %d rounds %.3f s: %.0f MB/s, %.2f ns per symbol, %.2f ns per byte\n",
              rounds, best, total / best / 1e6, best * 1e9 / static_cast<double>(symbols), best * 1e9 / total);
  std::printf("crc-16: %.2f GB/s\n", total / best_crc / 1e9);
  return 0;
}
