// Reading LHA archives (header levels 0, 1 and 2) from a byte image. Every header field
// is checked against the bytes that are there: a header that claims more than the image
// holds, or an extended header shorter than its own size field, makes the archive
// damaged instead of being read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LzhMember {
  std::string name;    // upper case, without directory
  std::string method;  // "-lh5-", "-lh0-"
  uint32_t orig_size = 0;
  uint16_t dos_time = 0, dos_date = 0;
  uint16_t crc_arc = 0;
  size_t data_pos = 0;   // the packed data in the image
  uint32_t packed = 0;
};

// Reads the members of an archive image. False with *err saying what is wrong.
bool parse_lzh(const uint8_t* image, size_t size, std::vector<LzhMember>* out, std::string* err);
