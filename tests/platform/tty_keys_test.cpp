// Key notation of --keys and decoding of terminal input into BIOS key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/charset.h"
#include "platform/keys_term.h"

namespace {

// One notation and the single event it must give. The code is 0 for actions that are no key, and
// the drive counts from 0, so B is 1.
struct Case {
  const char* text;
  KeyAction action;
  // The high byte is the scan code and the low byte the character: "a" is 0x1E61, scan code 0x1E
  // with 0x61. Keys without a character, such as {Up} with 0x4800, have 0 in the low byte.
  uint16_t code;
  uint8_t drive;
};

// Ctrl keeps the scan code and changes the character, so {Ctrl+A} is 0x1E01 beside 0x1E61 for "a".
// Names in braces ignore case. A character beyond ASCII is read as UTF-8 and stored as its code
// page 437 byte: ä is C3 A4 in the text and 0x84 in the code.
TEST(TtyKeys, NotationGivesBiosCodesAndActions) {
  const Case cases[] = {
      {"{Esc}", KeyAction::KEY, 0x011B, 0},        {"{Enter}", KeyAction::KEY, 0x1C0D, 0},
      {"{Tab}", KeyAction::KEY, 0x0F09, 0},        {"{Bksp}", KeyAction::KEY, 0x0E08, 0},
      {"{Space}", KeyAction::KEY, 0x3920, 0},      {" ", KeyAction::KEY, 0x3920, 0},
      {"{Up}", KeyAction::KEY, 0x4800, 0},         {"{Down}", KeyAction::KEY, 0x5000, 0},
      {"{Left}", KeyAction::KEY, 0x4B00, 0},       {"{Right}", KeyAction::KEY, 0x4D00, 0},
      {"{Home}", KeyAction::KEY, 0x4700, 0},       {"{End}", KeyAction::KEY, 0x4F00, 0},
      {"{PgUp}", KeyAction::KEY, 0x4900, 0},       {"{PgDn}", KeyAction::KEY, 0x5100, 0},
      {"{Ins}", KeyAction::KEY, 0x5200, 0},        {"{Del}", KeyAction::KEY, 0x5300, 0},
      {"{F1}", KeyAction::KEY, 0x3B00, 0},         {"{F10}", KeyAction::KEY, 0x4400, 0},
      {"{Ctrl+Left}", KeyAction::KEY, 0x7300, 0},  {"{Ctrl+Right}", KeyAction::KEY, 0x7400, 0},
      {"{Ctrl+Home}", KeyAction::KEY, 0x7700, 0},  {"{Ctrl+End}", KeyAction::KEY, 0x7500, 0},
      {"{Alt+I}", KeyAction::KEY, 0x1700, 0},      {"{Ctrl+A}", KeyAction::KEY, 0x1E01, 0},
      {"{Ctrl+Z}", KeyAction::KEY, 0x2C1A, 0},     {"{esc}", KeyAction::KEY, 0x011B, 0},
      {"a", KeyAction::KEY, 0x1E61, 0},            {"J", KeyAction::KEY, 0x244A, 0},
      {"1", KeyAction::KEY, 0x0231, 0},            {"{{", KeyAction::KEY, 0x1A7B, 0},
      {"}", KeyAction::KEY, 0x1B7D, 0},            {"\xC3\xA4", KeyAction::KEY, 0x2884, 0},  // ä
      {"\xC3\x9F", KeyAction::KEY, 0x0CE1, 0},     {"\xC3\x9C", KeyAction::KEY, 0x1A9A, 0},  // ß Ü
      {"{Ctrl+C}", KeyAction::BREAK, 0, 0},        {"{Ctrl+F4}", KeyAction::CHANGE_ALL, 0, 0},
      {"{Swap A}", KeyAction::SWAP, 0, 0},         {"{Eject B}", KeyAction::EJECT, 0, 1},
      {"{F12}", KeyAction::CHANGE_ALL, 0, 0},      {"{f12}", KeyAction::CHANGE_ALL, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> keys;
    std::string error;
    ASSERT_TRUE(keys_parse(c.text, &keys, &error)) << c.text << ": " << error;
    // Exactly one event is required before keys[0] is read; this also catches a notation that is
    // split into several keys, such as "{{" taken as two.
    ASSERT_EQ(keys.size(), 1u) << c.text;
    EXPECT_EQ(keys[0].action, c.action) << c.text;
    EXPECT_EQ(keys[0].code, c.code) << c.text << std::hex << " got " << keys[0].code;
    EXPECT_EQ(keys[0].drive, c.drive) << c.text;
  }
}

// Line breaks in the text are layout and give no key, so Enter has to be written as {Enter}.
TEST(TtyKeys, SequenceKeepsOrderAndSkipsLineBreaks) {
  std::vector<KeyEvent> keys;
  std::string error;
  // Traced: "C" and ":" give 0x2E43 and 0x273A, "{{" one brace 0x1A7B, "x" 0x2D78, and the lone
  // "}" stands for itself, 0x1B7D. The newline adds nothing, {Enter} gives 0x1C0D, and the final
  // CR LF adds nothing.
  ASSERT_TRUE(keys_parse("C:{{x}\n{Enter}\r\n", &keys, &error));
  std::vector<uint16_t> codes;
  for (const KeyEvent& k : keys) codes.push_back(k.code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x2E43, 0x273A, 0x1A7B, 0x2D78, 0x1B7D, 0x1C0D}));
}

// The rows cover unknown names, an unclosed brace, a missing drive or number, a character that
// code page 437 lacks (the euro sign), a byte that is not UTF-8, and medium numbers outside the
// range. "{Insert A 0}" fails because media are counted from 1.
TEST(TtyKeys, BadNotationIsRejected) {
  for (const char* text : {"{Foo}", "ab{Esc", "{F11}", "{Ctrl+1}", "{Swap}", "{}", "\xE2\x82\xAC",
                           "\xFF", "{Insert A}", "{Insert A 0}", "{Insert A 2x}", "{Insert 1 2}",
                           "{Insert A 99999}"}) {
    std::vector<KeyEvent> keys;
    std::string error;
    EXPECT_FALSE(keys_parse(text, &keys, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    // The message must fit on one line, as the usage errors of the host options do.
    EXPECT_EQ(error.find('\n'), std::string::npos) << text;
  }
}

// Checks that key_name and keys_parse are inverse on events, not on spelling: a name may be
// written differently from the input as long as it parses back to the same action, code, drive and
// medium.
TEST(TtyKeys, NamesParseBackToTheSameEvent) {
  std::vector<KeyEvent> keys;
  std::string error;
  ASSERT_TRUE(keys_parse("{Esc}{F7}{Ctrl+Q}{Alt+I}{{x\xC3\xB6{Ctrl+C}{Ctrl+F4}{Swap A}{Eject C}{Space}{Ctrl+End}"
                         "{Insert B 12}",
                         &keys, &error));
  for (const KeyEvent& k : keys) {
    // A separate list, because keys is being iterated and must not change under the loop.
    std::vector<KeyEvent> again;
    std::string name = key_name(k);
    ASSERT_TRUE(keys_parse(name, &again, &error)) << name;
    ASSERT_EQ(again.size(), 1u) << name;
    EXPECT_EQ(again[0].action, k.action) << name;
    EXPECT_EQ(again[0].code, k.code) << name;
    EXPECT_EQ(again[0].drive, k.drive) << name;
    EXPECT_EQ(again[0].medium, k.medium) << name;
  }
  EXPECT_EQ(key_name(keys[0]), "{Esc}");
  EXPECT_EQ(keys.back().action, KeyAction::INSERT);
  EXPECT_EQ(keys.back().drive, 1);
  EXPECT_EQ(keys.back().medium, 11);  // medium 12 counted from 1
  // Index 5 is the "x" after "{{", which counts as one key at index 4. A plain character is named
  // without braces.
  EXPECT_EQ(key_name(keys[5]), "x");
}

// Decodes a whole input as the terminal reader does (more bytes never come).
std::vector<KeyEvent> decode_all(const std::string& input) {
  // Each call gets the rest of the input and returns how many bytes it used. Bytes may be used up
  // without an event, as for a dropped sequence, so an event is kept only when got is set.
  std::vector<KeyEvent> out;
  const auto* b = reinterpret_cast<const uint8_t*>(input.data());
  size_t pos = 0;
  while (pos < input.size()) {
    KeyEvent ev;
    bool got = false;
    // The true says that nothing will follow, so a lone Esc or a sequence cut short has to be
    // settled now and a return of 0 would be an error.
    size_t n = keys_decode(b + pos, input.size() - pos, true, &ev, &got);
    if (n == 0) ADD_FAILURE() << "no progress in " << input;
    // ADD_FAILURE only records the failure; without this break, pos would stand still and the loop
    // never end.
    if (n == 0) break;
    pos += n;
    if (got) out.push_back(ev);
  }
  return out;
}

// What the common terminals send for the keys the program reads. The terminal is put in
// normal cursor-key mode, so an SS3 arrow is PuTTY's (or older tmux's) Ctrl+arrow.
TEST(TtyKeys, TerminalSequencesDecode) {
  // The terminal is only a label for failure messages. The decoder is not told which terminal sent
  // the bytes, so one set of rules has to serve all rows.
  struct Seq {
    const char* terminal;
    const char* bytes;
    KeyAction action;
    uint16_t code;
  };
  constexpr KeyAction K = KeyAction::KEY;
  // In the xterm form the number after the semicolon is the modifier: 2 is Shift, 3 Alt, 5 Ctrl.
  // So ESC [1;2D stays plain Left, 0x4B00, ESC [1;3D is Alt+Left, 0x9B00, and ESC [1;5D is
  // Ctrl+Left, 0x7300, the same code that rxvt's ESC O d and PuTTY's ESC O D give.
  const Seq seqs[] = {
      // xterm and VTE (gnome-terminal, xfce4-terminal ...)
      {"xterm", "\x1b[A", K, 0x4800},         {"xterm", "\x1b[B", K, 0x5000},
      {"xterm", "\x1b[C", K, 0x4D00},         {"xterm", "\x1b[D", K, 0x4B00},
      {"xterm", "\x1b[H", K, 0x4700},         {"xterm", "\x1b[F", K, 0x4F00},
      {"xterm", "\x1bOH", K, 0x4700},         {"xterm", "\x1bOF", K, 0x4F00},
      {"xterm", "\x1b[2~", K, 0x5200},        {"xterm", "\x1b[3~", K, 0x5300},
      {"xterm", "\x1b[5~", K, 0x4900},        {"xterm", "\x1b[6~", K, 0x5100},
      {"xterm", "\x1bOP", K, 0x3B00},         {"xterm", "\x1bOS", K, 0x3E00},
      {"xterm", "\x1b[15~", K, 0x3F00},       {"xterm", "\x1b[17~", K, 0x4000},
      {"xterm", "\x1b[21~", K, 0x4400},       {"xterm", "\x1b[24~", KeyAction::CHANGE_ALL, 0},
      {"xterm", "\x1b[1;5D", K, 0x7300},      {"xterm", "\x1b[1;5C", K, 0x7400},
      {"xterm", "\x1b[1;5A", K, 0x8D00},      {"xterm", "\x1b[1;5B", K, 0x9100},
      {"xterm", "\x1b[1;5H", K, 0x7700},      {"xterm", "\x1b[1;5F", K, 0x7500},
      {"xterm", "\x1b[5;5~", K, 0x8400},      {"xterm", "\x1b[6;5~", K, 0x7600},
      {"xterm", "\x1b[1;2D", K, 0x4B00},      {"xterm", "\x1b[1;3D", K, 0x9B00},
      {"xterm", "\x1b[1;2P", K, 0x5400},      {"xterm", "\x1b[1;5P", K, 0x5E00},
      {"xterm", "\x1b[15;5~", K, 0x6200},     {"xterm", "\x1b[1;5S", KeyAction::CHANGE_ALL, 0},
      {"xterm", "\x1b[Z", K, 0x0F00},         {"old xterm", "\x1b[5D", K, 0x7300},
      {"old xterm", "\x1b[5C", K, 0x7400},    {"old xterm", "\x1bO5P", K, 0x5E00},
      {"VTE", "\x1b[1;5S", KeyAction::CHANGE_ALL, 0},
      // rxvt and urxvt
      {"rxvt", "\x1b[7~", K, 0x4700},         {"rxvt", "\x1b[8~", K, 0x4F00},
      {"rxvt", "\x1b[11~", K, 0x3B00},        {"rxvt", "\x1b[14~", K, 0x3E00},
      {"rxvt", "\x1bOd", K, 0x7300},          {"rxvt", "\x1bOc", K, 0x7400},
      {"rxvt", "\x1bOa", K, 0x8D00},          {"rxvt", "\x1bOb", K, 0x9100},
      {"rxvt", "\x1b[d", K, 0x4B00},          {"rxvt", "\x1b[7^", K, 0x7700},
      {"rxvt", "\x1b[8^", K, 0x7500},         {"rxvt", "\x1b[5^", K, 0x8400},
      {"rxvt", "\x1b[7$", K, 0x4700},         {"rxvt", "\x1b[11^", K, 0x5E00},
      {"rxvt", "\x1b[14^", KeyAction::CHANGE_ALL, 0},
      // PuTTY (ESC [n~ function keys, normal cursor mode)
      {"PuTTY", "\x1b[1~", K, 0x4700},        {"PuTTY", "\x1b[4~", K, 0x4F00},
      {"PuTTY", "\x1b[12~", K, 0x3C00},       {"PuTTY", "\x1bOD", K, 0x7300},
      {"PuTTY", "\x1bOC", K, 0x7400},         {"PuTTY", "\x1bOA", K, 0x8D00},
      // Linux console
      {"linux", "\x1b[[A", K, 0x3B00},        {"linux", "\x1b[[E", K, 0x3F00},
      {"linux", "\x1b[1~", K, 0x4700},        {"linux", "\x1b[4~", K, 0x4F00},
      {"linux", "\x1b[17~", K, 0x4000},       {"linux", "\x7f", K, 0x0E08},
      // tmux and screen (TERM=screen or tmux)
      {"tmux", "\x1b[1~", K, 0x4700},         {"tmux", "\x1b[4~", K, 0x4F00},
      {"tmux", "\x1bOP", K, 0x3B00},          {"tmux", "\x1b[1;5D", K, 0x7300},
      {"screen", "\x1bOB", K, 0x9100},        {"screen", "\x1b[D", K, 0x4B00},
      // The keypad left in application mode by an earlier program
      {"keypad", "\x1bOM", K, 0x1C0D},        {"keypad", "\x1bOp", K, 0x0B30},
      {"keypad", "\x1bOy", K, 0x0A39},        {"keypad", "\x1bOk", K, 0x0D2B},
      {"keypad", "\x1bOn", K, 0x342E},        {"keypad", "\x1bOo", K, 0x352F},
      {"keypad", "\x1bOX", K, 0x0D3D},
      // Alt as an Esc prefix, and as 8-bit meta (the top bit set on a byte that is not UTF-8)
      {"Esc prefix", "\x1bi", K, 0x1700},     {"Esc prefix", "\x1bI", K, 0x1700},
      {"Esc prefix", "\x1bx", K, 0x2D00},     {"Esc prefix", "\x1b" "1", K, 0x7800},
      {"Esc prefix", "\x1bO", K, 0x1800},     {"8-bit meta", "\xE9", K, 0x1700},
      {"8-bit meta", "\xC9", K, 0x1700},      {"8-bit meta", "\xE1", K, 0x1E00},
      // Plain keys of every terminal
      {"any", "\x1b", K, 0x011B},             {"any", "\r", K, 0x1C0D},
      {"any", "\n", K, 0x1C0D},               {"any", "\t", K, 0x0F09},
      {"any", "\x08", K, 0x0E08},             {"any", "\x01", K, 0x1E01},
      {"any", "j", K, 0x246A},                 {"any", "\xC3\xA4", K, 0x2884},  // ä
      {"any", "\xC3\xA9", K, 0x0082},        {"any", "\xE2\x95\x90", K, 0x00CD},  // é ═
      {"any", "\x03", KeyAction::BREAK, 0},
  };
  for (const Seq& s : seqs) {
    // The bytes are printed escaped, so that a failure message does not send control sequences to
    // the terminal showing it.
    std::string what = std::string(s.terminal) + " " + testing::PrintToString(s.bytes);
    std::vector<KeyEvent> keys = decode_all(s.bytes);
    // One key for the whole input: a sequence known only in part would leave its tail behind as
    // extra letters.
    ASSERT_EQ(keys.size(), 1u) << what;
    EXPECT_EQ(keys[0].action, s.action) << what;
    EXPECT_EQ(keys[0].code, s.code) << what << std::hex << " got " << keys[0].code;
  }
}

TEST(TtyKeys, UnknownSequencesAreDroppedAndTheRestDecodes) {
  // Traced: ESC [99~ is dropped and "a" read; ESC [200;3;4z is dropped and "b" read; ESC [1;
  // breaks off at byte 01, which is read as Ctrl+A, then "c". Esc and Up follow. FF gives no key,
  // "d" is read, ESC # is dropped and "e" read. That makes eight codes.
  std::vector<KeyEvent> keys = decode_all("\x1b[99~a\x1b[200;3;4zb\x1b[1;\x01" "c\x1b\x1b[A\xFF" "d\x1b#e");
  std::vector<uint16_t> codes;
  for (const KeyEvent& k : keys) codes.push_back(k.code);
  // Ctrl+A after the broken sequence survives; Esc Esc [A is Esc then Up.
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x1E61, 0x3062, 0x1E01, 0x2E63, 0x011B, 0x4800, 0x2064,
                                          0x1265}));
}

// The length is that of the marker alone, or 0 if the bytes do not begin with a whole one. ESC
// [200~ is six bytes, so the "abc" behind it is not counted.
TEST(TtyKeys, PasteMarkersAreFoundAtTheStartOnly) {
  struct Case {
    const char* bytes;
    size_t length;
    bool start;
  };
  const Case cases[] = {{"\x1b[200~abc", 6, true}, {"\x1b[201~", 6, false}, {"\x1b[200", 0, false},
                        {"a\x1b[200~", 0, false}, {"\x1b[202~", 0, false}, {"\x1b[2~", 0, false}};
  for (const Case& c : cases) {
    // Set to the opposite of the expected value, so that a call which never writes it fails the
    // check.
    bool start = !c.start;
    EXPECT_EQ(keys_paste_marker(reinterpret_cast<const uint8_t*>(c.bytes), std::string(c.bytes).size(), &start),
              c.length)
        << testing::PrintToString(c.bytes);
    // Without a marker the flag has no meaning, so it is compared only for a length above 0.
    if (c.length) {
      EXPECT_EQ(start, c.start) << testing::PrintToString(c.bytes);
    }
  }
}

// A terminal of another character set than UTF-8: the screen's glyphs in that set or as
// close ASCII, typed bytes as the code page byte of their character (not as Alt keys).
TEST(TtyKeys, CharacterSetsOfOneBytePerCharacter) {
  // The byte is the screen's, in code page 437; the text is what is sent to a terminal of the
  // selected set.
  struct Glyph {
    uint8_t byte;
    const char* shown;
  };
  // The opposite direction: the byte is in the terminal's set and the code carries the code page
  // 437 byte.
  struct Typed {
    uint8_t byte;
    uint16_t code;  // 0: no key
  };
  struct Case {
    const char* set;
    std::vector<Glyph> glyphs;
    std::vector<Typed> typed;
  };
  // In ISO-8859-1, ö is shown by turning 0x94 into F6, and a typed F6 comes back as 0x2794. Box
  // corners have no place in that set and become "+". KOI8-R has line characters of its own, so
  // 0xC4 becomes 80 there, while its Cyrillic C1 has no code page 437 byte and gives no key.
  const Case cases[] = {
      {"ISO-8859-1",
       {{0xC9, "+"}, {0xCD, "-"}, {0xBA, "|"}, {0xC4, "-"}, {0xB3, "|"}, {0xDA, "+"}, {0xC5, "+"},
        {0xDB, "#"}, {0xDC, "#"}, {0xB1, "#"}, {0x94, "\xF6"}, {0x81, "\xFC"}, {0xE1, "\xDF"},
        {0x18, "^"}, {0x1A, ">"}, {'A', "A"}},
       {{0xF6, 0x2794}, {0xD6, 0x2799}, {0xE4, 0x2884}, {0xDF, 0x0CE1}, {0xE9, 0x0082}, {0x85, 0},
        {0xBE, 0}}},
      {"ISO-8859-15", {{0x94, "\xF6"}, {0xCD, "-"}}, {{0xF6, 0x2794}, {0xA4, 0}}},
      {"KOI8-R",
       {{0xC4, "\x80"}, {0xB3, "\x81"}, {0xDB, "\x8D"}, {0x94, "?"}},
       {{0x80, 0x00C4}, {0xC1, 0}}},
  };
  for (const Case& c : cases) {
    // The selection is state shared by the whole program: charset_glyph, charset_text and
    // keys_decode take no set as an argument, so it must be made before any of them is called.
    ASSERT_TRUE(charset_select(c.set)) << c.set;
    EXPECT_FALSE(charset_utf8()) << c.set;
    for (const Glyph& g : c.glyphs)
      EXPECT_STREQ(charset_glyph(g.byte), g.shown) << c.set << " byte " << std::hex << int(g.byte);
    for (const Typed& t : c.typed) {
      std::vector<KeyEvent> keys = decode_all(std::string(1, static_cast<char>(t.byte)));
      // Bytes without a character on the code page must be used up without an event; decode_all
      // reports it if they stop the decoder.
      ASSERT_EQ(keys.size(), t.code ? 1u : 0u) << c.set << " typed " << std::hex << int(t.byte);
      if (t.code) {
        EXPECT_EQ(keys[0].code, t.code) << c.set << " typed " << std::hex << int(t.byte);
      }
    }
  }
  // Host text (a notice, the title) in the set, with ASCII for what it lacks.
  EXPECT_EQ(charset_text("80\xC3\x97" "24 \xE2\x80\x94 x"), "80x24 - x");  // KOI8-R has no sign of times
  ASSERT_TRUE(charset_select("ISO-8859-1"));
  // This set has the sign of times, D7, and ö, F6, but no long dash, which again becomes "-".
  EXPECT_EQ(charset_text("80\xC3\x97" "24 \xE2\x80\x94 \xC3\xB6"), "80\xD7" "24 - \xF6");
  for (const char* utf8 : {"UTF-8", "utf8", "ANSI_X3.4-1968", ""}) {
    ASSERT_TRUE(charset_select(utf8)) << utf8;
    EXPECT_TRUE(charset_utf8()) << utf8;
    // The loop comes after one-byte sets, so each name has to switch back to UTF-8; byte 0xC9 is
    // then its real glyph, the double-line corner, in three bytes.
    EXPECT_STREQ(charset_glyph(0xC9), "\xE2\x95\x94") << utf8;
  }
  EXPECT_FALSE(charset_select("NO-SUCH-SET"));
  // UTF-8 is in force after the refused name. The next test needs that too, since it expects C3 to
  // wait for a second byte.
  EXPECT_TRUE(charset_utf8());
}

TEST(TtyKeys, UnfinishedInputWaitsForMore) {
  KeyEvent ev;
  // Starts as true, so that the check after the long run shows the decoder clearing it by itself.
  bool got = true;
  // Each of these could still grow into a key, and with the flag false the decoder must return 0
  // and use nothing. The caller can then offer the same bytes again with more behind them.
  for (const char* partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xC3", "\xE2\x95"}) {
    size_t len = std::string(partial).size();
    EXPECT_EQ(keys_decode(reinterpret_cast<const uint8_t*>(partial), len, false, &ev, &got), 0u)
        << testing::PrintToString(partial);
  }
  // A sequence longer than any key's is dropped, not waited for: the rest is read on.
  std::string run = "\x1b[" + std::string(5000, '1');
  // The final byte of this sequence never comes. The decoder has to give up within 64 bytes;
  // waiting for the end would block all later keys.
  size_t used = keys_decode(reinterpret_cast<const uint8_t*>(run.data()), run.size(), false, &ev, &got);
  EXPECT_GT(used, 0u);
  EXPECT_LE(used, 64u);
  EXPECT_FALSE(got);
  // Once nothing follows, a lone Esc is the Esc key.
  const uint8_t esc[] = {0x1b};
  // The same byte returned 0 in the loop above; only the flag saying that nothing follows has
  // changed.
  EXPECT_EQ(keys_decode(esc, 1, true, &ev, &got), 1u);
  EXPECT_TRUE(got);
  EXPECT_EQ(ev.code, 0x011B);
}

}  // namespace
