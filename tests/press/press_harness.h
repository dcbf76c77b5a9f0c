// Test harness for the codec core: expansions from memory through the block reader and
// the decoder (with the reports an expansion gives), library parsing from bytes, and a
// bit writer for hand-made streams.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "press/blockin.h"
#include "press/crc.h"
#include "press/libformat.h"
#include "press/lh5dec.h"

namespace ph {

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

// One fragment of stored data in memory.
struct Piece {
  std::vector<uint8_t> data;
  size_t pos;
  uint32_t stored;
  bool last;
  uint16_t technique;
};

// An expansion: the pieces in order (the first one is where it starts), what came out,
// the reports in order, and the most bytes a match carried over a chunk end.
struct Expansion {
  std::vector<Piece> pieces;
  size_t next = 0;
  size_t pos = 0;
  std::vector<uint8_t> out;
  std::vector<std::string> messages;
  uint32_t max_carried = 0;
};

inline int32_t piece_read(void* context, uint8_t* buffer, uint32_t count) {
  Expansion* e = static_cast<Expansion*>(context);
  const Piece& p = e->pieces[e->next - 1];
  size_t left = p.data.size() - e->pos;
  size_t k = count < left ? count : left;
  std::memcpy(buffer, p.data.data() + e->pos, k);
  e->pos += k;
  return static_cast<int32_t>(k);
}

inline int piece_next(void* context, uint32_t* stored, uint32_t* expanded, uint16_t* last) {
  Expansion* e = static_cast<Expansion*>(context);
  if (e->next >= e->pieces.size()) return 1;
  const Piece& p = e->pieces[e->next++];
  if (p.technique != TECH_LH5) return 1;
  e->pos = p.pos;
  *stored = p.stored;
  if (expanded) *expanded = 0;
  *last = p.last;
  return 0;
}

inline void piece_damaged(void* context) {
  static_cast<Expansion*>(context)->messages.push_back("Zerst\x94rte Eingabedatei: raw_in_more");
}

// Expands orig_size bytes in chunks of chunk bytes with a reader buffer of buf_size;
// 0, or 1 with the report of the failure last in e->messages.
inline int run(Expansion& e, uint32_t orig_size, bool fatal = true, uint32_t chunk = 8192,
               uint32_t buf_size = 28672) {
  std::vector<uint8_t> buffer(buf_size);
  uint32_t stored = 0;
  uint16_t last = 0;
  if (piece_next(&e, &stored, nullptr, &last) != 0) return 1;
  BlockReader reader(buffer.data(), buf_size);
  reader.open(BlockInput{piece_read, piece_next, piece_damaged, &e}, stored, last != 0, true, fatal);
  Lh5Decoder d(BlockReader::source, &reader);
  for (uint32_t left = orig_size; left > 0;) {
    uint32_t n = left < chunk ? left : chunk;
    const uint8_t* p = nullptr;
    Lh5Result r = d.decode(n, &p);
    if (r != lh5_ok) {
      if (reader.fault() == block_corrupt)
        e.messages.push_back("Die Eingabedatei ist zerst\x94rt; kann nicht weiter entpacken.");
      else if (reader.fault() == block_read_failed)
        e.messages.push_back("Das Entpacken abgebrochen");
      else
        e.messages.push_back(lh5_result_text(r));
      return 1;
    }
    e.out.insert(e.out.end(), p, p + n);
    if (d.carried() > e.max_carried) e.max_carried = d.carried();
    left -= n;
  }
  return 0;
}

// Expands one whole member held in memory.
inline int expand(const std::vector<uint8_t>& lib, const LibMember& m, std::vector<uint8_t>* out,
                  std::vector<std::string>* messages = nullptr, bool fatal = true,
                  uint32_t buf_size = 28672) {
  Expansion e;
  e.pieces.push_back(Piece{lib, m.data_pos, m.h.stored_size, true, TECH_LH5});
  int rc = run(e, m.h.orig_size, fatal, 8192, buf_size);
  *out = e.out;
  if (messages) *messages = e.messages;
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

// Expands a raw stream (wrapped into blocks) to orig_size bytes.
inline int expand_stream(const std::vector<uint8_t>& stream, uint32_t orig_size,
                         std::vector<uint8_t>* out, std::vector<std::string>* messages = nullptr) {
  std::vector<uint8_t> data = blocked(stream);
  Expansion e;
  e.pieces.push_back(Piece{data, 0, static_cast<uint32_t>(data.size()), true, TECH_LH5});
  int rc = run(e, orig_size);
  *out = e.out;
  if (messages) *messages = e.messages;
  return rc;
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
