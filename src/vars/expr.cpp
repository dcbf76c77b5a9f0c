// Expression evaluator and conditional blocks.
#include "vars/expr.h"

#include <cstring>
#include <string>

#include "base/reports.h"
#include "script/links.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "vars/links.h"
#include "vars/state.h"

// Nesting of parse_expr calls (parentheses, unary operators, operands that run
// handlers which read expressions themselves). The evaluator recurses once per level,
// so a script could otherwise exhaust the machine stack.
constexpr int EXPR_MAX_DEPTH = 1000;


// Adds as unsigned because signed overflow is undefined in C++: 2147483647 + 1 gives -2147483648.
static int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
static int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
static int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
static int32_t wrap_neg(int32_t a) { return wrap_sub(0, a); }

// Rounds toward zero, so -7 / 2 is -3 with remainder -1. The divisor -1 is handled apart because
// INT32_MIN % -1 is undefined as well.
static int32_t divide(int32_t a, int32_t b, bool remainder) {
  if (b == 0) fatal_message("attempted division by zero");
  if (b == -1) return remainder ? 0 : wrap_neg(a);  // INT32_MIN / -1 wraps
  return remainder ? a % b : a / b;
}

// parse_expr takes an operator only when its number is below the current level, so a smaller
// number binds tighter. The result 0 means "no binary operator", so no level may have that value.
static int precedence(int token) {
  switch (token) {
    case TOK_MUL: case TOK_DIV: case TOK_MOD: return PREC_MUL;
    case TOK_PLUS: case TOK_MINUS: return PREC_ADD;
    case TOK_GT: case TOK_LT: case TOK_GE: case TOK_LE: return PREC_REL;
    case TOK_EQ: case TOK_NE: return PREC_EQ;
    case TOK_BITAND: return PREC_BITAND;
    case TOK_BITXOR: return PREC_BITXOR;
    case TOK_BITOR: return PREC_BITOR;
    case TOK_AND: return PREC_AND;
    case TOK_OR: return PREC_OR;
    default: return 0;
  }
}

static int32_t combine(int op, int32_t v, int32_t r) {
  switch (op) {
    case TOK_MUL: return wrap_mul(v, r);
    case TOK_DIV: return divide(v, r, false);
    case TOK_MOD: return divide(v, r, true);
    case TOK_PLUS: return wrap_add(v, r);
    case TOK_MINUS: return wrap_sub(v, r);
    case TOK_GT: return v > r;
    case TOK_LT: return v < r;
    case TOK_GE: return v >= r;
    case TOK_LE: return v <= r;
    case TOK_EQ: return v == r;
    case TOK_NE: return v != r;
    case TOK_BITAND: return v & r;
    case TOK_BITXOR: return v ^ r;
    case TOK_BITOR: return v | r;
    // Both operands are already evaluated when this runs, so a division by zero on the right is
    // fatal even if the left side is 0.
    case TOK_AND: return v == 0 ? 0 : (r != 0);
    // A non-zero left side is returned as it is: 5 or 0 gives 5, while 0 or 5 gives 1.
    case TOK_OR: return v != 0 ? v : (r != 0);
  }
  return v;
}

static bool same_text(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (to_upper_ascii(static_cast<unsigned char>(*a)) != to_upper_ascii(static_cast<unsigned char>(*b)))
      return false;
    // Testing one string for its end is enough, since strings of different length have already
    // failed the comparison above.
    if (*a == 0) return true;
  }
}

// The unexpected token of an expression; the end of the script has no text of its own.
[[noreturn]] static void unexpected_token(int t) {
  if (t == TOK_EOF) syntax_unexpected("end of file");
  syntax_unexpected("%s", token_text());
}

// A quoted string on the left: "text" == "text" or "text" != "text".
static int32_t string_comparison(InstallContext* context) {
  // Copied because the next get_token replaces the token text.
  std::string left = token_text();
  int op = get_token(context, 1);
  if (op != TOK_EQ && op != TOK_NE) syntax_expected("a == or != operator");
  if (get_token(context, 1) != TOK_QUOTED) syntax_expected("a quoted string");
  bool equal = same_text(left.c_str(), token_text());
  return op == TOK_EQ ? equal : !equal;
}

int32_t parse_operand(InstallContext* context) {
  // The expanded-memory figures the system built-ins answer are those of a PC without
  // EMS, fixed for the run: there is nothing to refresh before an operand is read.
  int t = get_token(context, 1);
  switch (t) {
    case TOK_NAME: {
      std::string name = token_text();
      Variable* v = lookup_run(context, name.c_str(), 1);
      if (!v) syntax_unexpected("%s", name.c_str());
      if (v->type == VAR_INTEGER) return v->value;
      // Drives and bytes count as their numeric value, so drive C is 67.
      if (v->type == VAR_DRIVE || v->type == VAR_BYTE) return v->small;
      syntax_unexpected("variable type");
    }
    case TOK_NUMBER:
      return token_value();
    case TOK_QUOTED:
      return string_comparison(context);
    case TOK_LETTER:
      return static_cast<unsigned char>(token_text()[0]);
    case TOK_MINUS:
      // The sign applies to the whole expression that follows, not just to the next operand: with
      // @A equal to 2, -@A + 3 is -(2 + 3) = -5. The negation below works the same way.
      return wrap_neg(parse_expr(context, PREC_ALL));
    case TOK_NOT:
      return parse_expr(context, PREC_ALL) == 0;
    case TOK_LPAREN: {
      int32_t v = parse_expr(context, PREC_ALL - 1);
      int close = get_token(context, 1);
      // The inner expression may also have stopped at a ':' or ','. That token is put back for the
      // caller, and the value is returned as if the parenthesis had been closed.
      if (close != TOK_RPAREN) {
        if (close == TOK_NAME)
          unreadstr(token_text());
        else
          unget_token(close);
      }
      return v;
    }
    case TOK_APOSTROPHE: {
      // Read raw so that the quoted character is taken as it stands; 'A' gives 65.
      int c = readch_raw();
      expect_text("'");
      return c;
    }
    default: {
      const char* text = token_text();
      if (is_letter(static_cast<unsigned char>(text[0])) && !is_letter(static_cast<unsigned char>(text[1]))) {
        int letter = to_upper_ascii(static_cast<unsigned char>(text[0]));
        // Only the first letter is the operand. For a text "c:" the value is 67 and ":" returns to
        // the script.
        std::string rest = text + 1;
        unreadstr(rest.c_str());
        return letter;
      }
      unexpected_token(t);
    }
  }
}

// The group and option tests after "[=" or "[!".
static int32_t membership(InstallContext* context, int32_t v, bool negate) {
  const VarsLinks& links = vars_state.links;
  int t = get_token(context, 1);
  if (t == TOK_GROUP) {
    if (v < 0 || v > 255) syntax_expected("a letter");
    // Without a linked test the answer is 0, "not a member", which the negated form turns into 1.
    v = links.group_test ? links.group_test(context, v) : 0;
  } else if (t == TOK_OPTION) {
    if (v < 0 || v > 65535) syntax_expected("a 16-bit integer");
    v = links.option_test ? links.option_test(context, static_cast<uint16_t>(v)) : 0;
  } else {
    syntax_expected("@Group or @Option");
  }
  if (negate) v = (v == 0);
  return v;
}

namespace {
// The depth lives in vars_state, so evaluations started by variable handlers count toward the same
// limit. The destructor lowers it on every return and when an error unwinds.
struct DepthGuard {
  DepthGuard() {
    if (++vars_state.expr.depth > EXPR_MAX_DEPTH) {
      --vars_state.expr.depth;  // no guard is made: the report's end unwinds past it
      fatal_message("Exceeded maximum recursion space for argument processing");
    }
  }
  ~DepthGuard() { --vars_state.expr.depth; }
};
}  // namespace

// Precedence climbing: in 2 + 3 * 4 the right side of '+' is parsed at PREC_ADD, takes the tighter
// '*' and returns 12, giving 14. In 10 - 4 - 3 the right side stops at the second '-', so the
// result is (10 - 4) - 3 = 3.
int32_t parse_expr(InstallContext* context, int level) {
  DepthGuard guard;
  int32_t v = parse_operand(context);
  for (;;) {
    int t = get_token(context, 1);
    if (t == TOK_RPAREN || t == TOK_COLON || (t == TOK_NAME && std::strcmp(token_text(), ",") == 0)) {
      // Whoever opened the parenthesis, ternary or list needs to see this token, so it is not
      // consumed here.
      unget_token(t);
      return v;
    }
    if (t == TOK_NUMBER) syntax_unexpected("number");
    if (int p = precedence(t)) {
      if (level <= p) {
        unget_token(t);
        return v;
      }
      int32_t r = parse_expr(context, p);
      v = combine(t, v, r);
      continue;
    }
    if (t == TOK_IN_GROUP || t == TOK_NOT_IN_GROUP) {
      if (level <= PREC_GROUP) {
        unget_token(t);
        return v;
      }
      // The test reads its own right side, so the result simply replaces v and the loop goes on.
      v = membership(context, v, t == TOK_NOT_IN_GROUP);
      continue;
    }
    if (t == TOK_QUESTION) {
      if (level <= PREC_TERNARY) {
        unget_token(t);
        return v;
      }
      // Both branches are evaluated before one is chosen, so handlers run and errors are raised in
      // either.
      int32_t a = parse_expr(context, PREC_TERNARY);
      if (get_token(context, 1) != TOK_COLON)
        syntax_expected("A ':' to finish the ternary operator; got %s", token_text());
      int32_t b = parse_expr(context, PREC_TERNARY);
      return v != 0 ? a : b;
    }
    unexpected_token(t);
  }
}

// The token that ends the expression, such as ')', is put back; the caller has to read it.
int32_t eval_expr(InstallContext* context) { return parse_expr(context, PREC_ALL); }

// Called when the block's own @IF, @ELSEIF or @ELSE has been read, so one @ENDIF is already owed.
// An @ELSE on the way is passed over.
void skip_to_endif(InstallContext* context) {
  // Iterative, so that deeply nested skipped blocks cannot exhaust the stack.
  long nesting = 1;
  while (nesting > 0) {
    int t = get_token(context, 0);
    if (t == TOK_IF)
      ++nesting;
    else if (t == TOK_ENDIF)
      --nesting;
    else if (t == TOK_EOF)
      syntax_unexpected("end of file");
  }
}

void parse_if(InstallContext* context) {
  for (;;) {
    expect_text("(");
    int32_t v = parse_expr(context, PREC_ALL);
    int t = get_token(context, 1);
    if (t != TOK_RPAREN) unget_token(t);
    // The true branch is left unread for the caller's statement loop; do_conditional deals with
    // the @ELSE or @ENDIF that closes it.
    if (v != 0) return;
    for (;;) {
      t = get_token(context, 0);
      if (t == TOK_IF) {
        // A nested block is skipped whole, otherwise its @ELSE would be taken for one of this
        // block.
        skip_to_endif(context);
      } else if (t == TOK_ELSEIF) {
        break;  // test its condition
      } else if (t == TOK_ELSE || t == TOK_ENDIF) {
        // After @ELSE the caller runs the branch that follows; after @ENDIF no branch was chosen.
        return;
      } else if (t == TOK_EOF) {
        syntax_unexpected("end of file");
      }
    }
  }
}

int do_conditional(InstallContext* context, int token) {
  switch (token) {
    case TOK_IF:
      parse_if(context);
      return 1;
    case TOK_ENDIF:
      return 1;
    case TOK_ELSEIF:
    case TOK_ELSE:
      // parse_if consumes the @ELSE of a false condition itself, so meeting one here means a taken
      // branch has just ended and the rest is skipped.
      skip_to_endif(context);
      return 1;
  }
  return 0;
}

// Gives the script code a callback, through which it can evaluate expressions.
void link_expressions() { link_script_eval_expr(eval_expr); }
