// Key notation and BIOS key codes.
#include "platform/keys.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/cp437.h"
#include "platform/names.h"

namespace {

// Translates between key notation, key events and 16-bit BIOS codes, in both directions.
// keys_parse walks the text, gives brace names to parse_name and turns typed characters into code
// page bytes, whose codes key_code_of_byte builds. key_name goes the other way, from an event back
// to text. These functions share two constant tables and keep nothing between calls, so they need
// no set-up.
struct NamedKey {
  const char* name;
  uint16_t code;
};

// Read in both directions: parse_name looks up by name, ignoring case, and key_name by code, where
// the first entry with that code wins.
const NamedKey NAMED[] = {
    {"Esc", KEY_ESC},           {"Enter", KEY_ENTER},       {"Tab", KEY_TAB},
    {"Space", KEY_SPACE},       {"Bksp", KEY_BKSP},         {"Up", KEY_UP},
    {"Down", KEY_DOWN},         {"Left", KEY_LEFT},         {"Right", KEY_RIGHT},
    {"Home", KEY_HOME},         {"End", KEY_END},           {"PgUp", KEY_PGUP},
    {"PgDn", KEY_PGDN},         {"Ins", KEY_INS},           {"Del", KEY_DEL},
    {"Ctrl+Left", KEY_CTRL_LEFT}, {"Ctrl+Right", KEY_CTRL_RIGHT},
    {"Ctrl+Home", KEY_CTRL_HOME}, {"Ctrl+End", KEY_CTRL_END},
    {"Ctrl+PgUp", KEY_CTRL_PGUP}, {"Ctrl+PgDn", KEY_CTRL_PGDN},
    {"Ctrl+Up", KEY_CTRL_UP},   {"Ctrl+Down", KEY_CTRL_DOWN},
    {"Shift+Tab", 0x0F00},
};

// Scan codes of the printable ASCII characters 20h to 7Eh (US layout).
const uint8_t ASCII_SCAN[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C,
    0x34, 0x35,                                                  // space to /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  // 0 to 9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                    // : ; < = > ? @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // A-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                          // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // a-z
    0x1A, 0x2B, 0x1B, 0x29,                                      // { | } ~
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One brace name (without the braces) into *ev; false when unknown.
bool parse_name(const std::string& name, KeyEvent* ev) {
  *ev = KeyEvent{};
  // Whole names are matched first, so Ctrl+Left is settled here and the Ctrl rule below needs to
  // handle single letters only.
  for (const NamedKey& k : NAMED) {
    if (strcasecmp(name.c_str(), k.name) == 0) {
      ev->code = k.code;
      return true;
    }
  }
  const char* s = name.c_str();
  // F12 changes the media as Ctrl+F4 does, for terminals that take Ctrl+F4 themselves.
  if (strcasecmp(s, "Ctrl+F4") == 0 || strcasecmp(s, "F12") == 0) {
    ev->action = KeyAction::CHANGE_ALL;
    return true;
  }
  // F1 to F10 only; F12 has to be caught above, because here a second digit is accepted only in
  // F10. F10 gives 3B00h + (9 << 8) = 4400h.
  if ((s[0] == 'F' || s[0] == 'f') && s[1] >= '1' && s[1] <= '9') {
    int n = s[1] - '0';
    if (s[2] == '0' && s[3] == 0 && n == 1) n = 10;
    else if (s[2] != 0) return false;
    ev->code = static_cast<uint16_t>(KEY_F1 + ((n - 1) << 8));
    return true;
  }
  // The tests run left to right, so s[6] is read only once s[5] is known to be a letter and not
  // the end of the string.
  if (strncasecmp(s, "Ctrl+", 5) == 0 && is_letter(s[5]) && s[6] == 0) {
    char letter = char(to_upper_ascii(static_cast<unsigned char>(s[5])));
    if (letter == 'C') {
      ev->action = KeyAction::BREAK;
    } else {
      // The low byte is the letter's place in the alphabet, the high byte its scan code: Ctrl+A
      // gives 1E01h.
      ev->code = static_cast<uint16_t>(ASCII_SCAN[letter - 0x20] << 8 | (letter - 'A' + 1));
    }
    return true;
  }
  if (strncasecmp(s, "Alt+", 4) == 0 && is_letter(s[4]) && s[5] == 0) {
    ev->code = key_alt_letter(s[4]);
    return true;
  }
  for (int eject = 0; eject < 2; eject++) {
    const char* word = eject ? "Eject " : "Swap ";
    size_t len = strlen(word);
    if (strncasecmp(s, word, len) == 0 && is_letter(s[len]) && s[len + 1] == 0) {
      ev->action = eject ? KeyAction::EJECT : KeyAction::SWAP;
      ev->drive = static_cast<uint8_t>(to_upper_ascii(static_cast<unsigned char>(s[len])) - 'A');
      return true;
    }
  }
  // {Insert A N}: medium N (from 1) of the drive's list.
  if (strncasecmp(s, "Insert ", 7) == 0 && is_letter(s[7]) && s[8] == ' ' && s[9] >= '1' &&
      s[9] <= '9') {
    unsigned long n = 0;
    const char* p = s + 9;
    // Stopping at 10000 keeps n from overflowing on a long run of digits. 10000 itself passes;
    // 10001 fails the range test, and 100000 leaves a digit unread and fails the end test.
    for (; *p >= '0' && *p <= '9' && n < 10000; ++p) n = n * 10 + static_cast<unsigned long>(*p - '0');
    if (*p != 0 || n > 10000) return false;
    ev->action = KeyAction::INSERT;
    ev->drive = static_cast<uint8_t>(to_upper_ascii(static_cast<unsigned char>(s[7])) - 'A');
    // The notation counts from 1 and the event from 0. The largest index, 9999, fits 16 bits;
    // whether the drive has that medium isn't checked here.
    ev->medium = static_cast<uint16_t>(n - 1);
    return true;
  }
  return false;
}

}  // namespace

uint8_t key_scan_code(uint8_t ascii) {
  if (ascii >= 0x20 && ascii < 0x7F) return ASCII_SCAN[ascii - 0x20];
  switch (ascii) {  // German layout: the umlaut keys and sharp s
    case 0x84: case 0x8E: return 0x28;  // ä Ä
    case 0x94: case 0x99: return 0x27;  // ö Ö
    case 0x81: case 0x9A: return 0x1A;  // ü Ü
    case 0xE1: return 0x0C;             // ß
    default: return 0;
  }
}

uint16_t key_code_of_byte(uint8_t byte) {
  switch (byte) {
    case 0x08: return KEY_BKSP;
    case 0x09: return KEY_TAB;
    case 0x0D: return KEY_ENTER;
    case 0x1B: return KEY_ESC;
    default: break;
  }
  // Byte 1 looks up the scan code of 'A', giving 1E01h, the same code parse_name builds for
  // Ctrl+A.
  if (byte >= 1 && byte <= 26) return static_cast<uint16_t>(ASCII_SCAN['A' + byte - 1 - 0x20] << 8 | byte);
  // A byte without a key of its own gets scan code 0, so its code is just the byte.
  return static_cast<uint16_t>(key_scan_code(byte) << 8 | byte);
}

// The argument must be a letter of either case, since it indexes the table unchecked. 'I' gives
// 1700h.
uint16_t key_alt_letter(char letter) {
  return static_cast<uint16_t>(ASCII_SCAN[to_upper_ascii(static_cast<unsigned char>(letter)) - 0x20] << 8);
}

// Events are appended to *out, which isn't cleared; on failure those parsed before the error stay
// in it.
bool keys_parse(const std::string& text, std::vector<KeyEvent>* out, std::string* error) {
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      i++;
      continue;
    }
    if (c == '{') {
      // Tested before the search for a closing brace, so "{{Enter}" types the characters {Enter}
      // one by one.
      if (i + 1 < text.size() && text[i + 1] == '{') {
        out->push_back(KeyEvent{KeyAction::KEY, key_code_of_byte('{'), 0});
        i += 2;
        continue;
      }
      size_t close = text.find('}', i + 1);
      if (close == std::string::npos) {
        *error = "unclosed '{' in the keys: " + text.substr(i, 20);
        return false;
      }
      std::string name = text.substr(i + 1, close - i - 1);
      KeyEvent ev;
      if (!parse_name(name, &ev)) {
        *error = "unknown key name in the keys: {" + name + "}";
        return false;
      }
      out->push_back(ev);
      i = close + 1;
      continue;
    }
    uint32_t cp = 0;
    size_t n = utf8_decode(text.data() + i, text.size() - i, &cp);
    int byte = n ? cp437_from_unicode(cp) : -1;
    // A tab in the text therefore becomes the Tab key, while a zero byte still fails the test
    // below.
    if (n == 1 && cp < 0x20) byte = static_cast<int>(cp);  // a control byte typed as such
    // Also catches text that doesn't decode: n is 0 then and byte is -1. Past this point n is at
    // least 1, so the loop always advances.
    if (byte <= 0) {
      *error = "the keys hold a character that has no DOS key: " +
               text.substr(i, n ? n : 1);
      return false;
    }
    out->push_back(KeyEvent{KeyAction::KEY, key_code_of_byte(static_cast<uint8_t>(byte)), 0});
    i += n;
  }
  return true;
}

std::string key_name(const KeyEvent& event) {
  switch (event.action) {
    case KeyAction::BREAK: return "{Ctrl+C}";
    case KeyAction::CHANGE_ALL: return "{Ctrl+F4}";
    case KeyAction::SWAP: return std::string("{Swap ") + static_cast<char>('A' + event.drive) + "}";
    case KeyAction::EJECT: return std::string("{Eject ") + static_cast<char>('A' + event.drive) + "}";
    case KeyAction::INSERT:
      return std::string("{Insert ") + static_cast<char>('A' + event.drive) + " " +
             std::to_string(event.medium + 1) + "}";
    case KeyAction::KEY: break;
  }
  uint16_t code = event.code;
  // The table goes first because Enter (1C0Dh) has low byte 13 and would otherwise be shown as
  // Ctrl+M. Ctrl+M itself has another scan code and isn't found here.
  for (const NamedKey& k : NAMED) {
    if (k.code == code) return std::string("{") + k.name + "}";
  }
  uint8_t ascii = code & 0xFF, scan = code >> 8;
  if (ascii == 0) {
    // F1 has scan code 3Bh, so subtracting 3Ah gives its number; 44h gives 10.
    if (scan >= 0x3B && scan <= 0x44) return "{F" + std::to_string(scan - 0x3A) + "}";
    for (char l = 'A'; l <= 'Z'; l++) {
      if (key_alt_letter(l) == code) return std::string("{Alt+") + l + "}";
    }
  } else if (ascii >= 1 && ascii <= 26) {
    return std::string("{Ctrl+") + static_cast<char>('A' + ascii - 1) + "}";
  } else if (ascii == '{') {
    // Doubled so that keys_parse reads it back as a literal brace.
    return "{{";
  } else if (ascii >= 0x20) {
    return cp437_glyph(ascii);
  }
  char buf[16];
  // Last resort for codes without a name, such as 8500h, shown as {8500}; parse_name doesn't
  // accept this form.
  snprintf(buf, sizeof buf, "{%04X}", code);
  return buf;
}
