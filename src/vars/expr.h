// Integer expressions read straight from the token stream by precedence climbing, and
// the conditional statements @IF, @ELSEIF, @ELSE and @ENDIF.
//
// Values are 32-bit signed and wrap. A chosen part of an @IF block is left in the
// stream for whoever reads statements; the parts not chosen are skipped by reading
// tokens without evaluating them.
#pragma once
#include <cstdint>

struct InstallContext;

// Precedence levels: a smaller number binds tighter; 255 accepts every operator.
enum : int {
  PREC_MUL = 3, PREC_ADD = 4, PREC_REL = 6, PREC_EQ = 7, PREC_BITAND = 8,
  PREC_BITXOR = 9, PREC_BITOR = 10, PREC_GROUP = 11, PREC_AND = 12, PREC_OR = 13,
  PREC_TERNARY = 14, PREC_ALL = 255,
};

// Reads a whole expression of the run's script.
int32_t eval_expr(InstallContext* context);

// Gives the script's argument reader this evaluator for its number arguments.
void link_expressions();
// One operand and then every binary operator that binds tighter than `level`.
int32_t parse_expr(InstallContext* context, int level);
int32_t parse_operand(InstallContext* context);

// @IF (condition): called after the @IF token.
void parse_if(InstallContext* context);
// Skips up to and including the @ENDIF that closes the current block.
void skip_to_endif(InstallContext* context);
// 1 when the token is @IF, @ELSEIF, @ELSE or @ENDIF and has been handled, else 0.
int do_conditional(InstallContext* context, int token);
