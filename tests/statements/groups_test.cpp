// Groups and options: the two selection sets, the built-in procedures, the tests of
// expressions, the @GETGROUPS and @GETOPTION dialogs with their limits, and the
// placement of the lists at the @LOCALWINDOW centre.
#include <string>
#include <vector>

#include "common/run_end.h"
#include "groups_fixture.h"
#include "statements/compile.h"
#include "vars/expr.h"
#include "statements/state.h"

namespace {

// The first screen of the trace (what the user saw at the first key wait), as lines of
// code points: row and column of a text on it.
struct Found {
  int row = -1, col = -1;
};
Found find_on_first_screen(const std::string& trace, const std::string& text) {
  size_t pos = 0;
  for (int r = 0; r < SCREEN_ROWS; r++) {
    size_t end = trace.find('\n', pos);
    if (end == std::string::npos) break;
    std::string line = trace.substr(pos, end - pos);
    size_t at = line.find(text);
    if (at != std::string::npos) {
      int col = 0;
      for (size_t i = 0; i < at; i++)
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) col++;
      return {r, col};
    }
    pos = end + 1;
  }
  return {};
}

}  // namespace

// --- The sets --------------------------------------------------------------------------

TEST_F(GroupsTest, GroupLettersAddRemoveFlush) {
  EXPECT_EQ(f_setgroups(&ctx, 'A', SEL_TEST), 0);
  f_setgroups(&ctx, 'A', SEL_REMOVE);  // nothing to remove: still no selection
  f_setgroups(&ctx, 'A', SEL_FLUSH);
  EXPECT_EQ(ctx.selected_groups, nullptr);
  for (char c : std::string("abcdA")) f_setgroups(&ctx, c, SEL_ADD);
  EXPECT_EQ(groups(), "ABCD");
  EXPECT_EQ(f_setgroups(&ctx, 'c', SEL_TEST), 1);
  f_setgroups(&ctx, 'B', SEL_REMOVE);
  EXPECT_EQ(groups(), "ADC");  // the last letter takes the place of the removed one
  f_setgroups(&ctx, 'C', SEL_REMOVE);
  EXPECT_EQ(groups(), "AD");  // the last one is cut off
  f_setgroups(&ctx, 'A', SEL_REMOVE);
  f_setgroups(&ctx, 'D', SEL_REMOVE);
  EXPECT_EQ(ctx.selected_groups, nullptr);  // the only letter gone: no selection at all
  f_setgroups(&ctx, 'Q', SEL_ADD);
  f_setgroups(&ctx, 0, SEL_FLUSH);
  EXPECT_EQ(ctx.selected_groups, nullptr);
}

TEST_F(GroupsTest, GroupListNeverOverrunsItsRoom) {
  size_t blocks = mem_block_count();
  for (int c = 0; c < 256; c++) f_setgroups(&ctx, c, SEL_ADD);
  ASSERT_NE(ctx.selected_groups, nullptr);
  EXPECT_EQ(groups(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // only letters are stored
  EXPECT_EQ(f_setgroups(&ctx, '1', SEL_TEST), 0);
  EXPECT_EQ(mem_block_count(), blocks + 1);
  f_setgroups(&ctx, 0, SEL_FLUSH);
  EXPECT_EQ(mem_block_count(), blocks);
}

TEST_F(GroupsTest, OptionRanges) {
  set_option(&ctx, 1, 10, SEL_ADD);
  set_option_wrap(&ctx, 5, SEL_REMOVE);
  EXPECT_EQ(options(), "1 2 3 4 6 7 8 9 10");
  EXPECT_EQ(set_option(&ctx, 1, 4, SEL_TEST), 1);
  EXPECT_EQ(set_option(&ctx, 4, 6, SEL_TEST), 0);  // no node holds the whole range
  set_option_wrap(&ctx, 1, SEL_REMOVE);
  set_option_wrap(&ctx, 10, SEL_REMOVE);
  set_option_wrap(&ctx, 3, SEL_REMOVE);
  EXPECT_EQ(options(), "2 4 6 7 8 9");
  set_option_wrap(&ctx, 2, SEL_REMOVE);
  set_option_wrap(&ctx, 4, SEL_REMOVE);
  EXPECT_EQ(nodes(), 1);  // single-number nodes are removed
  set_option(&ctx, 0, 0, SEL_FLUSH);
  EXPECT_EQ(ctx.options, nullptr);

  set_option_wrap(&ctx, 3, SEL_ADD);
  set_option_wrap(&ctx, 3, SEL_ADD);
  EXPECT_EQ(nodes(), 1);
  set_option(&ctx, 2, 4, SEL_ADD);
  EXPECT_EQ(nodes(), 2);
  set_option_wrap(&ctx, 3, SEL_REMOVE);  // every node holding 3 loses it
  EXPECT_EQ(options(), "2 4");
  set_option(&ctx, 65535, 65535, SEL_ADD);
  set_option(&ctx, 0, 65535, SEL_ADD);
  set_option_wrap(&ctx, 65535, SEL_REMOVE);
  set_option_wrap(&ctx, 0, SEL_REMOVE);
  EXPECT_EQ(set_option_wrap(&ctx, 65535, SEL_TEST), 0);
  EXPECT_EQ(set_option_wrap(&ctx, 0, SEL_TEST), 0);
  EXPECT_EQ(set_option_wrap(&ctx, 65534, SEL_TEST), 1);
}

TEST_F(GroupsEnd, UnknownOptionOperationIsFatal) {
  EXPECT_RUN_END(set_option(&ctx, 1, 1, 4), 1, "Unknown option\\(\\) command");
}

// --- Built-ins and expressions -----------------------------------------------------------

TEST_F(GroupsTest, BuiltinProcedures) {
  struct Case {
    const char* script;
    const char* groups;
    const char* options;
  } cases[] = {
      {"@SETOPTION(5, 2)", "", "5"},
      {"@SETOPTION(2, 5)", "", "2 3 4 5"},
      {"@SETOPTION(1, 10) @CLEAROPTION(5)", "", "1 2 3 4 6 7 8 9 10"},
      {"@SETOPTION(7) @SETOPTION(3 + 4) @FLUSHOPTIONS @SETOPTION(1)", "", "1"},
      {"@SETOPTION(4) @FLUSHOPTIONS() ", "", ""},
      {"@SETGROUP(b) @SETGROUP(A) @SETGROUP(C) @CLEARGROUP(b)", "CA", ""},
      {"@SETGROUP(X) @FLUSHGROUPS() @SETGROUP(Y)", "Y", ""},
      {"@SETGROUP(X) @FLUSHGROUPS", "", ""},
  };
  for (const Case& c : cases) {
    f_setgroups(&ctx, 0, SEL_FLUSH);
    set_option(&ctx, 0, 0, SEL_FLUSH);
    run_names(c.script);
    EXPECT_EQ(groups(), c.groups) << c.script;
    EXPECT_EQ(options(), c.options) << c.script;
  }
  Variable* d = insert_var("@DRV", VAR_DRIVE, 0);
  d->small = 'K';
  run_names("@SETGROUP(@DRV)");
  EXPECT_EQ(groups(), "K");
}

TEST_F(GroupsTest, ExpressionTests) {
  f_setgroups(&ctx, 'B', SEL_ADD);
  set_option(&ctx, 3, 5, SEL_ADD);
  struct Case {
    const char* expr;
    int32_t value;
  } cases[] = {
      {"'B' [= @GROUP", 1}, {"'A' [= @GROUP", 0}, {"'A' [! @GROUP", 1},
      {"4 [= @OPTION", 1},  {"6 [= @OPTION", 0},  {"6 [! @OPTION", 1},
      {"'b' [= @GROUP && 5 [= @OPTION", 1},
  };
  for (const Case& c : cases) {
    script(std::string(c.expr) + ")");
    EXPECT_EQ(eval_expr(&ctx), c.value) << c.expr;
  }
}

// --- The group dialog --------------------------------------------------------------------

TEST_F(GroupsTest, ChosenGroupIsAddedToTheDefaults) {
  drives({}, "{Down}{Enter}");
  f_setgroups(&ctx, 'A', SEL_ADD);  // the project's default groups
  script("Bitte w\x84hle:\n@SET A = \"Basis\"\n@SET b = \"Beispiele\"\n@SET C=\"Extras\"  \n@ENDGROUPS\nX");
  get_groups(&ctx);
  EXPECT_EQ(groups(), "AB");
  EXPECT_EQ(peek_next(), 'X');  // the block ends right after @ENDGROUPS
  // The free text of the block was shown above the list.
  EXPECT_NE(trace().find("Bitte w\xC3\xA4hle:"), std::string::npos);
  Found f = find_on_first_screen(trace(), "Beispiele");
  EXPECT_EQ(f.row, 6);
  // Longest description 9: width 8 + 4 = 12, left (80 - 12) / 2 = 34, text at left + 2.
  EXPECT_EQ(f.col, 36);
}

TEST_F(GroupsTest, CheckboxMarksDecide) {
  drives({}, "{Down}{Space}{Enter}");
  f_setgroups(&ctx, 'A', SEL_ADD);
  f_setgroups(&ctx, 'C', SEL_ADD);
  // Marks start as the selection: A and C set, B clear. Space on B sets it, then
  // Down moves on to C; nothing else changes.
  script("@CHECKBOX @SET A = \"Basis\" @SET B = \"Beispiele\" @SET C = \"Extras\" @ENDGROUPS");
  get_groups(&ctx);
  EXPECT_EQ(groups(), "ACB");
  // The marks stand beside the longest description, not over its last letter.
  EXPECT_NE(trace().find("Beispiele NEIN"), std::string::npos);

  drives({}, "u{Enter}");  // u clears every mark
  f_setgroups(&ctx, 'A', SEL_ADD);
  f_setgroups(&ctx, 'Z', SEL_ADD);
  script("@CHECKBOX @SET A = \"Basis\" @SET B = \"Beispiele\" @ENDGROUPS");
  get_groups(&ctx);
  EXPECT_EQ(groups(), "Z");  // groups not in the dialog keep their state
}

TEST_F(GroupsTest, BlockStatementsAndGoto) {
  drives({}, "{Enter}");
  Variable* n = insert_var("@N", VAR_INTEGER, 0);
  n->value = 2;
  script("@PROMPT = \"ignored\" @IF (@N == 2) @SET Q = \"Zwei\" @ELSE @SET R = \"Sonst\" @ENDIF "
         "@N @ENDGROUPS");
  get_groups(&ctx);
  EXPECT_EQ(groups(), "Q");
  EXPECT_NE(trace().find("Zwei"), std::string::npos);
  EXPECT_EQ(trace().find("Sonst"), std::string::npos);

  statements.compile.goto_pending = false;
  script("@SET A = \"x\" @GOTO Weiter");
  get_groups(&ctx);
  EXPECT_TRUE(statements.compile.goto_pending);
  EXPECT_EQ(get_token(&ctx, 1), TOK_GOTO);
  EXPECT_EQ(groups(), "Q");  // no dialog
}

TEST_F(GroupsTest, TwentySixGroupsAndTheWidthWarning) {
  std::string block;
  for (char c = 'A'; c <= 'Z'; c++) block += std::string("@SET ") + c + " = \"Gruppe " + c + "\"\n";
  drives({}, "{End}{Enter}");
  script(block + "@ENDGROUPS");
  get_groups(&ctx);
  EXPECT_EQ(groups(), "Z");

  // 74 characters pass without checkboxes; the list is then too wide and warns first.
  drives({}, "x{Enter}");
  script("@SET A = \"" + std::string(74, 'w') + "\" @ENDGROUPS");
  get_groups(&ctx);
  EXPECT_EQ(groups(), "A");
  EXPECT_NE(trace().find("WARNUNG: @SET Zeichenkette zu lang"), std::string::npos);
}

TEST_F(GroupsTest, WideCheckboxListStaysOnScreen) {
  // A description of 76 characters before @CHECKBOX: the list would be 83 columns wide.
  // It is cut to the screen, and the marks stay inside the 80-byte item buffers.
  drives({}, "x{Space}{Enter}");
  script("@SET A = \"" + std::string(76, 'w') + "\" @CHECKBOX @SET B = \"kurz\" @ENDGROUPS");
  get_groups(&ctx);
  EXPECT_EQ(groups(), "A");
  std::string t = trace();
  size_t second = t.find("key: x");
  ASSERT_NE(second, std::string::npos);
  Found f = find_on_first_screen(t.substr(second + 7), "kurz");
  EXPECT_EQ(f.row, 6);
  EXPECT_EQ(f.col, 3);  // left 1, text at left + 2
}

TEST_F(GroupsEnd, GroupBlockErrors) {
  std::string block;
  for (char c = 'A'; c <= 'Z'; c++) block += std::string("@SET ") + c + " = \"G\"\n";
  struct Case {
    std::string script;
    int code;
    const char* message;
  } cases[] = {
      {block + "@SET A = \"zuviel\"\n@ENDGROUPS", 1, "Nur 26 Gruppen sind m"},
      {"@CHECKBOX @SET A = \"" + std::string(74, 'w') + "\" @ENDGROUPS", 1, "Zeichenkette zu lang"},
      {"@SET A = \"" + std::string(77, 'w') + "\" @ENDGROUPS", 1, "Zeichenkette zu lang"},
      {"\n\nText @ENDGROUPS", 1, "ZEILE: 3.*\"@SET\".*war erwartet"},
      {"@SET 1 = \"Eins\" @ENDGROUPS", 1, "\"Ein einer Gruppe zugeordneter Buchstabe\".*war erwartet"},
      {"@SET A = \"x\"", 1, "\"Dateiende\".*war unerwartet"},
      {"@SET A = \"x\" @OPTION 1 = \"y\" @ENDGROUPS", 1, "\"@OPTION\".*war unerwartet"},
      {"@SET A = \"x\" @ENDOPTION", 1, "\"@ENDOPTION\".*war unerwartet"},
  };
  for (const Case& c : cases) {
    script(c.script);
    EXPECT_RUN_END(get_groups(&ctx), c.code, c.message) << c.script;
  }
}

TEST_F(GroupsEnd, EscInTheGroupListEndsTheInstallation) {
  drives({}, "{Esc}x");
  script("@SET A = \"Basis\" @ENDGROUPS");
  EXPECT_RUN_END(get_groups(&ctx), 3, "");
  EXPECT_NE(trace().find("Installation wird abgebrochen"), std::string::npos);
}

// --- The option dialog -------------------------------------------------------------------

TEST_F(GroupsTest, OptionDialog) {
  drives({}, "{Down}{Down}{Enter}");
  script("Optionen:\n@OPTION 10 = \"Zehn\"\n@OPTION 0x14 = \"Zwanzig\"\n@OPTION 65535 = \"Letzte\" @ENDOPTION");
  get_options(&ctx);
  EXPECT_EQ(set_option_wrap(&ctx, 65535, SEL_TEST), 1);
  EXPECT_EQ(nodes(), 1);

  drives({}, "{Down}{Space}{Up}{Space}{Enter}");
  set_option(&ctx, 1, 3, SEL_ADD);
  // Marks start from the set: 2 set, 5 clear. Down, Space sets 5; Up, Space clears 2.
  script("@CHECKBOX @OPTION 2 = \"Zwei\" @OPTION 5 = \"F\x81nf\" @ENDOPTION");
  get_options(&ctx);
  EXPECT_EQ(options(), "1 3 5");
}

TEST_F(GroupsTest, OptionDescriptionLimits) {
  // Without checkboxes 71 characters fit the width; with checkboxes 67.
  drives({}, "{Enter}");
  script("@OPTION 1 = \"" + std::string(71, 'o') + "\" @ENDOPTION");
  get_options(&ctx);
  EXPECT_EQ(options(), "1");
  drives({}, "{Enter}");
  script("@CHECKBOX @OPTION 2 = \"" + std::string(67, 'o') + "\" @ENDOPTION");
  get_options(&ctx);
  EXPECT_EQ(options(), "");  // the mark started clear and Enter keeps it
}

TEST_F(GroupsTest, SixHundredOptions) {
  std::string block;
  for (int i = 0; i < 600; i++) block += "@OPTION " + std::to_string(i * 100) + " = \"O" + std::to_string(i) + "\"\n";
  drives({}, "{Enter}{End}{Enter}");
  script("@OPTION 1 = \"x\" @ENDOPTION");  // buffers of the reader and the menu
  get_options(&ctx);
  set_option(&ctx, 0, 0, SEL_FLUSH);
  size_t blocks = mem_block_count();
  script(block + "@ENDOPTION");
  get_options(&ctx);
  EXPECT_EQ(set_option_wrap(&ctx, 59900, SEL_TEST), 1);
  EXPECT_EQ(mem_block_count(), blocks + 1);  // the dialog's storage is gone; one node stays
}

TEST_F(GroupsEnd, OptionBlockErrors) {
  std::string block;
  for (int i = 0; i <= 600; i++) block += "@OPTION " + std::to_string(i) + " = \"O\"\n";
  struct Case {
    std::string script;
    const char* message;
  } cases[] = {
      {block + "@ENDOPTION", "Too many options in one @GetOption block; limit is 600"},
      {"@OPTION 1 = \"" + std::string(72, 'o') + "\" @ENDOPTION", "@OPTION Zeichenkette zu lang"},
      {"@CHECKBOX @OPTION 1 = \"" + std::string(68, 'o') + "\" @ENDOPTION", "@OPTION Zeichenkette zu lang"},
      {"@CHECKBOX @OPTION 1 = \"" + std::string(74, 'o') + "\" @ENDOPTION", "Zeichenkette zu lang"},
      {"@OPTION 65536 = \"x\" @ENDOPTION", "@Option"},
      {"@PROMPT = \"x\" @ENDOPTION", "\"@OPTION\".*war erwartet"},
      {"@OPTION 1 = \"x\" @SET A = \"y\" @ENDOPTION", "\"@SET\".*war unerwartet"},
  };
  for (const Case& c : cases) {
    script(c.script);
    EXPECT_RUN_END(get_options(&ctx), 1, c.message) << c.script;
  }
  drives({}, "{Esc}x");
  script("@OPTION 1 = \"x\" @ENDOPTION");
  EXPECT_RUN_END(get_options(&ctx), 3, "");
}

// --- @LOCALWINDOW and the placement of lists -------------------------------------------------

TEST_F(GroupsTest, ListPlacement) {
  struct Case {
    int row, col, items, width;
    DialogPlace place;
  } cases[] = {
      {0, 0, 3, 12, {5, 34, 7, 46}},     // no centre: row 5, centred
      {0, 0, 20, 12, {5, 34, 17, 46}},   // 13 rows shown, the rest scrolls
      {10, 20, 3, 12, {9, 14, 11, 26}},  // centred on (10, 20)
      {1, 1, 3, 12, {2, 2, 4, 14}},      // at least row 2, column 2
      {25, 80, 20, 12, {10, 65, 22, 77}},  // at most 22 - h, 77 - w
      {0, 0, 1, 77, {5, 1, 5, 78}},      // the widest list keeps its frame on screen
      {12, 40, 1, 77, {12, 1, 12, 78}},
  };
  for (const Case& c : cases) {
    if (c.row)
      dialog_centre_set(c.row, c.col);
    else
      dialog_centre_clear();
    DialogPlace p = place_list(c.items, c.width);
    EXPECT_EQ(p.top, c.place.top) << c.row << "," << c.col << " " << c.items;
    EXPECT_EQ(p.left, c.place.left) << c.row << "," << c.col << " " << c.items;
    EXPECT_EQ(p.bottom, c.place.bottom) << c.row << "," << c.col << " " << c.items;
    EXPECT_EQ(p.right, c.place.right) << c.row << "," << c.col << " " << c.items;
  }
}

TEST_F(GroupsTest, LocalWindowPlacesTheGroupList) {
  drives({}, "{Enter}");
  run_names("@LOCALWINDOW(18, 60)");
  script("@SET A = \"Basis\" @SET B = \"Beispiele\" @SET C = \"Extras\" @ENDGROUPS");
  get_groups(&ctx);
  Found f = find_on_first_screen(trace(), "Basis");
  EXPECT_EQ(f.row, 17);       // 18 - 2 / 2
  EXPECT_EQ(f.col, 54 + 2);   // 60 - 12 / 2
  int row = 0, col = 0;
  vars_dialog_centre(&row, &col);
  EXPECT_EQ(row, 18);
  EXPECT_EQ(col, 60);
  dialog_centre_clear();
  vars_dialog_centre(&row, &col);
  EXPECT_EQ(row, 0);
}

TEST_F(GroupsEnd, LocalWindowBounds) {
  run_names("@LOCALWINDOW(25, 80) @LOCALWINDOW(1, 1)");
  for (const char* s : {"@LOCALWINDOW(0, 40)", "@LOCALWINDOW(26, 1)", "@LOCALWINDOW(5, 81)"}) {
    EXPECT_RUN_END(run_names(s), 1, "Coordinates for @LocalWindow\\(\\) out of bounds")
        << s;
  }
}
