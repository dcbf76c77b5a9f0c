// -lh5- decoder: bit input, block headers with their three code tables, canonical
// decoding tables (direct lookup plus a tree for long codes) and the chunk loop. The
// chunk loop has a fast path that decodes whole symbols from a 64-bit bit buffer while
// the raw input's buffer holds enough bytes; it takes the same bits as the byte-wise path,
// so results and reports do not depend on which path ran.
#include "press/huf.h"

#include <cstring>

#include "base/memory.h"
#include "press/rawin.h"

HufState huf;

namespace {

constexpr uint32_t WMASK = HUF_WINDOW - 1;

// One byte into the bit buffer behind the nbits valid bits. Once the fetch count is used
// up the stream goes on with zero bytes; bytes asked for past the end of the input are
// counted as overrun bits.
void fetch_byte() {
  uint32_t b = 0;
  bool past = false;
  if (huf.fetch) {
    huf.fetch--;
    if (raw_in.index < raw_in.fill) {
      b = raw_in.buf[raw_in.index++];
    } else {
      b = static_cast<uint32_t>(raw_in_more(&past)) & 0xFF;
    }
  }
  huf.bits |= static_cast<uint64_t>(b) << (56 - huf.nbits);
  huf.nbits += 8;
  if (past || huf.overrun) huf.overrun += 8;
}

inline uint32_t peek16() { return static_cast<uint32_t>(huf.bits >> 48); }

void bad_table() { press_fail("Bad table"); }

// Decoding tables that decode symbol 0 with no bits: what is left after a failed build
// when the report returned (outside an expansion), so that nothing reads out of bounds.
void empty_table(int nchar, uint8_t* bitlen, int tablebits, uint16_t* table) {
  std::memset(bitlen, 0, static_cast<size_t>(nchar));
  std::memset(table, 0, sizeof(uint16_t) << tablebits);
}

// Code lengths of the code-length code (special position 3) or of the position code.
void read_pt_len(int nn, int nbit, int special) {
  int n = static_cast<int>(bit_get(nbit));
  if (n == 0) {
    uint32_t c = bit_get(nbit);
    if (c >= static_cast<uint32_t>(nn)) {
      bad_table();
      c = 0;
    }
    std::memset(huf.pt_len, 0, static_cast<size_t>(nn));
    for (int i = 0; i < 256; i++) huf.pt_table[i] = static_cast<uint16_t>(c);
    return;
  }
  if (n > nn) {
    bad_table();
    empty_table(nn, huf.pt_len, 8, huf.pt_table);
    return;
  }
  int i = 0;
  while (i < n) {
    uint32_t top = peek16();
    uint32_t c = top >> 13;
    if (c == 7) {
      uint32_t mask = 1u << 12;
      while (mask & top) {
        mask >>= 1;
        c++;
      }
    }
    bit_fill(c < 7 ? 3 : static_cast<int>(c) - 3);
    huf.pt_len[i++] = static_cast<uint8_t>(c);
    if (i == special) {
      int z = static_cast<int>(bit_get(2));
      while (z-- > 0 && i < nn) huf.pt_len[i++] = 0;
    }
  }
  while (i < nn) huf.pt_len[i++] = 0;
  make_table(nn, huf.pt_len, 8, huf.pt_table);
}

// Literal/length code lengths, coded with the code-length code.
void read_c_len() {
  int n = static_cast<int>(bit_get(9));
  if (n == 0) {
    uint32_t c = bit_get(9);
    if (c >= static_cast<uint32_t>(HUF_NC)) {
      bad_table();
      c = 0;
    }
    std::memset(huf.c_len, 0, HUF_NC);
    for (int i = 0; i < 4096; i++) huf.c_table[i] = static_cast<uint16_t>(c);
    for (int i = 0; i < 4096; i++) huf.c_fast[i] = c;
    return;
  }
  if (n > HUF_NC) {
    bad_table();
    empty_table(HUF_NC, huf.c_len, 12, huf.c_table);
    std::memset(huf.c_fast, 0, 4096 * sizeof(uint32_t));
    return;
  }
  int i = 0;
  while (i < n) {
    uint32_t top = peek16();
    uint32_t c = huf.pt_table[top >> 8];
    for (uint32_t mask = 1u << 7; c >= static_cast<uint32_t>(HUF_NT) && mask; mask >>= 1)
      c = (top & mask) ? huf.right[c] : huf.left[c];
    if (c >= static_cast<uint32_t>(HUF_NT)) c = 0;
    bit_fill(huf.pt_len[c]);
    if (c <= 2) {
      int z = c == 0 ? 1 : c == 1 ? static_cast<int>(bit_get(4)) + 3 : static_cast<int>(bit_get(9)) + 20;
      if (i + z > HUF_NC) {
        bad_table();
        empty_table(HUF_NC, huf.c_len, 12, huf.c_table);
        return;
      }
      while (z-- > 0) huf.c_len[i++] = 0;
    } else {
      huf.c_len[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  while (i < HUF_NC) huf.c_len[i++] = 0;
  make_table(HUF_NC, huf.c_len, 12, huf.c_table);
  for (int k = 0; k < 4096; k++) {
    uint32_t sym = huf.c_table[k];
    huf.c_fast[k] = sym < static_cast<uint32_t>(HUF_NC) ? sym | static_cast<uint32_t>(huf.c_len[sym]) << 16 : sym;
  }
}

void read_block_header() {
  huf.block_left = bit_get(16);
  if (huf.block_left == 0) huf.block_left = 65536;
  read_pt_len(HUF_NT, 5, 3);
  read_c_len();
  read_pt_len(HUF_NP, 4, -1);
}

inline uint32_t walk(uint32_t c, uint32_t limit, uint32_t top, uint32_t mask) {
  for (; c >= limit && mask; mask >>= 1) c = (top & mask) ? huf.right[c] : huf.left[c];
  return c >= limit ? 0 : c;
}

uint32_t decode_c() {
  uint32_t top = peek16();
  uint32_t c = walk(huf.c_table[top >> 4], HUF_NC, top, 1u << 3);
  bit_fill(huf.c_len[c]);
  return c;
}

uint32_t decode_p() {
  uint32_t top = peek16();
  uint32_t j = walk(huf.pt_table[top >> 8], HUF_NP, top, 1u << 7);
  bit_fill(huf.pt_len[j]);
  if (j != 0) j = (1u << (j - 1)) + bit_get(static_cast<int>(j) - 1);
  return j;
}

inline void count_produced(uint32_t n) {
  huf.produced = huf.produced + n >= HUF_WINDOW ? HUF_WINDOW : huf.produced + n;
}

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

}  // namespace

void huf_alloc() {
  if (huf.left) return;
  EMemCalloc(&huf.left, 2 * HUF_NC - 1, sizeof(uint16_t), "huf 2");
  EMemCalloc(&huf.right, 2 * HUF_NC - 1, sizeof(uint16_t), "huf 3");
  EMemCalloc(&huf.c_len, HUF_NC, 1, "huf 4");
  EMemCalloc(&huf.pt_len, HUF_NT, 1, "huf 5");
  EMemCalloc(&huf.c_table, 4096, sizeof(uint16_t), "huf 7");
  EMemCalloc(&huf.pt_table, 256, sizeof(uint16_t), "huf 10");
  EMemCalloc(&huf.c_fast, 4096, sizeof(uint32_t), "huf 11");
}

void huf_free() {
  if (!huf.left) return;
  EMemFree(&huf.left);
  EMemFree(&huf.right);
  EMemFree(&huf.c_len);
  EMemFree(&huf.pt_len);
  EMemFree(&huf.c_table);
  EMemFree(&huf.pt_table);
  EMemFree(&huf.c_fast);
}

void bit_fill(int n) {
  while (huf.nbits < n + 16) fetch_byte();
  huf.bits = n >= 64 ? 0 : huf.bits << n;
  huf.nbits -= n;
  if (huf.overrun > huf.nbits) {
    huf.overrun = huf.nbits;
    press_fail("raw_in_more: attempted to return EOF twice");
  }
}

uint32_t bit_get(int n) {
  if (n <= 0) return 0;
  uint32_t v = static_cast<uint32_t>(huf.bits >> (64 - n));
  bit_fill(n);
  return v;
}

void huf_start() {
  huf.bits = 0;
  huf.nbits = 0;
  huf.overrun = 0;
  huf.block_left = 0;
  huf.match_left = 0;
  huf.match_src = 0;
  huf.produced = 0;
  bit_fill(0);
}

void make_table(int nchar, const uint8_t* bitlen, int tablebits, uint16_t* table) {
  uint32_t count[17] = {};
  uint32_t weight[17];
  uint32_t start[18];
  for (int i = 0; i < nchar; i++)
    if (bitlen[i] >= 1 && bitlen[i] <= 16) count[bitlen[i]]++;
  start[1] = 0;
  for (int len = 1; len <= 16; len++) start[len + 1] = start[len] + (count[len] << (16 - len));
  if (start[17] != 0x10000) {
    bad_table();
    empty_table(nchar, const_cast<uint8_t*>(bitlen), tablebits, table);
    return;
  }
  int jutbits = 16 - tablebits;
  for (int len = 1; len <= tablebits; len++) {
    start[len] >>= jutbits;
    weight[len] = 1u << (tablebits - len);
  }
  for (int len = tablebits + 1; len <= 16; len++) weight[len] = 1u << (16 - len);
  uint32_t size = 1u << tablebits;
  for (uint32_t i = start[tablebits + 1] >> jutbits; i < size; i++) table[i] = 0;

  uint32_t avail = static_cast<uint32_t>(nchar);
  uint32_t mask = 1u << (15 - tablebits);
  for (int ch = 0; ch < nchar; ch++) {
    int len = bitlen[ch];
    if (len == 0) continue;
    if (len > 16) {
      press_fail("internal fehler make_table");
      empty_table(nchar, const_cast<uint8_t*>(bitlen), tablebits, table);
      return;
    }
    uint32_t k = start[len];
    uint32_t next = k + weight[len];
    if (len <= tablebits) {
      for (uint32_t i = k; i < next; i++) table[i] = static_cast<uint16_t>(ch);
    } else {
      uint16_t* p = &table[k >> jutbits];
      for (int i = len - tablebits; i != 0; i--) {
        if (*p == 0) {
          huf.right[avail] = huf.left[avail] = 0;
          *p = static_cast<uint16_t>(avail++);
        }
        p = (k & mask) ? &huf.right[*p] : &huf.left[*p];
        k <<= 1;
      }
      *p = static_cast<uint16_t>(ch);
    }
    start[len] = next;
  }
}

// Copies a match of len bytes from dist bytes back, byte by byte (source and target may
// overlap). When the chunk fills up first, the rest of the match is carried over to the
// next chunk; then the result is true.
static bool copy_match(uint8_t* window, uint32_t& r, uint32_t count, uint32_t len, uint32_t dist) {
  if (dist > huf.produced) press_fail("Bad match distance");
  uint32_t src = (r - dist) & WMASK;
  while (len) {
    window[r++] = window[src];
    src = (src + 1) & WMASK;
    len--;
    count_produced(1);
    if (r == count) {
      huf.match_left = len;
      huf.match_src = src;
      return true;
    }
  }
  return false;
}

void huf_decode(uint32_t count, uint8_t* window) {
  uint32_t r = 0;
  if (huf.match_left) {
    uint32_t src = huf.match_src;
    while (huf.match_left) {
      window[r++] = window[src];
      src = (src + 1) & WMASK;
      huf.match_left--;
      count_produced(1);
      if (r == count) {
        huf.match_src = src;
        return;
      }
    }
  }
  for (;;) {
    // Fast path: whole symbols out of a 64-bit buffer refilled straight from the raw
    // input's buffer; one symbol takes at most 16 + 16 + 12 bits.
    if (huf.overrun == 0 && huf.block_left != 0 && raw_in.fill - raw_in.index >= 8 &&
        huf.fetch >= 8) {
      uint64_t bits = huf.bits;
      int nbits = huf.nbits;
      const uint8_t* ip = raw_in.buf + raw_in.index;
      const uint8_t* iend = raw_in.buf + raw_in.fill;
      uint32_t fetch = huf.fetch;
      uint32_t block_left = huf.block_left;
      uint32_t produced = huf.produced;
      const uint32_t* c_fast = huf.c_fast;
      const uint8_t* c_len = huf.c_len;
      const uint16_t* pt_table = huf.pt_table;
      const uint8_t* pt_len = huf.pt_len;
      bool slow_copy = false;
      uint32_t len = 0, dist = 0;
      while (r < count && block_left != 0 && iend - ip >= 8 && fetch >= 8) {
        // At least 12 valid bits are left from the last refill (it leaves 56 or more, a
        // symbol takes at most 44), so the table lookup need not wait for the refill.
        uint32_t e = c_fast[bits >> 52];
        bits |= load_be64(ip) >> nbits;
        uint32_t nb = static_cast<uint32_t>(63 - nbits) >> 3;
        ip += nb;
        fetch -= nb;
        nbits += static_cast<int>(nb * 8);
        block_left--;
        uint32_t c = e & 0xFFFF;
        uint32_t clen = e >> 16;
        if (c >= static_cast<uint32_t>(HUF_NC)) {
          c = walk(c, HUF_NC, static_cast<uint32_t>(bits >> 48), 1u << 3);
          clen = c_len[c];
        }
        bits <<= clen;
        nbits -= static_cast<int>(clen);
        if (c < 256) {
          window[r++] = static_cast<uint8_t>(c);
          if (produced < HUF_WINDOW) produced++;
          continue;
        }
        len = c - 253;
        uint32_t j = pt_table[bits >> 56];
        if (j >= static_cast<uint32_t>(HUF_NP)) j = walk(j, HUF_NP, static_cast<uint32_t>(bits >> 48), 1u << 7);
        bits <<= pt_len[j];
        nbits -= pt_len[j];
        if (j > 1) {
          uint32_t e = j - 1;
          j = (1u << e) + static_cast<uint32_t>(bits >> (64 - e));
          bits <<= e;
          nbits -= static_cast<int>(e);
        }
        dist = j + 1;
        if (dist > produced || r < dist || r + len > count) {
          slow_copy = true;
          break;
        }
        uint8_t* dst = window + r;
        const uint8_t* src = dst - dist;
        if (dist >= len) {
          // Exact copies without a library call for the common short matches.
          if (len <= 8) {
            if (len >= 4) {
              std::memcpy(dst, src, 4);
              std::memcpy(dst + len - 4, src + len - 4, 4);
            } else {
              dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
            }
          } else if (len <= 16) {
            std::memcpy(dst, src, 8);
            std::memcpy(dst + len - 8, src + len - 8, 8);
          } else {
            std::memcpy(dst, src, len);
          }
        } else if (dist == 1) {
          std::memset(dst, *src, len);
        } else if (dist >= 8) {
          uint32_t i = 0;
          for (; i + 8 <= len; i += 8) std::memcpy(dst + i, src + i, 8);
          for (; i < len; i++) dst[i] = src[i];
        } else {
          for (uint32_t i = 0; i < len; i++) dst[i] = src[i];
        }
        r += len;
        produced = produced + len >= HUF_WINDOW ? HUF_WINDOW : produced + len;
      }
      // Back to the byte-wise state: drop the bits read ahead past nbits, and keep at
      // least 16 bits as the byte-wise path expects.
      huf.bits = nbits ? bits & (~0ull << (64 - nbits)) : 0;
      huf.nbits = nbits;
      raw_in.index = static_cast<uint32_t>(ip - raw_in.buf);
      huf.fetch = fetch;
      huf.block_left = block_left;
      huf.produced = produced;
      if (nbits < 16) bit_fill(0);
      if (slow_copy && copy_match(window, r, count, len, dist)) return;
      if (r == count) return;
      continue;
    }

    // Byte-wise path: one symbol.
    if (huf.block_left == 0) read_block_header();
    huf.block_left--;
    uint32_t c = decode_c();
    if (c < 256) {
      window[r++] = static_cast<uint8_t>(c);
      count_produced(1);
      if (r == count) return;
      continue;
    }
    uint32_t len = c - 253;
    uint32_t dist = decode_p() + 1;
    if (copy_match(window, r, count, len, dist)) return;
  }
}
