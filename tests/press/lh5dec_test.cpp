// The decoder behind the block reader: streams made by an independent LHA encoder, in
// chunks of any size, split files, damaged blocks, reads past the end and hostile streams.
//
// The fixtures (tests/press/fixtures) were made by make_fixtures.sh there: gen.py writes
// the originals (orig/) from fixed seeds, jlha (Debian's jlha-utils, a Java LHA
// implementation) compresses each with -lh5-, and `redlib pack` moves the streams into
// SAMPLE.RED and, split into one-block fragments, into DISK1.RED to DISK3.RED.
// CONST.lzh is a jlha archive of 1.3 MB of zeros, kept as it is (see make_fixtures.sh).
#include <gtest/gtest.h>

#include "press/press_harness.h"

namespace {

using ph::LibMember;

const char* const CORRUPT = "Die Eingabedatei ist zerst\x94rt; kann nicht weiter entpacken.";

// The -lh5- stream of the first member of a jlha archive (header level 2) and its
// expanded size.
std::vector<uint8_t> lzh_stream(const std::string& path, uint32_t* orig_size) {
  std::vector<uint8_t> a = ph::slurp(path);
  EXPECT_GE(a.size(), 22u);
  if (a.size() < 22) return {};
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(a[at] | a[at + 1] << 8 | a[at + 2] << 16 | a[at + 3] << 24);
  };
  EXPECT_EQ(a[20], 2) << "header level";
  EXPECT_EQ(std::string(a.begin() + 2, a.begin() + 7), "-lh5-");
  size_t start = static_cast<size_t>(a[0] | a[1] << 8);
  uint32_t packed = u32(7);
  *orig_size = u32(11);
  EXPECT_LE(start + packed, a.size());
  if (start + packed > a.size()) return {};
  return std::vector<uint8_t>(a.begin() + static_cast<long>(start),
                              a.begin() + static_cast<long>(start + packed));
}

// The reader's buffer: 4096 bytes (the small setting) or 28672.
class Fixtures : public ::testing::TestWithParam<uint32_t> {};

// Every member of the sample library expands to its original, with both buffer sizes.
// CHUNKS.TXT spans several 8192-byte chunks with a match running over a chunk end;
// RUNS.BIN is long runs (distance-1 matches, blocks with a constant position code);
// NOISE.BIN is nearly incompressible; EXACT.BIN's stream is exactly 4094 bytes, one full
// block, so the decoder's look-ahead runs past the end of the data.
TEST_P(Fixtures, SampleLibraryExpandsBitExactly) {
  std::vector<uint8_t> lib = ph::slurp(ph::fixture("SAMPLE.RED"));
  std::vector<LibMember> members = ph::parse_lib(lib);
  ASSERT_EQ(members.size(), 5u);
  int expanded = 0;
  for (const LibMember& m : members) {
    SCOPED_TRACE(m.h.name);
    std::vector<uint8_t> want = ph::slurp(ph::fixture(std::string("orig/") + m.h.name));
    ASSERT_EQ(want.size(), m.h.orig_size);
    if (m.h.technique != TECH_LH5) continue;
    ph::Expansion e;
    e.pieces.push_back(ph::Piece{lib, m.data_pos, m.h.stored_size, true, TECH_LH5});
    EXPECT_EQ(ph::run(e, m.h.orig_size, true, 8192, GetParam()), 0);
    EXPECT_TRUE(e.out == want);
    EXPECT_TRUE(e.messages.empty()) << e.messages[0];
    // CHUNKS.TXT: some match runs over the end of an output chunk.
    if (std::string(m.h.name) == "CHUNKS.TXT") {
      EXPECT_GT(e.max_carried, 0u);
    }
    expanded++;
  }
  EXPECT_EQ(expanded, 4);
  // EXACT.BIN: jlha's stream is 4094 bytes, one block of the library with its CRC.
  uint32_t exact_orig = 0;
  EXPECT_EQ(lzh_stream(ph::fixture("EXACT.lzh"), &exact_orig).size(), 4094u);
  EXPECT_EQ(members[3].h.stored_size, 4096u);
  EXPECT_EQ(members[3].h.orig_size, exact_orig);
}

// A second block from jlha with every code constant: code-length count 0, so each symbol
// is the one literal/length value (a match of 256 at distance 1) and takes no bits.
TEST(Decoder, ConstantBlockFromJlha) {
  uint32_t orig = 0;
  std::vector<uint8_t> stream = lzh_stream(ph::fixture("CONST.lzh"), &orig);
  ASSERT_EQ(orig, 1u + 5242 * 256 + 40 * 256);
  // The first block header has a code-length count (bits 16-20) that is not 0; the stream
  // ends with the 52 bits of the second block's header (40 symbols, code-length count 0,
  // then the constant 0, literal/length count 0, constant 509, position count 0,
  // constant 0) and the zero bits that fill its last byte.
  ASSERT_GE(stream.size(), 8u);
  ASSERT_NE(stream[2] >> 3, 0);
  uint64_t tail = 0;
  for (size_t i = stream.size() - 8; i < stream.size(); i++) tail = tail << 8 | stream[i];
  uint64_t header = uint64_t{40} << 36 | uint64_t{509} << 8;
  bool ends_with_header = false;
  for (int pad = 0; pad < 8; pad++)
    ends_with_header = ends_with_header || (tail & ((uint64_t{1} << (52 + pad)) - 1)) == header << pad;
  EXPECT_TRUE(ends_with_header);
  std::vector<uint8_t> out;
  std::vector<std::string> messages;
  EXPECT_EQ(ph::expand_stream(stream, orig, &out, &messages), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(out == std::vector<uint8_t>(orig, 0));
}
INSTANTIATE_TEST_SUITE_P(Buffer, Fixtures, ::testing::Values(4096u, 28672u));

// The output does not depend on how it is asked for: chunks of one byte, of odd sizes,
// of the window and of the largest size give the same bytes (matches carried over every
// kind of chunk end), and so does the whole stream decoded from memory.
TEST(Decoder, AnyChunkSizeGivesTheSameBytes) {
  std::vector<uint8_t> lib = ph::slurp(ph::fixture("SAMPLE.RED"));
  ph::LibMember m = ph::parse_lib(lib).at(0);  // CHUNKS.TXT
  std::vector<uint8_t> want = ph::slurp(ph::fixture("orig/CHUNKS.TXT"));
  for (uint32_t chunk : {1u, 7u, 255u, 8191u, 8192u, 8193u, LH5_CHUNK_MAX}) {
    SCOPED_TRACE(chunk);
    ph::Expansion e;
    e.pieces.push_back(ph::Piece{lib, m.data_pos, m.h.stored_size, true, TECH_LH5});
    EXPECT_EQ(ph::run(e, m.h.orig_size, true, chunk), 0);
    EXPECT_TRUE(e.out == want);
  }
  std::vector<uint8_t> stream = ph::unblocked(std::vector<uint8_t>(
      lib.begin() + static_cast<long>(m.data_pos), lib.begin() + static_cast<long>(m.data_pos + m.h.stored_size)));
  std::vector<uint8_t> out(want.size());
  EXPECT_EQ(lh5_decompress(stream.data(), stream.size(), out.data(), out.size()), lh5_ok);
  EXPECT_TRUE(out == want);
}

// The split file: three one-block fragments in three libraries, joined through the
// reader's next-fragment callback; a fragment that cannot be used ends the expansion.
TEST(Decoder, SplitFileJoinsItsFragments) {
  for (bool bad : {false, true}) {
    ph::Expansion e;
    for (const char* name : {"DISK1.RED", "DISK2.RED", "DISK3.RED"}) {
      std::vector<uint8_t> lib = ph::slurp(ph::fixture(name));
      ph::LibMember m = ph::parse_lib(lib).at(0);
      e.pieces.push_back(ph::Piece{lib, m.data_pos, m.h.stored_size, (m.h.piece_flags & 1) != 0, m.h.technique});
    }
    if (bad) e.pieces[1].technique = 1;
    std::vector<uint8_t> want = ph::slurp(ph::fixture("orig/SPLIT.BIN"));
    int rc = ph::run(e, static_cast<uint32_t>(want.size()));
    if (!bad) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(e.out == want);
      EXPECT_TRUE(e.messages.empty());
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(e.messages, std::vector<std::string>{"Das Entpacken abgebrochen"});
    }
  }
}

// A flipped byte in the third block: fatal mode stops with the corruption report and
// keeps what was written before; the other mode reports through the error callback.
TEST(Decoder, DamagedThirdBlock) {
  for (uint32_t buf_size : {4096u, 28672u}) {
    std::vector<uint8_t> lib = ph::slurp(ph::fixture("SAMPLE.RED"));
    LibMember m = ph::parse_lib(lib).at(2);  // NOISE.BIN, five blocks
    ASSERT_GT(m.h.stored_size, 3 * 4096u);
    lib[m.data_pos + 2 * 4096 + 100] ^= 0x10;
    std::vector<uint8_t> out;
    std::vector<std::string> messages;
    EXPECT_EQ(ph::expand(lib, m, &out, &messages, true, buf_size), 1);
    EXPECT_EQ(messages, std::vector<std::string>{CORRUPT});
    std::vector<uint8_t> want = ph::slurp(ph::fixture("orig/NOISE.BIN"));
    ASSERT_LE(out.size(), want.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
    if (buf_size == 4096) {
      EXPECT_GT(out.size(), 0u);  // the first blocks came out before the damage
    }

    ph::expand(lib, m, &out, &messages, false, buf_size);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Zerst\x94rte Eingabedatei: raw_in_more");
  }
}

// A stream cut short while output is still owed keeps its report; a stream with no slack
// after its last bit (EXACT.BIN above, and the constant block here) expands cleanly.
TEST(Decoder, ReadingPastTheEnd) {
  std::vector<uint8_t> lib = ph::slurp(ph::fixture("SAMPLE.RED"));
  LibMember m = ph::parse_lib(lib).at(0);  // CHUNKS.TXT
  std::vector<uint8_t> stream = ph::unblocked(
      std::vector<uint8_t>(lib.begin() + static_cast<long>(m.data_pos),
                           lib.begin() + static_cast<long>(m.data_pos + m.h.stored_size)));
  stream.resize(stream.size() / 2);
  std::vector<uint8_t> out;
  std::vector<std::string> messages;
  EXPECT_EQ(ph::expand_stream(stream, m.h.orig_size, &out, &messages), 1);
  EXPECT_EQ(messages, std::vector<std::string>{"raw_in_more: attempted to return EOF twice"});

  // Three bytes of stream (one constant block of 'A's): the look-ahead asks for bytes
  // past the end that no symbol uses.
  ph::BitWriter w;
  w.constant_block(100, 'A');
  ASSERT_EQ(w.bytes.size(), 7u);
  messages.clear();
  EXPECT_EQ(ph::expand_stream(w.bytes, 100, &out, &messages), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(out, std::vector<uint8_t>(100, 'A'));
}

// Hand-made streams: a symbol count of 0 is a block of 65536 symbols; hostile tables and
// distances end the expansion with a report.
struct BadCase {
  const char* what;
  void (*build)(ph::BitWriter&);
  uint32_t out_size;
  const char* report;  // null: expands cleanly
};
const BadCase BAD_CASES[] = {
    {"count 0 is 65536 symbols",
     [](ph::BitWriter& w) { w.constant_block(0, 'A'), w.constant_block(1, 'B'); }, 65537, nullptr},
    {"match before the start", [](ph::BitWriter& w) { w.constant_block(5, 256); }, 10,
     "Bad match distance"},
    {"constant literal out of range", [](ph::BitWriter& w) {
       w.put(1, 16), w.put(0, 5), w.put(0, 5), w.put(0, 9), w.put(511, 9);
     }, 1, "Bad table"},
    {"incomplete code-length code", [](ph::BitWriter& w) {
       w.put(1, 16), w.put(1, 5), w.put(1, 3), w.put(0, 16);  // one length-1 code
     }, 1, "Bad table"},
    {"code-length count above 19", [](ph::BitWriter& w) { w.put(1, 16), w.put(25, 5); }, 1,
     "Bad table"},
    {"length above 16", [](ph::BitWriter& w) {
       w.put(1, 16), w.put(2, 5), w.put(0xFFFF, 16), w.put(0, 16);  // a length of 20
     }, 1, "Bad table"},
    {"zero run past 510", [](ph::BitWriter& w) {
       // code-length code: symbols 0..2 with lengths 1, 2, 2 (complete)
       w.put(1, 16), w.put(3, 5), w.put(1, 3), w.put(2, 3), w.put(2, 3), w.put(0, 2);
       w.put(10, 9);                      // ten code-length symbols follow
       for (int i = 0; i < 2; i++) w.put(3, 2), w.put(511, 9);  // symbol 2: 20 + 511 zeros
     }, 1, "Bad table"},
};

TEST(Decoder, HandMadeStreams) {
  for (const BadCase& c : BAD_CASES) {
    SCOPED_TRACE(c.what);
    ph::BitWriter w;
    c.build(w);
    w.put(0, 32);
    std::vector<uint8_t> out;
    std::vector<std::string> messages;
    int rc = ph::expand_stream(w.bytes, c.out_size, &out, &messages);
    if (!c.report) {
      EXPECT_EQ(rc, 0);
      std::vector<uint8_t> want(65536, 'A');
      want.push_back('B');
      EXPECT_TRUE(out == want);
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(rc, 1);
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages[0], c.report);
    }
  }
}

}  // namespace
