// Sub-file headers of libraries: parsing and checks, writing, and the 8.3 wildcard
// comparison.
#include "press/libformat.h"

#include <cstring>

#include "press/crc.h"

namespace {

// Turns the fixed-size sub-file header between raw bytes and a SubFileHeader, classifies damaged
// headers, and compares names with wildcards. Parsing and building share one little-endian layout,
// so an offset changed in one must change in the other. A parse fault selects a pair of message
// lines; the name comparison stands apart and splits both names before matching part by part.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
  // Each byte is widened before its shift, since a top byte of 0x80 or more would overflow a
  // signed int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}

const char* const LINES_A[] = {
    "Zerst\x94rte Bibliotheksdatei - Konnte den Sub-File Header nicht finden.", nullptr};
// The literal is broken after \x84 because a hex escape would take the following d as another
// digit.
const char* const LINES_B[] = {
    "Zerst\x94rte Bibliotheksdatei - Dateiende Marker wurde gefunden,",
    "vor dem Ende (die Datei ist m\x94glicherweise ernsthaft besch\x84" "digt)"};
const char* const LINES_C[] = {
    "Corrupted library file - Unknown record type %d.  This compressed",
    "file is unreadable beyond this point."};
const char* const LINES_D[] = {"Corrupted library file header -- This compressed file",
                               "is corrupted and unreadable beyond this point."};
const char* const LINES_NONE[] = {nullptr, nullptr};

// One part (base name or extension) against its pattern.
bool part_match(const char* pat, size_t plen, const char* name, size_t nlen) {
  size_t i = 0;
  for (; i < plen; i++) {
    char p = pat[i];
    if (p == '*') return true;
    if (i >= nlen) {
      // A "?" past the end of the name matches the padding blank, as in DOS.
      if (p == '?') continue;
      return false;
    }
    char n = name[i];
    if (p == '?') continue;
    if (p >= 'a' && p <= 'z') p = static_cast<char>(p - 32);
    if (n >= 'a' && n <= 'z') n = static_cast<char>(n - 32);
    if (p != n) return false;
  }
  // Leftover name characters fail the match: "A?" accepts "A" and "AB" but not "ABC".
  return i >= nlen;
}

void split(const char* s, size_t* base_len, const char** ext, size_t* ext_len) {
  size_t len = std::strlen(s);
  // A trailing dot is dropped, so "README." equals "README".
  if (len > 0 && s[len - 1] == '.') len--;
  // The first dot divides the name: "A.B.C" gives base "A" and extension "B.C".
  const char* dot = static_cast<const char*>(std::memchr(s, '.', len));
  if (dot) {
    *base_len = static_cast<size_t>(dot - s);
    *ext = dot + 1;
    *ext_len = len - *base_len - 1;
  } else {
    *base_len = len;
    *ext = s + len;
    *ext_len = 0;
  }
}

}  // namespace

HeaderFault sub_header_parse(const uint8_t* raw, uint32_t avail, SubFileHeader* out) {
  std::memset(out, 0, sizeof *out);
  if (avail < 4) return HEADER_SHORT;
  // Tested before the full length, so a short tail without the signature counts as no header, not
  // a cut one.
  if (raw[0] != 'R' || raw[1] != 'R' || raw[3] != SUB_HEADER_SIZE) return HEADER_NO_MAGIC;
  if (avail < SUB_HEADER_SIZE) return HEADER_CUT;
  if (raw[2] != 1) return HEADER_TYPE;
  uint16_t crc = 0xFFFF;
  updcrc(&crc, raw + 2, SUB_HEADER_SIZE - 2);
  // The range includes the stored CRC, high byte first, which brings an intact header's remainder
  // to 0.
  if (crc != 0) return HEADER_CRC;
  out->time = get16(raw + 4);
  out->date = get16(raw + 6);
  out->stored_size = get32(raw + 8);
  out->orig_size = get32(raw + 12);
  out->crc_stored = get16(raw + 16);
  out->crc_orig = get16(raw + 18);
  out->piece = get16(raw + 20);
  out->piece_flags = get16(raw + 22);
  out->technique = get16(raw + 24);
  std::memcpy(out->name, raw + 26, 13);
  out->name[12] = '\0';
  return HEADER_OK;
}

void sub_header_build(const SubFileHeader& h, uint8_t raw[SUB_HEADER_SIZE]) {
  std::memset(raw, 0, SUB_HEADER_SIZE);
  raw[0] = 'R';
  raw[1] = 'R';
  raw[2] = 1;
  raw[3] = SUB_HEADER_SIZE;
  put16(raw + 4, h.time);
  put16(raw + 6, h.date);
  put32(raw + 8, h.stored_size);
  put32(raw + 12, h.orig_size);
  put16(raw + 16, h.crc_stored);
  put16(raw + 18, h.crc_orig);
  put16(raw + 20, h.piece);
  put16(raw + 22, h.piece_flags);
  put16(raw + 24, h.technique);
  // At most 12 characters are copied; the zeroed buffer supplies the padding and the terminator.
  std::memcpy(raw + 26, h.name, strnlen(h.name, 12));
  uint16_t crc = 0xFFFF;
  // Stops short of the two CRC bytes, which are filled in next.
  updcrc(&crc, raw + 2, SUB_HEADER_SIZE - 4);
  raw[39] = static_cast<uint8_t>(crc >> 8);
  raw[40] = static_cast<uint8_t>(crc);
}

const char* const* sub_header_fault_lines(HeaderFault fault) {
  switch (fault) {
    case HEADER_NO_MAGIC: return LINES_A;
    case HEADER_CUT: return LINES_B;
    // The %d is returned unfilled, so the caller must format in the record type.
    case HEADER_TYPE: return LINES_C;
    case HEADER_CRC: return LINES_D;
    default: return LINES_NONE;
  }
}

bool technique_known(uint16_t technique) {
  // Only the low byte decides; the high byte is ignored.
  uint8_t t = static_cast<uint8_t>(technique);
  return t == TECH_STORED || t == TECH_STORED_ALT || t == TECH_LH5;
}

bool technique_stored(uint16_t technique) {
  uint8_t t = static_cast<uint8_t>(technique);
  return t == TECH_STORED || t == TECH_STORED_ALT;
}

bool dos_name_match(const char* pattern, const char* name) {
  size_t pb, nb, pe, ne;
  const char *pext, *next;
  split(pattern, &pb, &pext, &pe);
  split(name, &nb, &next, &ne);
  // The extension must match too: "*" rejects "A.TXT", while "*.*" accepts "README".
  return part_match(pattern, pb, name, nb) && part_match(pext, pe, next, ne);
}
