// Test harness for the decompressor: in-memory handles behind press_io, message capture,
// library parsing from bytes, and a bit writer for hand-made streams.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "press/crc.h"
#include "press/huf.h"
#include "press/libformat.h"
#include "press/press.h"
#include "press/pressio.h"

namespace ph {

struct MemFile {
  std::vector<uint8_t> data;
  size_t pos = 0;
};
// Handles 10 and up.
inline std::vector<MemFile>& files() {
  static std::vector<MemFile> f;
  return f;
}
inline int mem_open(std::vector<uint8_t> data, size_t pos = 0) {
  files().push_back(MemFile{std::move(data), pos});
  return static_cast<int>(files().size()) - 1 + 10;
}
inline MemFile& mem(int h) { return files().at(static_cast<size_t>(h - 10)); }
inline int32_t mem_read(int h, void* buf, uint32_t n) {
  if (h < 10) return -1;
  MemFile& f = mem(h);
  size_t left = f.data.size() - f.pos;
  size_t k = n < left ? n : left;
  std::memcpy(buf, f.data.data() + f.pos, k);
  f.pos += k;
  return static_cast<int32_t>(k);
}
// Every write appends; chunk_hook sees each chunk as press writes it.
inline void (*&chunk_hook())(uint32_t) {
  static void (*hook)(uint32_t) = nullptr;
  return hook;
}
inline int32_t mem_write(int h, const void* buf, uint32_t n) {
  if (h < 10) return static_cast<int32_t>(n);
  MemFile& f = mem(h);
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  f.data.insert(f.data.end(), p, p + n);
  if (chunk_hook()) chunk_hook()(n);
  return static_cast<int32_t>(n);
}

inline std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}
inline void record(const char* text) { messages().push_back(text); }

inline void setup(uint16_t bias = 100) {
  press_io = PressIo{mem_read, mem_write, nullptr, nullptr};
  messages().clear();
  files().clear();
  chunk_hook() = nullptr;
  press(PRESS_INIT | PRESS_EXPAND, bias, 0, 0, nullptr, nullptr, record, record, 0, 0, nullptr,
        nullptr, 0, 0, 0);
}

inline std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string fixture(const std::string& name) {
  return std::string(TEST_DATA_DIR) + "/press/fixtures/" + name;
}

struct LibMember {
  SubFileHeader h;
  size_t data_pos;
};
inline std::vector<LibMember> parse_lib(const std::vector<uint8_t>& lib) {
  std::vector<LibMember> out;
  size_t pos = 0;
  while (pos + SUB_HEADER_SIZE <= lib.size()) {
    LibMember m{};
    if (sub_header_parse(lib.data() + pos, SUB_HEADER_SIZE, &m.h) != HEADER_OK) break;
    m.data_pos = pos + SUB_HEADER_SIZE;
    out.push_back(m);
    pos = m.data_pos + m.h.stored_size;
  }
  return out;
}

// Expands one whole member held in memory; returns press's result, output in *out.
inline int expand(const std::vector<uint8_t>& lib, const LibMember& m, std::vector<uint8_t>* out,
                  uint8_t fatal = 1) {
  int in = mem_open(lib, m.data_pos);
  int o = mem_open({});
  int rc = press(PRESS_EXPAND, 0, in, o, nullptr, nullptr, record, record, m.h.stored_size,
                 m.h.orig_size, nullptr, nullptr, 1, 1, fatal);
  *out = mem(o).data;
  return rc;
}

// A raw -lh5- stream wrapped into blocks with CRCs (the library data of a member).
inline std::vector<uint8_t> blocked(const std::vector<uint8_t>& s) {
  std::vector<uint8_t> d;
  size_t off = 0;
  do {
    size_t n = s.size() - off < 4094 ? s.size() - off : 4094;
    uint16_t crc = 0xFFFF;
    updcrc(&crc, s.data() + off, static_cast<uint32_t>(n));
    d.insert(d.end(), s.begin() + static_cast<long>(off), s.begin() + static_cast<long>(off + n));
    d.push_back(static_cast<uint8_t>(crc >> 8));
    d.push_back(static_cast<uint8_t>(crc));
    off += n;
  } while (off < s.size());
  return d;
}

// The raw stream of a member (block CRCs removed).
inline std::vector<uint8_t> unblocked(const std::vector<uint8_t>& d) {
  std::vector<uint8_t> s;
  for (size_t off = 0; off < d.size(); off += 4096) {
    size_t n = d.size() - off < 4096 ? d.size() - off : 4096;
    s.insert(s.end(), d.begin() + static_cast<long>(off), d.begin() + static_cast<long>(off + n - 2));
  }
  return s;
}

struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 8;
  void put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> used);
      used++;
    }
  }
  // A block whose three codes are constant: every symbol is lit_or_len at distance pos+1
  // (pos below 2), with no bits per symbol.
  void constant_block(uint32_t count, uint32_t lit_or_len, uint32_t pos_sym = 0) {
    put(count, 16);
    put(0, 5), put(0, 5);             // code-length code: constant
    put(0, 9), put(lit_or_len, 9);    // literal/length code: constant
    put(0, 4), put(pos_sym, 4);       // position code: constant
  }
};

}  // namespace ph
