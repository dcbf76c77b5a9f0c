// The field editor and the input box.
#include <cstring>

#include "common/run_end.h"
#include "screen/input.h"
#include "screen_fixture.h"

namespace {

class InputTest : public ScreenTest {
 protected:
  // The insert mode outlives a field, so a test that ends in overwrite mode would change the next
  // one without this reset.
  void SetUp() override {
    ScreenTest::SetUp();
    set_field_insert_mode(true);
  }
  // Edits buf (capacity 100) in a field at row 5, column 10 with attribute 2Fh.
  int edit(const char* key_text, int max_length, int width, int char_class = CHARS_ANY) {
    // The keys are queued before the field opens and must end with one that leaves it. buf is not
    // reset, so a second call edits what the first one left.
    keys(key_text);
    return edit_field(5, 10, max_length, ' ', buf, char_class, 0x2F, width);
  }
  // No length check: the text and its terminator must fit the 100 bytes of buf.
  void set(const char* text) { std::strcpy(buf, text); }
  char buf[100] = {};
};
using InputEndTest = InputTest;

}  // namespace

TEST_F(InputTest, LongDefaultScrollsWithMarkers) {
  set("abcdefghijklmnop");
  EXPECT_EQ(edit("{Enter}", 30, 10), FIELD_ENTER);
  // Opens at index 0: text from column 11, right marker after the visible part.
  EXPECT_EQ(text(5, 11, 10), "abcdefghij");
  // The field has a marker cell on each side: column 10 on the left, ten text cells at 11 to 20,
  // and column 21 on the right.
  EXPECT_EQ(at(5, 21).ch, 0x10);
  EXPECT_EQ(at(5, 21).attr, 0x2A);
  EXPECT_NE(at(5, 10).ch, 0x11);
  int r, c;
  // The 16 characters plus a cell for the cursor need 17 places, so the ten visible cells start at
  // index 7, the h.
  EXPECT_EQ(edit("{End}{Enter}", 30, 10), FIELD_ENTER);
  // At the end the cursor stands on the last cell of the field, after the text.
  EXPECT_EQ(text(5, 11, 10), "hijklmnop ");
  EXPECT_EQ(at(5, 10).ch, 0x11);
  EXPECT_EQ(at(5, 10).attr, 0x2A);
  EXPECT_EQ(at(5, 21).ch, ' ');
  EXPECT_EQ(at(5, 21).attr, 0x2F);
  get_cursor(&r, &c);
  EXPECT_EQ(c, 20) << "the cursor is on the marker column, not on a cell of the field";
  // Back home the left marker goes and the right one returns.
  EXPECT_EQ(edit("{End}{Ctrl+Home}{Enter}", 30, 10), FIELD_ENTER);
  EXPECT_EQ(at(5, 10).ch, ' ');
  EXPECT_EQ(at(5, 21).ch, 0x10);
  EXPECT_STREQ(buf, "abcdefghijklmnop");
}

TEST_F(InputTest, FullFieldRingsInBothModesButTakesBackspace) {
  unsigned bells = bells_rung();
  set("abcde");
  edit("x{Enter}", 5, 10);
  EXPECT_STREQ(buf, "abcde");
  // Ins switches to overwrite. Even replacing the a at the start is refused while the field is
  // full, so each of the two x keys rings once.
  edit("{Ins}{Home}x{Enter}", 5, 10);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(bells_rung(), bells + 2);
  EXPECT_FALSE(field_insert_mode());  // the mode outlives the field
  // Still in overwrite mode from the call before. The cursor opens behind the text, so Backspace
  // takes the e, and its cell must be blanked on the screen.
  edit("{Bksp}{Enter}", 5, 10);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(text(5, 11, 5), "abcd ");
}

TEST_F(InputTest, InsertAndOverwrite) {
  set("abc");
  uint16_t shape = get_cursor_shape();
  edit("{Home}xy{Enter}", 10, 10);
  EXPECT_STREQ(buf, "xyabc");
  // In overwrite mode 12 replaces xy, but at the end there is nothing to replace, so the 3 is
  // appended.
  edit("{Ins}{Home}12{End}3{Enter}", 10, 10);
  EXPECT_STREQ(buf, "12abc3");
  EXPECT_EQ(get_cursor_shape(), shape);  // the shape before the field is back
  // Back to insert mode. From the end of 12abc3 two steps left reach the c, which Del removes.
  edit("{Ins}{Left}{Left}{Del}{Enter}", 10, 10);
  EXPECT_STREQ(buf, "12ab3");
  EXPECT_TRUE(field_insert_mode());
}

TEST_F(InputTest, WordMoves) {
  struct Case {
    const char* keys;
    const char* result;
  };
  // The inserted X shows where the cursor stopped. It opens at index 7, behind "abc def"; the word
  // starts are 0 and 4, and the end counts as the last stop to the right. In the last case the
  // cursor is inside def, and Ctrl+Left goes to the start of that word, not to abc.
  const Case cases[] = {
      {"{Ctrl+Left}X{Enter}", "abc Xdef"},
      {"{Ctrl+Left}{Ctrl+Left}X{Enter}", "Xabc def"},
      {"{Home}{Ctrl+Right}X{Enter}", "abc Xdef"},
      {"{Home}{Ctrl+Right}{Ctrl+Right}X{Enter}", "abc defX"},
      {"{Left}{Left}{Ctrl+Left}X{Enter}", "abc Xdef"},
  };
  for (const Case& c : cases) {
    set("abc def");
    edit(c.keys, 20, 20);
    EXPECT_STREQ(buf, c.result) << c.keys;
  }
}

TEST_F(InputTest, RejectedKeysRingAndChangeNothing) {
  struct Case {
    const char* keys;
    const char* start;
    int char_class;
    const char* result;
    unsigned bells;
  };
  // Typed characters outside the class ring, and so do moves and deletions that have nowhere to
  // go. F5 and PgUp add no bell of their own: that row expects just one. The two UTF-8 bytes of
  // the umlaut arrive as the single code page byte 84h.
  const Case cases[] = {
      {"a-7{Enter}", "1", CHARS_DIGITS, "17", 2},
      {"{Home}{Bksp}{Left}{Enter}", "ab", CHARS_ANY, "ab", 2},
      {"{Right}{Del}{Ctrl+Right}{Enter}", "ab", CHARS_ANY, "ab", 3},
      {"{Home}{Ctrl+Left}{F5}{PgUp}{Enter}", "ab", CHARS_ANY, "ab", 1},
      {"{Ctrl+A}\xC3\xA4{Enter}", "", CHARS_ANY, "\x84", 1},
      {":x{Enter}", "", CHARS_DIR, "x", 1},
      {":G{Enter}", "", CHARS_HEX, "", 2},
  };
  for (const Case& c : cases) {
    set(c.start);
    // The bell counter runs on from case to case, so only the difference counts.
    unsigned bells = bells_rung();
    edit(c.keys, 20, 20, c.char_class);
    EXPECT_STREQ(buf, c.result) << c.keys;
    EXPECT_EQ(bells_rung() - bells, c.bells) << c.keys;
  }
}

TEST_F(InputTest, CharacterClasses) {
  const char* punct = ":$&#@!%'`()-{}_/\\.";
  for (const char* p = punct; *p; p++) {
    EXPECT_TRUE(char_class_accepts(CHARS_NAME, *p)) << *p;
    // CHARS_DIR takes the same punctuation as CHARS_NAME except the colon, for which this line
    // expects a refusal.
    EXPECT_EQ(char_class_accepts(CHARS_DIR, *p), *p != ':') << *p;
    EXPECT_FALSE(char_class_accepts(CHARS_ALNUM, *p)) << *p;
  }
  EXPECT_FALSE(char_class_accepts(CHARS_NAME, ' '));
  EXPECT_TRUE(char_class_accepts(CHARS_ANY, 0x81));
  EXPECT_FALSE(char_class_accepts(CHARS_ANY, 0x1A));
  EXPECT_TRUE(char_class_accepts(CHARS_ALPHA, 'z'));
  EXPECT_FALSE(char_class_accepts(CHARS_ALPHA, '1'));
  EXPECT_FALSE(char_class_accepts(CHARS_ALNUM, 0x84));
  EXPECT_TRUE(char_class_accepts(CHARS_HEX, 'f'));
  EXPECT_FALSE(char_class_accepts(CHARS_HEX, 'g'));
  // Backspace, Enter and Esc pass in each class, even in 7, which refuses the letter a below.
  // Otherwise the class filter would block the keys that correct or leave a field.
  for (int cls : {0, 1, 2, 3, 4, 5, 6, 7})
    for (uint8_t k : {0x08, 0x0D, 0x1B}) EXPECT_TRUE(char_class_accepts(cls, k));
  EXPECT_FALSE(char_class_accepts(7, 'a'));
}

// Esc on a field with text only empties it and editing goes on; Esc on an empty field leaves it.
// Up and Down leave at once and keep what was typed, so q and then r add up to qr.
TEST_F(InputTest, EscClearsThenLeavesAndArrowsEndTheField) {
  set("abc");
  EXPECT_EQ(edit("{Esc}xy{Enter}", 10, 10), FIELD_ENTER);
  EXPECT_STREQ(buf, "xy");
  EXPECT_EQ(edit("{Esc}{Esc}", 10, 10), FIELD_ESC);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(text(5, 11, 3), "   ");
  EXPECT_EQ(edit("q{Up}", 10, 10), FIELD_UP);
  EXPECT_EQ(edit("r{Down}", 10, 10), FIELD_DOWN);
  EXPECT_STREQ(buf, "qr");
}

TEST_F(InputTest, InputBoxCutsLongPromptsTo72Columns) {
  pattern();
  std::string before = snapshot();
  // A writable array, because input_box shortens the prompt in place: 90 characters go in and 72
  // are left.
  char prompt[100];
  std::string long_prompt;
  for (int i = 0; i < 90; i++) long_prompt += static_cast<char>('A' + i % 26);
  std::strcpy(prompt, long_prompt.c_str());
  set("");
  keys("ok{Enter}");
  EXPECT_EQ(input_box(prompt, buf, 50, CHARS_ANY), FIELD_ENTER);
  EXPECT_EQ(std::strlen(prompt), 72u);
  const Window& w = window_record(input_window);
  EXPECT_EQ(w.right - w.left, 72);
  EXPECT_EQ(w.top, 4);  // centre row 0 is taken as 3, plus 1
  EXPECT_STREQ(buf, "ok");
  // The box must put back the painted screen beneath it and leave no window open.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(scr_depth(), 0);
}

TEST_F(InputEndTest, InputBoxDrawsPromptAndField) {
  // The only key is X and none leaves the field, so the probe sees the box while it is still open.
  // It returns the first mismatch as text, or an empty string when all is as expected.
  EXPECT_RUN_END(
      {
        set_window_centre(input_window, 10, 39);
        set("Vorgabe");
        keys("X");
        probe = [] {
          const Window& w = window_record(input_window);
          if (w.left != 9 || w.right != 49) return std::string("box placed wrong");
          if (text(10, 25, 7) != " Name: ") return "title: " + text(10, 0, 80);
          if (text(11, 11, 8) != "VorgabeX") return "field: " + text(11, 0, 80);
          if (at(11, 11).attr != 0x2F) return std::string("field attribute");
          return std::string();
        };
        char prompt[] = " Name: ";
        input_box(prompt, buf, 20, CHARS_ANY);
      }, 125, "");
  EXPECT_EQ(probe_ended(), "");
}
