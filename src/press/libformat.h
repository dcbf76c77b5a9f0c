// Library files: members one after the other, each behind a 41-byte sub-file header
// ("RR", record type 1, header length 41, date and time, sizes, CRCs, fragment number,
// piece flags, technique, 8.3 name, header CRC). Reading and checking one header, and
// the DOS 8.3 wildcard comparison of member names.
#pragma once
#include <cstdint>

constexpr uint32_t SUB_HEADER_SIZE = 41;

enum : uint8_t {
  TECH_STORED = 1,
  TECH_STORED_ALT = 9,
  TECH_LH5 = 11,
};

struct SubFileHeader {
  uint16_t time;        // DOS file time
  uint16_t date;        // DOS file date
  uint32_t stored_size;
  uint32_t orig_size;
  uint16_t crc_stored;
  uint16_t crc_orig;
  uint16_t piece;       // fragment number, 0 for a whole file
  uint16_t piece_flags; // bit 0: last (or only) piece
  uint16_t technique;   // low byte: 1 or 9 stored, 11 compressed
  char name[13];        // NUL-terminated
};

// What is wrong with a header, in the order of the checks.
enum HeaderFault {
  HEADER_OK = 0,
  HEADER_SHORT,     // fewer than 4 bytes: end of the library, no report
  HEADER_NO_MAGIC,  // kind A: no "RR" or a header length other than 41
  HEADER_CUT,       // kind B: the rest of the header is missing
  HEADER_TYPE,      // kind C: record type other than 1
  HEADER_CRC,       // kind D: header CRC wrong
};

// Checks avail bytes of raw header data and fills *out (cleared first). The name is
// always NUL-terminated.
HeaderFault sub_header_parse(const uint8_t* raw, uint32_t avail, SubFileHeader* out);

// Builds the 41 bytes of a header, header CRC included (the library writer's side).
void sub_header_build(const SubFileHeader& h, uint8_t raw[SUB_HEADER_SIZE]);

// The report lines of a fault (up to two; the second may be null); %d in the first line
// of HEADER_TYPE takes the record type.
const char* const* sub_header_fault_lines(HeaderFault fault);

bool technique_known(uint16_t technique);  // 1, 9 or 11 in the low byte
bool technique_stored(uint16_t technique);

// DOS 8.3 comparison: base name and extension compared separately, letters without regard
// to case, "?" any one character, "*" the rest of its part. A trailing "." of the name is
// ignored.
bool dos_name_match(const char* pattern, const char* name);
