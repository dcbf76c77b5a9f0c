// Argument lists and unquoted file names.
#include "script/args.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/reports.h"
#include "script/links.h"
#include "script/reader.h"
#include "script/state.h"
#include "script/store.h"
#include "script/tokenizer.h"

// Reads the parts of a script statement that follow its name: a bracketed argument list driven by
// a table of kinds and destinations, a single string argument, or an unquoted file name.
// Characters are peeked first to choose a path, and what was only looked at stays in the stream
// for the reader or tokenizer that takes over. Variable references are looked up as they are met,
// and a wrong kind of variable goes to a syntax report. Strings handed out are new allocations
// that the caller frees.
static int next_char() { return skip_blanks(); }

// After a number argument: the token that ended the expression goes back to the stream
// as characters where it has a text of its own, so the comma and ")" rules see it.
static void give_back_terminator(InstallContext* context) {
  // Fetches the token through get_token, because a token held pending by the tokenizer is
  // invisible to skip_blanks and expect_text, which work on characters.
  int t = get_token(context, 1);
  if (t == TOK_RPAREN)
    unreadstr(")");
  else if (t == TOK_NAME)
    unreadstr(token_text());
  else
    unget_token(t);
}

// The peek leaves the character unread, so readch takes it literally, while for "@" get_token
// still sees the whole reference from its first character.
static char read_letter(InstallContext* context, int n, const char* name) {
  int c = next_char();
  if (c != '@') return static_cast<char>(readch(1));
  int t = get_token(context, 1);
  Variable* v = nullptr;
  if (t == TOK_NAME) v = lookup_run(context, token_text(), 1);
  if (!v || (v->type != VAR_DRIVE && v->type != VAR_BYTE))
    syntax_expected("Single letter or @Drive or @Byte variable\nfor argument %d in %s()", n, name);
  return static_cast<char>(v->small);
}

// Both accepted forms return a string the caller owns: get_str reads a quoted one, and a
// variable's text is copied so that freeing the result leaves the variable intact.
static char* read_string(InstallContext* context, int n, const char* name) {
  int c = next_char();
  if (c == '"') return get_str(context, 1);
  if (c != '@') syntax_expected("Quoted string or @QString variable for argument %d in %s()", n, name);
  int t = get_token(context, 1);
  Variable* v = nullptr;
  if (t == TOK_NAME) v = lookup_run(context, token_text(), 1);
  if (!v || v->type != VAR_QSTRING)
    syntax_expected("Unquoted string constant or @QString variable\nfor argument %d in %s()", n,
                    name);
  // A variable that holds no string gives none: a missing string, not an empty one.
  char* copy = nullptr;
  if (v->text) EMemPerm(&copy, v->text);
  return copy;
}

// Nesting of argument lists: a function's string argument may itself be a function call
// (@STRUPR(@STRUPR(...))), which recurses through the handlers without passing the
// string or expression limits, so a script could otherwise exhaust the machine stack.
constexpr int ARGS_MAX_DEPTH = 1000;

namespace {

// A number argument: the integer expression at the current token.
int32_t eval_number(InstallContext* context) {
  if (!lex.links.eval_expr) fatal_message("No expression evaluator is linked.");
  return lex.links.eval_expr(context);
}

struct ArgsDepthGuard {
  ArgsDepthGuard() {
    if (++lex.args_depth > ARGS_MAX_DEPTH) {
      --lex.args_depth;  // no guard is made: the report's end unwinds past it
      fatal_message("Exceeded maximum recursion space for argument processing");
    }
  }
  ~ArgsDepthGuard() { --lex.args_depth; }
};
}  // namespace

// Walks the specs in order, storing each value through its dest pointer, whose type must match the
// kind because the casts are unchecked. With two optional word arguments, "(,7)" leaves the first
// destination alone, stores 7 in the second and returns 1.
int parse_args(InstallContext* context, const ArgSpec* specs) {
  ArgsDepthGuard guard;
  char* name = nullptr;
  // Reading the arguments overwrites the token buffer, so the name is copied now for later
  // messages and freed before the return.
  EMemPerm(&name, token_text());
  expect_text("(");
  bool optional = false, any_read = false;
  int n = 0, count = 0;
  for (const ArgSpec* s = specs; s->kind >= 0; ++s) {
    if (s->kind == ARG_OPTIONAL) {
      optional = true;
      continue;
    }
    int c = next_char();
    if (any_read && c == ',') {
      expect_text(",");
      c = next_char();
    }
    if (optional && c == ')') break;
    // n is the argument's position for messages and also counts skipped ones; count covers only
    // those stored.
    ++n;
    if (optional && c == ',') {
      expect_text(",");
      continue;
    }
    switch (s->kind) {
      case ARG_LETTER:
        *static_cast<char*>(s->dest) = read_letter(context, n, name);
        break;
      case ARG_WORD: {
        int32_t v = eval_number(context);
        // The range is checked on the signed 32-bit value before narrowing; otherwise 65536 would
        // be stored as 0 and -1 as 65535.
        if (v < 0 || v > 65535)
          syntax_unexpected(
              "Argument %d in %s():\nInteger expression result %ld out of range\nMust be between 0 and %ld",
              n, name, static_cast<long>(v), 65535L);
        *static_cast<uint16_t*>(s->dest) = static_cast<uint16_t>(v);
        give_back_terminator(context);
        break;
      }
      case ARG_LONG:
        *static_cast<int32_t*>(s->dest) = eval_number(context);
        give_back_terminator(context);
        break;
      case ARG_STRING:
        *static_cast<char**>(s->dest) = read_string(context, n, name);
        break;
      default:
        fatal_message("parse_args: unknown argument kind %d", s->kind);
    }
    any_read = true;
    ++count;
  }
  skip_blanks();
  expect_text(")");
  EMemFree(&name);
  return count;
}

// An initializer list carries no end marker, so the specs are copied and arg_end() is appended to
// stop the loop of the pointer version.
int parse_args(InstallContext* context, std::initializer_list<ArgSpec> specs) {
  std::vector<ArgSpec> list(specs);
  list.push_back(arg_end());
  return parse_args(context, list.data());
}

// The bracketed form goes through parse_args, so the token buffer must still hold the statement's
// name when this is called.
char* parse_string_arg(InstallContext* context) {
  if (peek_next() == '"') {
    skip_blanks();
    return get_str(context, 1);
  }
  char* s = nullptr;
  parse_args(context, {arg_string(&s)});
  return s;
}

bool is_fname_char(int c) {
  if (c < 0) return false;
  if (c == 0xFF) return true;
  if (c >= 'A' && c <= 'Z') c += 32;
  // strchr also matches the terminating zero of the table, so a zero character has to be refused
  // before the search.
  if (c == 0) return false;
  static const char allowed[] =
      ".:\\/0123456789abcdefghijklmnopqrstuvwxyz$&#@!%'`()-{}_*?~^";
  return std::strchr(allowed, c) != nullptr;
}

// Collects characters until one that cannot belong to a name, which goes back to the stream, or
// until the buffer is full.
char* get_fname(InstallContext* context, int evaluate) {
  char buffer[FNAME_MAX + 1] = {};
  size_t p = 0;
  skip_blanks();
  bool stopped_on_char = false;
  int c = 0;
  while (p < FNAME_MAX) {
    c = readch(1);
    if (!is_fname_char(c)) {
      stopped_on_char = true;
      break;
    }
    if (c != '@') {
      buffer[p++] = static_cast<char>(c);
      continue;
    }
    // The "@" is given back so that the tokenizer can read the reference whole; "@@" then stands
    // for one literal "@".
    unreadch(c);
    int t = get_token(context, evaluate);
    if (t == TOK_ATAT) {
      buffer[p++] = '@';
    } else if (t == TOK_NAME) {
      std::string var_name = token_text();
      buffer[p] = 0;
      size_t taken = arg_push(buffer, ARG_STACK_SIZE);
      Variable* v = lookup_run(context, var_name.c_str(), evaluate);
      arg_pop(buffer, taken);
      // With any other evaluate value the reference is consumed but adds nothing to the name.
      if (evaluate == 1) {
        if (!v || (v->type != VAR_QSTRING && v->type != VAR_DIR))
          syntax_unexpected("%s", var_name.c_str());
        size_t len = v->text ? std::strlen(v->text) : 0;
        // Checked before copying: with 250 characters present, a text of 10 just fits and one of
        // 11 is fatal. The extra buffer byte is kept for the terminating zero.
        if (p + len > FNAME_MAX) fatal_message("filename too long");
        if (len) std::memcpy(buffer + p, v->text, len);
        p += len;
        buffer[p] = 0;
      }
    } else {
      syntax_unexpected("%s", token_text());
    }
  }
  // When the length limit ends the loop, no surplus character has been read, so there is nothing
  // to give back.
  if (stopped_on_char) {
    if (p == 0) syntax_unexpected("%s", "");
    unreadch(c);
  }
  buffer[p] = 0;
  char* result = nullptr;
  EMemPerm(&result, buffer);
  return result;
}
