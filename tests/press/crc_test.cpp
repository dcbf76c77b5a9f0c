// CRC-16 check values, the eight-byte loop against the byte loop, and calc_crc's reads.
#include <gtest/gtest.h>

#include <random>

#include "press/press_harness.h"

namespace {

// Runs the CRC over known strings, over random data cut in different places, and over an in-memory
// file read through calc_crc. The caller holds the running value, starting at FFFFh, so one CRC
// can be carried across several updcrc calls.
uint16_t crc_of(const std::string& s) {
  uint16_t c = 0xFFFF;
  updcrc(&c, s.data(), static_cast<uint32_t>(s.size()));
  return c;
}

TEST(Crc, CheckValues) {
  EXPECT_EQ(crc_of("123456789"), 0x29B1);
  EXPECT_EQ(crc_of("abc"), 0x514A);
  // Appending the CRC of "abc", 514Ah, high byte first brings the result to 0.
  EXPECT_EQ(crc_of(std::string("abc\x51\x4A")), 0);
  EXPECT_EQ(crc_of(""), 0xFFFF);
}

TEST(Crc, AnySplitGivesTheSameValue) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(1000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  uint16_t whole = 0xFFFF;
  updcrc(&whole, data.data(), 1000);
  // The cuts at 7, 8 and 9 fall around the eight-byte step.
  for (uint32_t cut : {1u, 7u, 8u, 9u, 333u, 999u}) {
    uint16_t c = 0xFFFF;
    updcrc(&c, data.data(), cut);
    updcrc(&c, data.data() + cut, 1000 - cut);
    EXPECT_EQ(c, whole) << cut;
  }
  uint16_t bytewise = 0xFFFF;
  for (uint8_t b : data) updcrc(&bytewise, &b, 1);
  EXPECT_EQ(bytewise, whole);
}

std::vector<uint32_t> reads;
int32_t counting_read(int h, void* buf, uint32_t n) {
  reads.push_back(n);
  return ph::mem_read(h, buf, n);
}

TEST(Crc, CalcCrcReadsInChunksAndReportsShortReads) {
  ph::setup();
  // Must follow ph::setup, which replaces all of press_io.
  press_io.read = counting_read;
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 31 + 7);
  int h = ph::mem_open(data);
  uint16_t c = 0xFFFF;
  reads.clear();
  EXPECT_EQ(calc_crc(&c, h, 100000, 0, nullptr), 0);
  // 3 * 30720 = 92160, which leaves 7840.
  EXPECT_EQ(reads, (std::vector<uint32_t>{30720, 30720, 30720, 7840}));
  uint16_t want = 0xFFFF;
  updcrc(&want, data.data(), 100000);
  EXPECT_EQ(c, want);

  c = 0x1234;
  // A length of zero returns 255 and leaves the CRC alone.
  EXPECT_EQ(calc_crc(&c, h, 0, 0, nullptr), 255);
  EXPECT_EQ(c, 0x1234);

  uint8_t buf[1000];
  ph::mem(h).pos = 100000 - 1500;
  // 1500 bytes remain: the first 1000 arrive, the second chunk gets only 500.
  EXPECT_EQ(calc_crc(&c, h, 5000, sizeof buf, buf), 1);  // a full chunk comes back short
  ph::mem(h).pos = 100000 - 1500;
  // After one full chunk 600 are wanted and 500 come.
  EXPECT_EQ(calc_crc(&c, h, 1600, sizeof buf, buf), 2);  // the last part comes back short
}

}  // namespace
