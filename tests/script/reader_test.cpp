// The character reader: Ctrl-Z, line ends, comments, line counting, push-back, look-ahead
// and the logical file position.
#include <string>

#include "common/run_end.h"
#include "script_fixture.h"

namespace {

using Reader = ScriptTest;
using ReaderEnd = ScriptTest;

TEST_F(Reader, CtrlZEndsDataOnlyAsTheLastByteOfTheBuffer) {
  open_text("AB\x1A");
  EXPECT_EQ(read_all(1), "AB");

  // Inside a block it is an ordinary character.
  std::string text = std::string("x\x1Ay") + std::string(2000, 'z');
  open_text(text);
  EXPECT_EQ(read_all(0), text);
}

TEST_F(Reader, LineEndsAndLineCounting) {
  open_text("A\r\nB\nC");
  EXPECT_EQ(read_all(1), "A\r\n\rB\n\rC");  // a line feed is followed by a carriage return
  EXPECT_EQ(reader_line(), 3u);
}

TEST_F(Reader, Comments) {
  const struct { const char* text; const char* on; unsigned lines; } cases[] = {
      {"a/b", "a/b", 1},                      // a lone slash is a character
      {"x/*/ y */z", "x z", 1},               // the opening star does not close
      {"x/* a\n b\n */z", "x z", 3},          // line feeds inside count
      {"a//c\nb", "a\n\rb", 2},               // line comment keeps its line feed
      {"a//c", "a", 2},                       // at the end without a line feed
      {"/**/ok", " ok", 1},
  };
  for (const auto& c : cases) {
    open_text(c.text);
    EXPECT_EQ(read_all(1), c.on) << c.text;
    EXPECT_EQ(reader_line(), c.lines) << c.text;
  }
  // Comments off: everything is text.
  open_text("a/*b*/c//d");
  EXPECT_EQ(read_all(0), "a/*b*/c//d");
}

TEST_F(Reader, AtLineStart) {
  open_text("ab\n9x: ,");
  auto flag_after = [this] { readch(1); return reader_at_line_start(); };
  EXPECT_TRUE(flag_after());   // a
  EXPECT_TRUE(flag_after());   // b: letters keep it
  EXPECT_TRUE(flag_after());   // line feed
  EXPECT_TRUE(flag_after());   // carriage return
  EXPECT_TRUE(flag_after());   // 9
  EXPECT_TRUE(flag_after());   // x
  EXPECT_FALSE(flag_after());  // ':' clears it
}

TEST_F(Reader, PushBackOrderAndPeeking) {
  open_text("  /* c */ \n =rest");
  unreadstr("xyz");
  unreadch('w');
  EXPECT_EQ(readch(1), 'w');
  EXPECT_EQ(readch(1), 'x');
  EXPECT_EQ(peekch(), 'y');
  EXPECT_EQ(readch(1), 'y');
  EXPECT_EQ(readch(1), 'z');

  // peek_next looks past blanks, comments and line ends and gives everything back.
  // The line number follows the characters actually consumed: what a look-ahead gives
  // back is not counted until it is read again, and each line feed counts once.
  EXPECT_EQ(peek_next(), '=');
  EXPECT_EQ(reader_line(), 1u);
  EXPECT_EQ(skip_blanks(), '=');
  EXPECT_EQ(reader_line(), 2u);
  EXPECT_EQ(read_all(1), "=rest");
  EXPECT_EQ(reader_line(), 2u);
}

TEST_F(Reader, PeekingAtALineFeedKeepsLineAndText) {
  open_text("a\nb");
  readch(1);
  EXPECT_EQ(peekch(), '\n');
  EXPECT_EQ(peekch(), '\n');
  EXPECT_EQ(read_all(1), "\n\rb");
  EXPECT_EQ(reader_line(), 2u);
}

TEST_F(Reader, LoneSlashBeforeLineFeedStillCountsTheLine) {
  open_text("a/\nb");
  EXPECT_EQ(read_all(1), "a/\n\rb");
  EXPECT_EQ(reader_line(), 2u);
}

TEST_F(Reader, TellResetAndBudget) {
  std::string text;
  for (int i = 0; i < 3000; i++) text += static_cast<char>('a' + i % 26);
  open_text(text);
  for (int i = 0; i < 1500; i++) readch_raw();
  EXPECT_EQ(reader_tell(), 1500);  // across the 1024-byte buffer
  unreadch(readch_raw());
  unreadch('q');
  EXPECT_EQ(reader_tell(), 1499);  // push-back counts against the position

  // After a reposition the reader starts afresh at line 1.
  dos_seek(handle_, 26, DOS_SEEK_SET);
  reader_set_line(40);
  reset_reader();
  EXPECT_EQ(reader_line(), 1u);
  EXPECT_EQ(readch(1), 'a');
  EXPECT_EQ(reader_tell(), 27);

  // The budget ends the data early.
  dos_seek(handle_, 1, DOS_SEEK_SET);
  reset_reader();
  reader_set_budget(2);
  EXPECT_EQ(read_all(1), "bc");
  EXPECT_EQ(reader_budget(), 0);
}

// A saved position points at the same place whatever the file's line ends: the carriage
// return the reader supplies after a line feed is no byte of the file, also after a
// look-ahead has read it and given it back.
TEST_F(Reader, TellCountsOnlyBytesOfTheFile) {
  const char* texts[] = {"AB\r\nCD", "AB\nCD", "AB\n\r\nCD", "AB\n\nCD", "AB\r\n\nCD"};
  const struct { const char* what; void (*op)(); } looks[] = {
      {"none", [] {}},
      {"peekch", [] { peekch(); }},
      {"peek_next", [] { peek_next(); }},
      {"two read and given back", [] {
         int a = readch(1), b = readch(1);
         unreadch(b);
         unreadch(a);
       }},
      {"peekch after the line end", [] {
         int a = readch(1);
         peekch();
         unreadch(a);
       }},
  };
  for (const char* text : texts) {
    for (const auto& look : looks) {
      SCOPED_TRACE(std::string(look.what) + " in " + text);
      open_text(text);
      readch(1);
      readch(1);
      unreadch(readch(1));  // the word's end is read and given back, as the tokenizer does
      look.op();
      EXPECT_EQ(reader_tell(), 2);
      EXPECT_EQ(skip_blanks(), 'C');
      readch(1);
      EXPECT_EQ(reader_tell(), static_cast<int32_t>(std::string(text).find('C') + 1));

      // Read again from the saved position: blanks, then the next word.
      open_text(text);
      dos_seek(handle_, 2, DOS_SEEK_SET);
      reset_reader();
      EXPECT_EQ(skip_blanks(), 'C');
    }
  }
}

TEST_F(ReaderEnd, PushBackOverflowIsFatal) {
  EXPECT_RUN_END(
      {
        for (int i = 0; i < READER_PUSHBACK - 1; i++) unreadch('x');
        fprintf(stderr, "still alive\n");
        unreadch('x');
      }, 1, "still alive\n.*Unread too many characters in unreadch");
  reset_reader();  // the full push-back the end left behind
  EXPECT_RUN_END(unreadstr(std::string(READER_PUSHBACK, 'x').c_str()), 1, "unread too many characters in unreadstr");
}

TEST_F(ReaderEnd, CommentToTheEndAborts) {
  open_text("x\n/* never closed\n\n");
  keys("{Esc}{Enter}");
  EXPECT_RUN_END(read_all(1), 1, "");
}

}  // namespace
