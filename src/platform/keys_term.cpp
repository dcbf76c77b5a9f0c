// Terminal key decoding.
#include "platform/keys_term.h"

#include "platform/cp437.h"

namespace {

// Key of a CSI or SS3 sequence: parameters, final byte. 0 when unknown.
// Ctrl+F4 is reported through *change_all.
uint16_t csi_key(int p1, int mod, uint8_t final, bool* change_all) {
  bool ctrl = mod >= 5 && mod <= 8;  // xterm modifier: 1 + (shift 1, alt 2, ctrl 4)
  auto pick = [&](uint16_t plain, uint16_t with_ctrl) { return ctrl && with_ctrl ? with_ctrl : plain; };
  switch (final) {
    case 'A': return pick(KEY_UP, KEY_CTRL_UP);
    case 'B': return pick(KEY_DOWN, KEY_CTRL_DOWN);
    case 'C': return pick(KEY_RIGHT, KEY_CTRL_RIGHT);
    case 'D': return pick(KEY_LEFT, KEY_CTRL_LEFT);
    case 'H': return pick(KEY_HOME, KEY_CTRL_HOME);
    case 'F': return pick(KEY_END, KEY_CTRL_END);
    case 'Z': return 0x0F00;  // Shift+Tab
    case 'P': case 'Q': case 'R': case 'S':
      if (final == 'S' && ctrl) {
        *change_all = true;
        return 0;
      }
      return static_cast<uint16_t>(KEY_F1 + ((final - 'P') << 8));
    case '~':
      switch (p1) {
        case 1: case 7: return pick(KEY_HOME, KEY_CTRL_HOME);
        case 4: case 8: return pick(KEY_END, KEY_CTRL_END);
        case 2: return KEY_INS;
        case 3: return KEY_DEL;
        case 5: return pick(KEY_PGUP, KEY_CTRL_PGUP);
        case 6: return pick(KEY_PGDN, KEY_CTRL_PGDN);
        case 11: case 12: case 13: case 14: case 15:
          if (p1 == 14 && ctrl) {
            *change_all = true;
            return 0;
          }
          return static_cast<uint16_t>(KEY_F1 + ((p1 - 11) << 8));
        case 17: case 18: case 19: case 20: case 21:
          return static_cast<uint16_t>(KEY_F1 + ((p1 - 12) << 8));
        default: return 0;
      }
    default: return 0;
  }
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
    // Linux console F1-F5: ESC [ [ A..E.
    if (second == '[' && n >= 3 && b[2] == '[') {
      if (n < 4) return complete ? 3 : 0;
      if (b[3] >= 'A' && b[3] <= 'E') {
        ev->code = static_cast<uint16_t>(KEY_F1 + ((b[3] - 'A') << 8));
        *got = true;
      }
      return 4;
    }
    int params[2] = {0, 0};
    int count = 0;
    size_t i = 2;
    for (; i < n; i++) {
      uint8_t c = b[i];
      if (c >= '0' && c <= '9') {
        if (count == 0) count = 1;
        if (count <= 2 && params[count - 1] < 10000) params[count - 1] = params[count - 1] * 10 + (c - '0');
      } else if (c == ';') {
        count = count == 0 ? 2 : count + 1;
      } else if (c >= 0x20 && c <= 0x3F) {
        // other parameter or intermediate bytes: allowed, not used
      } else if (c >= 0x40 && c <= 0x7E) {
        bool change_all = false;
        uint16_t code = csi_key(params[0], count >= 2 ? params[1] : 1, c, &change_all);
        if (change_all) {
          ev->action = KeyAction::CHANGE_ALL;
          *got = true;
        } else if (code) {
          ev->code = code;
          *got = true;
        }
        return i + 1;
      } else {
        return i;  // broken sequence: drop what came so far
      }
    }
    if (!complete) return 0;
    if (n == 2) {  // Alt+[ or Alt+O
      if (second == 'O') {
        ev->code = key_alt_letter('O');
        *got = true;
      }
      return 2;
    }
    return n;
  }
  if (second == 0x1B) {  // Esc pressed twice: the first one stands alone
    ev->code = KEY_ESC;
    *got = true;
    return 1;
  }
  if ((second >= 'a' && second <= 'z') || (second >= 'A' && second <= 'Z')) {
    ev->code = key_alt_letter(static_cast<char>(second));
    *got = true;
    return 2;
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
  uint32_t cp = 0;
  size_t len = utf8_decode(reinterpret_cast<const char*>(b), n, &cp);
  if (len == 0) {
    size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (n < need && !complete) {
      bool prefix_ok = true;
      for (size_t i = 1; i < n; i++) prefix_ok = prefix_ok && (b[i] & 0xC0) == 0x80;
      if (prefix_ok) return 0;
    }
    return 1;  // not UTF-8: drop the byte
  }
  int byte = cp437_from_unicode(cp);
  if (byte > 0) {
    ev->code = key_code_of_byte(static_cast<uint8_t>(byte));
    *got = true;
  }
  return len;
}
