// The variables subsystem's state: the expression evaluator's nesting, the scratch of
// trim_dir and the links to later subsystems. One object for the run, owned here; other
// folders reach it through the functions of vars/*.h.
#pragma once
#include "vars/links.h"

struct VarsState {
  struct Evaluator {
    int depth = 0;  // nesting of parse_expr calls
  } expr;
  char* trim_buffer = nullptr;  // trim_dir's result (allocated on first use)
  VarsLinks links = {};         // all empty until their owners set them
};
extern VarsState vars_state;
