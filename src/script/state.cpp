// The script layer's state objects, its reset and the setting of its link.
#include "script/state.h"

#include "script/script.h"

ScriptLex lex;
VariableStore variable_store;

void link_script_eval_expr(int32_t (*eval_expr)(InstallContext* context)) {
  lex.links.eval_expr = eval_expr;
}

void script_reset() {
  lex = ScriptLex{};
  variable_store = VariableStore{};
}
