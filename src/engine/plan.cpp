// The plan's variables.
#include "engine/plan.h"

#include "script/reader.h"
#include "script/store.h"

Variable* context_var(InstallContext* context, Variable* InstallContext::*field, const char* name) {
  // A null context is accepted too and goes straight to the lookup by name.
  if (context && context->*field) return context->*field;
  return lookup_or_fail(name);
}

char outdrive_letter(InstallContext* context) {
  // Upper case matters here: plan_check subtracts 'A' from this letter to get a drive index.
  return static_cast<char>(
      to_upper_ascii(context_var(context, &InstallContext::outdrive_var, "@OUTDRIVE")->small));
}

bool requires_harddisk() {
  Variable* v = lookup_var("REQUIRES_HARDDISK");
  return v && v->value != 0;
}
