// CRC-16 by table (built on first use).
#include "press/crc.h"

namespace {

// Sixteen 256-entry tables: the first is the classic byte table, the others let the loop
// take sixteen bytes per step (slicing), which the checks of large files want.
uint16_t crc_table[16 * 256];
bool table_built = false;

void build_table() {
  for (unsigned i = 0; i < 256; i++) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; k++) c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    crc_table[i] = c;
  }
  for (unsigned i = 0; i < 256; i++)
    for (unsigned t = 1; t < 16; t++) {
      uint16_t prev = crc_table[(t - 1) * 256 + i];
      crc_table[t * 256 + i] = static_cast<uint16_t>((prev << 8) ^ crc_table[prev >> 8]);
    }
  table_built = true;
}

}  // namespace

void updcrc(uint16_t* crc, const void* data, uint32_t count) {
  if (!table_built) build_table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint16_t* t = crc_table;
  uint32_t c = *crc;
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
  *crc = static_cast<uint16_t>(c);
}
