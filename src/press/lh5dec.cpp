// -lh5- decoder: bit input from the source, block headers with their three code tables,
// canonical decoding tables (direct lookup plus a tree for long codes) and the chunk loop.
//
// The window is linear: the 8 KB of history stand in front of the chunk being made, so a
// match never wraps, and slack behind the chunk lets a match run over its end (the bytes
// past it are handed out at the start of the next chunk) and lets copies move 16 bytes
// at a time. The chunk loop has a fast path that decodes whole symbols out of a 64-bit
// bit buffer while the source's bytes last; it takes the same bits as the bit-wise path,
// so results and failures do not depend on which path ran.
#include "press/lh5dec.h"

#include <cstring>

namespace {

constexpr uint32_t HIST = LH5_WINDOW;
// Bits of the literal/length lookup (11 and 13 measured slower).
constexpr int C_BITS = 12;
// A match may end up to 255 bytes past the chunk, and a copy may write 15 bytes past
// the match.
constexpr uint32_t SLACK = 512;
// A position entry whose code is longer than its lookup: its base is beyond any
// distance, so the one distance check sends it to the bit-wise path.
constexpr uint32_t P_TREE = 0xFFFFFu << 12;

}  // namespace

struct Lh5DecoderState {
  Lh5Source source;
  void* context;
  const uint8_t* ip;   // the source's bytes not taken yet
  const uint8_t* iend;
  // The next bits of the stream, left-aligned: nbits of them are valid, the rest 0
  // (at least 16 between symbols). The trailing overrun bits are padding after the end.
  uint64_t bits;
  int nbits;
  int overrun;
  bool ended;          // the source has no more bytes
  Lh5Result fault;     // the first failure of the stream
  uint32_t block_left; // symbols left in the current block (0: read a header)
  uint64_t total;      // bytes handed out in this stream
  uint32_t carry;      // bytes decoded past the end of the last chunk
  uint32_t last;       // size of the last chunk: its history moves to the front first
  uint64_t symbols;
  // Literal/length lookup by the top C_BITS bits: symbol << 6 | code length, or a tree
  // node (510 and up) with length 0 for a longer code.
  uint16_t c_fast[1u << C_BITS];
  // Position lookup by the top 8 bits: bits taken (code and extra) | extra bits << 8 |
  // base distance << 12; P_TREE for a longer code.
  uint32_t p_fast[256];
  uint16_t pt_table[256];  // code-length or position code: symbol or tree node
  uint16_t left[2 * LH5_NC - 1];
  uint16_t right[2 * LH5_NC - 1];
  uint8_t c_len[LH5_NC];
  uint8_t pt_len[LH5_NT];
  alignas(16) uint8_t window[HIST + LH5_CHUNK_MAX + SLACK];
};

namespace {

using S = Lh5DecoderState;

inline void fail(S& s, Lh5Result r) {
  if (s.fault == lh5_ok) s.fault = r;
}

// One byte into the bit buffer behind the valid bits. After the end of the input the
// stream goes on with zero bytes, counted as overrun bits.
void fetch_byte(S& s) {
  uint32_t b = 0;
  bool pad = false;
  if (s.ip < s.iend) {
    b = *s.ip++;
  } else if (!s.ended) {
    const uint8_t* data = nullptr;
    long n = s.source(s.context, &data);
    if (n > 0) {
      s.ip = data;
      s.iend = data + n;
      b = *s.ip++;
    } else {
      s.ended = true;
      pad = true;
      if (n < 0) fail(s, lh5_input_failed);
    }
  } else {
    pad = true;
  }
  s.bits |= static_cast<uint64_t>(b) << (56 - s.nbits);
  s.nbits += 8;
  if (pad || s.overrun) s.overrun += 8;
}

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// bit_fill when fewer than n + 16 bits are there: kept out of line, so that the
// callers hold only the short common case.
[[gnu::noinline]] void bit_fill_more(S& s, int n) {
  if (s.overrun == 0 && s.iend - s.ip >= 8) {
    // While the source's bytes last: as many whole bytes as fit, in one load; the bits
    // loaded past them are cleared again.
    s.bits |= load_be64(s.ip) >> s.nbits;
    s.ip += static_cast<uint32_t>(63 - s.nbits) >> 3;
    s.nbits |= 56;
    s.bits &= ~0ull << (64 - s.nbits);
  }
  while (s.nbits < n + 16) fetch_byte(s);
  s.bits = n >= 64 ? 0 : s.bits << n;
  s.nbits -= n;
  if (s.overrun > s.nbits) {
    s.overrun = s.nbits;
    fail(s, lh5_past_end);
  }
}

// Drops n bits (keeping at least 16 behind them); taking padding is a failure.
inline void bit_fill(S& s, int n) {
  if (s.nbits < n + 16) [[unlikely]] {
    bit_fill_more(s, n);
    return;
  }
  s.bits <<= n;
  s.nbits -= n;
  if (s.overrun > s.nbits) {
    s.overrun = s.nbits;
    fail(s, lh5_past_end);
  }
}

uint32_t bit_get(S& s, int n) {
  if (n <= 0) return 0;
  uint32_t v = static_cast<uint32_t>(s.bits >> (64 - n));
  bit_fill(s, n);
  return v;
}

inline uint32_t peek16(const S& s) { return static_cast<uint32_t>(s.bits >> 48); }

// Builds a canonical decoding table: codes up to tablebits long fill their lookup
// entries (as symbol << 6 | length when with_len), longer ones hang in the
// tree below the entry of their first tablebits bits. False for lengths that do not
// make a complete code or that are above 16 (the table then decodes symbol 0).
template <typename T>
bool make_table(S& s, int nchar, uint8_t* bitlen, int tablebits, T* table, bool with_len) {
  // The symbols that have a code, in symbol order, and the count of each length. The
  // list is counted in two halves side by side, so that increments of one count do
  // not wait for each other so often.
  uint16_t used[LH5_NC];
  uint32_t m = 0;
  bool too_long = false;
  int i = 0;
  for (; i + 8 <= nchar; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, bitlen + i, 8);
    if (eight == 0) continue;  // runs of symbols without a code are common
    for (int j = i; j < i + 8; j++) {
      used[m] = static_cast<uint16_t>(j);
      m += bitlen[j] != 0;
      too_long = too_long || bitlen[j] > 16;
    }
  }
  for (; i < nchar; i++) {
    used[m] = static_cast<uint16_t>(i);
    m += bitlen[i] != 0;
    too_long = too_long || bitlen[i] > 16;
  }
  uint32_t size = 1u << tablebits;
  // Lengths above 16 (at most 20 come from a block header) are counted apart and not
  // in the code.
  uint32_t count_a[32] = {};
  uint32_t count_b[32] = {};
  uint32_t half = m / 2;
  for (uint32_t k = 0; k < half; k++) {
    count_a[bitlen[used[k]] & 31]++;
    count_b[bitlen[used[half + k]] & 31]++;
  }
  if (m & 1) count_b[bitlen[used[m - 1]] & 31]++;
  uint32_t count[17];
  for (int len = 1; len <= 16; len++) count[len] = count_a[len] + count_b[len];
  uint32_t start[18];
  start[1] = 0;
  for (int len = 1; len <= 16; len++) start[len + 1] = start[len] + (count[len] << (16 - len));
  // An incomplete code is the first report, a length above 16 in a complete one the next.
  if (start[17] != 0x10000) fail(s, lh5_bad_table);
  else if (too_long) fail(s, lh5_bad_length);
  if (s.fault != lh5_ok) {
    std::memset(bitlen, 0, static_cast<size_t>(nchar));
    std::memset(table, 0, sizeof(T) * size);
    return false;
  }
  // The symbols in the order of their codes: by length, and by symbol within a length.
  // The lookup then fills from its start on, the same number of entries for each symbol
  // of one length.
  uint16_t order[LH5_NC];
  uint32_t at_a[17];
  uint32_t at_b[17];
  uint32_t next = 0;
  for (int len = 1; len <= 16; len++) {
    at_a[len] = next;
    at_b[len] = next + count_a[len];
    next += count[len];
  }
  for (uint32_t k = 0; k < half; k++) {
    uint32_t a = used[k];
    uint32_t b = used[half + k];
    order[at_a[bitlen[a]]++] = static_cast<uint16_t>(a);
    order[at_b[bitlen[b]]++] = static_cast<uint16_t>(b);
  }
  if (m & 1) order[at_b[bitlen[used[m - 1]]]++] = used[m - 1];
  const uint16_t* o = order;
  uint32_t pos = 0;
  constexpr uint32_t per_vec = 16 / sizeof(T);
  typedef T Vec __attribute__((vector_size(16)));
  for (int len = 1; len <= tablebits; len++) {
    uint32_t w = 1u << (tablebits - len);
    if (w >= per_vec) {
      for (uint32_t n = count[len]; n != 0; n--) {
        uint32_t ch = *o++;
        T entry = static_cast<T>(with_len ? ch << 6 | static_cast<uint32_t>(len) : ch);
        Vec v = entry - Vec{};
        for (uint32_t i = 0; i < w; i += per_vec) std::memcpy(table + pos + i, &v, 16);
        pos += w;
      }
    } else {
      for (uint32_t n = count[len]; n != 0; n--) {
        uint32_t ch = *o++;
        T entry = static_cast<T>(with_len ? ch << 6 | static_cast<uint32_t>(len) : ch);
        for (uint32_t i = 0; i < w; i++) table[pos + i] = entry;
        pos += w;
      }
    }
  }
  std::memset(table + pos, 0, sizeof(T) * (size - pos));

  // Longer codes: a tree below the entry of their first tablebits bits.
  int jutbits = 16 - tablebits;
  uint32_t avail = static_cast<uint32_t>(nchar);
  uint32_t mask = 1u << (15 - tablebits);
  uint32_t k16 = pos << jutbits;
  for (int len = tablebits + 1; len <= 16; len++) {
    for (uint32_t n = count[len]; n != 0; n--) {
      uint32_t ch = *o++;
      uint32_t k = k16;
      k16 += 1u << (16 - len);
      T& root = table[k >> jutbits];
      if (root == 0) {
        s.left[avail] = s.right[avail] = 0;
        root = static_cast<T>(with_len ? avail << 6 : avail);
        avail++;
      }
      uint32_t node = with_len ? root >> 6 : root;
      uint16_t* p = (k & mask) ? &s.right[node] : &s.left[node];
      k <<= 1;
      for (int i = len - tablebits - 1; i != 0; i--) {
        if (*p == 0) {
          s.left[avail] = s.right[avail] = 0;
          *p = static_cast<uint16_t>(avail++);
        }
        p = (k & mask) ? &s.right[*p] : &s.left[*p];
        k <<= 1;
      }
      *p = static_cast<uint16_t>(ch);
    }
  }
  return true;
}

// Code lengths of the code-length code (special position 3) or of the position code.
void read_pt_len(S& s, int nn, int nbit, int special) {
  int n = static_cast<int>(bit_get(s, nbit));
  if (n == 0) {
    uint32_t c = bit_get(s, nbit);
    if (c >= static_cast<uint32_t>(nn)) {
      fail(s, lh5_bad_table);
      c = 0;
    }
    std::memset(s.pt_len, 0, static_cast<size_t>(nn));
    for (int i = 0; i < 256; i++) s.pt_table[i] = static_cast<uint16_t>(c);
    return;
  }
  if (n > nn) {
    fail(s, lh5_bad_table);
    std::memset(s.pt_len, 0, sizeof s.pt_len);
    std::memset(s.pt_table, 0, sizeof s.pt_table);
    return;
  }
  int i = 0;
  while (i < n) {
    uint32_t top = peek16(s);
    uint32_t c = top >> 13;
    if (c == 7) {
      uint32_t mask = 1u << 12;
      while (mask & top) {
        mask >>= 1;
        c++;
      }
    }
    bit_fill(s, c < 7 ? 3 : static_cast<int>(c) - 3);
    s.pt_len[i++] = static_cast<uint8_t>(c);
    if (i == special) {
      int z = static_cast<int>(bit_get(s, 2));
      while (z-- > 0 && i < nn) s.pt_len[i++] = 0;
    }
  }
  while (i < nn) s.pt_len[i++] = 0;
  make_table(s, nn, s.pt_len, 8, s.pt_table, false);
}

inline uint32_t walk(const S& s, uint32_t c, uint32_t limit, uint32_t top, uint32_t mask) {
  for (; c >= limit && mask; mask >>= 1) c = (top & mask) ? s.right[c] : s.left[c];
  return c >= limit ? 0 : c;
}

// Literal/length code lengths, coded with the code-length code.
void read_c_len(S& s) {
  int n = static_cast<int>(bit_get(s, 9));
  if (n == 0) {
    uint32_t c = bit_get(s, 9);
    if (c >= static_cast<uint32_t>(LH5_NC)) {
      fail(s, lh5_bad_table);
      c = 0;
    }
    std::memset(s.c_len, 0, LH5_NC);
    for (uint32_t i = 0; i < (1u << C_BITS); i++) s.c_fast[i] = static_cast<uint16_t>(c << 6);
    return;
  }
  if (n > LH5_NC) {
    fail(s, lh5_bad_table);
    std::memset(s.c_len, 0, LH5_NC);
    std::memset(s.c_fast, 0, sizeof s.c_fast);
    return;
  }
  int i = 0;
  while (i < n) {
    uint32_t top = peek16(s);
    uint32_t c = walk(s, s.pt_table[top >> 8], LH5_NT, top, 1u << 7);
    bit_fill(s, s.pt_len[c]);
    if (c <= 2) {
      int z = c == 0 ? 1 : c == 1 ? static_cast<int>(bit_get(s, 4)) + 3 : static_cast<int>(bit_get(s, 9)) + 20;
      if (i + z > LH5_NC) {
        fail(s, lh5_bad_table);
        std::memset(s.c_len, 0, LH5_NC);
        std::memset(s.c_fast, 0, sizeof s.c_fast);
        return;
      }
      while (z-- > 0) s.c_len[i++] = 0;
    } else {
      s.c_len[i++] = static_cast<uint8_t>(c - 2);
    }
  }
  while (i < LH5_NC) s.c_len[i++] = 0;
  make_table(s, LH5_NC, s.c_len, C_BITS, s.c_fast, true);
}

// The position lookup of the fast path, from the position code's table.
void make_p_fast(S& s) {
  for (int i = 0; i < 256; i++) {
    uint32_t j = s.pt_table[i];
    if (j >= static_cast<uint32_t>(LH5_NP)) {
      s.p_fast[i] = P_TREE;
      continue;
    }
    uint32_t extra = j > 1 ? j - 1 : 0;
    uint32_t base = j == 0 ? 1 : (1u << extra) + 1;
    s.p_fast[i] = (s.pt_len[j] + extra) | extra << 8 | base << 12;
  }
}

void read_block_header(S& s) {
  s.block_left = bit_get(s, 16);
  if (s.block_left == 0) s.block_left = 65536;
  read_pt_len(s, LH5_NT, 5, 3);
  read_c_len(s);
  read_pt_len(s, LH5_NP, 4, -1);
  make_p_fast(s);
}

uint32_t decode_c(S& s) {
  uint32_t top = peek16(s);
  uint32_t e = s.c_fast[top >> (16 - C_BITS)];
  uint32_t c = e >> 6;
  if (c < static_cast<uint32_t>(LH5_NC)) {
    bit_fill(s, static_cast<int>(e & 63));
    return c;
  }
  c = walk(s, c, LH5_NC, top, 1u << (15 - C_BITS));
  bit_fill(s, s.c_len[c]);
  return c;
}

// The distance of a match (1 to 8192).
uint32_t decode_p(S& s) {
  uint32_t top = peek16(s);
  uint32_t j = walk(s, s.pt_table[top >> 8], LH5_NP, top, 1u << 7);
  bit_fill(s, s.pt_len[j]);
  if (j != 0) j = (1u << (j - 1)) + bit_get(s, static_cast<int>(j) - 1);
  return j + 1;
}

inline void copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t t[16];
  std::memcpy(t, src, 16);
  std::memcpy(dst, t, 16);
}

inline void copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t t;
  std::memcpy(&t, src, 8);
  std::memcpy(dst, &t, 8);
}

// Copies a match of len bytes from dist bytes back; source and target may overlap,
// each byte copied after the one before it. May write up to 15 bytes past the match.
inline void copy_match(uint8_t* dst, uint32_t dist, uint32_t len) {
  const uint8_t* src = dst - dist;
  if (dist >= 16) {
    copy16(dst, src);
    for (uint32_t i = 16; i < len; i += 16) copy16(dst + i, src + i);
  } else if (dist == 1) {
    std::memset(dst, *src, len);
  } else if (dist >= 8) {
    for (uint32_t i = 0; i < len; i += 8) copy8(dst + i, src + i);
  } else {
    for (uint32_t i = 0; i < len; i++) dst[i] = src[i];
  }
}

}  // namespace

const char* lh5_result_text(Lh5Result result) {
  switch (result) {
    case lh5_bad_table: return "Bad table";
    case lh5_bad_length: return "internal fehler make_table";
    case lh5_bad_distance: return "Bad match distance";
    case lh5_past_end: return "raw_in_more: attempted to return EOF twice";
    default: return nullptr;
  }
}

Lh5Decoder::Lh5Decoder(Lh5Source source, void* context) : s_(std::make_unique<S>()) {
  s_->source = source;
  s_->context = context;
  start();
}

Lh5Decoder::~Lh5Decoder() = default;

void Lh5Decoder::start() {
  S& s = *s_;
  s.ip = s.iend = nullptr;
  s.bits = 0;
  s.nbits = 0;
  s.overrun = 0;
  s.ended = false;
  s.fault = lh5_ok;
  s.block_left = 0;
  s.total = 0;
  s.carry = 0;
  s.last = 0;
  s.symbols = 0;
}

void Lh5Decoder::start(Lh5Source source, void* context) {
  s_->source = source;
  s_->context = context;
  start();
}

uint32_t Lh5Decoder::carried() const { return s_->carry; }
uint64_t Lh5Decoder::symbols() const { return s_->symbols; }

Lh5Result Lh5Decoder::decode(uint32_t count, const uint8_t** out) {
  S& s = *s_;
  *out = nullptr;
  if (s.fault != lh5_ok) return s.fault;
  if (count == 0 || count > LH5_CHUNK_MAX) return lh5_ok;
  uint8_t* const base = s.window + HIST;
  // The history of the last chunk and what a match carried past it move to the front.
  if (s.last) {
    std::memmove(s.window, s.window + s.last, HIST + s.carry);
    s.last = 0;
  }
  // A match may reach back hist bytes before the chunk, and into the chunk so far.
  const uint32_t hist = s.total < HIST ? static_cast<uint32_t>(s.total) : HIST;
  uint32_t r = s.carry;
  if (s.nbits < 16) bit_fill(s, 0);  // the first bits of the stream

  while (r < count && s.fault == lh5_ok) {
    // Fast path: whole symbols out of a 64-bit buffer refilled straight from the
    // source's bytes; one symbol takes at most 16 + 8 + 12 bits here (a longer
    // position code goes to the bit-wise path).
    if (s.block_left != 0 && s.overrun == 0 && s.iend - s.ip >= 8) {
      // Few live values, so that the loop keeps them in registers: the output as a
      // pointer with its end and the lowest byte a match may reach, the input's last
      // position with 8 bytes behind it.
      uint64_t bits = s.bits;
      int nbits = s.nbits;
      const uint8_t* ip = s.ip;
      const uint8_t* const ilast = s.iend - 8;
      uint32_t left = s.block_left;
      const uint32_t left_before = left;
      uint8_t* out = base + r;
      uint8_t* const out_end = base + count;
      const uint8_t* const lowest = base - hist;
      uint32_t pending = 0;  // a match whose distance the bit-wise path decodes
      // The next symbol's entry is looked up as soon as its bits are known, and after a
      // length code both the next literal/length entry and the position entry are, before
      // the branch on the kind of symbol: whichever way it goes, its lookup is under way.
      uint32_t e = s.c_fast[bits >> (64 - C_BITS)];
      while (out < out_end && left != 0 && ip <= ilast) {
        // At least 20 valid bits are left from the last refill (it leaves 56 or more,
        // a symbol takes at most 36), so the lookup did not wait for the refill.
        bits |= load_be64(ip) >> nbits;
        ip += static_cast<uint32_t>(63 - nbits) >> 3;
        nbits |= 56;
        left--;
        // The length in the low bits, so that the shift takes the entry as it is.
        uint32_t c = e >> 6;
        if (c >= static_cast<uint32_t>(LH5_NC)) [[unlikely]] {
          c = walk(s, c, LH5_NC, static_cast<uint32_t>(bits >> 48), 1u << (15 - C_BITS));
          e = c << 6 | s.c_len[c];
        }
        bits <<= e & 63;
        nbits -= static_cast<int>(e & 63);
        e = s.c_fast[bits >> (64 - C_BITS)];
        uint32_t pe = s.p_fast[bits >> 56];
        if (c < 256) {
          *out++ = static_cast<uint8_t>(c);
          continue;
        }
        uint32_t len = c - 253;
        uint32_t taken = pe & 0xFF;
        uint32_t extra = (pe >> 8) & 0xF;
        uint32_t dist = (pe >> 12) +
                        (static_cast<uint32_t>((bits >> 1) >> (63 - taken)) & ((1u << extra) - 1));
        if (dist > static_cast<uint32_t>(out - lowest)) [[unlikely]] {
          pending = len;
          break;
        }
        bits <<= pe & 63;
        nbits -= static_cast<int>(taken);
        e = s.c_fast[bits >> (64 - C_BITS)];
        copy_match(out, dist, len);
        out += len;
      }
      r = static_cast<uint32_t>(out - base);
      // Back to the bit-wise state: drop the bits read ahead past nbits.
      s.bits = nbits ? bits & (~0ull << (64 - nbits)) : 0;
      s.nbits = nbits;
      s.ip = ip;
      s.block_left = left;
      s.symbols += left_before - left;
      if (nbits < 16) bit_fill(s, 0);
      if (!pending) continue;
      uint32_t dist = decode_p(s);
      if (s.fault != lh5_ok) break;
      if (dist > hist + r) {
        fail(s, lh5_bad_distance);
        break;
      }
      copy_match(base + r, dist, pending);
      r += pending;
      continue;
    }

    // Bit-wise path: one symbol.
    if (s.block_left == 0) {
      read_block_header(s);
      if (s.fault != lh5_ok) break;
    }
    s.block_left--;
    s.symbols++;
    uint32_t c = decode_c(s);
    if (c < 256) {
      base[r++] = static_cast<uint8_t>(c);
      continue;
    }
    uint32_t dist = decode_p(s);
    if (s.fault != lh5_ok) break;
    if (dist > hist + r) {
      fail(s, lh5_bad_distance);
      break;
    }
    copy_match(base + r, dist, c - 253);
    r += c - 253;
  }
  if (s.fault != lh5_ok) return s.fault;
  s.carry = r - count;
  s.last = count;
  s.total += count;
  *out = base;
  return lh5_ok;
}

namespace {

struct MemorySource {
  const uint8_t* data;
  size_t size;
  bool given;
};

long memory_source(void* context, const uint8_t** data) {
  MemorySource* m = static_cast<MemorySource*>(context);
  if (m->given || m->size == 0) return 0;
  m->given = true;
  *data = m->data;
  return static_cast<long>(m->size);
}

}  // namespace

Lh5Result lh5_decompress(const uint8_t* stream, size_t size, uint8_t* out, size_t out_size) {
  MemorySource m{stream, size, false};
  Lh5Decoder d(memory_source, nullptr);
  // The decoder and its state go before m does (GCC cannot see that through the state's
  // pointer).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
  d.start(memory_source, &m);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  while (out_size > 0) {
    uint32_t n = out_size < LH5_CHUNK_MAX ? static_cast<uint32_t>(out_size) : LH5_CHUNK_MAX;
    const uint8_t* chunk = nullptr;
    Lh5Result r = d.decode(n, &chunk);
    if (r != lh5_ok) return r;
    std::memcpy(out, chunk, n);
    out += n;
    out_size -= n;
  }
  return lh5_ok;
}
