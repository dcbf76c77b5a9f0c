// Video detection, presentations, window sizing and drawing, the save stack and the
// terminal-style output.
#include <cstring>

#include "common/run_end.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen_fixture.h"

using WindowTest = ScreenTest;

// Checks what the fixture's start-up detected. The mode found at the start (3) is recorded apart
// from the one switched to (2), because restore_screen has to go back to the first.
TEST_F(WindowTest, DetectsColourVgaAndSwitchesToMode2) {
  const VideoInfo& v = video_info();
  EXPECT_EQ(v.adapter, 'V');
  EXPECT_EQ(v.monitor, 'C');
  EXPECT_EQ(v.graphics_mode, 18);
  EXPECT_EQ(v.memory_kb, 256);
  EXPECT_EQ(v.startup_mode, 3);
  EXPECT_EQ(v.text_mode, 2);
  EXPECT_FALSE(v.forced);
  EXPECT_EQ(bios_get_mode(), 2);
  EXPECT_EQ(get_attr(), 0x1F);
}

TEST_F(WindowTest, PresentationFromArgument) {
  struct Case {
    const char* arg;
    uint8_t mode, err_attr, input_attr;
    bool shadow;
    int err_col;
  };
  // The argument is matched without regard to case, with or without a leading slash or dash. BW
  // and BW80 match, but BW8 is no prefix match and falls back to colour, as does COLOR.
  const Case cases[] = {
      {"MONO", 7, 0x0F, 0x0F, false, 40}, {"/mono", 7, 0x0F, 0x0F, false, 40},
      {"-MoNo", 7, 0x0F, 0x0F, false, 40}, {"BW", 2, 0x78, 0x0F, false, 40},
      {"bw80", 2, 0x78, 0x0F, false, 40},  {"/BW80", 2, 0x78, 0x0F, false, 40},
      {"BW8", 2, 0x4F, 0x2F, true, 39},    {"COLOR", 2, 0x4F, 0x2F, true, 39},
  };
  for (const Case& c : cases) {
    // The video state is reset before each vinit, so that a presentation forced by one case does
    // not reach the next.
    bios_reset();
    vinit(c.arg);
    SCOPED_TRACE(c.arg);
    // In this table the forced presentations are exactly the ones without a shadow, so one column
    // serves for both. They also centre the error window at column 40 instead of 39.
    bool forced = c.shadow == false;
    EXPECT_EQ(video_info().text_mode, c.mode);
    EXPECT_EQ(video_info().forced, forced);
    EXPECT_EQ(get_attr(), forced ? 0x0F : 0x1F);
    EXPECT_EQ(window_record(err_window).attr, c.err_attr);
    EXPECT_EQ(window_record(input_window).attr, c.input_attr);
    EXPECT_EQ(window_record(disk_window).attr, forced ? 0x0F : 0x4F);
    EXPECT_EQ(bool(window_record(err_window).flags & WIN_SHADOW), c.shadow);
    EXPECT_EQ(window_centre_col(err_window), c.err_col);
    EXPECT_EQ(window_record(warn_window).border, BORDER_DOUBLE);
    EXPECT_EQ(window_record(esc_window).cursor_shape, CURSOR_HIDDEN);
    // Monochrome and black-and-white keep the start-up mode; colour sets mode 2.
    EXPECT_EQ(bios_get_mode(), forced ? 3 : 2);
  }
}

TEST_F(WindowTest, SizesByLinesAndDrawsFrameTitleAndText) {
  wputs(err_window, "abc");
  wputs(err_window, "hello world");
  window_slot(err_window).flags |= WIN_OPEN;
  // The result is the number of text lines drawn.
  EXPECT_EQ(put_window(err_window), 2);
  const Window& w = window_record(err_window);
  // width 11: left = 39 - 5, right = left + 12; top = 9 - 1
  EXPECT_EQ(w.left, 34);
  EXPECT_EQ(w.right, 46);
  EXPECT_EQ(w.top, 8);
  EXPECT_EQ(w.bottom, 9);
  // The frame lies one cell outside the window's rectangle: 34..46 by 8..9 puts its corners at
  // columns 33 and 47 and rows 7 and 10. The text starts at left + 1, which leaves a blank on
  // either side of the longest line.
  EXPECT_EQ(at(7, 33).ch, 0xC9);
  EXPECT_EQ(at(7, 47).ch, 0xBB);
  EXPECT_EQ(at(10, 33).ch, 0xC8);
  EXPECT_EQ(at(8, 33).ch, 0xBA);
  EXPECT_EQ(text(7, 36, 8), " FEHLER ");  // centred: left + (12 - 8) / 2
  EXPECT_EQ(text(8, 35, 3), "abc");
  EXPECT_EQ(text(9, 35, 11), "hello world");
  EXPECT_EQ(at(9, 35).attr, 0x4F);
  int t, l, b, r;
  get_viewport(&t, &l, &b, &r);
  // Drawing leaves the viewport on the inside of the window, frame excluded.
  EXPECT_EQ(t, 8); EXPECT_EQ(l, 34); EXPECT_EQ(b, 9); EXPECT_EQ(r, 46);
}

TEST_F(WindowTest, SizesByTitleAndOpensOneRowWithoutLines) {
  window_slot(key_window).flags |= WIN_OPEN;
  put_window(key_window);
  const Window& w = window_record(key_window);
  // " DRÜCKE BELIEBIGE TASTE " is 24 characters: left = 39 - 12, right = left + 25
  EXPECT_EQ(w.left, 27);
  EXPECT_EQ(w.right, 52);
  // Without any lines the window still opens one row, so top and bottom are equal.
  EXPECT_EQ(w.top, 15);
  EXPECT_EQ(w.bottom, 15);
  EXPECT_EQ(at(14, 26).ch, 0xC9);
  EXPECT_EQ(at(16, 53).ch, 0xBC);
  // The literal is split because C is a hex digit and would otherwise be taken into the \x9A
  // escape.
  EXPECT_EQ(text(14, 27, 24), " DR\x9A" "CKE BELIEBIGE TASTE ");
}

TEST_F(WindowTest, ShadowShadesTwoColumnsAndTheRowBelow) {
  pattern();
  std::string before = snapshot();
  wputs(warn_window, "shadow");
  window_slot(warn_window).flags |= WIN_OPEN;
  put_window(warn_window);
  const Window& w = window_record(warn_window);
  int top = w.top, left = w.left, bottom = w.bottom, right = w.right;
  // The frame takes column right + 1, so the shadow covers right + 2 and right + 3. It starts one
  // row below the top of the frame and runs down beside the bottom frame row.
  for (int r = top; r <= bottom + 1; r++)
    for (int c = right + 2; c <= right + 3; c++) {
      EXPECT_EQ(at(r, c).attr, 0x07) << r << "," << c;
      // A snapshot holds two bytes per cell, character first, so the character of a cell is at
      // twice its cell index.
      EXPECT_EQ(at(r, c).ch, static_cast<uint8_t>(before[(r * 80 + c) * 2]));  // untouched
    }
  // The pattern only uses attributes 1 to 7, so 0x0F can come only from the shadow. The row starts
  // at left + 1, which leaves the cell at left unshaded, as the next check confirms.
  for (int c = left + 1; c <= right + 3; c++) EXPECT_EQ(at(bottom + 2, c).attr, 0x0F) << c;
  EXPECT_NE(at(bottom + 2, left).attr, 0x0F);
  EXPECT_NE(at(top - 1, right + 2).attr, 0x07);
  close(warn_window);
  // The saved area must include the shadow as well as the frame, or shaded cells would stay behind
  // after the close.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(window_record(warn_window).line_count, 0);
  EXPECT_EQ(scr_depth(), 0);
}

TEST_F(WindowTest, WindowAtColumnZeroIsMovedWholeOntoTheScreen) {
  wputs(esc_window, "xyz");
  window_slot(esc_window).flags |= WIN_OPEN;
  put_window(esc_window);
  int t, l, b, r;
  get_viewport(&t, &l, &b, &r);
  // Three characters need left + 4 as the right edge, so 2 and 6 show that the window was shifted
  // and not narrowed. Its frame then fits at columns 1 and 7.
  EXPECT_EQ(l, 2);
  EXPECT_EQ(r, 6);
  EXPECT_EQ(at(t, 1).ch, 0xBA) << "the frame";
  EXPECT_EQ(text(t, 3, 3), "xyz");
  EXPECT_EQ(at(t, 7).ch, 0xBA) << "the frame";
  close(esc_window);
}

TEST_F(WindowTest, TallWindowKeepsItsFrameAroundAllLines) {
  auto before = snapshot();
  for (int i = 0; i < 21; i++) wputs(err_window, "line %d", i);
  window_slot(err_window).flags |= WIN_OPEN;
  put_window(err_window);
  const Window& w = window_record(err_window);
  // Centred on row 9, 21 lines would start at 9 - 10 = -1. The window is moved down to rows 2..22,
  // with its frame on rows 1 and 23 and the shadow on the last screen row, 24.
  EXPECT_EQ(w.top, 2);
  EXPECT_EQ(w.bottom, 22);
  EXPECT_EQ(at(1, w.left - 1).ch, 0xC9);
  EXPECT_EQ(text(2, w.left + 1, 6), "line 0");
  EXPECT_EQ(text(22, w.left + 1, 7), "line 20");
  EXPECT_EQ(at(23, w.left - 1).ch, 0xC8) << "the bottom frame below the last line";
  close(err_window);
  EXPECT_EQ(snapshot(), before) << "the screen under the moved window is given back";
  EXPECT_EQ(scr_depth(), 0);
}

TEST_F(WindowTest, SaveStackHoldsElevenEntries) {
  for (int i = 0; i < 11; i++) ASSERT_EQ(scr_push(0, 0, 1, 1), 1);
  // The twelfth save is refused with 0 and leaves a message for the caller, but does not end the
  // run by itself.
  EXPECT_EQ(scr_push(0, 0, 1, 1), 0);
  EXPECT_STREQ(scr_push_failure(), "Not enough array storage for screen save");
  // The error window still shows without a save, and its pop restores nothing.
  pattern();
  wputs(err_window, "still shown");
  window_slot(err_window).flags |= WIN_OPEN;
  put_window(err_window);
  EXPECT_EQ(text(9, window_record(err_window).left + 1, 11), "still shown");
  close(err_window);
  // The close must not take an entry that belongs to someone else: all eleven saves are still
  // there.
  EXPECT_EQ(scr_depth(), 11);
  for (int i = 0; i < 11; i++) scr_pop();
  EXPECT_EQ(scr_depth(), 0);
}

// A save stack that overflows or underflows, and a window written past its lines, end
// the run with the internal error report. Each case starts on a fresh screen: the fatal
// report ends at once when it is reported again during its key wait.
TEST_F(WindowTest, SaveStackFailuresEndTheProgram) {
  struct Case {
    void (*body)();
    const char* text;
  };
  const Case cases[] = {
      {[] {
         // With the stack full, the key window ends the run, whereas the error window in the test
         // above is still shown.
         for (int i = 0; i < 11; i++) scr_push(0, 0, 0, 0);
         put_window(key_window);
       },
       "Not enough array storage for screen save"},
      {[] { scr_pop(); }, "Interner Fehler - scr_pop"},
      {[] {
         // One line more than the 21 that the tall window test displays. The lines are accepted
         // here, and the run ends only when put_window comes to draw them.
         for (int i = 0; i < 22; i++) wputs(check_window, "line %d", i);
         put_window(check_window);
       },
       "Diagnostik Fehler: unterminated array, put_window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The x serves the key wait of the fatal report. The macro is needed because a fatal assertion
    // inside a helper only leaves the helper, and the loop would go on with a broken screen.
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen("x"));
    EXPECT_RUN_END(c.body(), 1, c.text);
  }
}

TEST_F(WindowTest, ViewportClipsAndRefuses) {
  // Edges beyond the screen are cut to row 24 and column 79, and the call still succeeds.
  EXPECT_EQ(set_viewport(5, 10, 30, 90), 1);
  int t, l, b, r;
  get_viewport(&t, &l, &b, &r);
  EXPECT_EQ(t, 5); EXPECT_EQ(l, 10); EXPECT_EQ(b, 24); EXPECT_EQ(r, 79);
  // A top below the bottom is refused with 0, and the earlier viewport stays in force.
  EXPECT_EQ(set_viewport(10, 10, 5, 20), 0);
  get_viewport(&t, &l, &b, &r);
  EXPECT_EQ(t, 5); EXPECT_EQ(b, 24);
}

TEST_F(WindowTest, ClearViewportUsesCurrentAttributeAndHomes) {
  pattern();
  set_viewport(2, 3, 4, 10);
  set_attr(0x2E);
  clear_viewport();
  EXPECT_EQ(at(2, 3).ch, ' ');
  EXPECT_EQ(at(4, 10).attr, 0x2E);
  EXPECT_NE(at(4, 11).ch, ' ');
  int r, c;
  get_cursor(&r, &c);
  EXPECT_EQ(r, 2); EXPECT_EQ(c, 3);
  // Row 1 lies above the cleared viewport, so it still holds the pattern and can be followed as it
  // moves up to row 0. The row freed by the scroll is blanked in the current attribute.
  std::string second = row(1);
  scroll_up(1, 0, 0, 1, 79);
  EXPECT_EQ(row(0), second);
  EXPECT_EQ(row(1), std::string(80, ' '));
  EXPECT_EQ(at(1, 40).attr, 0x2E);
}

TEST_F(WindowTest, TabStopsOfTheConsole) {
  struct Case {
    int from, to_row, to_col;
  };
  // The stops are 7, 15 and so on up to 79. A tab on a stop moves to the next one, as from 7 to
  // 15, and from the last column it goes to the start of the following row.
  const Case cases[] = {{0, 5, 7}, {6, 5, 7}, {7, 5, 15}, {78, 5, 79}, {79, 6, 0}};
  for (const Case& c : cases) {
    set_cursor(5, c.from);
    tty_putc('\t');
    int r, col;
    get_cursor(&r, &col);
    EXPECT_EQ(r, c.to_row) << c.from;
    EXPECT_EQ(col, c.to_col) << c.from;
  }
}

TEST_F(WindowTest, TerminalOutputWrapsScrollsAndNeverWritesTheLastCell) {
  set_cursor(24, 0);
  std::string line(80, 'x');
  tty_puts(line.c_str());
  // 79 characters fill the bottom row; the 80th scrolls and starts the new bottom row.
  EXPECT_EQ(text(23, 0, 79), std::string(79, 'x'));
  // The 80th character never reaches column 79 of the bottom row: the screen scrolls first, so
  // this cell moves up still blank.
  EXPECT_EQ(at(23, 79).ch, ' ');
  EXPECT_EQ(text(24, 0, 2), "x ");
  // The line feed in a string also returns to column 0. The backspace only moves the cursor, so c
  // overwrites b and leaves "ac".
  tty_puts("\nab\bc\r");
  EXPECT_EQ(text(24, 0, 3), "ac ");
  int r, c;
  get_cursor(&r, &c);
  EXPECT_EQ(r, 24); EXPECT_EQ(c, 0);
  // Text inside a viewport wraps at its right edge.
  set_viewport(2, 10, 3, 14);
  set_cursor(2, 10);
  tty_puts("abcdefgh");
  EXPECT_EQ(text(2, 10, 5), "abcde");
  EXPECT_EQ(text(3, 10, 3), "fgh");
  unsigned bells = bells_rung();
  // Only the first of these two control characters rings the bell.
  tty_putc(0x07);
  tty_putc(0x03);
  EXPECT_EQ(bells_rung(), bells + 1);
}

// tty_puts writes runs of plain characters at once; the screen and the cursor must end
// as with one tty_putc per character.
TEST_F(WindowTest, TerminalStringOutputMatchesCharacterOutput) {
  struct Case {
    int top, left, bottom, right, row, col;
    const char* text;
  };
  // A named string, because the table keeps a pointer into it that must stay valid through the
  // loop.
  const std::string long_line(100, 'y');
  // The cases cover the places where a run has to be split: the right edge, the bottom row,
  // control characters in the middle, and cursors that start outside the viewport.
  const Case cases[] = {
      {0, 0, 24, 79, 24, 0, "plain text\nnext line\r\n"},
      {0, 0, 24, 79, 24, 70, "runs past the last column of the bottom row"},
      {0, 0, 24, 79, 10, 75, "wraps at the right edge\tand\ttabs"},
      {2, 10, 3, 14, 2, 10, "abcdefgh\bij\x07k"},
      {2, 10, 3, 14, 3, 12, "bottom row of a viewport"},
      {5, 20, 8, 40, 1, 30, "cursor above the viewport"},
      {5, 20, 8, 40, 6, 5, "cursor left of the viewport"},
      {5, 20, 8, 40, 6, 60, "cursor right of the viewport"},
      {0, 0, 24, 79, 3, 0, long_line.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string screens[2];
    int rows[2], cols[2];
    for (int way = 0; way < 2; way++) {
      // Screen, viewport and cursor are set again for each way, so that both start from the same
      // state.
      pattern();
      set_viewport(c.top, c.left, c.bottom, c.right);
      set_cursor(c.row, c.col);
      if (way == 0) {
        tty_puts(c.text);
      } else {
        for (const char* t = c.text; *t; t++) {
          tty_putc(static_cast<uint8_t>(*t));
          // tty_puts adds a carriage return after a line feed and tty_putc does not, so the
          // character loop has to supply it.
          if (*t == '\n') tty_putc('\r');
        }
      }
      screens[way] = snapshot();
      get_cursor(&rows[way], &cols[way]);
    }
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(cols[0], cols[1]);
  }
}

TEST_F(WindowTest, BordersOfAllStyles) {
  struct Case {
    int border;
    uint8_t tl, top, tr, side, bl, bottom, br;
  };
  const Case cases[] = {
      {0, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9}, {1, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC},
      {2, 0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE}, {3, 0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xC4, 0xBD},
      {4, 0xDC, 0xDC, 0xDC, 0xDB, 0xDF, 0xDF, 0xDF},
  };
  for (const Case& c : cases) {
    // Every style is drawn over the same rectangle, so each box must fully replace the border of
    // the one before.
    draw_box(3, 5, 6, 12, c.border, 0x1E);
    SCOPED_TRACE(c.border);
    EXPECT_EQ(at(3, 5).ch, c.tl);
    EXPECT_EQ(at(3, 8).ch, c.top);
    EXPECT_EQ(at(3, 12).ch, c.tr);
    EXPECT_EQ(at(4, 5).ch, c.side);
    EXPECT_EQ(at(5, 12).ch, c.side);
    EXPECT_EQ(at(6, 5).ch, c.bl);
    EXPECT_EQ(at(6, 9).ch, c.bottom);
    EXPECT_EQ(at(6, 12).ch, c.br);
    EXPECT_EQ(at(6, 12).attr, 0x1E);
    EXPECT_EQ(at(4, 6).ch, ' ');  // the inside is not touched
  }
  // All four edges of the oversized box lie off the screen, so clipping must leave cell (0, 0),
  // which is inside it, unchanged. The first two calls use values that draw no frame.
  std::string before = snapshot();
  draw_box(3, 5, 6, 12, BORDER_NONE, 0x1E);
  draw_box(-3, -5, 30, 120, BORDER_SHADOW, 0x1E);  // clipped, no overrun
  draw_box(-3, -5, 30, 120, BORDER_SINGLE, 0x1E);
  EXPECT_EQ(at(0, 0).ch, before[0]);
}

TEST_F(WindowTest, RestoreScreenGivesBackModeAttributeAndCursor) {
  set_cursor_shape(CURSOR_HIDDEN);
  write_at(3, 3, "junk", 0x4F);
  // Besides the mode and the cursor shape, the screen is cleared in the start-up attribute, so the
  // text written above is gone.
  restore_screen();
  EXPECT_EQ(bios_get_mode(), 3);
  EXPECT_EQ(video_info().text_mode, 3);
  EXPECT_EQ(get_cursor_shape(), video_info().startup_shape);
  EXPECT_EQ(at(3, 3).ch, ' ');
  EXPECT_EQ(at(3, 3).attr, video_info().startup_attr);
}

TEST_F(WindowTest, CursorShapesFollowTheStartupEndLine) {
  uint16_t end = video_info().startup_end_line;
  block_cursor();
  EXPECT_EQ(get_cursor_shape(), end);
  underline_cursor();
  EXPECT_EQ(get_cursor_shape(), ((end - 1) << 8) | end);
  hide_cursor();
  EXPECT_EQ(get_cursor_shape(), CURSOR_HIDDEN);
  // The result is the column after the whole text, 70 + 14 = 84, even though only the ten
  // characters up to column 79 are written. The rest does not wrap into row 3.
  EXPECT_EQ(write_at(2, 70, "abcdefghijklmn", 0x1F), 84);  // cut at the row's end
  EXPECT_EQ(text(2, 70, 10), "abcdefghij");
  EXPECT_EQ(at(3, 0).ch, ' ');
}TEST_F(WindowTest, ResetForgetsSavesKeysModeAndMarks) {
  // Each of these four calls changes a different piece of state, so that every check after the
  // reset would fail if its piece were kept.
  ASSERT_EQ(scr_push(5, 5, 10, 10), 1);
  bell();
  set_field_insert_mode(false);
  check_set(3, true);
  screen_reset();
  EXPECT_EQ(scr_depth(), 0);
  EXPECT_EQ(bells_rung(), 0u);
  EXPECT_TRUE(field_insert_mode());
  EXPECT_EQ(check_get(3), 0);
  vinit(nullptr);  // starts again from nothing
  EXPECT_EQ(scr_depth(), 0);
  wputs(err_window, "Text");
  EXPECT_GT(put_window(err_window), 0);
  // Drawing the window saves the screen beneath it, so a depth of 1 shows that the save stack
  // works again after the reset.
  EXPECT_EQ(scr_depth(), 1);
}


