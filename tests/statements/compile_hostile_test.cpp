// Hostile scripts: unfinished blocks, deep nesting, huge numbers and oversized names,
// labels and strings. Each must end with its report (exit code 1), never with a crash,
// a hang or a sanitizer finding.
#include "common/run_end.h"
#include "compile_fixture.h"

namespace {

std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

TEST_F(CompileEnd, UnfinishedBlocksEndWithAReport) {
  const std::string p = project();
  const std::string vars = "@DEFINEVARS @QSTRING @T @INTEGER @I @ENDVARS\n";
  const struct {
    std::string script;
    const char* report;
  } cases[] = {
      {p + "@DEFINEVARS\n@INTEGER @A\n", "\"Datei Ende\"\n\nwar unerwartet"},
      {p + "@SIMULATE\n@NAME = \"x\"\n", "\"Datei Ende\"\n\nwar unerwartet"},
      {p + vars + "@GETSTRING @T\nText ohne Ende\n", "\"end of file\"\n\nwar unerwartet"},
      {p + vars + "@GETINTEGER @I\nText ohne Ende\n", "\"Dateiende\"\n\nwar unerwartet"},
      {p + "@DISPLAY\nText @IF (0) nie\n", "\"end of file\"\n\nwar unerwartet"},
      {p + "@IF (0)\n@IF (1)\n@ENDIF\n", "ZEILE: 10 SYNTAX FEHLER:\n\n\"end of file\"\n\nwar unerwartet"},
      {p + "@IF (1)\n@ELSE\n", "\"end of file\"\n\nwar unerwartet"},
      // An expression cut off by the end of the script.
      {p + vars + "@I = (1 +", "\"end of file\"\n\nwar unerwartet"},
      {p + "@IF (", "\"end of file\"\n\nwar unerwartet"},
      {p + vars + "@I = (1", "\"end of file\"\n\nwar unerwartet"},
      {p + "@IF (0 ? 1", "\"end of file\"\n\nwar unerwartet"},
      {p + vars + "@T = \"offen\n", "Unterminated quoted string starting on line 8"},
      {p + "@GOTO", "@Goto\\(\\) label \"\" not found"},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_RUN_END(run(c.script), 1, c.report) << c.script;
  }
}

TEST_F(CompileEnd, DeepNestingEndsWithAReport) {
  const std::string p = project();
  const std::string vars = "@DEFINEVARS @INTEGER @I @ENDVARS\n";
  const struct {
    std::string script;
    const char* report;
  } cases[] = {
      {p + vars + "@I = (" + repeat("(", 20000) + "1", "Exceeded maximum recursion space"},
      {p + vars + "@I = (" + repeat("! ", 20000) + "1)", "Exceeded maximum recursion space"},
      {p + vars + "@I = (" + repeat("- ", 20000) + "1)", "Exceeded maximum recursion space"},
      {p + vars + "@I = (" + repeat("1 ? (", 20000) + "1", "Exceeded maximum recursion space"},
      // Skipped parts are skipped without recursion, however deep: the end of the
      // script inside them is the only error.
      {p + "@IF (0)\n" + repeat("@IF (1) ", 50000), "\"end of file\"\n\nwar unerwartet"},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_RUN_END(run(c.script), 1, c.report) << c.script.substr(0, 200);
  }
}

TEST_F(CompileTest, DeepButFinishedNestingRuns) {
  // 50000 nested chosen and skipped parts: no stack, no limit.
  run(project() + "@DEFINEVARS @INTEGER @I @ENDVARS\n" + repeat("@IF (1) ", 50000) + "@I = 1\n" +
      repeat("@ENDIF ", 50000) + "@IF (0)\n" + repeat("@IF (0) ", 50000) + repeat("@ENDIF ", 50001) +
      "@I = (@I + 1)\n");
  EXPECT_EQ(integer("@I"), 2);
}

TEST_F(CompileTest, HugeNumbersWrap) {
  run(project() + "@DEFINEVARS @INTEGER @W @INTEGER @X @INTEGER @Y @INTEGER @Z @INTEGER @N @ENDVARS\n"
      "@W = (2147483647 + 1)\n"
      "@X = (0x7FFFFFFF * 0x7FFFFFFF)\n"
      "@Y = (@W / -1)\n"
      "@Z = (@W % -1)\n"
      "@N = 99999999999999999999999\n");
  EXPECT_EQ(integer("@W"), INT32_MIN);
  EXPECT_EQ(integer("@X"), 1);
  EXPECT_EQ(integer("@Y"), INT32_MIN);
  EXPECT_EQ(integer("@Z"), 0);
  EXPECT_EQ(integer("@N"), -159383553);  // the literal wraps like every script integer
}

TEST_F(CompileEnd, OversizedNamesLabelsAndStrings) {
  const std::string p = project();
  const std::string big(10000, 'N');
  const struct {
    std::string script;
    const char* report;
  } cases[] = {
      // A label far beyond the token buffer, written twice: the jump finds no label
      // with the cut name's tail and ends with the not-found report.
      {p + "@GOTO " + big + "\n" + big + ":\n", "@Goto\\(\\) label \"NNNN"},
      {p + "@DEFINEVARS @INTEGER @" + big + " @ENDVARS\n", "war unerwartet"},
      {p + "@" + big + " = 1\n", "Unterminated string"},
      {p + big + "\n", "war unerwartet"},
      {p + "@DEFINEVARS @QSTRING @T @ENDVARS\n@T = \"" + big + "\"\n",
       "String starting on line 8 exceeds maximum length of 1500 bytes"},
      {p + "@DEFINEVARS @INTEGER @I @ENDVARS\n@I = 2147483648\n", "-2147483648 is too low for @I"},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_RUN_END(run(c.script), 1, c.report) << c.script.substr(0, 200);
  }
}

TEST_F(CompileTest, LongTextsAreCutWhereTheirBuffersEnd) {
  // 1499 characters: the longest string; a @Dir of it, a comparison with it and a
  // display of a trimmed @Dir all stay within their buffers.
  const std::string s(1499, 'd');
  run(project() + "@DEFINEVARS @QSTRING @T = \"" + s + "\" @DIR @P @INTEGER @E @ENDVARS\n"
      "@P = @T\n@E = (\"@T\" == \"@T\")\n");
  EXPECT_EQ(text("@P"), "\\" + std::string(1499, 'D') + "\\");
  EXPECT_EQ(integer("@E"), 1);
}

}  // namespace
