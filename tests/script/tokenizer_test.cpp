// The tokenizer: keywords and synonyms, "@" words, numbers, identifiers and labels,
// operators, quoted strings with escapes and variable values, and its fatal reports.
#include <cstring>
#include <string>

#include "common/run_end.h"
#include "base/memory.h"
#include "drives/drives.h"
#include "script_fixture.h"
#include "script/store.h"

namespace {

class Tokenizer : public ScriptTest {
 protected:
  // Every token of the text until the end: the code, then [text] for names, words,
  // letters, strings and labels, (value) for numbers.
  std::string tokens(const std::string& text, int evaluate = 1) {
    open_text(text);
    std::string out;
    for (int code; (code = get_token(nullptr, evaluate)) != TOK_EOF;) {
      if (!out.empty()) out += ' ';
      out += std::to_string(code);
      if (code == TOK_NUMBER)
        out += "(" + std::to_string(token_value()) + ")";
      else if (code == TOK_NAME || code == TOK_WORD || code == TOK_LETTER ||
               code == TOK_QUOTED || code == TOK_LABEL_DEF)
        out += "[" + std::string(token_text()) + "]";
    }
    return out;
  }
  // The text of one quoted string read with get_str.
  std::string string_of(const std::string& text, int evaluate = 1) {
    open_text(text);
    char* s = get_str(nullptr, evaluate);
    std::string result = s;
    EMemFree(&s);
    return result;
  }
};
using TokenizerEnd = Tokenizer;

TEST_F(Tokenizer, Cases) {
  const struct { const char* text; const char* tokens; } cases[] = {
      // Keywords in any case; other "@" words are names in upper case.
      {"@cls @Cls @CLS @MyVar", "1 1 1 0[@MYVAR]"},
      {"@ENDSIMULATE @GOTO @SETPREPEND @NOOVERWRITE @OUT1440K @GETCWD @CHAIN",
       "162 148 154 101 29 151 141"},
      // Synonyms fold into the keyword they stand for.
      {"@WELCOME @ENDWELCOME @GETDIR @F @S @O @A @GETQSTRING", "115 116 16 13 46 21 49 127"},
      // Names of messages only and empty slots match nothing.
      {"@STRING @NUMBER @INVALID", "0[@STRING] 0[@NUMBER] 0[@INVALID]"},
      {"@@ @! 5 @", "27 45(5) 0[@]"},
      {"@NAME@!S @A@B", "0[@NAME] 126[S] 49 0[@B]"},
      // Numbers: sign, bases, suffixes, 32-bit wrap.
      {"-5 - 5 A-5", "45(-5) 296 45(5) 126[A] 45(-5)"},
      {"0x1F 0X1F 0b101 2K 1M 3k 0x10m", "45(31) 45(0) 44[X1F] 45(5) 45(2048) 45(1024000) 45(3072) 45(16384000)"},
      {"4294967297 0xFFFFFFFF 4M", "45(1) 45(-1) 45(4096000)"},
      // Letters, words and labels.
      {"X XY x_1", "126[X] 44[XY] 44[x_1]"},
      {"Start:\n Start: X:", "149[Start] 44[Start] 315 126[X] 315"},
      {"@GOTO Ende\nEnde:", "148 44[Ende] 149[Ende]"},
      {"ab /* c */ cd:", "44[ab] 44[cd] 315"},
      // Operators; a single "=" is no operator and leaves the next character.
      {"== =x [= [x [!a", "302 0[=] 126[x] 310 0[[] 312 126[a]"},
      {"< <= > >= ! != & && | || ^ ( ) ' ? : / * % + -",
       "298 300 297 299 313 301 303 306 305 307 304 308 309 311 314 315 292 293 294 295 296"},
      {", # \x81", "0[,] 0[#] 0[\x81]"},
      {"\"a b\" \"\"", "120[a b] 120[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

TEST_F(Tokenizer, KeywordTableShape) {
  int keywords = 0;
  for (int k = 0; k < KEYWORD_COUNT; k++) {
    const KeywordEntry& e = KeywordTable[k];
    if (!e.text) continue;
    EXPECT_EQ(e.length, std::strlen(e.text)) << k;
    if (e.text[0] == '@' && k != TOK_ATAT) keywords++;
  }
  EXPECT_EQ(keywords, 116);
  EXPECT_STREQ(KeywordTable[0].text, "INVALID KEYWORD");
  EXPECT_STREQ(KeywordTable[44].text, "STRING");
  EXPECT_STREQ(KeywordTable[45].text, "NUMBER");
  for (int k : {19, 20, 34, 39, 41, 42, 51, 92, 100, 103, 114, 137, 140, 142, 144, 146, 147,
                149, 150, 155, 158, 163, 164})
    EXPECT_EQ(KeywordTable[k].text, nullptr) << k;
}

TEST_F(Tokenizer, PushBackOfOneToken) {
  open_text("@IF x");
  EXPECT_EQ(get_token(nullptr, 1), TOK_IF);
  unget_token(TOK_IF);
  EXPECT_EQ(get_token(nullptr, 1), TOK_IF);
  EXPECT_EQ(get_token(nullptr, 1), TOK_LETTER);
  EXPECT_EQ(get_token(nullptr, 1), TOK_EOF);
}

TEST_F(Tokenizer, ReadNumberAndIdentDirectly) {
  open_text("  12;");
  EXPECT_EQ(read_number("Test", 0, 100), 12);
  EXPECT_EQ(readch(1), ';');
  // A number that runs into the end of data gives -1; the value is still kept.
  open_text("77");
  EXPECT_EQ(read_number("Test", 0, 10), -1);
  EXPECT_EQ(token_value(), 77);

  open_text("  abc_1-x");
  char* id = read_ident();
  EXPECT_STREQ(id, "abc_1");
  EXPECT_STREQ(token_text(), "abc_1");
  EMemFree(&id);
  EXPECT_EQ(readch(1), '-');
  // At most 1500 characters; the rest stays in the stream.
  open_text(std::string(1600, 'a'));
  id = read_ident();
  EXPECT_EQ(std::strlen(id), 1500u);
  EMemFree(&id);
  EXPECT_EQ(readch(1), 'a');
}

TEST_F(Tokenizer, StringEscapes) {
  const struct { const char* text; const char* value; } cases[] = {
      {"\"a\\\"b\\@c\\\\d\"", "a\"b@c\\d"},
      {"\"\\a\\b\\n\\r\\t\"", "\a\b\n\r\t"},
      {"\"\\x414z\\X7e\"", "\x14z~"},  // only the last two digits survive
      {"\" /* x */ // y \"", " /* x */ // y "},
      {"\"a\r\nb\"", "a\r\n\rb"},
      {"\"@@ x@CLS @WELCOME\"", "@ x@CLS @DISPLAY"},
      {"  \"tail\"rest", "tail"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_of(c.text), c.value) << c.text;
}

TEST_F(Tokenizer, StringVariableValues) {
  var_set_text(insert_var("@TDIR", VAR_DIR, 0), "\\APP\\");
  var_set_text(insert_var("@TROOT", VAR_DIR, 0), "\\");
  var_set_text(insert_var("@TSTR", VAR_QSTRING, 0), "hallo");
  insert_var("@TINT", VAR_INTEGER, 0)->value = -42;
  insert_var("@TDRV", VAR_DRIVE, 0)->small = 'D';
  insert_var("@TBYTE", VAR_BYTE, 0)->small = 7;
  const struct { const char* text; const char* value; } cases[] = {
      {"\"Dir: @TDIR\\\\X.DAT\"", "Dir: \\APP\\X.DAT"},
      {"\"C:\\\\@TDIR\\\\X\"", "C:\\APP\\X"},        // the value's backslash replaces one
      {"\"@TROOT\\\\X\"", "\\X"},                     // no second backslash after the root
      {"\"@TDRV:@TSTR@!s @TINT\"", "D:hallos -42"},
      {"\"a@TBYTE b\"", "a"},                         // a byte inserts nothing and ends the text
  };
  for (const auto& c : cases) EXPECT_EQ(string_of(c.text), c.value) << c.text;
  // Without evaluation a reference ends the visible text, known or not.
  EXPECT_EQ(string_of("\"x@TSTR y\"", 0), "x");
  EXPECT_EQ(string_of("\"x@NOSUCHNAME y\"", 0), "x");
}

TEST_F(Tokenizer, GetCwdInsideStrings) {
  std::filesystem::create_directories(map(3, DriveKind::Fixed, "D") + "/SUB");
  init_drive_table();  // @GETCWD(D) asks the drive table whether D exists
  ASSERT_EQ(dos_chdir("D:\\SUB"), 0);
  EXPECT_EQ(string_of("\"@GETCWD\""), "C:\\");
  EXPECT_EQ(string_of("\"X\\\\@GETCWD(D)!\""), "XD:\\SUB!");
  EXPECT_EQ(dos_get_drive(), 2);  // the drive is current only for the moment
}

TEST_F(TokenizerEnd, Reports) {
  const struct { std::string text; const char* message; } cases[] = {
      {"\"a\\q\"", "character following \\\\\"\n\nwar unerwartet"},
      {"\"a\\xg\"", "character following \\\\x"},
      {"\n\"abc", "Unterminated quoted string starting on line 2"},
      {"\"" + std::string(1500, 'a') + "\"", "String starting on line 1 exceeds maximum length of 1500 bytes"},
      {"@" + std::string(1499, 'A'), "Unterminated string"},
      {"\"@NOSUCHNAME\"", "\"@NOSUCHNAME\"\n\nwar unerwartet"},
      {"2147483648 ", "-2147483648 is too low for Token -- number must be at least -2147483647"},
  };
  for (const auto& c : cases) {
    open_text(c.text);
    EXPECT_RUN_END(get_token(nullptr, 1), 1, c.message) << c.text;
  }
  // 1499 characters are fine.
  EXPECT_EQ(tokens("\"" + std::string(1499, 'a') + "\"").size(), 1499u + 5);
}

TEST_F(TokenizerEnd, DirectCallReports) {
  // Each case reads a file of its own, from its start.
  open_text("5 x");
  EXPECT_RUN_END(read_number("Gruppe", 6, 9), 1,
              "5 is too low for Gruppe -- number must be at least 6");
  open_text("5 x");
  EXPECT_RUN_END(read_number("Gruppe", 0, 4), 1,
              "5 is too high for Gruppe -- number may be at most 4");
  open_text("x");
  EXPECT_RUN_END(read_number("N", 0, 9), 1,
              "\"a number\"\n\nwar erwartet");
  open_text(" (x");
  EXPECT_RUN_END(expect_text("(,"), 1,
              "\"\\(,\"\n\nwar erwartet");
  unget_token(TOK_IF);
  EXPECT_RUN_END(unget_token(TOK_IF), 1, "diagnostic: unget_token");
  EXPECT_RUN_END(
      {
        for (int i = 0; i < 10; i++) arg_push(std::string(148, 'x').c_str(), STRING_MAX);
        fprintf(stderr, "ten fit\n");
        arg_push("y", STRING_MAX);
      }, 1,
      "ten fit\n.*Exceeded maximum recursion space for argument processing");
}

}  // namespace
