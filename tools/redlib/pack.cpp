// LHA archive reading (header levels 0, 1 and 2) and library writing.
#include "pack.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "hostio.h"
#include "press/crc.h"
#include "press/libformat.h"
#include "press/press.h"

namespace {

struct LzhMember {
  std::string name;
  std::string method;  // "-lh5-", "-lh0-"
  uint32_t orig_size;
  uint16_t dos_time, dos_date;
  uint16_t crc_arc;
  std::vector<uint8_t> data;
};

uint16_t g16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t g32(const uint8_t* p) { return static_cast<uint32_t>(g16(p)) | static_cast<uint32_t>(g16(p + 2)) << 16; }

void unix_to_dos(uint32_t t, uint16_t* date, uint16_t* tim) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  *date = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  *tim = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

bool read_lzh(const std::string& path, std::vector<LzhMember>& out, std::string& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> a((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t pos = 0;
  while (pos < a.size() && a[pos] != 0) {
    if (pos + 22 > a.size()) break;
    const uint8_t* h = &a[pos];
    int level = h[20];
    LzhMember m;
    m.method.assign(reinterpret_cast<const char*>(h + 2), 5);
    uint32_t packed = g32(h + 7);
    m.orig_size = g32(h + 11);
    size_t data_pos, ext_pos;
    uint32_t ext_total = 0;
    if (level == 0 || level == 1) {
      size_t hsize = h[0] + 2u;
      size_t nlen = h[21];
      m.name.assign(reinterpret_cast<const char*>(h + 22), nlen);
      m.dos_time = g16(h + 15);
      m.dos_date = g16(h + 17);
      m.crc_arc = g16(h + 22 + nlen);
      data_pos = pos + hsize;
      if (level == 1) {
        ext_pos = pos + hsize - 2;
        uint16_t next = g16(&a[ext_pos]);
        size_t p = pos + hsize;
        while (next) {
          if (p + next > a.size()) break;
          if (a[p] == 1) m.name.assign(reinterpret_cast<const char*>(&a[p + 1]), next - 3u);
          ext_total += next;
          p += next;
          next = g16(&a[p - 2]);
        }
        data_pos = p;
        packed -= ext_total;
      }
    } else if (level == 2) {
      size_t hsize = g16(h);
      uint32_t t = g32(h + 15);
      unix_to_dos(t, &m.dos_date, &m.dos_time);
      m.crc_arc = g16(h + 21);
      size_t p = pos + 24;
      uint16_t next = g16(h + 24);
      p += 2;
      while (next && p + next <= pos + hsize) {
        if (a[p] == 1) m.name.assign(reinterpret_cast<const char*>(&a[p + 1]), next - 3u);
        p += next;
        next = g16(&a[p - 2]);
      }
      data_pos = pos + hsize;
    } else {
      err = path + ": unsupported header level";
      return false;
    }
    if (data_pos + packed > a.size()) {
      err = path + ": archive cut short";
      return false;
    }
    m.data.assign(a.begin() + static_cast<long>(data_pos), a.begin() + static_cast<long>(data_pos + packed));
    size_t slash = m.name.find_last_of("/\\\xff");
    if (slash != std::string::npos) m.name = m.name.substr(slash + 1);
    for (char& c : m.name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    out.push_back(std::move(m));
    pos = data_pos + packed;
  }
  return true;
}

// The member's data with a CRC after every 4094 stream bytes.
std::vector<uint8_t> with_block_crcs(const std::vector<uint8_t>& s) {
  std::vector<uint8_t> d;
  const uint32_t step = PRESS_BLOCK - 2;
  for (size_t off = 0; off < s.size() || off == 0; off += step) {
    size_t n = s.size() - off < step ? s.size() - off : step;
    uint16_t crc = 0xFFFF;
    updcrc(&crc, s.data() + off, static_cast<uint32_t>(n));
    d.insert(d.end(), s.begin() + static_cast<long>(off), s.begin() + static_cast<long>(off + n));
    d.push_back(static_cast<uint8_t>(crc >> 8));
    d.push_back(static_cast<uint8_t>(crc));
    if (s.empty()) break;
  }
  return d;
}

std::string press_msg;
void on_msg(const char* t) {
  if (press_msg.empty()) press_msg = t;
}

// Expands the blocked stream from a temporary file; CRCs of the result.
bool verify(const std::vector<uint8_t>& blocked, uint32_t orig, uint16_t* crc, uint16_t* arc,
            std::string& err) {
  char name[] = "/tmp/redlib-pack-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return false;
  close(fd);
  {
    std::ofstream o(name, std::ios::binary);
    o.write(reinterpret_cast<const char*>(blocked.data()), static_cast<long>(blocked.size()));
  }
  int in = host_open(name, "rb");
  int out = host_open_sink();
  host_want_arc(out);
  press_msg.clear();
  int rc = press(PRESS_EXPAND, 0, in, out, nullptr, nullptr, on_msg, on_msg,
                 static_cast<uint32_t>(blocked.size()), orig, nullptr, nullptr, 1, 1, 1);
  *crc = host_crc(out);
  *arc = host_crc_arc(out);
  host_close(in);
  host_close(out);
  std::remove(name);
  if (rc != 0 || !press_msg.empty()) {
    err = press_msg;
    return false;
  }
  return true;
}

}  // namespace

int pack_command(const std::vector<std::string>& libs, const std::vector<std::string>& archives,
                 unsigned blocks_per_fragment) {
  std::vector<std::ofstream> outs;
  for (const auto& l : libs) {
    outs.emplace_back(l, std::ios::binary | std::ios::trunc);
    if (!outs.back()) {
      std::fprintf(stderr, "redlib: cannot create %s\n", l.c_str());
      return 1;
    }
  }
  size_t cur = 0;
  for (const auto& arch : archives) {
    std::vector<LzhMember> members;
    std::string err;
    if (!read_lzh(arch, members, err)) {
      std::fprintf(stderr, "redlib: %s\n", err.c_str());
      return 1;
    }
    for (auto& m : members) {
      if (m.name.empty() || m.name.size() > 12) {
        std::fprintf(stderr, "redlib: %s: member name %s is not an 8.3 name\n", arch.c_str(), m.name.c_str());
        return 1;
      }
      SubFileHeader h{};
      h.date = m.dos_date;
      h.time = m.dos_time;
      h.orig_size = m.orig_size;
      std::memcpy(h.name, m.name.c_str(), m.name.size());
      h.piece_flags = 1;
      std::vector<uint8_t> data;
      if (m.method == "-lh0-") {
        h.technique = TECH_STORED;
        data = m.data;
        h.crc_orig = 0xFFFF;
        updcrc(&h.crc_orig, data.data(), static_cast<uint32_t>(data.size()));
        if (crc_arc(0, data.data(), data.size()) != m.crc_arc) {
          std::fprintf(stderr, "redlib: %s: %s: archive CRC wrong\n", arch.c_str(), m.name.c_str());
          return 1;
        }
      } else if (m.method == "-lh5-") {
        h.technique = TECH_LH5;
        data = with_block_crcs(m.data);
        uint16_t arc = 0;
        if (!verify(data, m.orig_size, &h.crc_orig, &arc, err) || arc != m.crc_arc) {
          std::fprintf(stderr, "redlib: %s: %s: the stream does not expand to the archived file%s%s\n",
                       arch.c_str(), m.name.c_str(), err.empty() ? "" : ": ", err.c_str());
          return 1;
        }
      } else {
        std::fprintf(stderr, "redlib: %s: %s: method %s not supported\n", arch.c_str(), m.name.c_str(), m.method.c_str());
        return 1;
      }
      size_t frag = blocks_per_fragment ? size_t(blocks_per_fragment) * PRESS_BLOCK : 0;
      if (h.technique != TECH_LH5 || frag == 0 || data.size() <= frag) {
        h.stored_size = static_cast<uint32_t>(data.size());
        h.crc_stored = 0xFFFF;
        updcrc(&h.crc_stored, data.data(), h.stored_size);
        uint8_t raw[SUB_HEADER_SIZE];
        sub_header_build(h, raw);
        outs[cur].write(reinterpret_cast<const char*>(raw), SUB_HEADER_SIZE);
        outs[cur].write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
        continue;
      }
      // A split file: whole blocks per fragment, each continuation first in the next library.
      uint16_t piece = 1;
      for (size_t off = 0; off < data.size(); off += frag, piece++) {
        if (off > 0 && ++cur >= outs.size()) {
          std::fprintf(stderr, "redlib: %s: more libraries needed for the fragments\n", m.name.c_str());
          return 1;
        }
        size_t n = data.size() - off < frag ? data.size() - off : frag;
        h.piece = piece;
        h.piece_flags = off + n == data.size() ? 1 : 0;
        h.stored_size = static_cast<uint32_t>(n);
        h.crc_stored = 0xFFFF;
        updcrc(&h.crc_stored, data.data() + off, h.stored_size);
        uint8_t raw[SUB_HEADER_SIZE];
        sub_header_build(h, raw);
        outs[cur].write(reinterpret_cast<const char*>(raw), SUB_HEADER_SIZE);
        outs[cur].write(reinterpret_cast<const char*>(data.data() + off), static_cast<long>(n));
      }
    }
  }
  for (auto& o : outs) o.close();
  return 0;
}
