// Sub-file headers: the checks in their order, the report lines, h_read through the I/O
// hooks, and the 8.3 wildcard comparison.
#include <gtest/gtest.h>

#include "press/press_harness.h"

namespace {

// Builds one valid sub-file header and uses it as the base for the tests: parsed back unchanged,
// damaged one byte at a time to show which fault is found first, and read through a file handle
// with a report hook. The header takes 41 bytes: two magic bytes, then 39 that the CRC check
// covers. The wildcard test at the end stands apart and needs no header.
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
  std::vector<uint8_t> raw(SUB_HEADER_SIZE);
  sub_header_build(h, raw.data());
  return raw;
}

TEST(SubHeader, BuildAndParseAgree) {
  std::vector<uint8_t> raw = good_header();
  uint16_t crc = 0xFFFF;
  // Skips the magic and includes the stored CRC, which is why an intact header gives 0 and not the
  // CRC itself.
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

TEST(SubHeader, FaultsInCheckOrder) {
  struct {
    const char* what;
    size_t offset;  // byte to change (or the length to cut to, for cut cases)
    uint8_t value;
    // The length told to the parser; the buffer itself keeps its 41 bytes.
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
    // The R in the short and cut cases is the byte already there, so only the length is at fault.
    // The changed record type would break the CRC too, yet HEADER_TYPE is expected, so the type is
    // checked first.
    raw[c.offset] = c.value;
    SubFileHeader h;
    EXPECT_EQ(sub_header_parse(raw.data(), c.avail, &h), c.fault);
    // h starts uninitialised, so these hold only if a failed parse clears it.
    EXPECT_EQ(h.stored_size, 0u);
    EXPECT_EQ(h.name[0], '\0');
  }
  EXPECT_STREQ(sub_header_fault_lines(HEADER_NO_MAGIC)[0],
               "Zerst\x94rte Bibliotheksdatei - Konnte den Sub-File Header nicht finden.");
  EXPECT_EQ(sub_header_fault_lines(HEADER_NO_MAGIC)[1], nullptr);
  // The literal is split because the d after \x84 would count as a hex digit.
  EXPECT_STREQ(sub_header_fault_lines(HEADER_CUT)[1],
               "vor dem Ende (die Datei ist m\x94glicherweise ernsthaft besch\x84" "digt)");
  // The %d is still in the text: the line is a format for the record type.
  EXPECT_STREQ(sub_header_fault_lines(HEADER_TYPE)[0],
               "Corrupted library file - Unknown record type %d.  This compressed");
  EXPECT_STREQ(sub_header_fault_lines(HEADER_CRC)[1],
               "is corrupted and unreadable beyond this point.");
}

std::vector<std::string> reported;
void report(HeaderFault fault, int type, const char* tag) {
  reported.push_back(std::to_string(fault) + "/" + std::to_string(type) + "/" + tag);
}

TEST(SubHeader, HReadReportsOnlyWithATag) {
  ph::setup();
  libformat_report = report;
  reported.clear();
  std::vector<uint8_t> lib = good_header();
  std::vector<uint8_t> bad = lib;
  // The CRC is left stale, but the type check comes first and reports type 7.
  bad[2] = 7;
  lib.insert(lib.end(), bad.begin(), bad.end());
  int h = ph::mem_open(lib);
  SubFileHeader out;
  EXPECT_EQ(h_read(h, &out, "join"), 0);
  EXPECT_STREQ(out.name, "README.TXT");
  EXPECT_EQ(h_read(h, &out, "join"), 1);
  EXPECT_EQ(h_read(h, &out, "join"), 1);  // end of the image: no report
  // Back to the start of the second, bad header, this time read without a tag.
  ph::mem(h).pos = 41;
  EXPECT_EQ(h_read(h, &out, nullptr), 1);
  // Four calls, three of them failing, leave a single report.
  EXPECT_EQ(reported, std::vector<std::string>{"4/7/join"});
  // The hook is global and would otherwise stay set for later tests.
  libformat_report = nullptr;
}

TEST(SubHeader, DosNameMatch) {
  // A * stops at the dot, so "*" takes README but not README.TXT, while "*.*" also takes a name
  // without extension. A ? may match nothing at the end of a part, as AB? does with AB, and letter
  // case is ignored.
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
