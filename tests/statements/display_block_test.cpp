// Display blocks: free text is echoed with its line breaks, values are printed in their
// display forms, and a @GOTO ends the block.
#include "compile_fixture.h"

#include "statements/display.h"
#include "statements/state.h"

namespace {

class DisplayTest : public CompileTest {
 protected:
  int handle = -1;
  void TearDown() override {
    if (handle >= 0) dos_close(handle);
    CompileTest::TearDown();
  }
  // Runs one display block from the start of text (the opening keyword already read).
  int show(const std::string& text) {
    write("A/DORVANT.DAT", text);
    char path[] = "A:\\DORVANT.DAT";
    handle = open_data(&context, path);
    set_cursor(0, 0);
    return display_block(&context);
  }
};

TEST_F(DisplayTest, EchoesTextAndValues) {
  var_set_text(context.name_var, "Produkt");
  var_set_text(context.subdir_var, "\\PROG\\SUB\\");
  insert_var("@N", VAR_INTEGER, 0)->value = -42;
  context.outdrive_var->small = 'C';
  EXPECT_EQ(show("Name: @NAME /* weg */\nDir: @SUBDIR Zahl: @N LW: @OUTDRIVE @@ Ende\n@ENDWELCOME danach"), 0);
  EXPECT_EQ(row(0).substr(0, 15), "Name: Produkt  ");
  EXPECT_EQ(row(1).substr(0, 40), "Dir: \\PROG\\SUB Zahl: -42 LW: C @ Ende   ");
  EXPECT_EQ(get_token(&context, 1), TOK_WORD);  // the block ended at @ENDWELCOME
}

TEST_F(DisplayTest, GotoEndsTheBlockWithoutMarkingIt) {
  EXPECT_EQ(show("Text @GOTO weiter"), 0);
  EXPECT_FALSE(statements.compile.goto_pending);
  EXPECT_EQ(get_token(&context, 1), TOK_GOTO);
}

}  // namespace
