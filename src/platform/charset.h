// The terminal's character set (platform-internal): the locale's, when it names another
// than UTF-8. The text buffer's code page 437 bytes are drawn in it, glyphs it lacks as
// close ASCII (frames as + - |, blocks as #), and typed bytes are decoded in it.
#pragma once
#include <cstdint>
#include <string>

// The character set the locale of the environment names for characters (LC_ALL,
// LC_CTYPE, LANG), without changing the program's own locale; "" when none is named.
std::string charset_of_locale();
// Draws and decodes in the named set from now on. UTF-8, an empty name and the C/POSIX
// locale's ASCII keep UTF-8 (as most terminals are). False, with UTF-8 kept, when the
// system cannot convert to the set.
bool charset_select(const std::string& name);
bool charset_utf8();
// The bytes that show a code page byte in the terminal.
const char* charset_glyph(uint8_t byte);
// UTF-8 text of the host (a notice, the title) in the terminal's set.
std::string charset_text(const std::string& utf8);
// The code page byte of a typed byte of 80h to FFh in a set of one byte per character,
// -1 when there is none.
int charset_decode(uint8_t byte);
