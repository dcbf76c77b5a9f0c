// Code page 437 glyph table and its reverse lookup.
#include "platform/cp437.h"

#include <cstdio>
#include <cstring>

namespace {

// Converts between code page 437 bytes and Unicode, and renders text for a terminal or for JSON
// with its control bytes spelled out. This table, indexed by the byte, serves both directions: the
// forward lookup reads an entry directly, and the reverse search decodes the entries with
// utf8_decode until one matches. The same decoder lets the host-text and JSON functions pass whole
// characters while a broken byte is escaped alone.
const char* const GLYPHS[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

}  // namespace

const char* cp437_glyph(uint8_t byte) { return GLYPHS[byte]; }

// The lead byte gives the length and the top bits, and each further byte adds six: E2 94 82 goes
// 2h, 94h, 2502h. *code_point is written only when the result is not 0.
size_t utf8_decode(const char* text, size_t length, uint32_t* code_point) {
  if (length == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n;
  uint32_t cp;
  if (s[0] < 0x80) {
    *code_point = s[0];
    return 1;
  } else if ((s[0] & 0xE0) == 0xC0) {
    n = 2, cp = s[0] & 0x1F;
  } else if ((s[0] & 0xF0) == 0xE0) {
    n = 3, cp = s[0] & 0x0F;
  } else if ((s[0] & 0xF8) == 0xF0) {
    n = 4, cp = s[0] & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of a cut-off character.
  if (length < n) return 0;
  for (size_t i = 1; i < n; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (s[i] & 0x3F);
  }
  // Smallest code point that needs n bytes, indexed by n: C0 80 yields 0 with n = 2, below 80h,
  // and is refused.
  static const uint32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms, the surrogates (which UTF-8 never encodes) and code points past the
  // last are not characters.
  if (cp < MIN[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *code_point = cp;
  return n;
}

int cp437_from_unicode(uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  if (code_point < 0x80) return -1;
  // The table holds only the sharp s at E1h, so the search below would miss beta.
  if (code_point == 0x03B2) return 0xE1;  // Greek beta, drawn like the sharp s
  // Starts at 80h, so the pictures of bytes 01h to 1Fh have no way back: a smiley gives -1.
  for (int b = 0x80; b < 0x100; b++) {
    uint32_t cp = 0;
    const char* g = GLYPHS[b];
    size_t len = 0;
    while (g[len]) len++;
    if (utf8_decode(g, len, &cp) == len && cp == code_point) return b;
  }
  if (code_point == 0x2302) return 0x7F;
  return -1;
}

static void escape_byte(std::string* out, uint8_t b) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02x", b);
  *out += hex;
}

static bool is_control(uint8_t b) { return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7F; }

std::string cp437_to_host_text(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; i++) {
    auto b = static_cast<uint8_t>(text[i]);
    if (is_control(b)) escape_byte(&out, b);
    else if (b < 0x80) out += static_cast<char>(b);
    else out += GLYPHS[b];
  }
  return out;
}

std::string host_text_escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      if (is_control(b)) escape_byte(&out, b);
      else out += text[i];
      i++;
      continue;
    }
    // Only whole UTF-8 characters outside the C1 controls pass; other bytes are shown.
    uint32_t cp = 0;
    size_t n = utf8_decode(text.data() + i, text.size() - i, &cp);
    // U+009B arrives as C2 9B: C2 is escaped here, then 9B fails as a lead byte in the next round,
    // giving \xc2\x9b.
    if (n == 0 || cp < 0xA0) {
      escape_byte(&out, b);
      i++;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  return out;
}

std::string json_quoted(const char* value, bool code_page) {
  std::string text = "\"";
  auto escape = [&text](unsigned char c) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04x", c);
    text += code;
  };
  // The text ends at its first NUL, so value must be terminated and cannot carry a zero byte.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p) {
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c >= 0x80 && code_page) {
      text += cp437_glyph(c);
    } else if (c >= 0x80) {
      uint32_t code_point = 0;
      const char* at = reinterpret_cast<const char*>(p);
      size_t n = utf8_decode(at, std::strlen(at), &code_point);
      if (n == 0) {
        escape(c);
      } else {
        text.append(at, n);
        // The loop's ++p takes the last byte: a three-byte character advances two here.
        p += n - 1;
      }
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + '"';
}
