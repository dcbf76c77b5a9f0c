// Links from the script's argument reader to the expression evaluator, which sits
// above it (expressions read their operands through the tokenizer). The evaluator
// sets its entry when it starts (link_expressions in vars/expr.h calls
// link_script_eval_expr); an entry left empty is a fatal report when it is needed.
#pragma once
#include <cstdint>

struct InstallContext;

struct ScriptLinks {
  // Evaluates the integer expression at the current token.
  int32_t (*eval_expr)(InstallContext* context);
};
void link_script_eval_expr(int32_t (*eval_expr)(InstallContext* context));
