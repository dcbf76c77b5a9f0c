// Decoding of terminal keyboard input (raw bytes of an ANSI/xterm terminal) into key
// events: escape sequences of the cursor and function keys, Alt+letter as Esc and the
// letter, UTF-8 characters as their code page byte, Ctrl-C as the DOS break.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

// Decodes the first key of bytes[0..length). Returns the number of bytes used, with
// *got telling whether they made a key (unknown sequences are used up without one).
// Returns 0 when the bytes may be the start of a longer sequence: call again when more
// bytes came, or with complete = true once none follow (a lone Esc is then Esc).
size_t keys_decode(const uint8_t* bytes, size_t length, bool complete, KeyEvent* event,
                   bool* got);
// Bracketed paste: the length of the marker that starts (*start true) or ends a pasted
// text at bytes[0..length), 0 when they do not begin with one.
size_t keys_paste_marker(const uint8_t* bytes, size_t length, bool* start);
