// LHA archive headers, levels 0, 1 and 2.
//
//   level 0/1: size(1) sum(1) method(5) packed(4) orig(4) time(2) date(2) attr(1)
//              level(1) namelen(1) name crc(2) [level 1: os(1) next-ext-size(2)]
//   level 2:   size(2) method(5) packed(4) orig(4) unixtime(4) attr(1) level(1)
//              crc(2) os(1) next-ext-size(2)
// Extended headers (levels 1 and 2): type(1) data next-ext-size(2), the size counting
// all three; a size of 0 ends the chain. On level 1 the packed size counts them too.
#include "lzh.h"

#include "platform/dostime.h"
#include "platform/names.h"

namespace {

uint16_t g16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t g32(const uint8_t* p) {
  return static_cast<uint32_t>(g16(p)) | static_cast<uint32_t>(g16(p + 2)) << 16;
}

// Walks a chain of extended headers in image[p, end), the first of size next. Takes
// the file name (type 1). Returns the position after the chain, or 0 when a size is
// below 3 or runs past end.
size_t ext_chain(const uint8_t* image, size_t p, size_t end, uint16_t next, LzhMember* m) {
  while (next) {
    if (next < 3 || next > end - p) return 0;
    if (image[p] == 1) m->name.assign(reinterpret_cast<const char*>(image + p + 1), next - 3u);
    p += next;
    next = g16(image + p - 2);
  }
  return p;
}

}  // namespace

bool parse_lzh(const uint8_t* a, size_t size, std::vector<LzhMember>* out, std::string* err) {
  size_t pos = 0;
  while (pos < size && a[pos] != 0) {
    auto fail = [&](const char* what) {
      *err = std::string(what) + " (header at offset " + std::to_string(pos) + ")";
      return false;
    };
    if (size - pos < 22) return fail("header cut short");
    const uint8_t* h = a + pos;
    int level = h[20];
    LzhMember m;
    m.method.assign(reinterpret_cast<const char*>(h + 2), 5);
    m.packed = g32(h + 7);
    m.orig_size = g32(h + 11);
    if (level == 0 || level == 1) {
      size_t hsize = h[0] + 2u;
      size_t nlen = h[21];
      size_t fixed = 24 + nlen + (level == 1 ? 3 : 0);  // through the CRC (and OS, ext size)
      if (hsize < fixed) return fail("header shorter than its fields");
      if (hsize > size - pos) return fail("header cut short");
      uint8_t sum = 0;
      for (size_t i = 2; i < hsize; i++) sum = static_cast<uint8_t>(sum + h[i]);
      if (sum != h[1]) return fail("header checksum wrong");
      m.name.assign(reinterpret_cast<const char*>(h + 22), nlen);
      m.dos_time = g16(h + 15);
      m.dos_date = g16(h + 17);
      m.crc_arc = g16(h + 22 + nlen);
      m.data_pos = pos + hsize;
      if (level == 1) {
        size_t start = pos + hsize;
        size_t end = ext_chain(a, start, size, g16(h + hsize - 2), &m);
        if (end == 0) return fail("extended header size wrong");
        if (end - start > m.packed) return fail("extended headers larger than the packed size");
        m.packed -= static_cast<uint32_t>(end - start);
        m.data_pos = end;
      }
    } else if (level == 2) {
      size_t hsize = g16(h);
      if (hsize < 26) return fail("header shorter than its fields");
      if (hsize > size - pos) return fail("header cut short");
      dos_pack_time(int64_t(g32(h + 15)), &m.dos_date, &m.dos_time);  // clamped to DOS dates
      m.crc_arc = g16(h + 21);
      if (ext_chain(a, pos + 26, pos + hsize, g16(h + 24), &m) == 0)
        return fail("extended header size wrong");
      m.data_pos = pos + hsize;
    } else {
      return fail("unsupported header level");
    }
    if (m.packed > size - m.data_pos) return fail("archive cut short");
    size_t slash = m.name.find_last_of("/\\\xff");
    if (slash != std::string::npos) m.name = m.name.substr(slash + 1);
    for (char& c : m.name) c = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c)));
    pos = m.data_pos + m.packed;
    out->push_back(std::move(m));
  }
  return true;
}
