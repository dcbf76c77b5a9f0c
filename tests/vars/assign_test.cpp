// Assignment by type, the declaration and simulation blocks, the input blocks, and
// scripts that try to break the reader: runaway nesting, overlong strings, numbers
// out of range.
#include <string>

#include "common/run_end.h"
#include "base/memory.h"
#include "script/args.h"
#include "vars/assign.h"
#include "vars_fixture.h"

namespace {

// Fixture for scripts made of assignments and @IF blocks, which run() carries out to the end of
// the text. Tests of other blocks call script() and then the block's function themselves, after
// reading the opening keyword where the script has one.
class Assign : public VarsTest {
 protected:
  // Runs assignment statements (and conditionals) to the end of the script.
  void run(const std::string& text) {
    script(text + "\n");
    // assign() gets each token first. It returns 0 without reading further when no assignment
    // follows, which lets do_conditional() try the same token. FAIL() leaves only run(), so the
    // calling test goes on to its own checks.
    for (int t; (t = token()) != TOK_EOF;)
      if (!assign(nullptr, t) && !do_conditional(nullptr, t))
        FAIL() << "unexpected token " << token_text();
  }
};

TEST_F(Assign, IntegersAndBytes) {
  Variable* i = var("@I", VAR_INTEGER);
  Variable* b = var("@BY", VAR_BYTE);
  const struct { const char* text; int32_t value; } cases[] = {
      {"@I = 42", 42}, {"@I = -7", -7}, {"@I = (7 * 6)", 42}, {"@I=0x10", 16},
      {"@I = 2K", 2048}, {"@I = 0b101", 5}, {"@BY = 200 @I = @BY", 200},
      {"@I = 2147483647", 2147483647}, {"@I = @I", 2147483647},
  };
  for (const auto& c : cases) {
    run(c.text);
    EXPECT_EQ(i->value, c.value) << c.text;
  }
  run("@BY = 300");
  EXPECT_EQ(b->small, 44);  // low 8 bits
  // An expression is cut the same way as a literal: 257 - 256 = 1.
  run("@BY = (255 + 2)");
  EXPECT_EQ(b->small, 1);
  run("@I = 5 @BY = @I");
  EXPECT_EQ(b->small, 5);
}

TEST_F(Assign, NotAnAssignment) {
  var("@I", VAR_INTEGER);
  script("@I + 3");
  EXPECT_EQ(token(), TOK_NAME);
  // assign() looks ahead for the equals sign, finds a plus and declines.
  EXPECT_EQ(assign(nullptr, TOK_NAME), 0);
  EXPECT_EQ(token(), TOK_PLUS);  // nothing was read
  // A name without the leading @ is no target, even with an equals sign after it.
  script("X = 3");
  EXPECT_EQ(assign(nullptr, token()), 0);
}

TEST_F(Assign, Strings) {
  Variable* s = var("@STR", VAR_QSTRING);
  Variable* t = var("@T", VAR_QSTRING);
  run("@STR = \"Hello\" @T = @STR");
  EXPECT_STREQ(t->text, "Hello");
  // Assignment copies the text. If both variables shared one buffer, changing or freeing one would
  // damage the other.
  EXPECT_NE(t->text, s->text);
  // The target may occur in its own new value: the old text "Hello" is inserted before it is
  // replaced.
  run("@T = \"<@T @STR>\"");
  EXPECT_STREQ(t->text, "<Hello Hello>");
  // Assigning an empty string gives an empty text, not the null of a variable declared without a
  // value (see @WHERE in DefineVars).
  run("@STR = \"\"");
  EXPECT_STREQ(s->text, "");
}

TEST_F(Assign, DirectoriesAreNormalised) {
  Variable* d = var("@D", VAR_DIR);
  // The stored form has no drive, is upper-cased and has a backslash at both ends. Leading blanks
  // are skipped, then the path stops at a blank or semicolon, so "  sub;rest" becomes \SUB\. When
  // nothing is left, as with "" or "d:", the result is the root.
  const struct { const char* text; const char* value; } cases[] = {
      {"@D = \"c:\\\\apps\\\\tool\"", "\\APPS\\TOOL\\"},
      {"@D = \"\"", "\\"},
      {"@D = \"\\\\x y\"", "\\X\\"},
      {"@D = \"  sub;rest\"", "\\SUB\\"},
      {"@D = \"\\\\a\\\\\"", "\\A\\"},
      {"@D = \"d:\"", "\\"},
  };
  for (const auto& c : cases) {
    run(c.text);
    EXPECT_STREQ(d->text, c.value) << c.text;
  }
  Variable* q = var("@Q", VAR_QSTRING);
  var_set_text(q, "x:tools");
  run("@D = @Q");
  EXPECT_STREQ(d->text, "\\TOOLS\\");
  EXPECT_STREQ(q->text, "x:tools");
  Variable* e = var("@E", VAR_DIR);
  run("@E = @D");
  EXPECT_STREQ(e->text, "\\TOOLS\\");
  // trim_dir takes off the closing backslash, except from the root, which would otherwise be
  // empty. Null gives null, and a longer text is cut to 254 characters.
  EXPECT_STREQ(trim_dir("\\APP\\"), "\\APP");
  EXPECT_STREQ(trim_dir("\\"), "\\");
  EXPECT_EQ(trim_dir(nullptr), nullptr);
  EXPECT_EQ(std::string(trim_dir(std::string(300, 'D').c_str())), std::string(254, 'D'));
}

TEST_F(Assign, Drives) {
  Variable* d = var("@DR", VAR_DRIVE);
  Variable* b = var("@BY", VAR_BYTE);
  b->small = 'q';
  run("@DR = e");
  EXPECT_EQ(d->small, 'E');
  run("@DR = (99 + 1)");  // 'd' is upper-cased
  EXPECT_EQ(d->small, 'D');
  // A byte variable is taken over unchanged, so 'q' stays in lower case, unlike the literal e and
  // the computed 100 above.
  run("@DR = @BY");
  EXPECT_EQ(d->small, 'q');
  // The output drive never names a missing drive: only C exists here.
  Variable* out = var("@OUTDRIVE", VAR_DRIVE);
  // The letter is lowered until it names an existing drive, from Z down to C. Starting from B,
  // neither B nor A exists, and the search ends at '@', the character just before 'A'.
  run("@OUTDRIVE = Z");
  EXPECT_EQ(out->small, 'C');
  run("@OUTDRIVE = B");
  EXPECT_EQ(out->small, '@');  // ran out below A; the end of the pass reports it
}

TEST_F(Assign, ReadOnlyAndSimulation) {
  // VAR_SIMULATE_OK lets a read-only variable be set, but only within a simulation block.
  // AssignmentErrors shows @CPU refused outside one, and @TRUE, which lacks the flag, refused
  // inside.
  Variable* cpu = insert_var("@CPU", VAR_INTEGER, VAR_READ_ONLY | VAR_SIMULATE_OK);
  cpu->value = 386;
  Variable* x = var("@X", VAR_INTEGER);
  script("@SIMULATE @CPU = 86 @IF (@CPU == 86) @X = 1 @ENDIF @ENDSIMULATE\n");
  EXPECT_EQ(token(), TOK_SIMULATE);
  simulate_block(nullptr);
  // The simulated value outlasts the block; only the SIMULATE variable goes back to 0.
  EXPECT_EQ(cpu->value, 86);
  EXPECT_EQ(x->value, 1);
  EXPECT_EQ(lookup_var("SIMULATE")->value, 0);
  // Left by @GOTO: the token goes back, the pass is told, SIMULATE is 0 again.
  int told = 0;
  // The callback captures nothing, so it reaches the local counter through this static pointer,
  // which must be set before the callback can run.
  static int* told_ref;
  told_ref = &told;
  link_vars_goto_pending([] { ++*told_ref; });
  // This text starts inside the block: simulate_block expects @SIMULATE to have been read already.
  script("@CPU = 486 @GOTO there");
  simulate_block(nullptr);
  EXPECT_EQ(cpu->value, 486);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(token(), TOK_GOTO);
  EXPECT_EQ(lookup_var("SIMULATE")->value, 0);
}

TEST_F(VarsEnd, AssignmentErrors) {
  insert_var("@CPU", VAR_INTEGER, VAR_READ_ONLY | VAR_SIMULATE_OK);
  insert_var("@TRUE", VAR_INTEGER, VAR_READ_ONLY);
  // If the handler ran, the process would end with status 255 instead of the expected 1, and the
  // row would fail.
  insert_builtin("@EXITNOW", VAR_FUNCTION, [](InstallContext*, Variable*) { dos_exit(255); });
  var("@I", VAR_INTEGER);
  var("@Q", VAR_QSTRING);
  var("@D", VAR_DIR);
  var("@DR", VAR_DRIVE);
  // 2147483648 does not fit into 32 signed bits and wraps to -2147483648. That is one below the
  // lowest value allowed, so a number that is too high is reported as too low.
  const struct { const char* text; const char* report; } cases[] = {
      {"@CPU = 1\n", "\"Setting read-only variable @CPU\"\n\nwar unerwartet"},
      {"@SIMULATE @TRUE = 0\n", "\"Setting read-only variable @TRUE\"\n\nwar unerwartet"},
      {"@EXITNOW = 1\n", "\"Setting read-only variable @EXITNOW\""},  // the handler does not run
      {"@NONE = 1\n", "Illegal variable reference: \"@NONE\""},
      {"@I = x\n", "\"Character 'x'in rvalue for @Integer assignment\"\n\nwar unerwartet"},
      {"@I = @Q\n", "\"An @Integer or @Byte Type\"\n\nwar erwartet"},
      {"@I = 2147483648\n", "-2147483648 is too low for @I -- number must be at least -2147483647"},
      {"@I = -2147483648\n", "is too low for @I -- number must be at least -2147483647"},
      {"@Q = 5\n", "\"Definition for @Q\"\n\nwar erwartet"},
      {"@Q = @I\n", "\"@QString Type variable\"\n\nwar erwartet"},
      {"@Q = @NONE\n", "\"@NONE\"\n\nwar unerwartet"},
      {"@D = 5\n", "\"A subdirectory\"\n\nwar erwartet"},
      {"@D = @CLS\n", "\"@CLS\"\n\nwar unerwartet"},
      {"@D = @I\n", "\"@Dir or @QString Type variable\"\n\nwar erwartet"},
      {"@DR = 5\n", "\"A drive letter or a legal drive specifier\"\n\nwar erwartet"},
      {"@DR = @I\n", "\"A drive variable\"\n\nwar erwartet"},
  };
  for (const auto& c : cases)
    EXPECT_RUN_END(
        {
          script(c.text);
          int t = token();
          if (t == TOK_SIMULATE)
            simulate_block(nullptr);
          else
            assign(nullptr, t);
        }, 1, c.report)
        << c.text;
}

TEST_F(Assign, DefineVars) {
  // Each type keyword declares the name after it, with or without a value. The lookups below use
  // capitals because names are stored that way: @Count is found as @COUNT.
  script("@INTEGER @Count = 3 @QSTRING @Name = \"n\" @DIR @Where @DRIVE @Dr = c @BYTE @B1\n"
         "@IF (0) @Integer @Skipped @ENDIF\n"
         "\"ignored\" @Str2 = \"q\"  X @Letter\n"
         "@ENDVARS @I = 1");
  define_vars(nullptr);
  EXPECT_EQ(lookup_var("@COUNT")->value, 3);
  EXPECT_EQ(lookup_var("@COUNT")->type, VAR_INTEGER);
  EXPECT_STREQ(lookup_var("@NAME")->text, "n");
  EXPECT_EQ(lookup_var("@WHERE")->type, VAR_DIR);
  // Declared without a value, so there is no text yet; code reading a new @DIR variable has to
  // expect null.
  EXPECT_EQ(lookup_var("@WHERE")->text, nullptr);
  EXPECT_EQ(lookup_var("@DR")->small, 'C');
  EXPECT_EQ(lookup_var("@B1")->type, VAR_BYTE);
  // A declaration in an @IF branch that is not taken creates nothing.
  EXPECT_EQ(lookup_var("@SKIPPED"), nullptr);
  // A quoted string declares a @QString, a single letter a @Byte.
  EXPECT_STREQ(lookup_var("@STR2")->text, "q");
  EXPECT_EQ(lookup_var("@LETTER")->type, VAR_BYTE);
  EXPECT_EQ(token(), TOK_NAME);  // the statement after the block
}

TEST_F(VarsEnd, DefineVarsErrors) {
  // Names that differ only in case collide, as @A1 and @a1 do. A block without @ENDVARS runs into
  // the end of the script, which is an error too.
  const struct { const char* text; const char* report; } cases[] = {
      {"@INTEGER @A1 @INTEGER @a1 @ENDVARS", "Creating duplicate variable with the name @A1"},
      {"@INTEGER @SCRIPTFILE @ENDVARS", "Creating duplicate variable with the name @SCRIPTFILE"},
      {"@INTEGER @ @ENDVARS", "\"variable identifier\"\n\nwar erwartet"},
      {"@INTEGER @X1", "\"Datei Ende\"\n\nwar unerwartet"},
      {"@CLS", "\"@CLS\"\n\nwar unerwartet"},
  };
  for (const auto& c : cases)
    EXPECT_RUN_END(
        {
          script(c.text);
          define_vars(nullptr);
        }, 1, c.report)
        << c.text;
}

// A function that returns its string argument, as the string built-ins do.
void echo(InstallContext* context, Variable* self) {
  char* s = nullptr;
  parse_args(context, {arg_string(&s)});
  // A function hands back its value as the text of its own variable. s may be freed only after
  // this call has used it.
  var_set_text(self, s);
  EMemFree(&s);
}

TEST_F(Assign, FunctionValuesInStrings) {
  insert_builtin("@ECHO", VAR_QSTRING, echo);
  Variable* s = var("@STR", VAR_QSTRING);
  // Quotes inside a call do not end the string around it. The inner call gives b, the outer
  // argument becomes abc, and the outer string <abc>.
  run("@STR = \"<@ECHO(\"a@ECHO(\"b\")c\")>\"");
  EXPECT_STREQ(s->text, "<abc>");
  run("@STR = @ECHO(\"d\")");
  EXPECT_STREQ(s->text, "d");
}

using AssignEnd = Assign;

TEST_F(AssignEnd, HostileScripts) {
  insert_builtin("@ECHO", VAR_QSTRING, echo);
  var("@STR", VAR_QSTRING);
  std::string nested = "@STR = ";
  // Each level opens a string and a call inside it, and none is closed. The depth limit has to
  // stop the reader before it ever reaches the end of the text.
  for (int i = 0; i < 3000; ++i) nested += "\"@ECHO(";
  EXPECT_RUN_END(run(nested), 1,
              "Exceeded maximum recursion space for argument processing");
  // Calls nested as arguments, outside any string: the depth of argument lists is
  // limited too, long before the machine stack.
  std::string calls = "@STR = ";
  for (int i = 0; i < 200000; ++i) calls += "@ECHO(";
  EXPECT_RUN_END(run(calls), 1,
              "Exceeded maximum recursion space for argument processing");
  std::string fine = "@STR = ";
  // 500 nested calls still work, so the limit lies above ordinary use. The innermost argument is
  // passed out through every level unchanged.
  for (int i = 0; i < 500; ++i) fine += "@ECHO(";
  fine += "\"deep\"" + std::string(500, ')');
  run(fine);
  EXPECT_STREQ(lookup_var("@STR")->text, "deep");
  EXPECT_RUN_END(run("@STR = \"" + std::string(1500, 'x') + "\""), 1,
              "String starting on line 1 exceeds maximum length of 1500 bytes");
  var("@I", VAR_INTEGER);
  EXPECT_RUN_END(run("@I = 2147483648"), 1, "-2147483648 is too low for @I");
  // The expression code catches the zero divisor and ends the run with a report, rather than
  // letting the processor fault.
  EXPECT_RUN_END(run("@I = (1 / 0)"), 1, "attempted division by zero");
}

TEST_F(Assign, InputBlocks) {
  Variable* s = var("@STR", VAR_QSTRING);
  var_set_text(s, "old");
  // Queued before the block runs, because the prompt waits for a key. Enter alone accepts the text
  // offered.
  keys("{Enter}");
  script("@GETSTRING @STR Free text\n@PROMPT = \"Name?\" @DEFAULT = \"dflt\" @ENDSTRING");
  EXPECT_EQ(token(), TOK_GETSTRING);
  // The words after @STR are skipped, and @DEFAULT takes precedence over the current value "old".
  get_string(nullptr);
  EXPECT_STREQ(s->text, "dflt");

  Variable* i = var("@I", VAR_INTEGER);
  i->value = 5;
  keys("{Enter}");
  // No @PROMPT is needed. The default 0x20 is offered in place of the current 5, so Enter gives
  // 32.
  script("@GETINTEGER @I @DEFAULT = 0x20 @ENDINTEGER");
  // Reads the opening keyword; get_integer starts at the variable name.
  token();
  get_integer(nullptr);
  EXPECT_EQ(i->value, 32);
}

}  // namespace
