// Key notation of --keys and decoding of terminal input into BIOS key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/keys_term.h"

namespace {

struct Case {
  const char* text;
  KeyAction action;
  uint16_t code;
  uint8_t drive;
};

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
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> keys;
    std::string error;
    ASSERT_TRUE(keys_parse(c.text, &keys, &error)) << c.text << ": " << error;
    ASSERT_EQ(keys.size(), 1u) << c.text;
    EXPECT_EQ(keys[0].action, c.action) << c.text;
    EXPECT_EQ(keys[0].code, c.code) << c.text << std::hex << " got " << keys[0].code;
    EXPECT_EQ(keys[0].drive, c.drive) << c.text;
  }
}

TEST(TtyKeys, SequenceKeepsOrderAndSkipsLineBreaks) {
  std::vector<KeyEvent> keys;
  std::string error;
  ASSERT_TRUE(keys_parse("C:{{x}\n{Enter}\r\n", &keys, &error));
  std::vector<uint16_t> codes;
  for (const KeyEvent& k : keys) codes.push_back(k.code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x2E43, 0x273A, 0x1A7B, 0x2D78, 0x1B7D, 0x1C0D}));
}

TEST(TtyKeys, BadNotationIsRejected) {
  for (const char* text : {"{Foo}", "ab{Esc", "{F11}", "{Ctrl+1}", "{Swap}", "{}", "\xE2\x82\xAC",
                           "\xFF", "{Insert A}", "{Insert A 0}", "{Insert A 2x}", "{Insert 1 2}",
                           "{Insert A 99999}"}) {
    std::vector<KeyEvent> keys;
    std::string error;
    EXPECT_FALSE(keys_parse(text, &keys, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << text;
  }
}

TEST(TtyKeys, NamesParseBackToTheSameEvent) {
  std::vector<KeyEvent> keys;
  std::string error;
  ASSERT_TRUE(keys_parse("{Esc}{F7}{Ctrl+Q}{Alt+I}{{x\xC3\xB6{Ctrl+C}{Ctrl+F4}{Swap A}{Eject C}{Space}{Ctrl+End}"
                         "{Insert B 12}",
                         &keys, &error));
  for (const KeyEvent& k : keys) {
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
  EXPECT_EQ(key_name(keys[5]), "x");
}

// Decodes a whole input as the terminal reader does (more bytes never come).
std::vector<KeyEvent> decode_all(const std::string& input) {
  std::vector<KeyEvent> out;
  const auto* b = reinterpret_cast<const uint8_t*>(input.data());
  size_t pos = 0;
  while (pos < input.size()) {
    KeyEvent ev;
    bool got = false;
    size_t n = keys_decode(b + pos, input.size() - pos, true, &ev, &got);
    if (n == 0) ADD_FAILURE() << "no progress in " << input;
    if (n == 0) break;
    pos += n;
    if (got) out.push_back(ev);
  }
  return out;
}

TEST(TtyKeys, TerminalSequencesDecode) {
  struct Seq {
    const char* bytes;
    uint16_t code;
  };
  const Seq seqs[] = {
      {"\x1b[A", 0x4800},    {"\x1bOA", 0x4800},     {"\x1b[B", 0x5000},    {"\x1b[C", 0x4D00},
      {"\x1b[D", 0x4B00},    {"\x1b[H", 0x4700},     {"\x1bOH", 0x4700},    {"\x1b[1~", 0x4700},
      {"\x1b[7~", 0x4700},   {"\x1b[F", 0x4F00},     {"\x1b[4~", 0x4F00},   {"\x1b[8~", 0x4F00},
      {"\x1b[5~", 0x4900},   {"\x1b[6~", 0x5100},    {"\x1b[2~", 0x5200},   {"\x1b[3~", 0x5300},
      {"\x1bOP", 0x3B00},    {"\x1bOS", 0x3E00},     {"\x1b[[A", 0x3B00},   {"\x1b[11~", 0x3B00},
      {"\x1b[15~", 0x3F00},  {"\x1b[17~", 0x4000},   {"\x1b[21~", 0x4400},  {"\x1b[1;5D", 0x7300},
      {"\x1b[1;5C", 0x7400}, {"\x1b[1;5H", 0x7700},  {"\x1b[1;5F", 0x7500}, {"\x1b[5;5~", 0x8400},
      {"\x1bi", 0x1700},     {"\x1bI", 0x1700},      {"\x1b", 0x011B},      {"\x7f", 0x0E08},
      {"\r", 0x1C0D},        {"\t", 0x0F09},         {"\x01", 0x1E01},      {"j", 0x246A},
      {"\xC3\xA4", 0x2884},  {"\xE2\x95\x90", 0x00CD},
  };
  for (const Seq& s : seqs) {
    std::vector<KeyEvent> keys = decode_all(s.bytes);
    ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(s.bytes);
    EXPECT_EQ(keys[0].action, KeyAction::KEY);
    EXPECT_EQ(keys[0].code, s.code) << testing::PrintToString(s.bytes) << std::hex << " got " << keys[0].code;
  }
  for (const char* change : {"\x1b[1;5S", "\x1b[14;5~"}) {
    std::vector<KeyEvent> keys = decode_all(change);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].action, KeyAction::CHANGE_ALL);
  }
  std::vector<KeyEvent> brk = decode_all("\x03");
  ASSERT_EQ(brk.size(), 1u);
  EXPECT_EQ(brk[0].action, KeyAction::BREAK);
}

TEST(TtyKeys, UnknownSequencesAreDroppedAndTheRestDecodes) {
  std::vector<KeyEvent> keys = decode_all("\x1b[99~a\x1b[200;3;4zb\x1b[1;\x01" "c\x1b\x1b[A\xFF" "d\x1b#e");
  std::vector<uint16_t> codes;
  for (const KeyEvent& k : keys) codes.push_back(k.code);
  // Ctrl+A after the broken sequence survives; Esc Esc [A is Esc then Up.
  EXPECT_EQ(codes, (std::vector<uint16_t>{0x1E61, 0x3062, 0x1E01, 0x2E63, 0x011B, 0x4800, 0x2064,
                                          0x1265}));
}

TEST(TtyKeys, UnfinishedInputWaitsForMore) {
  KeyEvent ev;
  bool got = true;
  for (const char* partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xC3", "\xE2\x95"}) {
    size_t len = std::string(partial).size();
    EXPECT_EQ(keys_decode(reinterpret_cast<const uint8_t*>(partial), len, false, &ev, &got), 0u)
        << testing::PrintToString(partial);
  }
  // Once nothing follows, a lone Esc is the Esc key.
  const uint8_t esc[] = {0x1b};
  EXPECT_EQ(keys_decode(esc, 1, true, &ev, &got), 1u);
  EXPECT_TRUE(got);
  EXPECT_EQ(ev.code, 0x011B);
}

}  // namespace
