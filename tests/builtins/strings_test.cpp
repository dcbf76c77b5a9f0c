// String and value functions, each called through the script as a script would call
// it: slicing with clipped and 16-bit negative counts, searching, tokens, number
// extraction, case conversion, @MIN/@MAX, @EVAL, @SCRIPTLINE and @ASSIGN.
#include "common/run_end.h"
#include "builtins/strings.h"
#include "builtins_fixture.h"

TEST_F(BuiltinsTest, StringResults) {
  const std::pair<const char*, const char*> cases[] = {
      {"@STRHEAD(\"ABCDEFGH\", 4)", "ABCD"},
      {"@STRHEAD(\"ABCDEFGH\", 20)", "ABCDEFGH"},
      {"@STRHEAD(\"ABCDEFGH\", 40000)", ""},  // negative as a 16-bit number
      {"@STRHEAD(\"\", 3)", ""},
      {"@STRTAIL(\"ABCDEFGH\", 4)", "EFGH"},
      {"@STRTAIL(\"ABCDEFGH\", 99)", "ABCDEFGH"},
      {"@STRTAIL(\"ABCDEFGH\", 65535)", ""},
      {"@STRMID(\"ABCDEFGH\", 4, 10)", "EFGH"},
      {"@STRMID(\"ABCDEFGH\", 12, 3)", ""},
      {"@STRMID(\"ABCDEFGH\", 2, 3)", "CDE"},
      {"@STRMID(\"ABCDEFGH\", 2, 32767)", "CDEFGH"},  // the sum does not overflow
      {"@STRMID(\"ABCDEFGH\", 2, 65535)", ""},        // a negative count takes nothing
      {"@STRDEL(\"ABCDEFGH\", 4, 2)", "ABCDGH"},
      {"@STRDEL(\"ABCDEFGH\", 4, 65534)", "ABEFGH"},  // -2: deletes the two before
      {"@STRDEL(\"ABCDEFGH\", 1, 65531)", "BCDEFGH"}, // -5 from 1: clipped at the start
      {"@STRDEL(\"ABCDEFGH\", 6, 10)", "ABCDEF"},
      {"@STRDEL(\"ABCDEFGH\", 40000, 2)", "CDEFGH"},  // a negative start becomes 0
      {"@STRDEL(\"ABCDEFGH\", 20, 2)", "ABCDEFGH"},
      {"@STRTOKEN(\"  one two  three\", 1)", "two"},
      {"@STRTOKEN(\"  one two  three\", 2)", "three"},
      {"@STRTOKEN(\"  one two  three\", 5)", ""},
      {"@STRTOKEN(\"a,b;;c\", 2, \",;\")", "c"},
      {"@STRTOKEN(\"\", 0)", ""},
      {"@STRUPR(\"abc\x84xyz 1\")", "ABC\x84XYZ 1"},  // only ASCII letters change
      {"@STRLWR(\"ABC\x8EXYZ\")", "abc\x8Exyz"},
      {"@STRUPR(\"\")", ""},
  };
  for (auto [text, want] : cases) EXPECT_EQ(string(text), want) << text;
}

TEST_F(BuiltinsTest, IntegerResults) {
  const std::pair<const char*, int32_t> cases[] = {
      {"@STRLEN(\"ABCDEFGH\")", 8},
      {"@STRLEN(\"\")", 0},
      {"@STRFIND(\"a.b.c\", \".\")", 1},
      {"@STRRFIND(\"a.b.c\", \".\")", 3},
      {"@STRFIND(\"a.b.c\", \"x\")", -1},
      {"@STRRFIND(\"a.b.c\", \"x\")", -1},
      {"@STRFIND(\"abcabc\", \"bc\")", 1},
      {"@STRRFIND(\"abcabc\", \"bc\")", 4},
      {"@STRFIND(\"abc\", \"\")", 0},
      {"@STRRFIND(\"abc\", \"\")", 3},
      {"@STRTOINT(\"abc-3.1\")", -3},
      {"@STRTOINT(\"no digits\")", -1},
      {"@STRTOINT(\"v 12abc\")", 12},
      {"@STRTOINT(\"a-b 7\")", 7},  // a minus without a digit after it is skipped
      {"@STRTOINT(\"x4294967297\")", 1},  // 32-bit, wrapping
      {"@MIN(-5, 3)", -5},
      {"@MAX(-5, 3)", 3},
      {"@MIN(7, 7)", 7},
      {"@MAX(0 - 2147483647 - 1, 2147483647)", 2147483647},
      {"@EVAL(2 + 3 * 4)", 14},
      {"@EVAL(@STRLEN(\"abc\") * 2)", 6},
  };
  for (auto [text, want] : cases) EXPECT_EQ(integer(text), want) << text;
}

TEST_F(BuiltinsTest, StrIndexGivesTheByte) {
  EXPECT_EQ(call("@STRINDEX(\"abc\", 1)")->small, 'b');
  EXPECT_EQ(call("@STRINDEX(\"abc\", 3)")->small, 0);
  EXPECT_EQ(call("@STRINDEX(\"abc\", 9)")->small, 0);
  EXPECT_EQ(call("@STRINDEX(\"abc\", 65535)")->small, 'a');  // -1 clipped to 0
}

TEST_F(BuiltinsTest, ArgumentsFromStringVariables) {
  Variable* s = insert_var("@TXT", VAR_QSTRING, 0);
  var_set_text(s, "HELLO WORLD");
  EXPECT_EQ(integer("@STRLEN(@TXT)"), 11);
  EXPECT_EQ(string("@STRTOKEN(@TXT, 1)"), "WORLD");
  EXPECT_EQ(integer("@STRFIND(@TXT \"O\")"), 4);  // commas between arguments are optional
}

// A @QString declared without a value holds no string, which is not the empty string.
TEST_F(BuiltinsTest, NoStringIsNotTheEmptyString) {
  insert_var("@NONE", VAR_QSTRING, 0);
  var_set_text(insert_var("@EMPTY", VAR_QSTRING, 0), "");
  const std::pair<const char*, int32_t> cases[] = {
      {"@STRFIND(@NONE, \"\")", -1},  {"@STRFIND(\"abc\", @NONE)", -1},
      {"@STRRFIND(@NONE, \"a\")", -1}, {"@STRFIND(@EMPTY, \"\")", 0},
      {"@STRRFIND(\"abc\", @EMPTY)", 3}, {"@STRLEN(@NONE)", 0},
  };
  for (auto [text, want] : cases) EXPECT_EQ(integer(text), want) << text;
}

// The computations with a missing string (a @QString that holds none).
TEST(BuiltinStrings, MissingStrings) {
  EXPECT_EQ(str_head(nullptr, 3), "");
  EXPECT_EQ(str_tail(nullptr, 3), "");
  EXPECT_EQ(str_mid(nullptr, 0, 3), "");
  EXPECT_EQ(str_del(nullptr, 0, 3), "");
  EXPECT_EQ(str_index(nullptr, 0), 0);
  EXPECT_EQ(str_find(nullptr, "a", false), -1);
  EXPECT_EQ(str_find("a", nullptr, true), -1);
  EXPECT_EQ(str_token(nullptr, 0, nullptr), "");
  EXPECT_EQ(str_to_int(nullptr), -1);
}

TEST_F(BuiltinsTest, ResultReplacesThePreviousString) {
  EXPECT_EQ(string("@STRHEAD(\"ABCDEF\", 5)"), "ABCDE");
  EXPECT_EQ(string("@STRHEAD(\"XY\", 5)"), "XY");
}

TEST_F(BuiltinsTest, ScriptLineIsTheReadersLine) {
  script("\n\n@SCRIPTLINE )\n");
  ASSERT_EQ(get_token(&context, 1), TOK_NAME);
  EXPECT_EQ(lookup_run(&context, token_text(), 1)->value, 3);
}

TEST_F(BuiltinsTest, AssignPerformsTheAssignmentThatFollows) {
  Variable* n = insert_var("@N", VAR_INTEGER, 0);
  Variable* s = insert_var("@TXT", VAR_QSTRING, 0);
  call("@ASSIGN @N = (6 * 7)");
  EXPECT_EQ(n->value, 42);
  call("@ASSIGN @TXT = \"text\"");
  EXPECT_STREQ(s->text, "text");
  call("@ASSIGN @IF @TRUE");  // a keyword is consumed, nothing else happens
  EXPECT_EQ(get_token(&context, 1), TOK_NAME);
  EXPECT_STREQ(token_text(), "@TRUE");
}

TEST_F(BuiltinsEnd, Errors) {
  EXPECT_RUN_END(call("@STRMID(\"ABC\", 65535, 1)"), 1,
              "In @StrMid\\(\\) 2nd parm must >= 0");
  EXPECT_RUN_END(call("@ASSIGN @TRUE = 0"), 1, "Setting read-only variable @TRUE");
  EXPECT_RUN_END(call("@ASSIGN @NOSUCH = 1"), 1, "");
  EXPECT_RUN_END(call("@STRHEAD(\"ABC\", 70000)"), 1, "out of range");
  EXPECT_RUN_END(call("@STRLEN(5)"), 1, "Quoted string or @QString variable");
}
