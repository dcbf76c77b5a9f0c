// CRC-16 check values and the wide loops against the byte loop.
#include <gtest/gtest.h>

#include <random>

#include "press/press_harness.h"

namespace {

uint16_t crc_of(const std::string& s) {
  uint16_t c = 0xFFFF;
  updcrc(&c, s.data(), static_cast<uint32_t>(s.size()));
  return c;
}

TEST(Crc, CheckValues) {
  EXPECT_EQ(crc_of("123456789"), 0x29B1);
  EXPECT_EQ(crc_of("abc"), 0x514A);
  EXPECT_EQ(crc_of(std::string("abc\x51\x4A")), 0);
  EXPECT_EQ(crc_of(""), 0xFFFF);
}

TEST(Crc, AnySplitGivesTheSameValue) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(1000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  uint16_t whole = 0xFFFF;
  updcrc(&whole, data.data(), 1000);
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

}  // namespace
