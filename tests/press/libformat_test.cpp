// Sub-file headers: the checks in their order, the report lines and the 8.3 wildcard
// comparison.
#include <gtest/gtest.h>

#include <algorithm>

#include "press/libscan.h"
#include "press/press_harness.h"

namespace {

// Builds a sound 41-byte header with a different value in each field, so two swapped fields would
// show up in the parse test. The fault cases break copies of it one byte at a time.
std::vector<uint8_t> good_header() {
  SubFileHeader h{};
  h.time = 0x5A21;
  h.date = 0x1C6C;
  h.stored_size = 1234;
  h.orig_size = 5678;
  h.crc_stored = 0xBEEF;
  h.crc_orig = 0x1234;
  h.piece = 2;
  h.piece_flags = 1;
  h.technique = TECH_LH5;
  std::strcpy(h.name, "README.TXT");
  // sub_header_build gets only a pointer, so the buffer must have its full size before the call.
  std::vector<uint8_t> raw(SUB_HEADER_SIZE);
  sub_header_build(h, raw.data());
  return raw;
}

TEST(SubHeader, BuildAndParseAgree) {
  std::vector<uint8_t> raw = good_header();
  uint16_t crc = 0xFFFF;
  // Bytes 2 to 40 are the header without its two magic bytes but with the stored CRC at 39 and 40.
  // Running a CRC over its own value leaves 0, so the expected CRC need not be written here.
  updcrc(&crc, raw.data() + 2, 39);
  EXPECT_EQ(crc, 0);  // the header CRC sits high byte first at the end
  SubFileHeader h;
  ASSERT_EQ(sub_header_parse(raw.data(), SUB_HEADER_SIZE, &h), HEADER_OK);
  EXPECT_EQ(h.time, 0x5A21);
  EXPECT_EQ(h.date, 0x1C6C);
  EXPECT_EQ(h.stored_size, 1234u);
  EXPECT_EQ(h.orig_size, 5678u);
  EXPECT_EQ(h.crc_stored, 0xBEEF);
  EXPECT_EQ(h.crc_orig, 0x1234);
  EXPECT_EQ(h.piece, 2);
  EXPECT_EQ(h.piece_flags, 1);
  EXPECT_EQ(h.technique, TECH_LH5);
  EXPECT_STREQ(h.name, "README.TXT");
}

// Each case spoils one byte or shortens the count. A changed record type or header length also
// makes the CRC wrong, yet the earlier fault is expected, which is what pins the order of the
// checks.
TEST(SubHeader, FaultsInCheckOrder) {
  struct {
    const char* what;
    size_t offset;  // byte to change (or the length to cut to, for cut cases)
    uint8_t value;
    // The length the parser is told. The vector itself keeps all 41 bytes, so a cut header is made
    // by this count alone.
    uint32_t avail;
    HeaderFault fault;
  } cases[] = {
      {"three bytes", 0, 'R', 3, HEADER_SHORT},
      {"magic", 1, 'X', 41, HEADER_NO_MAGIC},
      {"header length", 3, 40, 41, HEADER_NO_MAGIC},
      {"cut after magic", 0, 'R', 30, HEADER_CUT},
      {"record type", 2, 2, 41, HEADER_TYPE},
      {"flipped size byte", 9, 0x55, 41, HEADER_CRC},
      {"flipped name byte", 27, 'X', 41, HEADER_CRC},
      {"flipped CRC byte", 40, 0, 41, HEADER_CRC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> raw = good_header();
    raw[c.offset] = c.value;
    // Left uninitialised: the checks below hold only if the parser clears the fields even when it
    // reports a fault.
    SubFileHeader h;
    EXPECT_EQ(sub_header_parse(raw.data(), c.avail, &h), c.fault);
    EXPECT_EQ(h.stored_size, 0u);
    EXPECT_EQ(h.name[0], '\0');
  }
  EXPECT_STREQ(sub_header_fault_lines(HEADER_NO_MAGIC)[0],
               "Zerst\x94rte Bibliotheksdatei - Konnte den Sub-File Header nicht finden.");
  EXPECT_EQ(sub_header_fault_lines(HEADER_NO_MAGIC)[1], nullptr);
  // The literal is split after \x84 because a hex escape swallows every hex digit after it, and
  // the d of "digt" is one.
  EXPECT_STREQ(sub_header_fault_lines(HEADER_CUT)[1],
               "vor dem Ende (die Datei ist m\x94glicherweise ernsthaft besch\x84" "digt)");
  // The line is a format string: %d is still in it, to be filled in with the record type.
  EXPECT_STREQ(sub_header_fault_lines(HEADER_TYPE)[0],
               "Corrupted library file - Unknown record type %d.  This compressed");
  EXPECT_STREQ(sub_header_fault_lines(HEADER_CRC)[1],
               "is corrupted and unreadable beyond this point.");
}

// A header followed by stored bytes of 'x', also for TECH_LH5, where they are no real stream. The
// data CRCs stay 0, so these members suit the walk but not an expansion.
std::vector<uint8_t> member(const char* name, uint32_t stored, uint16_t technique) {
  SubFileHeader h{};
  h.stored_size = h.orig_size = stored;
  h.technique = technique;
  std::strcpy(h.name, name);
  std::vector<uint8_t> raw(SUB_HEADER_SIZE);
  sub_header_build(h, raw.data());
  raw.resize(SUB_HEADER_SIZE + stored, 'x');
  return raw;
}

int32_t read_vector(void* context, uint64_t pos, uint8_t* buffer, uint32_t count) {
  const std::vector<uint8_t>& v = *static_cast<const std::vector<uint8_t>*>(context);
  // Must come before the subtraction below, which would wrap to a huge count for a position past
  // the end.
  if (pos >= v.size()) return 0;
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, v.size() - pos));
  std::memcpy(buffer, v.data() + pos, n);
  return static_cast<int32_t>(n);
}

// The walk over a library: members in order with their places; the entry that ends the
// walk (a damaged header with the name it claims, an unknown technique, data past the
// end) comes last.
TEST(LibraryScan, WalksToTheEndOrTheEntryThatEndsIt) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
    size_t entries;
    HeaderFault fault;
    bool known, cut;
  };
  std::vector<uint8_t> bad = member("BAD.TXT", 3, TECH_STORED);
  // Changed after the CRC was computed, so the header fails its check. The flip leaves the first
  // three letters of the name intact for the claimed_name check.
  bad[30] ^= 1;
  std::vector<uint8_t> cut = member("CUT.TXT", 100, TECH_STORED);
  // Leaves the 41-byte header and 19 of the 100 data bytes it promises.
  cut.resize(60);
  const Case cases[] = {
      {"sound", member("C.TXT", 0, TECH_STORED), 3, HEADER_OK, true, false},
      {"damaged header", bad, 3, HEADER_CRC, false, false},
      {"unknown technique", member("D.TXT", 3, 7), 3, HEADER_OK, false, false},
      {"data past the end", cut, 3, HEADER_OK, true, true},
      {"a few bytes left", {'R', 'R'}, 3, HEADER_SHORT, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> lib = member("A.TXT", 5, TECH_STORED);
    std::vector<uint8_t> b = member("B.TXT", 4100, TECH_LH5);
    lib.insert(lib.end(), b.begin(), b.end());
    lib.insert(lib.end(), c.tail.begin(), c.tail.end());
    LibraryScan scan(read_vector, &lib, lib.size());
    std::vector<LibEntry> got;
    LibEntry e;
    while (scan.next(&e)) got.push_back(e);
    // An ASSERT, since got[1] and got[2] are read below and a short walk would index past the end.
    ASSERT_EQ(got.size(), c.entries);
    EXPECT_STREQ(got[1].h.name, "B.TXT");
    // A.TXT takes 41 + 5 = 46 bytes, so B.TXT starts at 46 and its data at 46 + 41 = 87.
    EXPECT_EQ(got[1].header_pos, 46u);
    EXPECT_EQ(got[1].data_pos, 87u);
    EXPECT_EQ(got[1].next_pos, 87u + 4100);
    EXPECT_EQ(got[2].fault, c.fault);
    EXPECT_EQ(got[2].known, c.known);
    EXPECT_EQ(got[2].cut, c.cut);
    if (c.fault == HEADER_CRC) {
      EXPECT_EQ(std::string(got[2].claimed_name).substr(0, 3), "BAD");
    }
  }
}

// The two numbers must be equal: with 2 as the first, both 3 and 0 are out of order. A stored
// fragment is refused even when its number fits.
TEST(LibraryScan, SplitFragmentsFollowInOrderAndCompressed) {
  EXPECT_EQ(split_continues(2, 2, TECH_LH5), split_ok);
  EXPECT_EQ(split_continues(2, 3, TECH_LH5), split_out_of_order);
  EXPECT_EQ(split_continues(2, 0, TECH_LH5), split_out_of_order);
  EXPECT_EQ(split_continues(2, 2, TECH_STORED), split_not_compressed);
  EXPECT_EQ(split_continues(2, 2, 0x100 | TECH_LH5), split_ok);  // the low byte counts
}

// Name and extension are compared apart and without regard to case. A pattern with no dot asks for
// an empty extension, so "*" takes README but not README.TXT, while "*.*" takes README too. A ?
// also matches a missing character at the end, as in "AB?" against AB.
TEST(SubHeader, DosNameMatch) {
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.EXE", "SETUP.EXE", true},   {"*.EXE", "SETUP.COM", false},
      {"*.*", "README", true},        {"*", "README", true},
      {"*", "README.TXT", false},     {"read*.t?t", "README.TXT", true},
      {"R?ADME.TXT", "README.TXT", true}, {"README", "README.", true},
      {"AB?", "AB", true},            {"AB", "ABC", false},
      {"S*.E*", "SETUP.EXE", true},   {"?.TXT", "AB.TXT", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_name_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
