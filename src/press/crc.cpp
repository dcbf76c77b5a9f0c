// CRC-16 table (built on first use) and the handle checksum used to verify copies.
#include "press/crc.h"

#include "base/memory.h"
#include "press/pressio.h"

namespace {

// Sixteen 256-entry tables: the first is the classic byte table, the others let the loop
// take sixteen bytes per step (slicing), which the checks of large files want.
uint16_t* crc_table = nullptr;

void build_table() {
  EMemCalloc(&crc_table, 16 * 256, sizeof(uint16_t), "updcrc");
  for (unsigned i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; k++) c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    crc_table[i] = c;
  }
  // Entry i of table t is the CRC of byte i followed by t zero bytes, found by running one more
  // zero byte through table t - 1. For i = 1, table 0 holds 0x1021, so table 1 gets 0x2100 ^
  // crc_table[0x10] = 0x3331.
  for (unsigned i = 0; i < 256; i++)
    for (unsigned t = 1; t < 16; t++) {
      uint16_t prev = crc_table[(t - 1) * 256 + i];
      crc_table[t * 256 + i] = static_cast<uint16_t>((prev << 8) ^ crc_table[prev >> 8]);
    }
}

}  // namespace

void updcrc(uint16_t* crc, const void* data, uint32_t count) {
  if (!crc_table) build_table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint16_t* t = crc_table;
  uint32_t c = *crc;
  while (count >= 16) {
    // The 16-bit CRC overlaps just the first two bytes, so the other fourteen index their tables
    // directly. p[0] has fifteen bytes after it and therefore uses table 15.
    c = t[15 * 256 + ((c >> 8) ^ p[0])] ^ t[14 * 256 + ((c & 0xFF) ^ p[1])] ^
        t[13 * 256 + p[2]] ^ t[12 * 256 + p[3]] ^ t[11 * 256 + p[4]] ^ t[10 * 256 + p[5]] ^
        t[9 * 256 + p[6]] ^ t[8 * 256 + p[7]] ^ t[7 * 256 + p[8]] ^ t[6 * 256 + p[9]] ^
        t[5 * 256 + p[10]] ^ t[4 * 256 + p[11]] ^ t[3 * 256 + p[12]] ^ t[2 * 256 + p[13]] ^
        t[1 * 256 + p[14]] ^ t[p[15]];
    p += 16;
    count -= 16;
  }
  // At most 15 bytes remain, so one step of eight is enough and the byte loop handles up to seven.
  if (count >= 8) {
    c = t[7 * 256 + ((c >> 8) ^ p[0])] ^ t[6 * 256 + ((c & 0xFF) ^ p[1])] ^
        t[5 * 256 + p[2]] ^ t[4 * 256 + p[3]] ^ t[3 * 256 + p[4]] ^ t[2 * 256 + p[5]] ^
        t[1 * 256 + p[6]] ^ t[p[7]];
    p += 8;
    count -= 8;
  }
  while (count--) c = ((c << 8) & 0xFFFF) ^ t[((c >> 8) ^ *p++) & 0xFF];
  *crc = static_cast<uint16_t>(c);
}

int calc_crc(uint16_t* crc, int handle, uint32_t length, uint32_t buffer_size, void* buffer) {
  if (length == 0) return 255;
  uint8_t* buf = static_cast<uint8_t*>(buffer);
  bool own = buffer_size == 0;
  if (own) {
    size_t size = 0;
    size_t wanted = length < 30720 ? length : 30720;
    // Keeps the wanted size from falling below the 512 minimum passed to alloc_best.
    if (wanted < 512) wanted = 512;
    alloc_best(reinterpret_cast<void**>(&buf), 512, wanted, &size, "calc_crc");
    buffer_size = static_cast<uint32_t>(size);
  }
  int rc = 0;
  while (length > 0) {
    uint32_t n = length < buffer_size ? length : buffer_size;
    if (press_io.read(handle, buf, n) != static_cast<int32_t>(n)) {
      // The chunk size decides, not the position: with a 30720-byte buffer, a failing last chunk
      // gives 2 for length 70000 (8560 bytes) but 1 for 61440. *crc keeps the chunks before it.
      rc = n == buffer_size ? 1 : 2;
      break;
    }
    updcrc(crc, buf, n);
    length -= n;
  }
  if (own) EMemFree(&buf);
  return rc;
}
