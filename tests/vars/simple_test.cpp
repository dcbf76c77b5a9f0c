// Simple statements: names as statements, labels, directory and drive changes, and
// the display-mode printing of text blocks.
#include <filesystem>
#include <string>

#include "common/run_end.h"
#include "vars/assign.h"
#include "vars/links.h"
#include "vars/simple.h"
#include "vars_fixture.h"

namespace {

// Runs script text through do_simple, one token at a time, and compares what it leaves on the
// screen, in the variables and in the current directory. The run helper collects the tokens that
// do_simple turned down, each followed by "|", so an empty string means that everything was
// handled. The display argument selects between printing a text block (1) and executing statements
// (0), and the same token can be accepted in one mode and rejected in the other.
class Simple : public VarsTest {
 protected:
  // Offers every token to do_simple; returns the tokens it did not handle, as text.
  std::string run(const std::string& text, int display) {
    script(text);
    std::string rejected;
    for (int t; (t = token()) != TOK_EOF;)
      if (!do_simple(nullptr, t, display)) rejected += std::string(token_text()) + "|";
    return rejected;
  }
};

TEST_F(Simple, DisplayModePrintsValues) {
  integer("@N", -12);
  Variable* q = var("@Q", VAR_QSTRING);
  var_set_text(q, "Text");
  Variable* d = var("@D", VAR_DIR);
  // The directory is printed without its closing backslash, as the expected row shows.
  var_set_text(d, "\\APP\\");
  Variable* dr = var("@DR", VAR_DRIVE);
  dr->small = 'C';
  Variable* b = var("@BY", VAR_BYTE);
  b->small = 'z';
  set_cursor(3, 0);
  EXPECT_EQ(run("#@N#@Q#@D#@DR#@BY# word x 17 \"quoted\" @@ ;", 1), "");
  // Blanks between tokens are not printed, so "word x 17" comes out as "wordx17", and "@@" prints
  // a single "@".
  EXPECT_NE(row(3).find("#-12#Text#\\APP#C#z#wordx17\"quoted\"@;"), std::string::npos) << screen();
  // Operators are no text of a block.
  EXPECT_EQ(run("+", 1), "+|");
}

TEST_F(Simple, StatementModeRunsNamesOnly) {
  Variable* f = insert_builtin("@F1", VAR_FUNCTION, [](InstallContext*, Variable* self) {
    self->value++;
  });
  // The 17 is rejected with an empty token text, which is why two bars follow each other after
  // "word".
  EXPECT_EQ(run("@F1 @F1 word 17 \"q\" @CLS @@ @PAUSE @GETCWD @UNKNOWN ;", 0),
            "word||q|@CLS|@|@PAUSE|@GETCWD|@UNKNOWN|");
  EXPECT_EQ(f->value, 2);
  EXPECT_NE(screen().find(';'), std::string::npos);  // stray punctuation is shown
}

TEST_F(Simple, LabelsRecordTheirPlace) {
  link_vars_open_block([] { return 14; });
  // The leading "xy" puts the label away from the start of the file, so a recorded position of
  // zero could not pass.
  script("xy\nAgain: @CLS\nAgain: y\n");
  EXPECT_EQ(token(), TOK_WORD);
  EXPECT_EQ(token(), TOK_LABEL_DEF);
  EXPECT_EQ(do_simple(nullptr, TOK_LABEL_DEF, 0), 1);
  Variable* l = lookup_var("LABEL_AGAIN");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->type, VAR_LABEL);
  EXPECT_EQ(l->small, 14);
  // The recorded place is just behind the label, where the reader stands once the definition has
  // been read.
  EXPECT_EQ(l->value, reader_tell());
  EXPECT_EQ(l->line, reader_line());
  int32_t where = l->value;
  token();
  EXPECT_EQ(token(), TOK_LABEL_DEF);
  do_simple(nullptr, TOK_LABEL_DEF, 0);
  EXPECT_EQ(lookup_var("LABEL_AGAIN")->value, where);  // an existing label stays
}

TEST_F(Simple, DirectoriesAndDrives) {
  std::filesystem::create_directories(dir + "/APP/SUB");
  std::filesystem::create_directories(dir + "/OLD");
  // The first two changes build on each other and end in APP\SUB. The missing directory at the end
  // neither ends the run nor moves the current directory.
  EXPECT_EQ(run("@CHDIR \"app\\\\\" @CHDIR(\"sub\") @RMDIR(\"c:\\\\old\\\\\") @CHDIR \"\\\\missing\"", 0), "");
  char cwd[100];
  dos_get_cwd(0, cwd, sizeof cwd);
  EXPECT_STREQ(cwd, "APP\\SUB");
  EXPECT_FALSE(std::filesystem::exists(dir + "/OLD"));
  set_cursor(5, 0);
  run("@GETCWD @GETCWD(c)", 1);
  EXPECT_NE(row(5).find("C:\\APP\\SUBC:\\APP\\SUB"), std::string::npos) << screen();
  // @CHDRIVE to the only drive there is, three ways.
  Variable* dr = var("@DR", VAR_DRIVE);
  dr->small = 'C';
  EXPECT_EQ(run("@CHDRIVE c @CHDRIVE(C) @CHDRIVE @DR", 0), "");
  // Drives count from 0 for A, so C is 2.
  EXPECT_EQ(dos_get_drive(), 2);
}

TEST_F(VarsEnd, SimpleStatementErrors) {
  // The reports are matched as patterns, hence the escaped parentheses. The @GETCWD rows use
  // display mode because statement mode rejects that name.
  const struct { const char* text; int display; const char* report; } cases[] = {
      {"@CHDIR x", 0, "\"ein Verzeichnis\"\n\nwar erwartet"},
      {"@CHDRIVE 5", 0, "\"ein Laufwerks Buchstabe\"\n\nwar erwartet"},
      {"@CHDRIVE @CLS", 0, "\"@CLS\"\n\nwar unerwartet"},
      {"@GETCWD(5)", 1, "Drive specified in @GetCwd\\(\\) is not a valid drive"},
      {"@GETCWD(Q)", 1, "Drive specified in @GetCwd\\(\\) is not available"},
  };
  for (const auto& c : cases)
    EXPECT_RUN_END(
        {
          script(c.text);
          do_simple(nullptr, token(), c.display);
        }, 1, c.report)
        << c.text;
}

TEST_F(Simple, VarsResetEmptiesTheLinks) {
  link_vars_dialog_centre([](int* row, int* col) { *row = 5, *col = 6; });
  int row = 0, col = 0;
  vars_dialog_centre(&row, &col);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 6);
  vars_reset();
  // row and col still hold 5 and 6 here, so the zeros show that the call writes both even with no
  // hook linked.
  vars_dialog_centre(&row, &col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
}

}  // namespace
