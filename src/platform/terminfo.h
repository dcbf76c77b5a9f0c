// Whether a terminal kind can place the cursor, from its terminfo entry: a terminal that
// cannot would show the screen's escape sequences as text.
#pragma once
#include <string>

// False for "dumb" and for a kind whose compiled terminfo entry is found and has no
// cursor_address; true otherwise (no TERM, or no entry: taken for an ANSI terminal, as
// nearly every terminal is). Looks where the terminfo library does: $TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo.
bool terminal_addresses_cursor(const char* term);

// Of the bytes of a compiled terminfo entry: 1 when it has cursor_address, 0 when not,
// -1 when the bytes are no terminfo entry.
int terminfo_has_cursor_address(const std::string& entry);
