// Argument lists of functions and statements, and unquoted file names.
#include <string>

#include "common/run_end.h"
#include "base/memory.h"
#include "script/args.h"
#include "vars_fixture.h"

namespace {

// Reads the name token, then the argument list, as a built-in's handler does.
class Args : public VarsTest {
 protected:
  // Targets that parse_args writes through. The starting values show which arguments were left
  // alone: n1 and n2 stay -1 and letter stays '?'. Strings arrive as copies that the receiver has
  // to free.
  char* s1 = nullptr;
  char* s2 = nullptr;
  int32_t n1 = -1, n2 = -1;
  uint16_t w = 9;
  char letter = '?';

  // The name must be read first, because parse_args begins at the opening parenthesis. The result
  // is the number of arguments actually read, not the number of specs.
  int call(const std::string& text, std::initializer_list<ArgSpec> specs) {
    script(text);
    EXPECT_EQ(token(), TOK_NAME);
    return parse_args(nullptr, specs);
  }
};

TEST_F(Args, OptionalArgumentsAndCommas) {
  // Specs after arg_optional() may be missing. Only the string is read, so the count is 1 and both
  // numbers keep -1.
  EXPECT_EQ(call("@F1(\"a\")", {arg_string(&s1), arg_optional(), arg_long(&n1), arg_long(&n2)}), 1);
  EXPECT_STREQ(s1, "a");
  EXPECT_EQ(n1, -1);
  EXPECT_EQ(n2, -1);
  // An empty place between commas skips its spec without counting it: the string and n2 make 2,
  // and n1 is untouched.
  EXPECT_EQ(call("@F1(\"b\", , 5)", {arg_string(&s1), arg_optional(), arg_long(&n1), arg_long(&n2)}), 2);
  EXPECT_EQ(n1, -1);
  EXPECT_EQ(n2, 5);
  // Blanks around arguments do not matter, and a number may be an expression: 2 * 3 arrives as 6.
  EXPECT_EQ(call("@F1( \"c\" , 2 * 3 , -4 )", {arg_string(&s1), arg_optional(), arg_long(&n1), arg_long(&n2)}), 3);
  EXPECT_EQ(n1, 6);
  EXPECT_EQ(n2, -4);
  // No comma between two strings, nor after a string.
  EXPECT_EQ(call("@F2(\"x\" \"y\")", {arg_string(&s1), arg_string(&s2)}), 2);
  EXPECT_STREQ(s1, "x");
  EXPECT_STREQ(s2, "y");
  EXPECT_EQ(call("@F2(\"z\" (1 + 1))", {arg_string(&s2), arg_long(&n1)}), 2);
  EXPECT_EQ(n1, 2);
  EXPECT_STREQ(s2, "z");
  // With arg_optional() in front, an empty list is legal and gives 0. Without it, @FN() ends the
  // run, as ArgumentErrors shows.
  EXPECT_EQ(call("@F3()", {arg_optional(), arg_letter(&letter)}), 0);
  EXPECT_EQ(letter, '?');
}

TEST_F(Args, ArgumentKinds) {
  Variable* d = var("@D", VAR_DRIVE);
  d->small = 'E';
  Variable* b = var("@BY", VAR_BYTE);
  b->small = 7;
  Variable* q = var("@Q", VAR_QSTRING);
  var_set_text(q, "quoted");
  EXPECT_EQ(call("@FX(7)", {arg_letter(&letter)}), 1);
  EXPECT_EQ(letter, '7');  // the character, not the number
  call("@FX( c )", {arg_letter(&letter)});
  EXPECT_EQ(letter, 'c');
  call("@FX(@D)", {arg_letter(&letter)});
  EXPECT_EQ(letter, 'E');
  // A byte variable passes its raw value, here the number 7, while the literal 7 above gave the
  // character '7'.
  call("@FX(@BY)", {arg_letter(&letter)});
  EXPECT_EQ(letter, 7);
  // The largest value a word argument takes; 70000 and -1 are refused in ArgumentErrors.
  call("@FX(65535)", {arg_word(&w)});
  EXPECT_EQ(w, 65535);
  // A string argument may be a @QString variable by itself or a quoted text with a reference
  // inside, which is replaced: "x@Q" becomes "xquoted".
  call("@FX(@Q, \"x@Q\")", {arg_string(&s1), arg_string(&s2)});
  EXPECT_STREQ(s1, "quoted");
  EXPECT_STREQ(s2, "xquoted");
  EXPECT_NE(s1, q->text);  // an owned copy
  EMemFree(&s1);
}

TEST_F(VarsEnd, ArgumentErrors) {
  Variable* i = var("@I", VAR_INTEGER);
  (void)i;
  // These only lend their addresses to the specs. They are never read here, so they need no
  // starting value.
  char c;
  uint16_t w;
  int32_t n;
  char* s;
  const struct { const char* text; ArgSpec spec; const char* report; } cases[] = {
      {"@FN(70000)", arg_word(&w),
       "\"Argument 1 in @FN\\(\\):\nInteger expression result 70000 out of range\nMust be between 0 and 65535\"\n\nwar unerwartet"},
      {"@FN(-1)", arg_word(&w), "result -1 out of range"},
      {"@FN()", arg_long(&n), "\"\\)\"\n\nwar unerwartet"},
      {"@FN(@I)", arg_letter(&c),
       "\"Single letter or @Drive or @Byte variable\nfor argument 1 in @FN\\(\\)\"\n\nwar erwartet"},
      {"@FN(abc)", arg_string(&s), "\"Quoted string or @QString variable for argument 1 in @FN\\(\\)\""},
      {"@FN(@I)", arg_string(&s),
       "\"Unquoted string constant or @QString variable\nfor argument 1 in @FN\\(\\)\"\n\nwar erwartet"},
      {"@FN 1", arg_long(&n), "\"\\(\"\n\nwar erwartet"},
      {"@FN(1 2)", arg_long(&n), "\"number\"\n\nwar unerwartet"},
      {"@FN(1,", arg_long(&n), "\"\\)\"\n\nwar erwartet"},
  };
  // The reports are regular expressions, which is why their parentheses are escaped. Each row has
  // a single spec and no arg_optional(), so its argument is required.
  for (const auto& k : cases)
    EXPECT_RUN_END(
        {
          script(k.text);
          token();
          parse_args(nullptr, {k.spec});
        }, 1, k.report)
        << k.text;
}

class FileNames : public VarsTest {
 protected:
  // get_fname returns a string the caller owns, so it is copied into r before being freed. With
  // evaluate 0, references are read but add nothing to the name.
  std::string fname(const std::string& text, int evaluate = 1) {
    script(text);
    char* s = get_fname(nullptr, evaluate);
    std::string r = s;
    EMemFree(&s);
    return r;
  }
};

TEST_F(FileNames, NamesAndReferences) {
  Variable* d = var("@D", VAR_DIR);
  var_set_text(d, "\\APP\\");
  Variable* q = var("@Q", VAR_QSTRING);
  var_set_text(q, "Setup");
  EXPECT_EQ(fname("  C:\\APP\\SETUP.EXE next"), "C:\\APP\\SETUP.EXE");
  EXPECT_EQ(readch(1), ' ');  // the character that ended the name is left
  // The @! ends the variable name and adds nothing itself. Without it the letters of SETUP would
  // be read as part of the reference.
  EXPECT_EQ(fname("C:@D@!SETUP.EXE"), "C:\\APP\\SETUP.EXE");
  EXPECT_EQ(fname("@Q.exe,"), "Setup.exe");
  // A doubled @@ stands for one literal @.
  EXPECT_EQ(fname("a@@b$~{x}.*"), "a@b$~{x}.*");
  EXPECT_EQ(fname("x@D@!y", 0), "xy");  // nothing inserted without evaluation
  EXPECT_EQ(fname("\xFFname\x84x"), "\xFFname");
}

TEST_F(FileNames, LengthLimit) {
  std::string long_name(300, 'N');
  // A literal name that is too long is cut at 260 characters without an error.
  EXPECT_EQ(fname(long_name), std::string(260, 'N'));
  EXPECT_EQ(readch(1), 'N');  // the rest stays in the stream
}

TEST_F(VarsEnd, FileNameErrors) {
  Variable* q = var("@Q", VAR_QSTRING);
  // With the 200 literal characters of the first row this makes 300, over the limit of 260.
  // Overflow through an inserted variable ends the run, unlike the plain cut in LengthLimit.
  var_set_text(q, std::string(100, 'Q').c_str());
  var("@I", VAR_INTEGER);
  const struct { std::string text; const char* report; } cases[] = {
      {std::string(200, 'x') + "@Q", "filename too long"},
      {" ,x", "\"\"\n\nwar unerwartet"},
      {"a@I", "\"@I\"\n\nwar unerwartet"},
      {"a@NONE", "\"@NONE\"\n\nwar unerwartet"},
      {"a@CLS", "\"@CLS\"\n\nwar unerwartet"},
  };
  // No token is read first, since get_fname takes the name straight from the characters of the
  // script.
  for (const auto& k : cases)
    EXPECT_RUN_END(
        {
          script(k.text);
          get_fname(nullptr, 1);
        }, 1, k.report)
        << k.text;
}

}  // namespace
