// CRC-16: by carry-less multiplication where the processor has it (chosen at run time),
// else by tables (made at compile time), which also take the short pieces.
#include "press/crc.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Sixteen 256-entry tables: the first is the classic byte table, the others let the loop
// take sixteen bytes per step (slicing), which the checks of large files want. Made by the
// compiler, so that they are read-only data.
struct CrcTables {
  uint16_t t[16 * 256];
};

constexpr CrcTables make_tables() {
  CrcTables r{};
  for (unsigned i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; k++) c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    r.t[i] = c;
  }
  for (unsigned i = 0; i < 256; i++)
    for (unsigned t = 1; t < 16; t++) {
      uint16_t prev = r.t[(t - 1) * 256 + i];
      r.t[t * 256 + i] = static_cast<uint16_t>((prev << 8) ^ r.t[prev >> 8]);
    }
  return r;
}
constexpr CrcTables crc_table = make_tables();

// The CRC of count bytes from c by the tables.
uint32_t crc_tables(uint32_t c, const uint8_t* p, uint32_t count) {
  const uint16_t* t = crc_table.t;
  while (count >= 16) {
    c = t[15 * 256 + ((c >> 8) ^ p[0])] ^ t[14 * 256 + ((c & 0xFF) ^ p[1])] ^
        t[13 * 256 + p[2]] ^ t[12 * 256 + p[3]] ^ t[11 * 256 + p[4]] ^ t[10 * 256 + p[5]] ^
        t[9 * 256 + p[6]] ^ t[8 * 256 + p[7]] ^ t[7 * 256 + p[8]] ^ t[6 * 256 + p[9]] ^
        t[5 * 256 + p[10]] ^ t[4 * 256 + p[11]] ^ t[3 * 256 + p[12]] ^ t[2 * 256 + p[13]] ^
        t[1 * 256 + p[14]] ^ t[p[15]];
    p += 16;
    count -= 16;
  }
  if (count >= 8) {
    c = t[7 * 256 + ((c >> 8) ^ p[0])] ^ t[6 * 256 + ((c & 0xFF) ^ p[1])] ^
        t[5 * 256 + p[2]] ^ t[4 * 256 + p[3]] ^ t[3 * 256 + p[4]] ^ t[2 * 256 + p[5]] ^
        t[1 * 256 + p[6]] ^ t[p[7]];
    p += 8;
    count -= 8;
  }
  while (count--) c = ((c << 8) & 0xFFFF) ^ t[((c >> 8) ^ *p++) & 0xFF];
  return c;
}

#if defined(__x86_64__)

// Folding by carry-less multiplication. The bytes are a polynomial, the first byte's top
// bit the highest power; a 16-byte block A followed by more data is worth, modulo the
// CRC polynomial P, A's high half times x^192 plus its low half times x^128 (both
// reduced), which is 80 bits at most and is added to the next block. Four blocks are
// folded at a time over 64 bytes, then into one; the CRC of the 16 bytes left (from 0)
// and of the tail by the tables is the CRC of the whole (the start value is added to the
// first two bytes first).
constexpr uint64_t xpow_mod(unsigned n) {
  uint32_t r = 1;  // x^0
  for (unsigned i = 0; i < n; i++) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x11021;
  }
  return r;
}
constexpr uint64_t K128 = xpow_mod(128), K192 = xpow_mod(192), K512 = xpow_mod(512), K576 = xpow_mod(576);

inline uint64_t be64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load_block(const uint8_t* p) {
  return _mm_set_epi64x(static_cast<long long>(be64(p)), static_cast<long long>(be64(p + 8)));
}

// A block folded forward over the distance its constants stand for, added to next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold_into(__m128i a, __m128i k, __m128i next) {
  __m128i hi = _mm_clmulepi64_si128(a, k, 0x11);  // high half times k's high constant
  __m128i lo = _mm_clmulepi64_si128(a, k, 0x00);  // low half times k's low constant
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t crc_clmul(uint32_t c, const uint8_t* p, uint32_t count) {
  const __m128i k1 = _mm_set_epi64x(static_cast<long long>(K192), static_cast<long long>(K128));
  const __m128i k4 = _mm_set_epi64x(static_cast<long long>(K576), static_cast<long long>(K512));
  // The start value goes into the first two bytes.
  __m128i start = _mm_set_epi64x(static_cast<long long>(static_cast<uint64_t>(c) << 48), 0);
  __m128i x0 = _mm_xor_si128(load_block(p), start);
  __m128i x1 = load_block(p + 16), x2 = load_block(p + 32), x3 = load_block(p + 48);
  p += 64;
  count -= 64;
  while (count >= 64) {
    x0 = fold_into(x0, k4, load_block(p));
    x1 = fold_into(x1, k4, load_block(p + 16));
    x2 = fold_into(x2, k4, load_block(p + 32));
    x3 = fold_into(x3, k4, load_block(p + 48));
    p += 64;
    count -= 64;
  }
  __m128i x = fold_into(fold_into(fold_into(x0, k1, x1), k1, x2), k1, x3);
  while (count >= 16) {
    x = fold_into(x, k1, load_block(p));
    p += 16;
    count -= 16;
  }
  uint8_t rest[16];
  uint64_t hi = static_cast<uint64_t>(_mm_extract_epi64(x, 1));
  uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(x));
  hi = __builtin_bswap64(hi);
  lo = __builtin_bswap64(lo);
  __builtin_memcpy(rest, &hi, 8);
  __builtin_memcpy(rest + 8, &lo, 8);
  return crc_tables(crc_tables(0, rest, 16), p, count);
}

// Asked on every call: the answer is a test of the processor model the run-time library
// keeps, so that this file keeps no state of its own.
bool clmul_usable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#endif

}  // namespace

void updcrc(uint16_t* crc, const void* data, uint32_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  if (count >= 128 && clmul_usable()) {
    *crc = static_cast<uint16_t>(crc_clmul(*crc, p, count));
    return;
  }
#endif
  *crc = static_cast<uint16_t>(crc_tables(*crc, p, count));
}
