// The plan's variables.
#include "engine/plan.h"

#include "vars/store.h"

Variable* context_var(InstallContext* context, Variable* InstallContext::*field, const char* name) {
  if (context && context->*field) return context->*field;
  return lookup_or_fail(name);
}
