// Expressions: precedence and grouping, unary operators over the rest of the
// expression, string comparisons, letters and character literals, the ternary, the
// group and option hooks, and the conditional blocks.
#include <string>

#include "common/run_end.h"
#include "vars/assign.h"
#include "vars_fixture.h"

namespace {

// Each test puts an expression or a few statements into the script and checks the number, the
// variables or the report that comes out. The eval helper adds a closing ")" to the text and
// returns the 32-bit result, so a test can go on reading tokens from the place where the evaluator
// stopped. The Conditionals fixture adds a loop that offers tokens to assign and do_conditional
// until the end of the file. Texts that must end the run are in the VarsEnd tests, which expect a
// status of 1 together with a piece of the report.
TEST_F(VarsTest, ExpressionValues) {
  integer("@X", 1);
  integer("@Y", 2);
  Variable* d = var("@D", VAR_DRIVE);
  d->small = 'C';
  Variable* b = var("@BY", VAR_BYTE);
  b->small = 200;
  // Most rows are chosen so that a wrong grouping gives another number. 100 / 10 / 5 is 2 from the
  // left but 50 from the right; 1 | 2 ^ 3 is 1 | 1 = 1, where (1 | 2) ^ 3 would be 0; 3 > 2 > 1
  // becomes 1 > 1, hence 0.
  const struct { const char* text; int32_t value; } cases[] = {
      {"2 + 3 * 4", 14},
      {"10 - 3 - 2", 5},
      {"100 / 10 / 5", 2},
      {"7 / 2", 3},
      {"-7 / 2", -3},
      {"-7 % 3", -1},
      {"- 2 + 3", -5},           // the minus takes the rest of the expression
      {"-2 + 3", 1},             // a negative number
      {"!0 && 0", 1},            // so does "!"
      {"!(0) + 5", 0},
      {"1 ? 10 : 20", 10},
      {"0 ? 10 : 20 + 1", 21},
      {"1 + 2 == 3", 1},         // arithmetic before comparison
      {"1 < 2 == 1", 1},         // relations before equality
      {"3 > 2 > 1", 0},
      {"2 >= 2", 1},
      {"2 <= 1", 0},
      {"1 != 2", 1},
      {"6 & 3 | 8", 10},         // & before |
      {"1 | 2 ^ 3", 1},          // ^ before |
      {"6 & 3 ^ 1", 3},          // & before ^
      {"1 == 1 & 0", 0},         // equality before &
      {"1 || 0 && 0", 1},        // && before ||
      {"5 && 7", 1},
      {"0 && 7", 0},
      {"5 || 0", 5},             // || keeps a true left value
      {"0 || 7", 1},
      {"(2 + 3) * 4", 20},
      {"((1)) + ((2) * (3))", 7},
      {"(2 + 3 ,", 5},           // a missing ")" is tolerated
      {"@X == 1 && @Y == 2", 1},
      {"@x + @Y * 10", 21},
      {"@D == C", 1},            // a drive compares with the letter's code
      {"@BY", 200},
      {"C", 67},
      {"c", 99},
      {"'A'", 65},
      {"'/' + 0", 47},           // raw: no comment starts inside a literal
      {"0x10 + 0b11 + 2K", 2067},
      {"2147483647 + 1", INT32_MIN},  // wraps
      {"\"abc\" == \"ABC\"", 1},
      {"\"abc\" != \"ABC\"", 0},
      {"\"abc\" == \"abd\"", 0},
      {"\"\" != \"x\"", 1},
  };
  // The row's text is printed with a failure, and EXPECT lets the remaining rows run.
  for (const auto& c : cases) EXPECT_EQ(eval(c.text), c.value) << c.text;
}

TEST_F(VarsTest, StringComparisonSeesVariableTexts) {
  Variable* s = var("@T", VAR_QSTRING);
  var_set_text(s, "Setup");
  EXPECT_EQ(eval("\"@T\" == \"SETUP\""), 1);
  // "x@T" becomes "xSetup", which equals "xsetup" when case is ignored, so != gives 0 and 0 || 0
  // stays 0.
  EXPECT_EQ(eval("\"x@T\" != \"xsetup\" || 0"), 0);
}

TEST_F(VarsTest, ExpressionStopsBeforeCommaAndParenthesis) {
  // The comma ends the expression and must still be there as the next token, since callers read
  // argument lists this way.
  eval("1 + 2, 3");
  EXPECT_EQ(token(), TOK_NAME);
  EXPECT_STREQ(token_text(), ",");
  // The ")" read next is the one that eval appended.
  eval("4 * 5");
  EXPECT_EQ(token(), TOK_RPAREN);
}

int counted = 0;
// The hook runs when the variable is read, so counted tells how often the evaluator read @COUNT.
void counting(InstallContext*, Variable* self) { self->value = ++counted; }

TEST_F(VarsTest, LogicalOperatorsStillReadTheirRightSide) {
  insert_builtin("@COUNT", VAR_INTEGER, counting);
  // The counter is a global and keeps its value if the test is repeated in one process.
  counted = 0;
  // The left side already decides the result, yet the right operand is read, and its hook runs. A
  // script cannot use && or || to keep a hook from running.
  EXPECT_EQ(eval("0 && @COUNT"), 0);
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(eval("3 || @COUNT"), 3);
  EXPECT_EQ(counted, 2);
}

TEST_F(VarsTest, GroupAndOptionTestsUseTheirHooks) {
  // The hook receives the letter's code, so 'A' and a bare B reach it in the same form, as 65 and
  // 66.
  link_vars_group_test([](InstallContext*, int letter) { return letter == 'A' ? 1 : 0; });
  link_vars_option_test([](InstallContext*, uint16_t n) { return n == 7 ? 1 : 0; });
  EXPECT_EQ(eval("'A' [= @GROUP"), 1);
  EXPECT_EQ(eval("B [= @GROUP"), 0);
  EXPECT_EQ(eval("B [! @GROUP"), 1);
  EXPECT_EQ(eval("3 + 4 [= @OPTION"), 1);      // arithmetic binds tighter
  // The membership test binds tighter than &&: 7 is looked up first, and its 1 is then combined
  // with the other 1.
  EXPECT_EQ(eval("7 [= @OPTION && 1"), 1);
  EXPECT_EQ(eval("1 && 7 [! @OPTION"), 0);
}

TEST_F(VarsEnd, ExpressionErrors) {
  // In "5 -3" the minus belongs to the number, so two numbers stand side by side without an
  // operator. 300 is too large for a letter's code and 70000 is above 65535, the largest 16-bit
  // value.
  const struct { const char* text; const char* report; } cases[] = {
      {"7 / 0", "attempted division by zero"},
      {"7 % (1 - 1)", "attempted division by zero"},
      {"5 -3", "\"number\"\n\nwar unerwartet"},
      {"1 ? 2", "A ':' to finish the ternary operator; got "},
      {"\"a\" + 1", "\"a == or != operator\"\n\nwar erwartet"},
      {"\"a\" == 1", "\"a quoted string\"\n\nwar erwartet"},
      {"@NOPE + 1", "\"@NOPE\"\n\nwar unerwartet"},
      {"@SCRIPTFILE", "\"variable type\"\n\nwar unerwartet"},
      {"1 [= 5", "\"@Group or @Option\"\n\nwar erwartet"},
      {"300 [= @GROUP", "\"a letter\"\n\nwar erwartet"},
      {"70000 [= @OPTION", "\"a 16-bit integer\"\n\nwar erwartet"},
      {"1 # 2", "\"#\"\n\nwar unerwartet"},
  };
  for (const auto& c : cases)
    EXPECT_RUN_END(eval(c.text), 1, c.report) << c.text;
}

// Parentheses and unary minus each nest on their own, so both are driven past the limit.
TEST_F(VarsEnd, DeepNestingEndsWithReportNotCrash) {
  std::string deep(200000, '(');
  EXPECT_RUN_END(eval(deep + "1"), 1,
              "Exceeded maximum recursion space for argument processing");
  std::string minus;
  // The blank after each minus keeps it an operator; directly before a digit it would become part
  // of the number.
  for (int i = 0; i < 100000; ++i) minus += "- ";
  EXPECT_RUN_END(eval(minus + "1"), 1,
              "Exceeded maximum recursion space for argument processing");
}

// A small statement loop: assignments and conditionals, as the script pass runs them.
class Conditionals : public VarsTest {
 protected:
  // FAIL returns from run only, so the calling test goes on with its own checks.
  void run(const std::string& text) {
    script(text);
    for (int t; (t = token()) != TOK_EOF;)
      if (!assign(nullptr, t) && !do_conditional(nullptr, t))
        FAIL() << "unexpected token " << token_text();
  }
  // The name must exist already, because the looked-up pointer is used without a test.
  int32_t value(const char* name) { return lookup_var(name)->value; }
};

TEST_F(Conditionals, OnlyTheChosenPartRuns) {
  integer("@R", 0);
  integer("@N", 0);
  run("@IF (0) @R = 1 @ELSEIF (1) @R = 2 @ELSE @R = 3 @ENDIF @N = 9\n");
  EXPECT_EQ(value("@R"), 2);
  EXPECT_EQ(value("@N"), 9);
  run("@IF (0) @R = 1 @ELSEIF (0) @R = 2 @ELSE @R = 3 @ENDIF");
  EXPECT_EQ(value("@R"), 3);
  // The @ELSEIF condition is true as well, but a part has already run, so @R stays 4.
  run("@IF (1) @R = 4 @ELSEIF (1) @R = 5 @ELSE @R = 6 @ENDIF");
  EXPECT_EQ(value("@R"), 4);
  run("@IF (0) @R = 7 @ENDIF @N = 8\n");
  EXPECT_EQ(value("@R"), 4);
  EXPECT_EQ(value("@N"), 8);
}

// The skipped outer part holds a complete inner block. Its @ELSE and @ENDIF must be matched with
// the inner @IF, or skipping would stop too early and @R would become 2 or 3.
TEST_F(Conditionals, NestedBlocksInsideSkippedParts) {
  integer("@R", 0);
  run("@IF (0)\n"
      "  @IF (1) @R = 1 @ELSE @R = 2 @ENDIF\n"
      "  @R = 3\n"
      "@ELSE\n"
      "  @IF (0) @R = 4 @ELSEIF (1 + 1 == 2) @R = 5 @ENDIF\n"
      "@ENDIF\n");
  EXPECT_EQ(value("@R"), 5);
}

TEST_F(Conditionals, SkippedPartsAreNotEvaluated) {
  integer("@R", 0);
  // An unknown name inside a skipped string is not looked up.
  run("@IF (0) \"@UNKNOWN\" @R = 1 @ENDIF @IF (1) @R = 2 @ENDIF");
  EXPECT_EQ(value("@R"), 2);
  // A skipped part nested thousands deep does not use the stack.
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "@IF(1) ";
  for (int i = 0; i < 50000; ++i) deep += "@ENDIF ";
  // The outer condition is 0, so all 50000 inner pairs and the assignment after them are skipped
  // and @R keeps its 2.
  run("@IF (0) " + deep + " @R = 3 @ENDIF");
  EXPECT_EQ(value("@R"), 2);
}

// The false condition starts a skip that meets the end of the file before any @ENDIF.
TEST_F(VarsEnd, UnfinishedConditional) {
  EXPECT_RUN_END(
      {
        script("@IF (0) @X = 1");
        do_conditional(nullptr, token());
      }, 1, "\"end of file\"\n\nwar unerwartet");
}

}  // namespace
