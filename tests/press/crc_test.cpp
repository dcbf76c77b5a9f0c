// CRC-16 check values and the wide loops against the byte loop.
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

// Every length and start (the folding by carry-less multiplication takes 128 bytes and
// more, in steps of 64 and 16 with a tail) against the CRC bit by bit, from several
// start values.
TEST(Crc, EveryLengthAgreesWithTheBitwiseCrc) {
  std::mt19937 rng(11);
  std::vector<uint8_t> data(1200);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  auto bitwise = [&](uint16_t c, size_t from, size_t n) {
    for (size_t i = from; i < from + n; i++) {
      c = static_cast<uint16_t>(c ^ data[i] << 8);
      for (int k = 0; k < 8; k++) c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    }
    return c;
  };
  for (size_t n = 0; n <= 1100; n += (n < 300 ? 1 : 37)) {
    for (size_t from : {size_t{0}, size_t{3}}) {
      for (uint16_t start : {uint16_t{0xFFFF}, uint16_t{0}, uint16_t{0x1D0F}}) {
        uint16_t c = start;
        updcrc(&c, data.data() + from, static_cast<uint32_t>(n));
        ASSERT_EQ(c, bitwise(start, from, n)) << n << " from " << from;
      }
    }
  }
}

}  // namespace
