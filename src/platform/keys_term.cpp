// Terminal key decoding.
//
// The keys come from the tables below: which key a CSI or SS3 sequence names by its
// final byte, which key a "CSI n ~" sequence names by its number, and the BIOS code of
// each key with Shift, Ctrl and Alt. The xterm modifier parameter ("CSI 1;5D", the older
// "CSI 5D"), rxvt's finals ^ $ @ and the SS3 arrows of PuTTY and rxvt choose the column.
// The terminal runs in normal cursor-key mode (terminal.cpp resets it), so an SS3 arrow
// is never a plain arrow: PuTTY and older tmux send it for Ctrl+arrow.
#include "platform/keys_term.h"

#include "platform/charset.h"
#include "platform/cp437.h"

namespace {

enum Key : uint8_t {
  K_UP, K_DOWN, K_LEFT, K_RIGHT, K_HOME, K_END, K_PGUP, K_PGDN, K_INS, K_DEL,
  K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12, K_BACKTAB,
  K_NONE,
};

enum Mod : uint8_t { PLAIN, SHIFT, CTRL, ALT };

constexpr uint16_t CHANGE_ALL = 0xFFFF;  // Ctrl+F4 and F12: the host changes the media

// BIOS codes of each key: plain, Shift, Ctrl, Alt (0: no DOS key).
const uint16_t CODES[K_NONE][4] = {
    {KEY_UP, KEY_UP, KEY_CTRL_UP, 0x9800},       {KEY_DOWN, KEY_DOWN, KEY_CTRL_DOWN, 0xA000},
    {KEY_LEFT, KEY_LEFT, KEY_CTRL_LEFT, 0x9B00}, {KEY_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, 0x9D00},
    {KEY_HOME, KEY_HOME, KEY_CTRL_HOME, 0x9700}, {KEY_END, KEY_END, KEY_CTRL_END, 0x9F00},
    {KEY_PGUP, KEY_PGUP, KEY_CTRL_PGUP, 0x9900}, {KEY_PGDN, KEY_PGDN, KEY_CTRL_PGDN, 0xA100},
    {KEY_INS, KEY_INS, 0x9200, 0xA200},          {KEY_DEL, KEY_DEL, 0x9300, 0xA300},
    {0x3B00, 0x5400, 0x5E00, 0x6800},            {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},            {0x3E00, 0x5700, CHANGE_ALL, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},            {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},            {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},            {0x4400, 0x5D00, 0x6700, 0x7100},
    {0x8500, 0x8700, 0x8900, 0x8B00},            {CHANGE_ALL, 0x8800, 0x8A00, 0x8C00},
    {0x0F00, 0x0F00, 0x0F00, 0x0F00},
};

// Keys named by the final byte: introducer '[' (CSI) or 'O' (SS3), final, key, and the
// modifier the sequence carries without a modifier parameter.
struct FinalKey {
  char intro, final;
  Key key;
  Mod mod;
};
const FinalKey FINALS[] = {
    // xterm, VTE, tmux, screen, PuTTY, the Linux console: cursor keys, Home and End.
    {'[', 'A', K_UP, PLAIN},    {'[', 'B', K_DOWN, PLAIN},  {'[', 'C', K_RIGHT, PLAIN},
    {'[', 'D', K_LEFT, PLAIN},  {'[', 'H', K_HOME, PLAIN},  {'[', 'F', K_END, PLAIN},
    {'O', 'H', K_HOME, PLAIN},  {'O', 'F', K_END, PLAIN},   {'[', 'Z', K_BACKTAB, PLAIN},
    // F1 to F4 of xterm, VTE and screen (SS3), and of xterm's modified form (CSI 1;5P).
    {'O', 'P', K_F1, PLAIN},    {'O', 'Q', K_F2, PLAIN},    {'O', 'R', K_F3, PLAIN},
    {'O', 'S', K_F4, PLAIN},    {'[', 'P', K_F1, PLAIN},    {'[', 'Q', K_F2, PLAIN},
    {'[', 'R', K_F3, PLAIN},    {'[', 'S', K_F4, PLAIN},
    // PuTTY and tmux without xterm keys: Ctrl+arrows as SS3.
    {'O', 'A', K_UP, CTRL},     {'O', 'B', K_DOWN, CTRL},   {'O', 'C', K_RIGHT, CTRL},
    {'O', 'D', K_LEFT, CTRL},
    // rxvt: Ctrl+arrows as SS3 with lower-case finals, Shift+arrows as CSI with them.
    {'O', 'a', K_UP, CTRL},     {'O', 'b', K_DOWN, CTRL},   {'O', 'c', K_RIGHT, CTRL},
    {'O', 'd', K_LEFT, CTRL},   {'[', 'a', K_UP, SHIFT},    {'[', 'b', K_DOWN, SHIFT},
    {'[', 'c', K_RIGHT, SHIFT}, {'[', 'd', K_LEFT, SHIFT},
};

// Keys named by the number of "CSI n ~" (rxvt ends the same numbers with ^ for Ctrl,
// $ for Shift, @ for both).
struct NumberKey {
  int number;
  Key key;
};
const NumberKey NUMBERS[] = {
    {1, K_HOME}, {2, K_INS},  {3, K_DEL},  {4, K_END},  {5, K_PGUP}, {6, K_PGDN},
    {7, K_HOME}, {8, K_END},  {11, K_F1},  {12, K_F2},  {13, K_F3},  {14, K_F4},
    {15, K_F5},  {17, K_F6},  {18, K_F7},  {19, K_F8},  {20, K_F9},  {21, K_F10},
    {23, K_F11}, {24, K_F12},
};

// The Linux console's F1 to F5: ESC [ [ A to E.
const Key LINUX_F[5] = {K_F1, K_F2, K_F3, K_F4, K_F5};

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Mod xterm_mod(int parameter) {
  int bits = parameter - 1;
  if (bits <= 0) return PLAIN;
  if (bits & 4) return CTRL;
  if (bits & 10) return ALT;
  return SHIFT;
}

bool set_key(Key key, Mod mod, KeyEvent* ev) {
  if (key == K_NONE) return false;
  uint16_t code = CODES[key][mod];
  if (code == CHANGE_ALL) {
    ev->action = KeyAction::CHANGE_ALL;
    return true;
  }
  if (code == 0) return false;
  ev->code = code;
  return true;
}

bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Alt with a letter or digit as the BIOS gives it (ASCII 0, scan code); 0 for others.
uint16_t alt_code(uint8_t c) {
  if (is_letter(c)) return key_alt_letter(static_cast<char>(c));
  if (c == '0') return 0x8100;
  if (c >= '1' && c <= '9') return static_cast<uint16_t>((0x78 + c - '1') << 8);
  return 0;
}

// The longest key sequence taken: xterm's longest, "CSI 1;16~" of a modified key with
// its parameters spelt out, is far shorter.
constexpr size_t SEQUENCE_MAX = 32;

// The key of a complete CSI or SS3 sequence: introducer, parameters, final byte.
bool sequence_key(char intro, const int* params, int count, uint8_t final, KeyEvent* ev) {
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    if (intro != '[' || count < 1) return false;
    Key key = K_NONE;
    for (const NumberKey& k : NUMBERS)
      if (k.number == params[0]) key = k.key;
    Mod mod = final == '^' || final == '@' ? CTRL : final == '$' ? SHIFT
              : count >= 2                 ? xterm_mod(params[1])
                                           : PLAIN;
    return set_key(key, mod, ev);
  }
  // The keypad in application mode (left on by an earlier program): SS3 M is Enter,
  // SS3 j to y the operators, the point and the digits, SS3 X the equals sign.
  if (intro == 'O' && count == 0 && (final == 'M' || final == 'X' || (final >= 'j' && final <= 'y'))) {
    static const char KEYPAD[] = "*+,-./0123456789";
    ev->code = final == 'M' ? uint16_t{KEY_ENTER} : key_code_of_byte(final == 'X' ? '=' : KEYPAD[final - 'j']);
    return true;
  }
  for (const FinalKey& k : FINALS) {
    if (k.intro != intro || k.final != final) continue;
    Mod mod = k.mod;
    if (count >= 2) mod = xterm_mod(params[1]);                      // CSI 1;5D
    else if (count == 1 && params[0] > 1) mod = xterm_mod(params[0]);  // CSI 5D, SS3 5P
    return set_key(k.key, mod, ev);
  }
  return false;
}

size_t decode_escape(const uint8_t* b, size_t n, bool complete, KeyEvent* ev, bool* got) {
  if (n == 1) {
    if (!complete) return 0;
    ev->code = KEY_ESC;
    *got = true;
    return 1;
  }
  uint8_t second = b[1];
  if (second == '[' || second == 'O') {
    if (second == '[' && n >= 3 && b[2] == '[') {  // Linux console F1 to F5
      if (n < 4) return complete ? 3 : 0;
      if (b[3] >= 'A' && b[3] <= 'E') *got = set_key(LINUX_F[b[3] - 'A'], PLAIN, ev);
      return 4;
    }
    int params[2] = {0, 0};
    int count = 0;
    for (size_t i = 2; i < n; i++) {
      // No key's sequence is this long: a run of parameter bytes without its final is
      // dropped rather than waited for, so that a long paste of them is not read again
      // and again while it comes in.
      if (i >= SEQUENCE_MAX) return i;
      uint8_t c = b[i];
      if (is_digit(c)) {
        if (count == 0) count = 1;
        int& p = params[count <= 2 ? count - 1 : 1];
        if (count <= 2 && p < 10000) p = p * 10 + (c - '0');
      } else if (c == ';') {
        count = count == 0 ? 2 : count + 1;
      } else if (c == '$' && second == '[' && count > 0) {
        *got = sequence_key('[', params, count, c, ev);  // rxvt's Shift form, not an intermediate
        return i + 1;
      } else if (c >= 0x20 && c <= 0x3F) {
        // other parameter or intermediate bytes: allowed, not used
      } else if (c >= 0x40 && c <= 0x7E) {
        *got = sequence_key(static_cast<char>(second), params, count, c, ev);
        return i + 1;
      } else {
        return i;  // broken sequence: drop what came so far
      }
    }
    if (!complete) return 0;
    if (n == 2 && second == 'O') {  // Alt+O typed alone
      ev->code = alt_code('O');
      *got = true;
    }
    return n == 2 ? 2 : n;
  }
  if (second == 0x1B) {  // Esc pressed twice: the first one stands alone
    ev->code = KEY_ESC;
    *got = true;
    return 1;
  }
  if (second >= 0x80) {  // Alt with a character that has no DOS Alt key: the character
    return 1;
  }
  uint16_t alt = alt_code(second);
  if (alt) {
    ev->code = alt;
    *got = true;
  }
  return 2;  // Alt with another key: not a DOS key here
}

}  // namespace

size_t keys_decode(const uint8_t* b, size_t n, bool complete, KeyEvent* ev, bool* got) {
  *got = false;
  *ev = KeyEvent{};
  if (n == 0) return 0;
  uint8_t c = b[0];
  if (c == 0x1B) return decode_escape(b, n, complete, ev, got);
  if (c == 0x03) {
    ev->action = KeyAction::BREAK;
    *got = true;
    return 1;
  }
  if (c == 0x7F || c == 0x08) {
    ev->code = KEY_BKSP;
    *got = true;
    return 1;
  }
  if (c == 0x0A || c == 0x0D) {
    ev->code = KEY_ENTER;
    *got = true;
    return 1;
  }
  if (c == 0) return 1;  // Ctrl+Space or Ctrl+@: no DOS key
  if (c < 0x80) {
    ev->code = key_code_of_byte(c);
    *got = true;
    return 1;
  }
  if (!charset_utf8()) {  // a terminal of one byte per character: no 8-bit meta
    int byte = charset_decode(c);
    if (byte > 0) {
      ev->code = key_code_of_byte(static_cast<uint8_t>(byte));
      *got = true;
    }
    return 1;
  }
  uint32_t cp = 0;
  size_t len = utf8_decode(reinterpret_cast<const char*>(b), n, &cp);
  if (len == 0) {
    size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (n < need && !complete) {
      bool prefix_ok = true;
      for (size_t i = 1; i < n; i++) prefix_ok = prefix_ok && (b[i] & 0xC0) == 0x80;
      if (prefix_ok) return 0;
    }
    // Not UTF-8: a terminal whose Alt key sets the top bit (8-bit meta) sent Alt and
    // the key of the low seven bits.
    uint16_t alt = alt_code(c & 0x7F);
    if (alt) {
      ev->code = alt;
      *got = true;
    }
    return 1;
  }
  int byte = cp437_from_unicode(cp);
  if (byte > 0) {
    ev->code = key_code_of_byte(static_cast<uint8_t>(byte));
    *got = true;
  }
  return len;
}

size_t keys_paste_marker(const uint8_t* b, size_t n, bool* start) {
  static const char BEGIN[] = "\x1b[200~", END[] = "\x1b[201~";
  for (const char* marker : {BEGIN, END}) {
    size_t len = sizeof BEGIN - 1;
    size_t k = 0;
    while (k < len && k < n && b[k] == static_cast<uint8_t>(marker[k])) k++;
    if (k == len) {
      *start = marker == BEGIN;
      return len;
    }
  }
  return 0;
}
