// Keys: BIOS key codes, the key notation of --keys and the names the trace shows.
//
// A key event is either a keystroke with its BIOS code (scan code << 8 | ASCII byte,
// ASCII 0 for extended keys) or one of the host actions typed like keys: the DOS break
// (Ctrl-C), changing the media of all removable drives (Ctrl+F4), the next medium of one
// drive, ejecting one drive, or inserting a given medium of one drive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class KeyAction : uint8_t { KEY, BREAK, CHANGE_ALL, SWAP, EJECT, INSERT };

struct KeyEvent {
  KeyAction action = KeyAction::KEY;
  uint16_t code = 0;   // BIOS code of KEY
  uint8_t drive = 0;   // 0 = A, for SWAP, EJECT and INSERT
  uint16_t medium = 0; // INSERT: index into the drive's media (0 = the first)
  bool pasted = false; // typed by a paste into the terminal
};

// BIOS codes of the named keys.
enum : uint16_t {
  KEY_ESC = 0x011B, KEY_ENTER = 0x1C0D, KEY_TAB = 0x0F09, KEY_SPACE = 0x3920,
  KEY_BKSP = 0x0E08, KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00,
  KEY_RIGHT = 0x4D00, KEY_HOME = 0x4700, KEY_END = 0x4F00, KEY_PGUP = 0x4900,
  KEY_PGDN = 0x5100, KEY_INS = 0x5200, KEY_DEL = 0x5300, KEY_F1 = 0x3B00,
  KEY_F10 = 0x4400, KEY_CTRL_LEFT = 0x7300, KEY_CTRL_RIGHT = 0x7400,
  KEY_CTRL_HOME = 0x7700, KEY_CTRL_END = 0x7500, KEY_CTRL_PGUP = 0x8400,
  KEY_CTRL_PGDN = 0x7600, KEY_CTRL_UP = 0x8D00, KEY_CTRL_DOWN = 0x9100,
  KEY_ALT_I = 0x1700,
};

// The byte a keystroke types (the low byte of its BIOS code), for the keys the screen
// reads byte by byte; an extended key types 0 and then its scan code.
enum : uint8_t {
  KEY_BYTE_BKSP = 0x08, KEY_BYTE_TAB = 0x09, KEY_BYTE_ENTER = 0x0D, KEY_BYTE_ESC = 0x1B,
};
// The byte Ctrl+letter types: 1 for A to 26 for Z.
constexpr uint8_t ctrl_byte(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }
// The scan code of a key (the high byte of its BIOS code).
constexpr uint8_t scan_of(uint16_t code) { return static_cast<uint8_t>(code >> 8); }

// Scan code of the key that types a code page byte (US layout; the German letters
// on their German keys); 0 when no key types it directly.
uint8_t key_scan_code(uint8_t ascii);
// BIOS code of a typed code page byte: control bytes 1 to 26 as Ctrl+letter,
// 8, 9, 13 and 27 as Bksp, Tab, Enter and Esc.
uint16_t key_code_of_byte(uint8_t byte);
// BIOS code of Alt+letter (ASCII 0, the letter's scan code).
uint16_t key_alt_letter(char letter);

// Parses key notation. Every character stands for itself (UTF-8 characters become
// their code page byte); braces name other keys; "{{" is a literal "{". Carriage
// returns and line feeds are layout of a keys file and are skipped; write {Enter}.
// Returns false with a one-line *error on an unknown name or an unclosed brace.
bool keys_parse(const std::string& text, std::vector<KeyEvent>* out, std::string* error);

// The notation of an event, as the trace names it: "{Esc}", "J", "ä", "{Ctrl+C}".
std::string key_name(const KeyEvent& event);
