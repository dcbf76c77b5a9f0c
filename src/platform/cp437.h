// Code page 437 glyphs: the Unicode form of every byte of the text buffer, and the way
// back from a typed Unicode character to its code page byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 text of the glyph of a byte (byte 0 shows as a blank).
const char* cp437_glyph(uint8_t byte);

// Decodes one UTF-8 character at text[0..length) into *code_point; returns the number of
// bytes it takes, or 0 when the bytes are not valid UTF-8 (or incomplete).
size_t utf8_decode(const char* text, size_t length, uint32_t* code_point);

// The code page byte that shows the character, or -1 when code page 437 has none.
// Printable ASCII maps to itself; control characters have no byte here.
int cp437_from_unicode(uint32_t code_point);

// Code page bytes as UTF-8 for the host's stderr or a log: each byte as its glyph, but
// control bytes (all but line feed and tab) and DEL as \xNN, so that text from a script
// or a library can never put an escape sequence on the user's terminal.
std::string cp437_to_host_text(const char* text, size_t length);
inline std::string cp437_to_host_text(const std::string& text) {
  return cp437_to_host_text(text.data(), text.size());
}

// Host text (UTF-8, a path) with its control bytes and DEL as \xNN.
std::string host_text_escaped(const std::string& text);

// A JSON string (quotes included) of a text: code page bytes come out as their glyphs in
// UTF-8; host text (code_page false) passes as UTF-8, a byte that is not part of valid
// UTF-8 escaped. Control bytes and DEL are \u escapes.
std::string json_quoted(const char* text, bool code_page = true);
