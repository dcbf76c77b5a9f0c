// The encoder against two judges: our decoder (through the block reader, with block CRCs, as the
// installer reads a member) and lhasa, an independent LHA decoder, given the same stream
// in a level-0 .lzh archive. The corpus has the sizes and contents where encoders slip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "press/lh5enc.h"
#include "press_harness.h"

namespace {

struct Sample {
  std::string name;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Words from a small vocabulary: text-like, with matches at every distance.
std::vector<uint8_t> text_like(size_t n, uint32_t seed) {
  static const char* words[] = {"the ",  "install ", "disk ",   "library ", "file ",
                                "DORVANT ", "window ", "of ",   "and ",     "\r\n",
                                "split ", "fragment ", "block ", "CRC ",    "version "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const char* w = words[rng() % 15];
    v.insert(v.end(), w, w + std::strlen(w));
    if (rng() % 7 == 0) v.push_back(static_cast<uint8_t>('0' + rng() % 10));
  }
  v.resize(n);
  return v;
}

const std::vector<Sample>& corpus() {
  static std::vector<Sample> c = [] {
    std::vector<Sample> s;
    s.push_back({"empty", {}});
    s.push_back({"one byte", {0x41}});
    for (size_t n : {4095u, 4096u, 4097u}) {
      s.push_back({"text " + std::to_string(n), text_like(n, static_cast<uint32_t>(n))});
      s.push_back({"random " + std::to_string(n), random_bytes(n, static_cast<uint32_t>(n))});
    }
    s.push_back({"run of one byte", std::vector<uint8_t>(100000, 'a')});
    std::vector<uint8_t> runs;
    for (int i = 0; i < 3000; i++) runs.insert(runs.end(), static_cast<size_t>(i % 300 + 1), static_cast<uint8_t>(i));
    s.push_back({"runs of many lengths", runs});
    s.push_back({"incompressible 120K", random_bytes(120000, 7)});
    s.push_back({"text 250K", text_like(250000, 11)});
    // Repeats exactly at the edge of the window and just beyond it.
    for (size_t d : {8191u, 8192u, 8193u}) {
      std::vector<uint8_t> v = random_bytes(d, static_cast<uint32_t>(d));
      std::vector<uint8_t> w = v;
      w.insert(w.end(), v.begin(), v.end());
      w.insert(w.end(), v.begin(), v.begin() + 500);
      s.push_back({"repeat at " + std::to_string(d), w});
    }
    // Text and random data interleaved: blocks with very different codes.
    std::vector<uint8_t> mixed;
    for (uint32_t i = 0; i < 8; i++) {
      auto a = text_like(10000 + i * 500, i), b = random_bytes(3000 + i * 100, i);
      mixed.insert(mixed.end(), a.begin(), a.end());
      mixed.insert(mixed.end(), b.begin(), b.end());
    }
    s.push_back({"mixed", mixed});
    return s;
  }();
  return c;
}

std::vector<uint8_t> expand_ours(const std::vector<uint8_t>& stream, size_t orig) {
  std::vector<uint8_t> out;
  std::vector<std::string> messages;
  int rc = ph::expand_stream(stream, static_cast<uint32_t>(orig), &out, &messages);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(messages.empty()) << messages.front();
  return out;
}

uint16_t crc_arc(const std::vector<uint8_t>& d) {
  uint16_t crc = 0;
  for (uint8_t b : d) {
    crc ^= b;
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A level-0 LHA archive of one -lh5- member named F.
std::vector<uint8_t> lzh_archive(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& orig) {
  std::vector<uint8_t> h = {0, 0, '-', 'l', 'h', '5', '-'};
  put32(h, static_cast<uint32_t>(stream.size()));
  put32(h, static_cast<uint32_t>(orig.size()));
  put32(h, 0x5A210000);  // DOS time and date
  h.push_back(0x20);     // attribute
  h.push_back(0);        // header level
  h.push_back(1);
  h.push_back('F');
  uint16_t crc = crc_arc(orig);
  h.push_back(static_cast<uint8_t>(crc));
  h.push_back(static_cast<uint8_t>(crc >> 8));
  h[0] = static_cast<uint8_t>(h.size() - 2);
  uint8_t sum = 0;
  for (size_t i = 2; i < h.size(); i++) sum = static_cast<uint8_t>(sum + h[i]);
  h[1] = sum;
  h.insert(h.end(), stream.begin(), stream.end());
  h.push_back(0);
  return h;
}

bool have_lhasa() { return std::system("command -v lhasa >/dev/null 2>&1") == 0; }

// What lhasa prints for the member of the archive (its own CRC check included).
std::vector<uint8_t> expand_lhasa(const std::vector<uint8_t>& archive) {
  char path[] = "/tmp/lh5enc-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
  close(fd);
  std::string cmd = std::string("lhasa pq ") + path + " 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  std::remove(path);
  return out;
}

class Lh5Encoder_RoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(Lh5Encoder_RoundTrip, OurDecoderAndLhasaGiveBackEveryFile) {
  int level = GetParam();
  bool lhasa = have_lhasa();
  if (!lhasa) ADD_FAILURE() << "lhasa is not installed (apt-get install lhasa)";
  for (const Sample& s : corpus()) {
    SCOPED_TRACE(s.name);
    std::vector<uint8_t> stream = lh5_compress(s.data.data(), s.data.size(), level);
    EXPECT_EQ(expand_ours(stream, s.data.size()), s.data);
    if (lhasa && !s.data.empty()) {
      EXPECT_EQ(expand_lhasa(lzh_archive(stream, s.data)), s.data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Lh5Encoder_RoundTrip, ::testing::Values(1, 6, 7));

TEST(Lh5Encoder, SizesAreWhatTheDataAllows) {
  const auto& c = corpus();
  auto size_of = [&](const std::string& name) {
    for (const Sample& s : c)
      if (s.name == name) return lh5_compress(s.data.data(), s.data.size()).size();
    return size_t(0);
  };
  EXPECT_EQ(size_of("empty"), 0u);
  EXPECT_LT(size_of("run of one byte"), 1200u);            // matches of 256, two symbols
  EXPECT_LT(size_of("incompressible 120K"), 120000u * 101 / 100);
  EXPECT_LT(size_of("text 250K"), 250000u / 3);
  EXPECT_LT(size_of("repeat at 8191"), 8191u + 400);      // the repeat is found at the edge
}

TEST(Lh5Encoder, PiecesOfAnySizeGiveTheSameStream) {
  const std::vector<uint8_t>& data = corpus().back().data;
  std::vector<uint8_t> whole = lh5_compress(data.data(), data.size());
  std::vector<uint8_t> pieces;
  Lh5Encoder enc(LH5_LEVEL_DEFAULT, [](void* ctx, const uint8_t* d, size_t n) {
    static_cast<std::vector<uint8_t>*>(ctx)->insert(static_cast<std::vector<uint8_t>*>(ctx)->end(), d, d + n);
  }, &pieces);
  std::mt19937 rng(3);
  for (size_t off = 0; off < data.size();) {
    size_t n = std::min<size_t>(rng() % 70000, data.size() - off);
    enc.write(data.data() + off, n);
    off += n;
  }
  enc.finish();
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(enc.bytes_in(), 0u);  // finish starts a new stream
  // The encoder takes the next stream after finish.
  std::vector<uint8_t> again;
  Lh5Encoder enc2(LH5_LEVEL_DEFAULT, [](void* ctx, const uint8_t* d, size_t n) {
    static_cast<std::vector<uint8_t>*>(ctx)->insert(static_cast<std::vector<uint8_t>*>(ctx)->end(), d, d + n);
  }, &again);
  enc2.write("abc", 3);
  enc2.finish();
  enc2.write(data.data(), data.size());
  enc2.finish();
  // The same bytes again: nothing of the stream before may be matched.
  enc2.write(data.data(), data.size());
  enc2.finish();
  std::vector<uint8_t> expected = lh5_compress("abc", 3);
  expected.insert(expected.end(), whole.begin(), whole.end());
  expected.insert(expected.end(), whole.begin(), whole.end());
  EXPECT_EQ(again, expected);
}

TEST(Lh5Encoder, CodeLengthsAreLimitedCompleteAndOptimal) {
  // Fibonacci frequencies: an unlimited Huffman code would be 29 bits deep.
  uint32_t fib[30];
  fib[0] = fib[1] = 1;
  for (int i = 2; i < 30; i++) fib[i] = fib[i - 1] + fib[i - 2];
  uint8_t len[30];
  lh5_code_lengths(fib, 30, 16, len);
  double kraft = 0;
  for (int i = 0; i < 30; i++) {
    EXPECT_GE(len[i], 1);
    EXPECT_LE(len[i], 16);
    kraft += 1.0 / (1 << len[i]);
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
  // Without the limit biting, the total is Huffman's minimum.
  uint32_t f5[5] = {1, 1, 2, 3, 4};
  uint8_t l5[5];
  lh5_code_lengths(f5, 5, 16, l5);
  uint32_t total = 0;
  for (int i = 0; i < 5; i++) total += f5[i] * l5[i];
  EXPECT_EQ(total, 24u);
  // One used symbol or none: no lengths (the stream names the symbol).
  uint32_t one[4] = {0, 9, 0, 0};
  uint8_t l1[4];
  lh5_code_lengths(one, 4, 16, l1);
  for (uint8_t l : l1) EXPECT_EQ(l, 0);
}

}  // namespace
