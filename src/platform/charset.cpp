// The terminal's character set: code page 437 glyphs converted with iconv into the
// locale's set, close ASCII where it has no such glyph, and typed bytes back.
#include "platform/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/state.h"

using namespace platform;

namespace {

// This file's part of the console state.
Charset& set = console.charset;

// Close ASCII for a character the set lacks: lines and frames as - | +, blocks as #,
// arrows and triangles as the ASCII arrow heads.
char ascii_fallback(uint32_t cp) {
  switch (cp) {
    case 0x2500: case 0x2550: case 0x2504: case 0x2508: case 0x254C: return '-';
    case 0x2502: case 0x2551: case 0x2506: case 0x250A: case 0x254E: return '|';
    case 0x2191: case 0x25B2: return '^';
    case 0x2193: case 0x25BC: return 'v';
    case 0x2192: case 0x25BA: return '>';
    case 0x2190: case 0x25C4: return '<';
    case 0x2195: case 0x21A8: return '|';
    case 0x2194: return '-';
    case 0x2014: case 0x2013: return '-';
    case 0x00D7: return 'x';
    case 0x00A0: return ' ';
    default: break;
  }
  if (cp >= 0x2500 && cp <= 0x257F) return '+';  // corners, tees and crossings
  if (cp >= 0x2580 && cp <= 0x25A1) return '#';  // blocks, shades and squares
  return '?';
}

// One character (UTF-8) in the set; "" when it has none.
std::string convert(const char* utf8, size_t length) {
  if (set.to_set == reinterpret_cast<iconv_t>(-1)) return "";
  iconv(set.to_set, nullptr, nullptr, nullptr, nullptr);
  char in[8], out[16];
  memcpy(in, utf8, length);
  char* ip = in;
  char* op = out;
  size_t il = length, ol = sizeof out;
  if (iconv(set.to_set, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return "";
  size_t tail = sizeof out - ol;
  char* tp = out + tail;
  size_t tl = ol;
  iconv(set.to_set, nullptr, nullptr, &tp, &tl);  // a stateful set's return to its start
  return std::string(out, static_cast<size_t>(tp - out));
}

std::string char_in_set(const char* utf8, size_t length, uint32_t cp) {
  if (cp < 0x80) return std::string(utf8, length);
  std::string s = convert(utf8, length);
  return s.empty() ? std::string(1, ascii_fallback(cp)) : s;
}

bool names_utf8(const std::string& name) {
  return name.empty() || strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0 ||
         strcasecmp(name.c_str(), "ANSI_X3.4-1968") == 0 || strcasecmp(name.c_str(), "ASCII") == 0 ||
         strcasecmp(name.c_str(), "US-ASCII") == 0;
}

}  // namespace

std::string charset_of_locale() {
  // The program's own locale stays "C" (its ctype must not see code page bytes as
  // letters of the user's set): the environment's is put in force only to ask it.
  const char* own = setlocale(LC_CTYPE, nullptr);
  std::string saved = own ? own : "C";
  if (!setlocale(LC_CTYPE, "")) return "";
  std::string name = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, saved.c_str());
  return name;
}

bool charset_select(const std::string& name) {
  if (set.to_set != reinterpret_cast<iconv_t>(-1)) iconv_close(set.to_set);
  set.to_set = reinterpret_cast<iconv_t>(-1);
  set.utf8 = true;
  if (names_utf8(name)) return true;
  iconv_t to = iconv_open(name.c_str(), "UTF-8");
  iconv_t from = iconv_open("UTF-8", name.c_str());
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    return false;
  }
  set.to_set = to;
  set.utf8 = false;
  for (int b = 0; b < 256; b++) {
    const char* g = cp437_glyph(static_cast<uint8_t>(b));
    uint32_t cp = 0;
    size_t n = utf8_decode(g, strlen(g), &cp);
    set.glyph[b] = char_in_set(g, n, cp);
  }
  // Typed bytes: each byte of the upper half as a character of the set, then as the code
  // page byte that shows it (C1 controls and characters code page 437 lacks: none).
  for (int b = 0x80; b < 0x100; b++) {
    set.typed[b - 0x80] = -1;
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    iconv(from, nullptr, nullptr, nullptr, nullptr);
    if (iconv(from, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
    uint32_t cp = 0;
    if (utf8_decode(out, sizeof out - ol, &cp) == 0) continue;
    int byte = cp437_from_unicode(cp);
    if (byte > 0) set.typed[b - 0x80] = static_cast<int16_t>(byte);
  }
  iconv_close(from);
  return true;
}

bool charset_utf8() { return set.utf8; }

const char* charset_glyph(uint8_t byte) {
  return set.utf8 ? cp437_glyph(byte) : set.glyph[byte].c_str();
}

std::string charset_text(const std::string& utf8) {
  if (set.utf8) return utf8;
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = 0;
    size_t n = utf8_decode(utf8.data() + i, utf8.size() - i, &cp);
    if (n == 0) {
      out += '?';
      i++;
      continue;
    }
    out += char_in_set(utf8.data() + i, n, cp);
    i += n;
  }
  return out;
}

int charset_decode(uint8_t byte) {
  if (set.utf8 || byte < 0x80) return -1;
  return set.typed[byte - 0x80];
}
