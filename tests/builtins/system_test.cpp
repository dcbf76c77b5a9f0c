// Dates, destination patterns, attribute changes, the emulated machine's interrupts
// and memory blocks, the environment pool and text at screen positions.
#include <climits>

#include "common/run_end.h"
#include "builtins/dates.h"
#include "builtins/files.h"
#include "builtins/process.h"
#include "builtins_fixture.h"
#include "platform/bios.h"
#include "platform/dos.h"

TEST(BuiltinDates, TextAndValue) {
  const std::pair<const char*, int32_t> cases[] = {
      {"1970/01/01 00:00:00", 0},
      {"2000/03/01 00:00:00", 951868800},    // 2000 is a leap year
      {"1972/12/31 00:00:00", 1095 * 86400},  // a leap year's last day
      {"2038/01/19 03:14:07", INT32_MAX},
  };
  for (auto [text, value] : cases) {
    EXPECT_EQ(date_from_text(text), value) << text;
    EXPECT_EQ(date_to_text(value), text) << text;
  }
  // Any characters between the numbers; two-digit years; fields limited to the calendar.
  EXPECT_EQ(date_to_text(date_from_text("85-1-2, 7h")), "1985/01/02 07:00:00");
  EXPECT_EQ(date_to_text(date_from_text("2001/02/31 25:61:99")), "2001/02/28 23:59:59");
  EXPECT_EQ(date_to_text(date_from_text("2000")), "2000/01/01 00:00:00");
  EXPECT_EQ(date_from_text(""), date_from_text("0"));
  // Out of range: values wrap to 32 bits, texts before 1970 show its first second.
  date_from_text("99999999999999999999/99999999999/1");
  EXPECT_EQ(date_to_text(INT32_MIN), "1970/01/01 00:00:00");
  EXPECT_EQ(date_to_text(-1), "1970/01/01 00:00:00");
}

TEST(BuiltinDates, DosPackedDates) {
  int32_t v = date_from_text("1996/07/15 13:45:30");
  uint32_t packed = date_to_dos(v);
  EXPECT_EQ(packed >> 25, 16u);         // 1996 - 1980
  EXPECT_EQ(packed >> 21 & 0x0F, 7u);
  EXPECT_EQ(packed >> 16 & 0x1F, 15u);
  EXPECT_EQ(packed & 0x1F, 15u);        // seconds halved
  EXPECT_EQ(date_from_dos(packed), v);
  EXPECT_EQ(date_to_text(date_from_dos(date_to_dos(0))), "1980/01/01 00:00:00");
}

TEST(BuiltinFiles, ExpandWild) {
  const struct { const char* pattern; const char* name; const char* want; } cases[] = {
      {"\\DIR\\*.BAK", "FILE.TXT", "\\DIR\\FILE.BAK"},
      {"C:\\DEST\\*.BAK", "A.TXT", "C:\\DEST\\A.BAK"},
      {"C:*.BAK", "AB.TXT", "C:AB.BAK"},
      {"NEW?.*", "A.TXT", "NEW.TXT"},
      {"A?C.T?T", "XYZ.TXT", "AYC.TXT"},
      {"*.*", "README", "README"},      // no trailing dot
      {"X.*", "ABC.TXT", "X.C.TXT"},    // the extension goes on where the name stopped
      {"PLAIN.DAT", "ANY.TXT", "PLAIN.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_wild(c.pattern, c.name), c.want) << c.pattern;
  std::string long_pattern(300, 'X');
  EXPECT_EQ(expand_wild(long_pattern.c_str(), "A.B").size(), 149u);
}

TEST(BuiltinFiles, AttributeChanges) {
  EXPECT_EQ(apply_attr_changes(0x20, "R+H-"), 0x21);
  EXPECT_EQ(apply_attr_changes(0x23, "h-a-s+"), 0x05);
  EXPECT_EQ(apply_attr_changes(0x01, "R+R-"), 0x00);  // left to right
  EXPECT_EQ(apply_attr_changes(0x20, ""), 0x20);
}

TEST_F(BuiltinsEnd, AttributeChangeErrors) {
  EXPECT_RUN_END(apply_attr_changes(0, "R*"), 1, "after 'R' in 2nd parameter");
  EXPECT_RUN_END(apply_attr_changes(0, "A"), 1, "after 'A' in 2nd parameter");
  EXPECT_RUN_END(apply_attr_changes(0, "X+"), 1, "Letter in @FileAttr\\(\\) 2nd parameter");
}

TEST_F(BuiltinsTest, InterruptsOfTheEmulatedMachine) {
  const std::pair<const char*, int32_t> cases[] = {
      {"@INTAL(33, 48, 0)", 6},      // DOS version 6.22
      {"@INTAH(33, 48, 0)", 22},
      {"@INTAL(47, 67, 0)", 0},      // no XMS driver
      {"@INTAL(47, 183, 0)", 0},     // no APPEND
      {"@INTAH(42, 0, 0)", 0},       // no network
      {"@INTAL(18, 0, 0)", 128},     // 640 KB: AX = 280h
      {"@INTAH(18, 0, 0)", 2},
      {"@INTAH(103, 70, 0)", 70},    // no EMS: the registers come back as they were
      {"@INTAL(33, 76, 3)", 3},      // program end is not passed on
  };
  for (auto [text, want] : cases) EXPECT_EQ(integer(text), want) << text;
}

TEST_F(BuiltinsTest, MemoryBlockSearch) {
  // Only the block headers hold anything on this machine: the empty text is found at the
  // first block, any other text nowhere, the installer's own last block included.
  EXPECT_EQ(integer("@MCBSIGNATURE(0, \"\")"), 1);
  EXPECT_EQ(integer("@MCBSIGNATURE(0, \"DORVANT\")"), 0);
  EXPECT_EQ(integer("@MCBSIGNATURE(-256, \"COMMAND\")"), 0);
  // The chain: "M" blocks up to one "Z" block that ends at 640 KB.
  uint16_t seg = dos_first_mcb();
  int blocks = 0;
  while (dos_peek(seg, 0) == 'M' && blocks < 100) {
    seg = static_cast<uint16_t>(seg + (dos_peek(seg, 3) | dos_peek(seg, 4) << 8) + 1);
    ++blocks;
  }
  EXPECT_EQ(dos_peek(seg, 0), 'Z');
  EXPECT_EQ(seg + (dos_peek(seg, 3) | dos_peek(seg, 4) << 8) + 1, 0xA000);
  EXPECT_GT(blocks, 2);
}

TEST_F(BuiltinsTest, EnvironmentStrings) {
  call("@SETENV(\"dvtest\", \"Wert 1\")");
  EXPECT_EQ(string("@GETENV(\"DVTEST\")"), "Wert 1");
  EXPECT_EQ(string("@GETENV \"dvtest\""), "Wert 1");
  EXPECT_EQ(string("@GETENV(\"NOSUCH\")"), "");
  EXPECT_EQ(string("@GETENV(\"\")"), "");
  EXPECT_EQ(env_pool_fill(), sizeof "DVTEST=Wert 1");
  call("@SETENV(\"DVTEST\")");  // no value: the name goes
  EXPECT_EQ(dos_getenv("DVTEST"), nullptr);
}

TEST_F(BuiltinsEnd, EnvironmentPoolIsBounded) {
  std::string value(500, 'x');  // "A=" + 500 + zero = 503 bytes fit; 9 more do not
  call("@SETENV(\"A\", \"" + value + "\")");
  EXPECT_EQ(env_pool_fill(), 503u);
  EXPECT_RUN_END(call("@SETENV(\"B\", \"1234567\")"), 1,
              "Maximum total length of all @PutEnv\\(\\) strings must be\nless than 512 bytes");
}

TEST_F(BuiltinsTest, TextAtScreenPositions) {
  auto row_text = [](int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(bios_text_buffer()[row * SCREEN_COLS + col + i].ch);
    return s;
  };
  // Row and column 0 are the first cell inside the frame: screen row 1, column 1.
  call("@MOVE(0, 0, \"Oben\")");
  EXPECT_EQ(row_text(1, 1, 4), "Oben");
  EXPECT_NE(row_text(0, 0, 1), "O");
  int row, col;
  bios_get_cursor(&row, &col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 5);  // after the text
  call("@MOVECCSTR(10, 39, 7, \"0123456789\")");
  EXPECT_EQ(row_text(11, 35, 10), "0123456789");  // centred on screen column 40
  bios_get_cursor(&row, &col);
  EXPECT_EQ(row, 1);  // the cursor stays
  EXPECT_EQ(col, 5);
  call("@MOVECSTR(99, 77, 7, \"Rand\")");  // limited to row 23 and column 78 - length
  EXPECT_EQ(row_text(23, 74, 4), "Rand");
  call("@MOVECSTR(, , , \"Hier\")");  // without a position: at the cursor
  EXPECT_EQ(row_text(1, 5, 4), "Hier");
}

TEST_F(BuiltinsEnd, ScreenPositionErrors) {
  EXPECT_RUN_END(call("@MOVE(23, 0)"), 1, "Row argument to @MOVE\\(\\) too high");
  EXPECT_RUN_END(call("@MOVE(0, -1)"), 1, "Column argument to @MOVE\\(\\) too low");
  EXPECT_RUN_END(call("@MOVECSTR(1, 1)"), 1, "String argument not specified to @MOVECSTR");
}
