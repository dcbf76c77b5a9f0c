// Assignment, declaration, simulation and input statements.
#include "vars/assign.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "screen/input.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "vars/expr.h"
#include "vars/links.h"
#include "vars/state.h"
#include "vars/simple.h"

// Runs the script statements that give variables their values: plain assignment, declaration
// blocks, simulation blocks and the two interactive input blocks. assign looks ahead for '='
// before it consumes anything, then hands the next character, still unread, to the helper for the
// target's type. A declaration inserts its variable and calls assign for an optional first value,
// and the simulation block calls assign for its statements. The block loops pass @IF tokens to
// do_conditional and end early on @GOTO, which they put back for the code that called them. Shared
// state is the current token text and vars_state.
constexpr int32_t NUMBER_LIMIT = 2147483647;
constexpr size_t TRIM_DIR_SIZE = 255;
constexpr size_t PROMPT_SIZE = 100;   // 99 characters of a prompt
constexpr size_t INPUT_MAX = 255;     // characters of a string input
constexpr int INTEGER_FIELD = 17;     // characters of a number input

const char* trim_dir(const char* text) {
  if (!text) return nullptr;
  // Allocated at the first call and kept in vars_state, so later calls reuse the same 255 bytes.
  if (!vars_state.trim_buffer) EMemCalloc(&vars_state.trim_buffer, TRIM_DIR_SIZE, 1, "trim_dir");
  std::strncpy(vars_state.trim_buffer, text, TRIM_DIR_SIZE - 1);
  // strncpy writes no terminator when the text fills the buffer, so the last byte is set by hand.
  vars_state.trim_buffer[TRIM_DIR_SIZE - 1] = 0;
  size_t len = std::strlen(vars_state.trim_buffer);
  // The length test keeps the root: "\DOS\" becomes "\DOS", but "\" stays as it is.
  if (len > 1 && vars_state.trim_buffer[len - 1] == '\\') vars_state.trim_buffer[len - 1] = 0;
  return vars_state.trim_buffer;
}

// Works from left to right: " c:dos ;x" is upper-cased, loses its leading blank, is cut at the
// next blank or ';' to "C:DOS", loses the drive, and gets its backslashes to become "\DOS\".
std::string normalise_dir(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c)));
  size_t start = 0;
  while (start < s.size() && is_blank(static_cast<unsigned char>(s[start]))) ++start;
  s.erase(0, start);
  size_t end = 0;
  while (end < s.size() && !is_blank(static_cast<unsigned char>(s[end])) && s[end] != ';') ++end;
  s.resize(end);
  // Has to follow the removal of leading blanks, because the drive is recognised by a ':' at index
  // 1.
  if (s.size() >= 2 && s[1] == ':') s.erase(0, 2);
  if (s.empty() || s[0] != '\\') s.insert(0, 1, '\\');
  // back() needs a non-empty string, which the line before guarantees.
  if (s.back() != '\\') s += '\\';
  return s;
}

static bool simulating() {
  Variable* sim = lookup_or_fail("SIMULATE");
  return sim->value != 0;
}

// Reads "@NAME" and returns the variable (handler run); a token that is no name is the
// unexpected-kind error quoting it, a missing name the error `missing`.
static Variable* source_variable(InstallContext* context, bool missing_is_unexpected) {
  int t = get_token(context, 1);
  if (t != TOK_NAME) syntax_unexpected("%s", token_text());
  // Copied first, since a handler started by lookup_run may read more script text and the error
  // must still quote this name.
  std::string name = token_text();
  Variable* v = lookup_run(context, name.c_str(), 1);
  if (!v && missing_is_unexpected) syntax_unexpected("%s", name.c_str());
  // With missing_is_unexpected false this can be nullptr, so such callers test the result before
  // using it.
  return v;
}

// c is a look-ahead that is still unread: each branch reads the value from the script from its
// first character on.
static void assign_integer(InstallContext* context, Variable* target, int c) {
  int32_t value = 0;
  if (c == '@') {
    Variable* v = source_variable(context, false);
    if (!v || (v->type != VAR_INTEGER && v->type != VAR_BYTE)) syntax_expected("An @Integer or @Byte Type");
    value = v->type == VAR_INTEGER ? v->value : v->small;
  } else if (c == '(') {
    // The parenthesis is consumed here, and eval_expr puts back the ')' it stops at, which is why
    // one more token is read afterwards.
    expect_text("(");
    value = eval_expr(context);
    get_token(context, 1);  // the closing parenthesis
  } else if (is_digit(c) || c == '-') {
    value = read_number(target->name, -NUMBER_LIMIT, NUMBER_LIMIT);
  } else {
    syntax_unexpected("Character '%c'in rvalue for @Integer assignment", static_cast<char>(c));
  }
  // A byte target keeps the low 8 bits of the value: 300 is stored as 44 and -1 as 255.
  if (target->type == VAR_INTEGER)
    target->value = value;
  else
    target->small = static_cast<uint8_t>(value);
}

// A @QString accepts a quoted string or another @QString and stores it unchanged. A @Dir also
// accepts either kind of variable, but its text passes through normalise_dir first.
static void assign_text(InstallContext* context, Variable* target, int c) {
  std::string value;
  if (target->type == VAR_QSTRING) {
    if (c == '@') {
      Variable* v = source_variable(context, true);
      if (v->type != VAR_QSTRING) syntax_expected("@QString Type variable");
      // The text is copied out before var_set_text runs, so a variable may be assigned to itself.
      value = v->text ? v->text : "";
    } else {
      if (c != '"') syntax_expected("Definition for %s", target->name);
      char* s = get_str(context, 1);
      value = s;
      // get_str hands over an allocated string that the caller has to free.
      EMemFree(&s);
    }
    var_set_text(target, value.c_str());
    return;
  }
  if (c == '@') {
    Variable* v = source_variable(context, true);
    if (v->type != VAR_DIR && v->type != VAR_QSTRING) syntax_expected("@Dir or @QString Type variable");
    value = v->text ? v->text : "";
  } else {
    if (c != '"') syntax_expected("A subdirectory");
    char* s = get_str(context, 1);
    value = s;
    EMemFree(&s);
  }
  var_set_text(target, normalise_dir(value.c_str()).c_str());
}

static void assign_drive(InstallContext* context, Variable* target, int c) {
  if (is_letter(c)) {
    // The letter was seen only as look-ahead, so it is consumed here.
    readch(1);
    target->small = static_cast<uint8_t>(to_upper_ascii(c));
  } else if (c == '(') {
    expect_text("(");
    // The expression yields a character code, cut to 8 bits: (65 + 2) gives 67, drive C.
    uint8_t letter = static_cast<uint8_t>(eval_expr(context));
    target->small = static_cast<uint8_t>(to_upper_ascii(letter));
    get_token(context, 1);  // the closing parenthesis
  } else if (c == '@') {
    Variable* v = source_variable(context, false);
    if (!v || (v->type != VAR_DRIVE && v->type != VAR_BYTE)) syntax_expected("A drive variable");
    target->small = v->small;
  } else {
    syntax_expected("A drive letter or a legal drive specifier");
  }
  // The output drive never names a drive beyond the last one that exists.
  if (std::strcmp(target->name, "@OUTDRIVE") == 0) {
    while (target->small >= 'A' && !vars_drive_exists(target->small)) --target->small;
  }
}

int assign(InstallContext* context, int token) {
  if (token != TOK_NAME) return 0;
  // Nothing has been consumed at this point, so the caller can still try the token as another
  // statement.
  if (peek_next() != '=') return 0;
  std::string name = token_text();
  // A read-only name is refused before its handler could run: a function's handler
  // would read (or act on) the script text after the name.
  Variable* v = lookup_var(name.c_str());
  // A read-only variable gets through only if it carries VAR_SIMULATE_OK and SIMULATE is non-zero,
  // as it is inside simulate_block.
  if (v && (v->flags & VAR_READ_ONLY) && !((v->flags & VAR_SIMULATE_OK) && simulating()))
    syntax_unexpected("Setting read-only variable %s", name.c_str());
  v = lookup_run(context, name.c_str(), 1);
  if (!v) fatal_message("Illegal variable reference: \"%s\"", name.c_str());
  expect_text("=");
  int c = skip_blanks();
  switch (v->type) {
    case VAR_INTEGER:
    case VAR_BYTE: assign_integer(context, v, c); break;
    case VAR_QSTRING:
    case VAR_DIR: assign_text(context, v, c); break;
    case VAR_DRIVE: assign_drive(context, v, c); break;
    default: return 0;
  }
  return 1;
}

static void declare(InstallContext* context, int16_t type) {
  expect_text("@");
  char* ident = read_ident();
  if (!ident || !*ident) syntax_expected("variable identifier");
  std::string name = "@";
  for (const char* p = ident; *p; ++p) name += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  EMemFree(&ident);
  // A longer name could never be written as a token; keep it within the token buffer.
  if (name.size() > TOKEN_TEXT_MAX) name.resize(TOKEN_TEXT_MAX);
  // Tested after the cut to TOKEN_TEXT_MAX, so two long names that differ only beyond that length
  // count as duplicates.
  if (lookup_run(context, name.c_str(), 1))
    fatal_message("Creating duplicate variable with the name %s", name.c_str());
  insert_var(name.c_str(), type, 0);
  // assign takes the target's name from the token text, so the new name is planted there. If no
  // '=' follows, assign reads nothing and the variable keeps its initial state.
  set_token_text(name.c_str());
  assign(context, TOK_NAME);
}

// Putting the token back lets the code that called the block read @GOTO itself; the block function
// must return right after this call.
static void goto_inside_block(int token) {
  unget_token(token);
  if (vars_state.links.set_goto_pending) vars_state.links.set_goto_pending();
}

void define_vars(InstallContext* context) {
  for (;;) {
    int t = get_token(context, 1);
    switch (t) {
      case TOK_INTEGER: declare(context, VAR_INTEGER); break;
      case TOK_DIR: declare(context, VAR_DIR); break;
      case TOK_DRIVE: declare(context, VAR_DRIVE); break;
      case TOK_QSTRING: declare(context, VAR_QSTRING); break;
      case TOK_BYTE: declare(context, VAR_BYTE); break;
      case TOK_ENDVARS: return;
      case TOK_GOTO: goto_inside_block(t); return;
      case TOK_EOF: syntax_unexpected("Datei Ende");
      default:
        // A true @IF returns here with its branch unread, so the declarations in it are handled by
        // this same loop.
        if (!do_conditional(context, t)) syntax_unexpected("%s", token_text());
    }
  }
}

void simulate_block(InstallContext* context) {
  Variable* sim = lookup_or_fail("SIMULATE");
  // lookup results for read-only names depend on this value through simulating(), so it must be
  // set before the first statement is read.
  sim->value = 1;
  for (;;) {
    int t = get_token(context, 1);
    if (t == TOK_EOF) syntax_unexpected("Datei Ende");
    if (t == TOK_GOTO) {
      goto_inside_block(t);
      break;
    }
    if (t == TOK_ENDSIMULATE) break;
    uint32_t line = reader_line();  // the look-ahead of assign may pass a line end
    if (!assign(context, t) && !do_conditional(context, t)) {
      reader_set_line(line);
      syntax_unexpected("%s", token_text());
    }
  }
  // Both ways out of the loop, @ENDSIMULATE and @GOTO, pass here. The value becomes 0, not what it
  // was before the block.
  sim->value = 0;
}

// Echoes the blanks after the keyword, then reads "@NAME": the variable to ask for.
static Variable* input_variable(InstallContext* context, int16_t type, const char* expected) {
  int c;
  while (is_blank(c = readch(1))) tty_putc(static_cast<uint8_t>(c));
  if (c != '@') syntax_expected("%s", expected);
  // The '@' goes back so that get_token can read the whole "@NAME" as one token.
  unreadch(c);
  int t = get_token(context, 1);
  Variable* v = t == TOK_NAME ? lookup_run(context, token_text(), 1) : nullptr;
  if (!v || v->type != type) syntax_unexpected("%s", token_text());
  return v;
}

// dest must have room for max + 1 bytes; a null text gives an empty string.
static void copy_cut(char* dest, const char* text, size_t max) {
  std::strncpy(dest, text ? text : "", max);
  dest[max] = 0;
}

// The block between the variable and the end keyword: free text is shown, @PROMPT and
// @DEFAULT set the question. Returns false when the block stopped at @GOTO.
template <typename DefaultReader>
static bool input_block(InstallContext* context, int end_token, const char* eof_text,
                        char* prompt, DefaultReader read_default) {
  for (;;) {
    int t = next_text_token(context, eof_text);
    if (t == end_token) return true;
    if (t == TOK_PROMPT) {
      expect_text("=");
      char* s = get_str(context, 1);
      copy_cut(prompt, s, PROMPT_SIZE - 1);
      EMemFree(&s);
    } else if (t == TOK_DEFAULT) {
      expect_text("=");
      // The caller supplies this step because a default is a quoted string for get_string and a
      // number for get_integer.
      read_default();
    } else if (t == TOK_GOTO) {
      goto_inside_block(t);
      return false;
    } else if (!do_simple(context, t, 1) && !do_conditional(context, t)) {
      syntax_unexpected("%s", token_text());
    }
  }
}

// Places input_window at the @LOCALWINDOW centre or the cursor, asks, and puts the
// window's centre back. Esc ends the installation.
static void ask(char* prompt, char* buffer, int max_length, int char_class) {
  int row = 0, col = 0;
  vars_dialog_centre(&row, &col);
  int old_row = window_centre_row(input_window), old_col = window_centre_col(input_window);
  // A row of 0 means that no centre was set, so the cursor position is used.
  if (row == 0) get_cursor(&row, &col);
  set_window_centre(input_window, row, col);
  int key = input_box(prompt, buffer, max_length, char_class);
  // Restored before the Esc test, so the window has its own centre back even when the run is
  // aborted.
  set_window_centre(input_window, old_row, old_col);
  if (key == FIELD_ESC) abort_run(false);
}

void get_string(InstallContext* context) {
  Variable* v = input_variable(context, VAR_QSTRING, "a string variable name");
  char value[INPUT_MAX + 1];
  char prompt[PROMPT_SIZE] = {};
  // The variable's present text is the first default; an @DEFAULT in the block overwrites it.
  copy_cut(value, v->text, INPUT_MAX);
  bool done = input_block(context, TOK_ENDSTRING, "end of file", prompt, [&] {
    char* s = get_str(context, 1);
    copy_cut(value, s, INPUT_MAX);
    EMemFree(&s);
  });
  // After @GOTO nothing is asked and the variable keeps its value.
  if (!done) return;
  if (!prompt[0]) std::strcpy(prompt, " Enter Text: ");
  ask(prompt, value, INPUT_MAX, CHARS_ANY);
  var_set_text(v, value);
  clear_viewport();
}

// The number at the start of an entry: blanks and tabs, an optional sign, digits;
// the rest is ignored. Wraps like every script integer.
static int32_t entry_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  // Unsigned arithmetic makes overflow well defined: "4294967297" wraps to 1, and "2147483648"
  // becomes -2147483648 in the final cast.
  uint32_t n = 0;
  while (is_digit(static_cast<unsigned char>(*text))) n = n * 10 + static_cast<uint32_t>(*text++ - '0');
  return static_cast<int32_t>(negative ? 0u - n : n);
}

void get_integer(InstallContext* context) {
  Variable* v = input_variable(context, VAR_INTEGER, "ein Integer-Variablen Name");
  // Holds 17 typed characters and the terminator with room to spare; a printed 32-bit number needs
  // at most 11 characters.
  char value[INTEGER_FIELD + 1 + 16];
  char prompt[PROMPT_SIZE] = {};
  std::snprintf(value, sizeof value, "%ld", static_cast<long>(v->value));
  bool done = input_block(context, TOK_ENDINTEGER, END_OF_DATA_TEXT, prompt, [&] {
    int32_t n = read_number("@Default", -NUMBER_LIMIT, NUMBER_LIMIT);
    std::snprintf(value, sizeof value, "%ld", static_cast<long>(n));
  });
  if (!done) return;
  if (!prompt[0]) std::strcpy(prompt, "Gebe eine Nummer ein:");
  ask(prompt, value, INTEGER_FIELD, CHARS_DIGITS);
  // An entry without digits stores 0, not the default that was offered.
  v->value = entry_number(value);
  clear_viewport();
}
