// The script check: every statement read as the pass reads it, nothing run.
#include "statements/scriptcheck.h"
#include "statements/state.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "engine/diskid.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "press/libformat.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/disk.h"
#include "statements/file.h"
#include "vars/assign.h"
#include "vars/expr.h"
#include "vars/simple.h"

// State shared by the functions below: the walk collects open frames, labels, jumps, file sources
// and @CHAIN targets while the script is read, and the findings collect what is wrong.
// check_script clears both at its start and returns a reference to the findings, so a caller that
// needs them beyond the next check has to copy them.
ScriptCheckState script_check;

namespace {

// A report of the pass taken over: it unwinds to the statement loop that runs the check.
struct Stopped {
  ReportKind kind;
  std::string text;
};

// Installed as the report catcher for the length of a check. Throwing makes syntax_expected,
// syntax_unexpected and fatal_message leave the statement at once, so the code after such a call
// may rely on the condition it tested.
[[noreturn]] void catch_report(ReportKind kind, const char* text) { throw Stopped{kind, text}; }


// The second text is the wording the pass itself would show. It stays empty for findings that only
// the check makes, and format_finding then leaves it out.
void add(uint32_t line, std::string message, std::string german = "") {
  script_check.findings.push_back({line, std::move(message), std::move(german)});
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A finding from a report of the pass, at the line the pass would name.
void add_report(const Stopped& s) {
  // Read at the moment of the catch, before recover() moves the reader on to another line.
  uint32_t line = reader_line();
  switch (s.kind) {
    case ReportKind::unexpected:
      add(line, "unexpected " + quoted(s.text), quoted(s.text) + " war unerwartet");
      break;
    case ReportKind::expected:
      add(line, "expected " + quoted(s.text),
          quoted(s.text) + " war erwartet aber wurde nicht gefunden");
      break;
    // A fatal report has free wording, so the finding gets a general message and the report's own
    // text goes into the second field.
    case ReportKind::fatal: add(line, "the installation stops here", s.text); break;
  }
}

// After a finding the check goes on at the next line: the rest of this one is read over.
void recover() {
  // The token read ahead belongs to the failed statement, so it goes first. If the reader already
  // stands at the start of a line, the line break has been consumed, and reading on would swallow
  // the whole next line unchecked.
  drop_pending_token();
  if (reader_at_line_start()) return;
  for (;;) {
    int c = readch(1);
    if (c == -1 || c == '\n') return;
  }
}

// Runs one statement's reading; a report it raises becomes a finding.
template <typename Step>
bool guarded(Step step) {
  // Returns true if the step ran through and false if it became a finding. The finding is added
  // before recover(), which would change the line it names.
  try {
    step();
    return true;
  } catch (const Stopped& s) {
    add_report(s);
    recover();
    return false;
  }
}

bool is_block_opener(int token) {
  // These are the keywords that top_statement hands to a block function. A new block needs an
  // entry in both places; without one here, block() would treat the keyword as an ordinary
  // statement and miss that the block before it is unclosed.
  switch (token) {
    case TOK_DEFINEDISK: case TOK_DEFINEPROJECT: case TOK_GETGROUPS: case TOK_GETOUTDRIVE:
    case TOK_GETSUBDIR: case TOK_FINISH: case TOK_GETOPTION: case TOK_SETAUTOEXEC:
    case TOK_SETCONFIG: case TOK_DISPLAY: case TOK_DEFINEVARS: case TOK_GETSTRING:
    case TOK_GETINTEGER: case TOK_SIMULATE:
      return true;
  }
  return false;
}

std::string keyword(int token) { return token_name(token); }

// --- Labels and jumps --------------------------------------------------------------------

void record_label() {
  CheckWalk& walk = script_check.walk;
  // Code after a label can be reached by a jump, so checking resumes here.
  walk.unreachable = false;
  std::string var = label_var_name(token_text());
  // The name is taken from the token text, so it must be set before the call. If a label occurs
  // twice, the first one decides whether it counts as inside the finish block.
  if (!walk.labels.count(var)) walk.labels[var] = walk.in_finish;
}

void record_jump() {
  CheckWalk& walk = script_check.walk;
  uint32_t line = reader_line();
  // The jump is only noted here. Its label may stand further down, so check_jumps compares the two
  // once the whole script has been read.
  char* name = read_ident();
  std::string written = name ? name : "";
  EMemFree(&name);
  walk.jumps.push_back({line, label_var_name(written.c_str()), written, walk.in_finish});
  bool conditional = false;
  // An open @IF at any depth makes the jump conditional; block frames do not count. A plain @GOTO
  // makes what follows unreachable up to the next label, while the same @GOTO between @IF and
  // @ENDIF leaves it reachable.
  for (const CheckFrame& f : walk.frames) conditional |= f.token == TOK_IF;
  if (!conditional) walk.unreachable = true;
}

// --- Conditionals ------------------------------------------------------------------------

void read_condition(InstallContext* context) {
  expect_text("(");
  // The value is not used: the expression is evaluated to read past it and to have its errors
  // reported.
  eval_expr(context);
  int t = get_token(context, 1);
  // A missing closing parenthesis is tolerated, and the token found instead goes back as the start
  // of the next statement.
  if (t != TOK_RPAREN) unget_token(t);
}

bool if_open() {
  const CheckWalk& walk = script_check.walk;
  // Only the innermost frame counts. A block pushes its own frame, so an @IF opened before the
  // block cannot be continued or closed from inside it.
  return !walk.frames.empty() && walk.frames.back().token == TOK_IF;
}

// Both branches of every @IF are read: the frames keep the nesting.
bool conditional(InstallContext* context, int t) {
  CheckWalk& walk = script_check.walk;
  switch (t) {
    case TOK_IF: {
      // Taken before the condition, which may run on to further lines, so that a missing @ENDIF is
      // reported where its @IF stands.
      uint32_t line = reader_line();
      read_condition(context);
      walk.frames.push_back({TOK_IF, line});
      return true;
    }
    case TOK_ELSEIF:
      if (!if_open()) syntax_unexpected("%s", "@ELSEIF");
      read_condition(context);
      return true;
    case TOK_ELSE:
      if (!if_open()) syntax_unexpected("%s", "@ELSE");
      return true;
    case TOK_ENDIF:
      if (if_open()) walk.frames.pop_back();
      return true;  // a stray @ENDIF passes in the pass as well
  }
  return false;
}

// @IFs still open where their block ends (or the script ends).
void close_ifs(size_t depth) {
  CheckWalk& walk = script_check.walk;
  // Pops down to the given depth and reports only the @IF frames among those removed. If one frame
  // was open before a block, the block's own frame makes two, and block() passes 2: the @IFs
  // inside go and the block's frame stays.
  while (walk.frames.size() > depth) {
    CheckFrame f = walk.frames.back();
    walk.frames.pop_back();
    if (f.token == TOK_IF)
      add(f.line, "@IF is not closed by @ENDIF",
          quoted(END_OF_DATA_TEXT) + " war unerwartet");
  }
}

// --- Simple statements -------------------------------------------------------------------

// A name used as a statement or shown in a text block: it must exist.
void name_statement(InstallContext* context) {
  std::string name = token_text();
  if (lookup_run(context, name.c_str(), 1)) return;
  unsigned char c = static_cast<unsigned char>(name[0]);
  // A single sign such as # is accepted without being a variable; a single letter or digit is not,
  // and is reported.
  if (name.size() == 1 && !is_alnum(c) && !is_blank(c)) return;  // shown as it stands
  syntax_unexpected("%s", name.c_str());
}

// The simple statements of both modes; display adds those of the text blocks.
bool simple_statement(InstallContext* context, int t, bool display) {
  switch (t) {
    case TOK_NAME: name_statement(context); return true;
    case TOK_CHDIR: {
      char* text = nullptr;
      // Accepts the argument in parentheses or as a quoted string. Anything else leaves text null
      // and is reported below.
      int c = skip_blanks();
      if (c == '(')
        parse_args(context, {arg_string(&text)});
      else if (c == '"')
        text = get_str(context, 1);
      if (!text) syntax_expected("ein Verzeichnis");
      EMemFree(&text);
      return true;
    }
    case TOK_CHDRIVE: {
      char letter = 0;
      int token = 0;
      if (read_drive_arg(context, &letter, &token) == DRIVE_ARG_NOT_DRIVE) {
        // What follows the keyword may be a conditional that selects the drive, so the token is
        // tried as one before it is refused.
        if (conditional(context, token)) return true;
        syntax_unexpected("%s", token_text());
      }
      if (!is_letter(static_cast<unsigned char>(letter))) syntax_expected("ein Laufwerks Buchstabe");
      return true;
    }
    case TOK_RMDIR: {
      char* text = nullptr;
      parse_args(context, {arg_string(&text)});
      if (text) EMemFree(&text);
      return true;
    }
    case TOK_ABORT: return true;
    case TOK_LABEL_DEF: record_label(); return true;
  }
  if (!display) return false;
  switch (t) {
    // These need no argument check, so the token alone is enough.
    case TOK_CLS: case TOK_ATAT: case TOK_PAUSE: case TOK_WORD: case TOK_LETTER:
    case TOK_NUMBER: case TOK_QUOTED:
      return true;
    case TOK_GETCWD: {
      char letter = 0;
      // The parentheses may be missing altogether, and the letter inside them may be left out as
      // well.
      if (skip_blanks() == '(') parse_args(context, {arg_optional(), arg_letter(&letter)});
      return true;
    }
  }
  return false;
}

// "= string" after @PROMPT, @DEFAULT, @SET X, @OPTION n.
void string_after_equals(InstallContext* context) {
  expect_text("=");
  char* text = get_str(context, 1);
  EMemFree(&text);
}

// --- Blocks ------------------------------------------------------------------------------

// The next statement token of a text block (its free text is read over), TOK_EOF at the
// end of the script.
// A label written in a block's text ("name:" at the start of a line) is one the jumps
// of the pass find.
int next_text_token(InstallContext* context) {
  // A token given back earlier comes before the reader's position, so it has to be delivered
  // before any more text is skipped.
  if (token_pending()) return get_token(context, 1);
  bool line_start = reader_at_line_start();
  for (;;) {
    int c = readch(1);
    if (c == -1) return TOK_EOF;
    if (c == '@') break;
    // Only a word at the very start of a line can be a label, so it is collected whole to see what
    // follows it.
    if (line_start && (is_alnum(c) || c == '_')) {
      std::string name(1, static_cast<char>(c));
      while (is_alnum(c = readch(1)) || c == '_') name += static_cast<char>(c);
      if (c == ':') {
        // record_label takes the name from the token text, as it does for a label that arrives as
        // a token.
        set_token_text(name.c_str());
        record_label();
      } else {
        // The character that ended the word is looked at again by the loop. In "Text@PAUSE" the @
        // would otherwise be lost, and with it the statement.
        unreadch(c);
      }
    }
    line_start = c == '\n' || c == '\r';
  }
  // Put back so that get_token sees the keyword from its first character.
  unreadch('@');
  return get_token(context, 1);
}

// Reads a block up to `closer`: each statement through `statement` (which returns false
// for a token the block does not take); the block's free text is read over when `text`
// is set. An opener of another block, or the end of the script, leaves the block
// unclosed: the opener is given back to the statement loop.
template <typename Statement>
void block(InstallContext* context, int opener, int closer, bool text, Statement statement) {
  // The opener's line and the frame depth are kept for the end of the block: the line goes into
  // the finding if the closer is missing, the depth tells which frames belong to this block.
  uint32_t line = reader_line();
  size_t depth = script_check.walk.frames.size();
  script_check.walk.frames.push_back({opener, line});
  std::string name = keyword(opener);
  for (;;) {
    int t = text ? next_text_token(context) : get_token(context, 1);
    if (t == TOK_EOF) {
      close_ifs(depth + 1);
      add(line, name + " is not closed by " + keyword(closer),
          quoted(END_OF_DATA_TEXT) + " war unerwartet");
      break;
    }
    if (t == closer) {
      close_ifs(depth + 1);
      break;
    }
    // Tested after the closer and before the statement. Since the opener is given back, the block
    // it starts is still checked in full, and one forgotten closer does not hide the errors behind
    // it.
    if (is_block_opener(t)) {
      close_ifs(depth + 1);
      add(reader_line(), "unexpected " + quoted(keyword(t)) + ": " + name + " of line " +
                             std::to_string(line) + " is not closed by " + keyword(closer),
          quoted(keyword(t)) + " war unerwartet");
      unget_token(t);
      break;
    }
    // Guarded one statement at a time, so a faulty statement costs only the rest of its line and
    // the block goes on to its closer.
    guarded([&] {
      // Jumps and labels come before the test for unreachable code: a label must be seen there,
      // since it is what ends the unreachable stretch.
      if (t == TOK_GOTO) {
        record_jump();
        return;
      }
      if (t == TOK_LABEL_DEF) {
        record_label();
        return;
      }
      // Such a statement is not examined; the tokens it consists of pass through this loop one by
      // one.
      if (script_check.walk.unreachable) return;
      uint32_t at = reader_line();
      if (statement(t)) return;
      if (conditional(context, t)) return;
      // The attempts above may have read on to a later line. Setting the line back makes the
      // finding name the one where the statement stands.
      reader_set_line(at);
      syntax_unexpected("%s", report_token_text(t));
    });
  }
  // Removes the block's own frame, which close_ifs(depth + 1) left in place.
  script_check.walk.frames.resize(depth);
}

// The statements every text block shows or runs.
bool text_statement(InstallContext* context, int t) { return simple_statement(context, t, true); }

void display_block(InstallContext* context) {
  block(context, TOK_DISPLAY, TOK_ENDDISPLAY, true, [context](int t) { return text_statement(context, t); });
}

// @EXECUTE in the finish block: its arguments only.
void execute_arguments(InstallContext* context) {
  // Two forms are accepted: parentheses with a command and an optional second string, or two
  // quoted strings with a comma between them, both of them required.
  if (skip_blanks() == '(') {
    char* command = nullptr;
    char* extra = nullptr;
    parse_args(context, {arg_string(&command), arg_optional(), arg_string(&extra)});
    if (command) EMemFree(&command);
    if (extra) EMemFree(&extra);
    return;
  }
  if (skip_blanks() != '"') syntax_expected("Ein Betriebssystem Kommando");
  char* first = get_str(context, 1);
  expect_text(",");
  if (skip_blanks() != '"') syntax_expected("Ein Betriebssystem Kommando");
  char* second = get_str(context, 1);
  EMemFree(&first);
  EMemFree(&second);
}

void finish_block(InstallContext* context) {
  // Labels and jumps recorded while this is set are marked as belonging to the finish block, which
  // is what check_jumps compares.
  script_check.walk.in_finish = true;
  block(context, TOK_FINISH, TOK_ENDFINISH, true, [context](int t) {
    if (t == TOK_EXECUTE) {
      execute_arguments(context);
      return true;
    }
    return text_statement(context, t);
  });
  script_check.walk.in_finish = false;
}

void groups_block(InstallContext* context, int opener, int closer, int item) {
  // Serves both @GETGROUPS and @GETOPTION, which differ in the item: @SET takes a letter before
  // its string, @OPTION a number.
  block(context, opener, closer, true, [item, context](int t) {
    if (t == TOK_PROMPT) {
      string_after_equals(context);
    } else if (t == TOK_CHECKBOX) {
    } else if (t == item && item == TOK_SET) {
      int c = skip_blanks();
      if (!is_letter(c)) syntax_expected("Ein einer Gruppe zugeordneter Buchstabe");
      // skip_blanks only looked at the letter; this consumes it, so that the = comes next.
      readch(1);
      string_after_equals(context);
    } else if (t == item) {
      int32_t n = read_number("@Option", 0, 65535);
      // A negative result cannot be a number in the range from 0, and it is reported as the end of
      // the data.
      if (n < 0) syntax_unexpected("%s", END_OF_DATA_TEXT);
      string_after_equals(context);
    } else {
      return text_statement(context, t);
    }
    return true;
  });
}

// The variable a @GETOUTDRIVE/@GETSUBDIR block may name right after its keyword.
void block_variable(InstallContext* context) {
  if (skip_blanks() != '@') return;
  int t = get_token(context, 1);
  // Only the name of an existing variable is consumed. Any other token goes back and is read as
  // the first statement of the block.
  if (t == TOK_NAME && lookup_var(token_text())) return;
  unget_token(t);
}

void outdrive_block(InstallContext* context) {
  block_variable(context);
  block(context, TOK_GETOUTDRIVE, TOK_ENDOUTDRIVE, true, [context](int t) {
    if (t == TOK_PROMPT) {
      string_after_equals(context);
    } else if (t == TOK_SUPPRESS) {
      int c = skip_blanks();
      if (c != '(') {
        c = readch(1);
        if (c == -1) syntax_unexpected("%s", END_OF_DATA_TEXT);
        if (!is_letter(c)) syntax_expected("%c als Parameter von %s", c, "@SUPPRESS");
      } else {
        // The values are read for their syntax and then dropped, since the check builds no drive
        // list.
        uint16_t value = 0, mask = 0;
        parse_args(context, {arg_word(&value), arg_optional(), arg_word(&mask)});
      }
    } else {
      return text_statement(context, t);
    }
    return true;
  });
}

void subdir_block(InstallContext* context) {
  block_variable(context);
  block(context, TOK_GETSUBDIR, TOK_ENDSUBDIR, true, [context](int t) {
    if (t == TOK_PROMPT || t == TOK_DEFAULT) {
      // The default is read and freed. Unlike the run, the check leaves @SUBDIR as it is.
      string_after_equals(context);
      return true;
    }
    return text_statement(context, t);
  });
}

// @GETSTRING @VAR ... @ENDSTRING, @GETINTEGER @VAR ... @ENDINTEGER.
void input_block(InstallContext* context, int opener, int closer, int16_t type, const char* expected) {
  // Guarded apart from the block. A missing or wrong variable becomes one finding, and the block
  // is still read up to its closer; otherwise its statements would all turn up as errors at the
  // top level.
  guarded([&] {
    if (skip_blanks() != '@') syntax_expected("%s", expected);
    int t = get_token(context, 1);
    Variable* v = t == TOK_NAME ? lookup_run(context, token_text(), 1) : nullptr;
    if (!v || v->type != type) syntax_unexpected("%s", token_text());
  });
  block(context, opener, closer, true, [type, context](int t) {
    if (t == TOK_PROMPT) {
      string_after_equals(context);
    } else if (t == TOK_DEFAULT) {
      expect_text("=");
      // A string variable takes a quoted default, an integer variable an expression.
      if (type == VAR_QSTRING) {
        char* s = get_str(context, 1);
        EMemFree(&s);
      } else {
        eval_expr(context);
      }
    } else {
      return text_statement(context, t);
    }
    return true;
  });
}

void vars_block(InstallContext* context) {
  block(context, TOK_DEFINEVARS, TOK_ENDVARS, false, [context](int t) {
    // Translates the type keyword; 0 stands for a token that is no type and sends it back to
    // block() as not taken.
    int16_t type = t == TOK_INTEGER ? VAR_INTEGER : t == TOK_DIR ? VAR_DIR : t == TOK_DRIVE ? VAR_DRIVE
                   : t == TOK_QSTRING ? VAR_QSTRING : t == TOK_BYTE ? VAR_BYTE : 0;
    if (!type) return false;
    expect_text("@");
    char* ident = read_ident();
    if (!ident || !*ident) syntax_expected("variable identifier");
    std::string name = "@";
    // Names are stored in upper case with the @ in front, so count becomes @COUNT.
    for (const char* p = ident; *p; ++p) name += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
    EMemFree(&ident);
    // Cut before the duplicate test, so two names that differ only beyond the limit count as the
    // same variable.
    if (name.size() > TOKEN_TEXT_MAX) name.resize(TOKEN_TEXT_MAX);
    if (lookup_var(name.c_str()))
      fatal_message("Creating duplicate variable with the name %s", name.c_str());
    // The variable is really created, because later statements of the script are checked by
    // looking it up.
    insert_var(name.c_str(), type, 0);
    set_token_text(name.c_str());
    // The token text was set to the new name, so assign handles the rest of the definition as if
    // that name had just been read.
    assign(context, TOK_NAME);
    return true;
  });
}

void check_simulate_block(InstallContext* context) {
  Variable* sim = lookup_or_fail("SIMULATE");
  // The variable is 1 while the statements of the block are read and goes back to 0 after it,
  // however the block ended.
  sim->value = 1;
  block(context, TOK_SIMULATE, TOK_ENDSIMULATE, false,
        [context](int t) { return assign(context, t) != 0; });
  sim->value = 0;
}

void project_block(InstallContext* context) {
  block(context, TOK_DEFINEPROJECT, TOK_ENDPROJECT, false, [context](int t) {
    switch (t) {
      case TOK_GROUP:
        expect_text("=");
        if (skip_blanks() != '"') syntax_expected("the project default group(s)");
        {
          char* letters = get_str(context, 1);
          EMemFree(&letters);
        }
        return true;
      case TOK_VERIFY: case TOK_TERSE: return true;
      case TOK_REQUIRES: {
        int c = skip_blanks();
        // @REQUIRES takes either @HARDDISK or a number of up to 2147483647.
        if (c == '@') {
          int r = get_token(context, 1);
          if (r != TOK_HARDDISK) syntax_unexpected("%s", report_token_text(r));
          return true;
        }
        if (c == -1) syntax_expected("a project file space requirement number");
        read_number("@Requires", 0, 2147483647);
        return true;
      }
    }
    // What is no keyword of the block may be an assignment. If it is not, the 0 becomes false and
    // block() tries a conditional next.
    return assign(context, t) != 0;
  });
}

// The quoted string of @PATH, @VERBATIM (with an optional "=") and @DEVICE (with "=").
std::string system_string(InstallContext* context, bool equals_optional, const char* what) {
  // With an optional sign both "text" and = "text" pass: a quote skips the branch, while an = is
  // consumed and the next character looked at. For @DEVICE the branch is entered in either case,
  // so a bare quote is refused.
  int c = skip_blanks();
  if (c != '"' || !equals_optional) {
    if (c != '=') syntax_expected("=");
    readch(1);
    c = skip_blanks();
  }
  if (c != '"') syntax_expected("%s", what);
  char* text = get_str(context, 1);
  std::string value = text;
  EMemFree(&text);
  return value;
}

// The word must be given in upper case, since only the text is converted. With the blank included
// in "SET ", the line "set a=b" matches and "SETUP" does not.
bool starts_with_word(const std::string& text, const char* word) {
  size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (to_upper_ascii(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

// @SETAUTOEXEC and @SETCONFIG with their statements' values.
void system_block(InstallContext* context, int opener, int closer) {
  // Kept outside the statement function and captured by reference, so it lasts from one statement
  // to the next but starts anew with each block.
  bool path_seen = false;
  block(context, opener, closer, false, [opener, &path_seen, context](int t) {
    // One function reads both blocks. A keyword that belongs to the other one returns false and is
    // reported as unexpected.
    bool autoexec = opener == TOK_SETAUTOEXEC;
    switch (t) {
      case TOK_OVERWRITE: case TOK_ASKOVERWRITE: case TOK_DISKPROTO: case TOK_SCREENPROTO:
      case TOK_TERSE:
        return true;
      case TOK_PATH:
        if (!autoexec) return false;
        system_string(context, true, "a PATH node");
        // Raised after the string has been read, so what is left for recover() is only the rest of
        // the line.
        if (path_seen) fatal_message("only 1 PATH command allowed");
        path_seen = true;
        return true;
      case TOK_VERBATIM: {
        if (!autoexec) return false;
        std::string line = system_string(context, true, "a quoted text string");
        if (starts_with_word(line, "SET "))
          fatal_message("Do not use @Verbatim for SET commands; use @SetReplace()");
        if (starts_with_word(line, "PATH ")) fatal_message("Do not use @Verbatim for PATH commands; use @Path");
        // Added directly and not raised, so reading goes on without skipping anything. A line of
        // 128 characters passes and one of 129 gives the finding.
        if (line.size() > 128) add(reader_line(), "@Verbatim string too long (the line is left out)",
                                   "@Verbatim string too long.");
        return true;
      }
      case TOK_SETREPLACE: case TOK_SETAPPEND: case TOK_SETPREPEND: {
        if (!autoexec) return false;
        char* name = nullptr;
        char* value = nullptr;
        parse_args(context, {arg_string(&name), arg_string(&value)});
        bool path = name && same_text_ci(name, "PATH");
        // Both strings are freed before the report, because the report does not return.
        if (name) EMemFree(&name);
        if (value) EMemFree(&value);
        if (path) fatal_message("Don't use an @Set... on the PATH variable; use @Path instead.");
        return true;
      }
      case TOK_FILES:
        if (autoexec) return false;
        expect_text("=");
        read_number("@Files", 8, 255);
        return true;
      case TOK_BUFFERS:
        if (autoexec) return false;
        expect_text("=");
        read_number("@Buffers", 1, 99);
        return true;
      case TOK_LASTDRIVE: {
        if (autoexec) return false;
        expect_text("=");
        skip_blanks();
        int c = readch(1);
        if (c == -1) syntax_unexpected("Dateiende");
        if (!is_letter(c)) syntax_unexpected("%c as a parameter to %s", c, "@LASTDRIVE");
        return true;
      }
      case TOK_DEVICE:
        if (autoexec) return false;
        system_string(context, false, "ein DEVICE Name");
        return true;
    }
    return false;
  });
}

// --- The disk block ------------------------------------------------------------------------

// One output target, read as the pass reads it (without placing the file anywhere).
void output_target(InstallContext* context, bool outabs) {
  std::string path;
  skip_blanks();
  for (;;) {
    int c = readch(1);
    if (c == '"') {
      unreadch(c);
      char* text = get_str(context, 1);
      EMemFree(&text);
      if (readch(1) != ':') syntax_expected("%s", ":");
      // A quoted disk label and its colon may precede the path, which starts afresh behind them.
      path.clear();
    } else if (c == '*') {
      if (outabs) syntax_unexpected("* used with @OutAbs");
      path += 'N';
    } else if (c == ':') {
      // A colon is accepted only after exactly one letter: "A:" passes, "AB:" and a second colon
      // do not.
      if (path.size() != 1 || !is_letter(static_cast<unsigned char>(path[0]))) syntax_unexpected("%s", ":");
      path += ':';
    } else if (c == '@') {
      unreadch('@');
      int t = get_token(context, 1);
      if (t == TOK_ATAT) {
        path += '@';
        continue;
      }
      if (t != TOK_NAME) syntax_unexpected("%s", token_text()[0] ? token_text() : token_name(t));
      std::string name = token_text();
      Variable* v = lookup_run(context, name.c_str(), 1);
      if (v && v->type == VAR_DIR) {
        if (outabs) syntax_unexpected("Subdirectory variable used with @OutAbs");
        path += "\\D";
      } else if (v && v->type == VAR_DRIVE) {
        // A drive variable can stand only at the beginning, and its own colon is read along with
        // it.
        if (!path.empty()) syntax_unexpected("Ausgabelaufwerk \":\"");
        if (readch(1) != ':') syntax_expected("%s", ":");
        path += "C:";
      } else {
        syntax_unexpected("%s", name.c_str());
      }
    } else if (c == '\\' || plain_path_char(c)) {
      path += static_cast<char>(c);
    } else {
      // The first character that cannot belong to a path ends the target and is left for the next
      // clause.
      unreadch(c);
      return;
    }
  }
}

// @FILE name and its clauses, as the pass reads an entry.
void file_entry(InstallContext* context) {
  CheckWalk& walk = script_check.walk;
  // The clauses may stretch over several lines; findings about the file should name the line of
  // its @FILE.
  uint32_t line = reader_line();
  int c = skip_blanks();
  if (c == -1 || !is_fname_char(c)) syntax_expected("ein Datei Name");
  char* read = get_fname(context, 1);
  std::string name;
  for (const char* p = read; *p; ++p) name += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  EMemFree(&read);
  // One closing dot is dropped, so "README." becomes README, and a name that was only a dot is
  // then refused as empty.
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) syntax_expected("ein Datei Name");
  bool member = walk.in_library;
  bool wildcard = name.find_first_of("?*") != std::string::npos;
  if (wildcard && !member) fatal_message("Ambiguous filenames may only be used for files in a library");
  // The entry takes the disk label and library in force at this point, so a file read before the
  // @LABEL of its disk carries an empty label. It joins the list when its clauses end; one that
  // raises a report among them is not added and gets no media check, except at the end of the
  // script.
  CheckSource source{line, walk.disk_label, member ? walk.library : "", name, wildcard, false, 0};

  // Starts below the lowest class, so the first output clause is accepted whatever its class.
  int32_t size_class = -1;
  for (;;) {
    int t = get_token(context, 1);
    switch (t) {
      case TOK_ENDDISK: case TOK_FILE: case TOK_BEGINLIB: case TOK_ENDLIB: case TOK_DISPLAY:
        // These tokens end the entry but belong to the disk block, which reads them next.
        unget_token(t);
        walk.sources.push_back(source);
        return;
      case TOK_CRC: {
        int32_t crc = read_number("@CRC", 0, 65535);
        // A CRC of 0 is refused for a file on the disk itself but accepted for a library member.
        if (!member && crc == 0) syntax_expected("CRC Nummer");
        continue;
      }
      case TOK_GROUP: {
        char* letters = read_ident();
        bool none = !letters[0];
        EMemFree(&letters);
        if (none) syntax_expected("group letter(s)");
        continue;
      }
      case TOK_OPTION: read_number("@Option", 0, 65535); continue;
      case TOK_SIZE:
        // The literal is split because the e after \xE1 is a hexadecimal digit and would otherwise
        // become part of the escape.
        if (skip_blanks() == -1) syntax_expected("eine Datei Gr\x94\xE1" "e");
        source.size = static_cast<uint32_t>(read_number("@Size", 0, 2147483647));
        source.size_given = true;
        continue;
      case TOK_DECOMPRESS: case TOK_OVERWRITE: case TOK_ASKOVERWRITE: case TOK_NOOVERWRITE:
        continue;
      default: break;
    }
    int32_t clause = clause_class(t);
    if (clause < 0) {
      if (conditional(context, t)) continue;
      // The script ends inside the entry: the file is kept for the media check before the report
      // leaves the function.
      if (t == TOK_EOF) walk.sources.push_back(source);
      syntax_unexpected("%s", report_token_text(t));
    }
    // Each output clause needs a higher class than the one before: 1 then 3 passes, while 3 then 3
    // or 3 then 2 is reported.
    if (clause <= size_class) syntax_unexpected("@Outxxx commands are not in ascending order");
    size_class = clause;
    output_target(context, t == TOK_OUTABS);
  }
}

void disk_block(InstallContext* context) {
  // Cleared for each disk block, so that a label or an unclosed library of the previous disk does
  // not carry over.
  script_check.walk.disk_label.clear();
  script_check.walk.disk_labelled = false;
  script_check.walk.in_library = false;
  uint32_t line = reader_line();
  block(context, TOK_DEFINEDISK, TOK_ENDDISK, false, [context](int t) {
    switch (t) {
      case TOK_LABEL: {
        expect_text("=");
        char* text = get_str(context, 1);
        script_check.walk.disk_label = text;
        script_check.walk.disk_labelled = true;
        EMemFree(&text);
        return true;
      }
      case TOK_FILE: file_entry(context); return true;
      case TOK_BEGINLIB: {
        if (script_check.walk.in_library) syntax_unexpected("%s", "@BEGINLIB");
        int c = skip_blanks();
        if (c == -1 || !is_fname_char(c)) syntax_expected("ein Bibliothek Dateiname");
        char* text = get_fname(context, 1);
        char* name = library_name(text);
        EMemFree(&text);
        script_check.walk.library = name;
        EMemFree(&name);
        // From here on file_entry treats each file as a member of this library, which also permits
        // wildcards in its name.
        script_check.walk.in_library = true;
        return true;
      }
      case TOK_ENDLIB:
        if (!script_check.walk.in_library) syntax_unexpected("%s", "@ENDLIB");
        script_check.walk.in_library = false;
        return true;
    }
    return false;
  });
  // @ENDDISK's own checks (the block has just read it, or the script ended).
  if (script_check.walk.in_library) add(line, "the library of this disk block is not closed by @ENDLIB",
                           "\"@ENDLIB\" war erwartet aber wurde nicht gefunden");
  // Can be decided only once the block has been read, as @LABEL may stand anywhere in it. The
  // finding names the line of @DEFINEDISK.
  if (!script_check.walk.disk_labelled)
    add(line, "the disk block has no @LABEL", "\"@LABEL\" war erwartet aber wurde nicht gefunden");
}

// --- @CHAIN ------------------------------------------------------------------------------

void chain(InstallContext* context) {
  CheckWalk& walk = script_check.walk;
  uint32_t line = reader_line();
  char* label = nullptr;
  char* file = nullptr;
  char* name = nullptr;
  // The file and the name may be missing, in which case their pointers stay null. The label and
  // the file are kept for check_sources; the third string is only read.
  parse_args(context, {arg_string(&label), arg_optional(), arg_string(&file), arg_string(&name)});
  walk.chains.push_back({line, label ? label : "", file ? file : ""});
  if (label) EMemFree(&label);
  if (file) EMemFree(&file);
  if (name) EMemFree(&name);
}

// --- The statement loop -------------------------------------------------------------------

void top_statement(InstallContext* context, int t) {
  // The blocks are called unguarded because block() guards each statement by itself. A guard
  // around a whole block would end it at its first error.
  switch (t) {
    case TOK_DEFINEDISK: disk_block(context); return;
    case TOK_DEFINEPROJECT: project_block(context); return;
    case TOK_FINISH: finish_block(context); return;
    case TOK_DISPLAY: display_block(context); return;
    case TOK_DEFINEVARS: vars_block(context); return;
    case TOK_GETSTRING:
      input_block(context, TOK_GETSTRING, TOK_ENDSTRING, VAR_QSTRING, "a string variable name");
      return;
    case TOK_GETINTEGER:
      input_block(context, TOK_GETINTEGER, TOK_ENDINTEGER, VAR_INTEGER, "an integer variable name");
      return;
    case TOK_SIMULATE: check_simulate_block(context); return;
    case TOK_GETGROUPS: groups_block(context, TOK_GETGROUPS, TOK_ENDGROUPS, TOK_SET); return;
    case TOK_GETOPTION: groups_block(context, TOK_GETOPTION, TOK_ENDOPTION, TOK_OPTION); return;
    case TOK_GETOUTDRIVE: outdrive_block(context); return;
    case TOK_GETSUBDIR: subdir_block(context); return;
    case TOK_SETAUTOEXEC: system_block(context, TOK_SETAUTOEXEC, TOK_ENDAUTOEXEC); return;
    case TOK_SETCONFIG: system_block(context, TOK_SETCONFIG, TOK_ENDCONFIG); return;
  }
  guarded([&] {
    switch (t) {
      case TOK_CHAIN: chain(context); return;
      case TOK_GOTO: record_jump(); return;
      case TOK_LABEL_DEF: record_label(); return;
    }
    if (script_check.walk.unreachable) return;
    uint32_t line = reader_line();
    // The order matters: assign sees the token first, then the simple statements, then the
    // conditionals, and only a token that all three refuse is reported.
    if (assign(context, t)) return;
    if (simple_statement(context, t, false)) return;
    if (conditional(context, t)) return;
    reader_set_line(line);
    syntax_unexpected("%s", report_token_text(t));
  });
}

// --- What only the whole script shows -----------------------------------------------------

void check_jumps() {
  CheckWalk& walk = script_check.walk;
  for (const CheckJump& j : walk.jumps) {
    // Each label maps to whether it lies in the finish block. A jump is accepted when both lie
    // inside or both outside; the two mixed cases get messages of their own, and a name not in the
    // map has no label at all.
    auto found = walk.labels.find(j.var);
    if (found == walk.labels.end()) {
      add(j.line, "@GOTO to a label that does not exist: " + j.written,
          "@Goto() label \"" + j.written + "\" not found");
    } else if (j.in_finish && !found->second) {
      add(j.line, "@GOTO inside the finish block to a label outside it: " + j.written,
          "No destination for local @Goto inside @Finish block");
    } else if (!j.in_finish && found->second) {
      add(j.line, "@GOTO into the finish block: " + j.written,
          "Cannot use @Goto to exit the @Finish block");
    }
  }
}

// The media of the input drive by their DISK.ID labels.
struct Medium {
  int index;
  std::string product;
  std::string label;
};

std::vector<Medium> read_media(char drive) {
  std::vector<Medium> media;
  int d = to_upper_ascii(drive) - 'A';
  int count = dos_media_count(d);
  // A drive without exchangeable media has a count of 0 and is still read once, with whatever is
  // in it.
  for (int i = 0; i < std::max(count, 1); ++i) {
    if (count > 0) dos_insert_media(d, i);
    char product[DISK_LABEL_SIZE] = "";
    char version[DISK_LABEL_SIZE] = "";
    char label[DISK_LABEL_SIZE] = "";
    if (read_id(drive, product, sizeof product, version, sizeof version, label, sizeof label) == 1)
      media.push_back({i, product, label});
    // A failed read is expected for a disk without an ID and must not leave its error behind for
    // later DOS calls.
    dos_set_last_error(0);
  }
  return media;
}

// The medium with that label, one of the script's own product first.
const Medium* medium_of(const std::vector<Medium>& media, const std::string& label) {
  Variable* name = lookup_var("@NAME");
  const char* product = name && name->text ? name->text : "";
  const Medium* any = nullptr;
  for (const Medium& m : media) {
    if (!same_text_ci(m.label.c_str(), label.c_str())) continue;
    // Several products may use the same label, so a disk of this script's @NAME wins at once;
    // otherwise the first disk with the label is used. The pointer refers into the caller's list,
    // which has to stay unchanged while it is in use.
    if (same_text_ci(m.product.c_str(), product)) return &m;
    if (!any) any = &m;
  }
  return any;
}

bool put_in(char drive, const Medium& m) {
  int d = to_upper_ascii(drive) - 'A';
  // Only a drive with exchangeable media needs the change; in another one the disk is already in
  // place.
  if (dos_media_count(d) > 0) dos_insert_media(d, m.index);
  return true;
}

std::string on_drive(char drive, const std::string& name) {
  // With drive A, "X.DAT" and "\X.DAT" both become "A:\X.DAT", while "C:\X.DAT" keeps its own
  // drive.
  if (name.size() >= 2 && name[1] == ':') return name;
  return std::string{drive, ':', '\\'} + (name[0] == '\\' ? name.substr(1) : name);
}

// The member headers of a library (whole files and fragments).
std::vector<SubFileHeader> library_members(const std::string& path) {
  // Walks from header to header, stepping over the stored data in between. A file that cannot be
  // opened gives an empty list, and an unreadable header ends the walk with the members found so
  // far.
  std::vector<SubFileHeader> members;
  int handle = dos_open(path.c_str(), DOS_READ);
  if (handle < 0) return members;
  uint32_t size = dos_file_size(handle);
  uint32_t at = 0;
  while (at + SUB_HEADER_SIZE <= size) {
    uint8_t raw[SUB_HEADER_SIZE];
    if (dos_seek(handle, static_cast<int32_t>(at), DOS_SEEK_SET) < 0) break;
    int32_t got = dos_read(handle, raw, SUB_HEADER_SIZE);
    SubFileHeader h{};
    if (got < 4 || sub_header_parse(raw, static_cast<uint32_t>(got), &h) != HEADER_OK) break;
    members.push_back(h);
    // The next header follows directly after this member's stored bytes, so the position depends
    // on each stored_size being right.
    at += SUB_HEADER_SIZE + h.stored_size;
  }
  dos_close(handle);
  return members;
}

void check_sources(char drive) {
  CheckWalk& walk = script_check.walk;
  std::vector<Medium> media = read_media(drive);
  // Each library is read once and kept under its disk label and name, because many entries usually
  // refer to the same one.
  std::map<std::string, std::vector<SubFileHeader>> libraries;
  std::map<std::string, bool> missing_disks;
  for (const CheckSource& s : walk.sources) {
    const Medium* m = medium_of(media, s.disk_label);
    if (!m) {
      // The first lookup creates the entry as false, so a missing disk is reported for its first
      // file only; the other files of that disk are passed over in silence.
      if (!missing_disks[s.disk_label])
        add(s.line, std::string("no disk labelled \"") + s.disk_label + "\" in drive " + drive + ":");
      missing_disks[s.disk_label] = true;
      continue;
    }
    // Repeated for each source, since the previous one may have left another disk in the drive.
    put_in(drive, *m);
    if (s.library.empty()) {
      int handle = dos_open(on_drive(drive, s.name).c_str(), DOS_READ);
      if (handle < 0) {
        add(s.line, "source " + s.name + " is not on the disk \"" + s.disk_label + "\"");
        dos_set_last_error(0);
        continue;
      }
      dos_close(handle);
      continue;
    }
    std::string key = s.disk_label + "|" + s.library;
    if (!libraries.count(key)) {
      uint16_t attributes = 0;
      if (dos_get_attributes(on_drive(drive, s.library).c_str(), &attributes) != 0) {
        add(s.line, "library " + s.library + " is not on the disk \"" + s.disk_label + "\"");
        dos_set_last_error(0);
      }
      // A missing library is stored too, as an empty list, so its further members do not report it
      // again.
      libraries[key] = library_members(on_drive(drive, s.library));
    }
    const std::vector<SubFileHeader>& members = libraries[key];
    if (members.empty()) continue;  // reported above, or a library without members
    // A member split into pieces has several headers of the same name. The one with the lowest
    // piece number is taken, whatever their order in the file.
    const SubFileHeader* found = nullptr;
    for (const SubFileHeader& h : members)
      if (dos_name_match(s.name.c_str(), h.name) && (!found || h.piece < found->piece)) found = &h;
    if (!found) {
      add(s.line, "member " + s.name + " is not in the library " + s.library);
    } else if (s.size_given && !s.wildcard && found->orig_size != s.size) {
      // Sizes are compared only for a plain name with a given @SIZE, since a wildcard may match
      // several members. The library's value is the unpacked size.
      add(s.line, "@SIZE " + std::to_string(s.size) + " of " + s.name + " differs from its size in " +
                      s.library + " (" + std::to_string(found->orig_size) + ")");
    }
  }
  for (const CheckChainTarget& c : walk.chains) {
    const Medium* m = medium_of(media, c.disk_label);
    // A file named with its own drive letter can be looked up without the labelled disk, so a
    // missing disk is no finding then.
    bool own_drive = c.file.size() >= 2 && c.file[1] == ':';
    if (!m && !own_drive) {
      add(c.line, "@CHAIN: no disk labelled \"" + c.disk_label + "\" in drive " + drive + ":");
      continue;
    }
    if (m) put_in(drive, *m);
    // A @CHAIN without a file name is checked against the default script name.
    std::string file = c.file.empty() ? std::string("DORVANT.DAT") : c.file;
    uint16_t attributes = 0;
    if (dos_get_attributes(on_drive(drive, file).c_str(), &attributes) != 0) {
      add(c.line, "@CHAIN: the script " + file + " is not on the disk \"" + c.disk_label + "\"");
      dos_set_last_error(0);
    }
  }
}

}  // namespace

const std::vector<CheckFinding>& check_script(InstallContext* context, char in_drive, bool media) {
  // Expects the reader to be open on the script. The catcher and the quiet handlers are set before
  // the first token is read and reset at the end, after the media have been checked.
  script_check.walk = CheckWalk{};
  script_check.findings.clear();
  set_handlers_quiet(true);
  reports_set_catcher(catch_report);
  reset_reader();

  guarded([&] {
    int first = get_token(context, 1);
    if (first != TOK_DEFINEPROJECT) syntax_expected("@DEFINEPROJECT");
    // Given back so that the loop below reads the project block like any other. If the first token
    // is something else, that is one finding and the check goes on at the next line.
    unget_token(first);
  });
  for (;;) {
    int t = TOK_EOF;
    // A token that cannot be read becomes a finding, and since recover() has moved to the next
    // line, the loop can simply try again.
    if (!guarded([&] { t = get_token(context, 1); })) continue;
    if (t == TOK_EOF) break;
    top_statement(context, t);
  }
  // Depth 0 clears the whole stack, so each @IF still open at the top level is reported.
  close_ifs(0);
  dos_close(reader_handle());
  // The script is closed here, and -1 keeps the reader from using the old handle. A caller that
  // wants to run the script afterwards has to open it again.
  set_reader_handle(-1);

  check_jumps();
  if (media) check_sources(in_drive);
  reports_set_catcher(nullptr);
  set_handlers_quiet(false);
  // The jump and media findings were appended after those of the reading, so the list is out of
  // order. The stable sort keeps findings of the same line in the order they were made.
  std::stable_sort(script_check.findings.begin(), script_check.findings.end(),
                   [](const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; });
  return script_check.findings;
}

std::string format_finding(const char* script_name, const CheckFinding& finding) {
  std::string text = std::string(script_name) + ":" + std::to_string(finding.line) + ": " +
                     finding.message;
  if (!finding.german.empty()) text += " -- " + finding.german;
  return cp437_to_host_text(text);
}
