// The emulated text screen: mode, cursor, character writes, scrolling, the DOS console
// at the cursor, and the UTF-8 dump of --screen and --trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/terminal.h"

namespace {

// The tests set up the emulated text screen, act on it through the BIOS-style and DOS console
// calls, and read the result back from the cell buffer, the cursor calls or the dump split into
// lines. The screen state is shared by the whole process, so the fixture resets it before each of
// its tests. Console output has two paths: host streams until the screen has started, cells at the
// cursor afterwards. The last group needs no screen, since it calls a layout function with plain
// numbers.
std::vector<std::string> dump_lines() {
  std::string text = screen_dump(bios_text_buffer());
  std::vector<std::string> lines;
  size_t start = 0, nl;
  while ((nl = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  EXPECT_EQ(start, text.size()) << "the dump ends with a line feed";
  return lines;
}

// Writes straight into the cell buffer, so the cursor does not move and nothing is clipped: the
// caller must keep row, col and length inside the screen. The cast keeps code page bytes above 7Fh
// intact where char is signed.
void put_text(int row, int col, const char* text, uint8_t attr) {
  TextCell* cells = bios_text_buffer();
  for (int i = 0; text[i]; i++) cells[row * SCREEN_COLS + col + i] = TextCell{uint8_t(text[i]), attr};
}

TextCell cell(int row, int col) { return bios_text_buffer()[row * SCREEN_COLS + col]; }

class TtyScreen : public testing::Test {
 protected:
  // Without the reset, cells, cursor and mode left by one test would reach the next.
  void SetUp() override { bios_reset(); }
};

TEST_F(TtyScreen, PowerOnStateAndVideoDetectionAnswers) {
  EXPECT_EQ(bios_get_cursor_shape(), 0x0607);
  // Has to stand before bios_get_mode, because that call starts the screen itself. Reading the
  // cursor shape above does not.
  EXPECT_FALSE(bios_screen_started());
  EXPECT_EQ(bios_get_mode(), 3);
  EXPECT_TRUE(bios_screen_started()) << "a video service call puts the screen up";
  EXPECT_EQ(bios_read_char_attr(), 0x0720);  // attribute 07h under the cursor
  // A colour VGA with 256 KB: the EGA byte and the query agree, VGA bit mask reads back.
  uint8_t info = bios_ega_info_byte();
  // The start values differ from the answers expected below, so an output the query leaves
  // unwritten fails the test.
  uint8_t bl = 0, bh = 0xFF, cl = 0xFF;
  bios_ega_query(&bl, &bh, &cl);
  EXPECT_EQ(info & 0x08, 0);
  EXPECT_EQ((info >> 5) & 3, bl);
  EXPECT_EQ(bl, 3);  // (3 + 1) * 64 KB
  EXPECT_EQ((info >> 1) & 1, bh);
  EXPECT_TRUE(cl == 1 || cl == 2 || cl == 7 || cl == 8) << "colour monitor switch setting";
  EXPECT_EQ(bios_vga_bitmask_readback(), 1);
}

TEST_F(TtyScreen, SetModeClearsAndHomes) {
  // Cell, cursor and shape are all moved off their power-on values first; otherwise the checks
  // below would pass even if setting the mode reset nothing.
  put_text(5, 5, "junk", 0x1F);
  bios_set_cursor(5, 5);
  bios_set_cursor_shape(0xAAAA);
  // Mode 2 and not 3, since 3 is already the answer after a reset.
  bios_set_mode(2);
  EXPECT_TRUE(bios_screen_started());
  EXPECT_EQ(bios_get_mode(), 2);
  EXPECT_EQ(cell(5, 5).ch, ' ');
  EXPECT_EQ(cell(5, 5).attr, 0x07);
  int row = -1, col = -1;
  bios_get_cursor(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(bios_get_cursor_shape(), 0x0607);
}

TEST_F(TtyScreen, CursorShapeIsKeptIncludingTheHiddenShape) {
  bios_set_cursor_shape(0xAAAA);
  EXPECT_EQ(bios_get_cursor_shape(), 0xAAAA);
  bios_set_cursor_shape(0x0007);
  EXPECT_EQ(bios_get_cursor_shape(), 0x0007);
}

TEST_F(TtyScreen, WriteAndReadCharacterAttributeAtTheCursor) {
  bios_set_cursor(3, 78);
  // Four cells from row 3, column 78 are (3,78), (3,79), (4,0) and (4,1), so (4,2) must still be
  // blank.
  bios_write_char_attr(0xDB, 0x4E, 4);  // runs on into the next row, cursor stays
  // The attribute is in the high byte and the character in the low byte.
  EXPECT_EQ(bios_read_char_attr(), 0x4EDB);
  EXPECT_EQ(cell(3, 79).ch, 0xDB);
  EXPECT_EQ(cell(4, 0).attr, 0x4E);
  EXPECT_EQ(cell(4, 1).ch, 0xDB);
  EXPECT_EQ(cell(4, 2).ch, ' ');
  int row, col;
  bios_get_cursor(&row, &col);
  // Packs both values into one number: 378 is row 3, column 78. Columns stay below 100, so two
  // positions cannot give the same number.
  EXPECT_EQ(row * 100 + col, 378);
  bios_set_cursor(24, 79);
  bios_write_char_attr('x', 0x07, 10);  // never past the end of the buffer
  EXPECT_EQ(cell(24, 79).ch, 'x');
  bios_set_cursor(25, 0);
  EXPECT_EQ(bios_read_char_attr(), 0x0720);  // off screen reads a blank
  // Nothing is compared after this write; it only has to return with the cursor one row below the
  // screen.
  bios_write_char_attr('y', 0x07, 1);
}

TEST_F(TtyScreen, ScrollMovesTheRectangleAndFillsWithTheAttribute) {
  for (int r = 0; r < 6; r++) put_text(r, 0, std::string(6, char('A' + r)).c_str(), 0x07);
  // Inside the rectangle row 1 takes the D of row 3 and row 2 the E of row 4, while rows 3 and 4
  // become blank. Columns 0, 4 and 5 keep their letters, hence "BDDDBB".
  bios_scroll_up(2, 0x1F, 1, 1, 4, 3);  // rows 1-4, columns 1-3
  std::vector<std::string> lines = dump_lines();
  EXPECT_EQ(lines[0], "AAAAAA");
  EXPECT_EQ(lines[1], "BDDDBB");
  EXPECT_EQ(lines[2], "CEEECC");
  EXPECT_EQ(lines[3], "D   DD");
  EXPECT_EQ(lines[4], "E   EE");
  EXPECT_EQ(lines[5], "FFFFFF");
  EXPECT_EQ(cell(4, 2).attr, 0x1F);
  EXPECT_EQ(cell(4, 4).attr, 0x07);  // outside the rectangle

  // Rows 0 and 1 move to 1 and 2, the old row 2 is lost, and row 3 lies outside and stays.
  bios_scroll_down(1, 0x2F, 0, 0, 2, 79);
  lines = dump_lines();
  EXPECT_EQ(lines[0], "");
  // The dump trims blanks whatever their colour, so the fill attribute has to be checked in the
  // cell.
  EXPECT_EQ(cell(0, 10).attr, 0x2F);
  EXPECT_EQ(lines[1], "AAAAAA");
  EXPECT_EQ(lines[2], "BDDDBB");
  EXPECT_EQ(lines[3], "D   DD");

  bios_scroll_up(1, 0x3F, 0, 0, 3, 79);  // whole rows back up
  lines = dump_lines();
  EXPECT_EQ(lines[0], "AAAAAA");
  EXPECT_EQ(lines[1], "BDDDBB");
  EXPECT_EQ(lines[2], "D   DD");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(cell(3, 79).attr, 0x3F);
  EXPECT_EQ(lines[4], "E   EE");

  bios_scroll_up(0, 0x70, 0, 0, 24, 79);  // 0 lines clears
  for (const std::string& line : dump_lines()) EXPECT_EQ(line, "");
  EXPECT_EQ(cell(24, 79).attr, 0x70);
  bios_scroll_up(1, 0x07, 10, 10, 5, 5);    // an empty rectangle changes nothing
  // The rectangle shrinks to rows 20-24, columns 70-79. Scrolling its 5 rows by 30 leaves nothing
  // to move, so it is only filled; row 19 just above keeps 70h.
  bios_scroll_up(30, 0x07, 20, 70, 40, 99); // clipped to the screen and cleared
  EXPECT_EQ(cell(24, 79).attr, 0x07);
  EXPECT_EQ(cell(19, 79).attr, 0x70);
}

TEST_F(TtyScreen, DumpShowsCodePageGlyphsTrimmedIn25Lines) {
  put_text(0, 0, "\xC9\xCD\xCD\xBB", 0x1F);
  // The three trailing blanks have a coloured attribute and are still trimmed.
  put_text(1, 0, "\xBA\x84\x94\x81\xE1\x8E\x99\x9A\xBA   ", 0x1F);
  put_text(2, 0, "\xC8\xCD\xCD\xBC \xDA\xC4\xBF\xB3\xC0\xD9\xDC\xDF\xDB\xB0\xB1\xB2\x10\x11\x18\x19", 0x1F);
  // Columns 0 and 1 are blank already, so with the zero byte in column 2 the z comes after three
  // blanks.
  bios_text_buffer()[3 * SCREEN_COLS + 2] = TextCell{0, 0x07};  // byte 0 shows blank
  bios_text_buffer()[3 * SCREEN_COLS + 3] = TextCell{'z', 0x07};
  std::vector<std::string> lines = dump_lines();
  // Stops the test here on a wrong count, since the lines are indexed up to 24 below.
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "╔══╗");
  EXPECT_EQ(lines[1], "║äöüßÄÖÜ║");
  EXPECT_EQ(lines[2], "╚══╝ ┌─┐│└┘▄▀█░▒▓►◄↑↓");
  EXPECT_EQ(lines[3], "   z");
  EXPECT_EQ(lines[24], "");
}

TEST_F(TtyScreen, ConsoleBeforeTheScreenGoesToTheHost) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  dos_console_write(1, "banner\n", 7);
  // The literal is split because the c after \x94 would be read as one more hex digit. Byte 94h
  // reaches the host as a UTF-8 ö.
  dos_console_printf(2, "M\x94" "chtest %d\n", 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "banner\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Möchtest 2\n");
  EXPECT_EQ(dump_lines()[0], "");  // the text buffer was not touched
}

TEST_F(TtyScreen, ConsoleAfterTheScreenWritesAtTheCursor) {
  bios_set_mode(3);
  // The dots show which cells the console overwrites and which it leaves alone.
  put_text(1, 0, "..........", 0x1F);
  bios_set_cursor(1, 2);
  // ab lands in columns 2 and 3, the return goes to column 0 for X, and the tab blanks columns 1
  // to 7. Y goes to column 8, the backspace steps back and Z replaces it. The bell prints nothing,
  // so the dot in column 9 survives.
  dos_console_write(1, "ab\rX\tY\x08Z\x07", 9);  // a tab writes blanks to the next stop of 8
  EXPECT_EQ(dump_lines()[1], "X       Z.");
  EXPECT_EQ(cell(1, 0).attr, 0x1F);  // teletype keeps the attribute of the cell
  // Continues at column 9. The line feed also returns to column 0, so "next" ends with the cursor
  // at row 2, column 4.
  dos_console_printf(2, "%s\nnext", "end");
  EXPECT_EQ(dump_lines()[1], "X       Zend");
  EXPECT_EQ(dump_lines()[2], "next");
  int row, col;
  bios_get_cursor(&row, &col);
  EXPECT_EQ(row * 100 + col, 204);
}

TEST_F(TtyScreen, ConsoleWrapsAndScrollsTheWholeScreenAtTheBottom) {
  bios_set_mode(3);
  put_text(0, 0, "first", 0x07);
  put_text(1, 0, "second", 0x07);
  bios_set_cursor(24, 78);
  // x and y fill columns 78 and 79 of row 24. The scroll lifts them to row 23, pushes "first" off
  // the top and leaves z alone on the last row.
  dos_console_write(1, "xyz", 3);  // wraps past the last column, scrolls one line
  std::vector<std::string> lines = dump_lines();
  EXPECT_EQ(lines[0], "second");
  EXPECT_EQ(lines[23], std::string(78, ' ') + "xy");
  EXPECT_EQ(lines[24], "z");
  // Each line feed on the last row scrolls once more: z rises from row 24 to 22, "second" is lost,
  // and the cursor stays on row 24.
  dos_console_write(1, "\n\n", 2);
  EXPECT_EQ(dump_lines()[0], "");
  EXPECT_EQ(dump_lines()[22], "z");
  int row, col;
  bios_get_cursor(&row, &col);
  EXPECT_EQ(row * 100 + col, 2400);
}

}  // namespace

namespace {

// A terminal of 24 rows shows 24 of the 25 screen rows: which edge row gives way.
TEST(TtyLayout, TwentyFourRowsKeepTheCursorAndTheDialogInView) {
  struct Case {
    const char* what;
    // -1 stands for a hidden cursor or for no dialog.
    int cursor, dialog_top, dialog_bottom;
    bool top_plain, bottom_plain;
    // 0 shows rows 0-23 and 1 shows rows 1-24.
    int first;
  };
  // The cases fix the priorities: a cursor on an edge row wins over text on the other edge, and
  // when a dialog covers both edges the cursor decides.
  const Case cases[] = {
      {"nothing asks: the frame line at the bottom goes", 12, -1, -1, true, true, 0},
      {"cursor on the last row", 24, -1, -1, true, true, 1},
      {"cursor on the first row", 0, -1, -1, true, false, 0},
      {"dialog frame on the last row", -1, 7, 24, true, true, 1},
      {"dialog frame on the last row, cursor inside", 20, 7, 24, true, true, 1},
      {"dialog of the whole screen, cursor at the top", 1, 0, 24, true, true, 0},
      {"dialog of the whole screen, cursor at the bottom", 24, 0, 24, true, true, 1},
      {"cursor hidden, no dialog, text on the last row", -1, -1, -1, true, false, 1},
      {"text on both edge rows", -1, -1, -1, false, false, 0},
      {"dialog ends above the last row, text on it", 22, 20, 23, true, false, 1},
      {"dialog ends above the last row", 22, 20, 23, true, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tty_first_shown_row(c.cursor, c.dialog_top, c.dialog_bottom, c.top_plain, c.bottom_plain),
              c.first)
        << c.what;
}

}  // namespace
