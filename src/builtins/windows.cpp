// The table of argument forms: for each function handled here, the kinds of its
// arguments ("2" 16-bit number, "5" string, "7" 32-bit number, "o" the rest may be
// left out), always in parentheses.
#include "builtins/windows.h"

#include <cstring>

#include "base/memory.h"
#include "script/args.h"
#include "script/store.h"

namespace {

struct ArgForm {
  const char* name;
  const char* kinds;
};

constexpr ArgForm FORMS[] = {
    {"@PROGRAMMANAGER", "5"},   {"@SETINI", "55o55"},     {"@GETINI", "55o5"},
    {"@WINEXEC", "o5272"},      {"@WINSCREENCAPS", "2"},  {"@WINDOWSEXIT", "o7"},
    {"@WINDOWSEXITEXEC", "5"},  {"@ADDFONT", "5"},        {"@REMOVEFONT", "5"},
    {"@BACKGROUNDMODE", "7o77"}, {"@RGB", "777"},          {"@DLGCTRLSIZE", "77777"},
};

constexpr int MAX_ARGS = 8;

// Reads "(" arguments ")" by the kinds of the function's form and discards them.
void read_arguments(InstallContext* context, const Variable* self) {
  const char* kinds = "";
  for (const ArgForm& f : FORMS)
    if (std::strcmp(f.name, self->name) == 0) kinds = f.kinds;
  ArgSpec specs[MAX_ARGS + 1];
  uint16_t words[MAX_ARGS] = {};
  int32_t longs[MAX_ARGS] = {};
  char* strings[MAX_ARGS] = {};
  int n = 0;
  for (const char* k = kinds; *k && n < MAX_ARGS; ++k, ++n) {
    switch (*k) {
      case '2': specs[n] = arg_word(&words[n]); break;
      case '5': specs[n] = arg_string(&strings[n]); break;
      case '7': specs[n] = arg_long(&longs[n]); break;
      default: specs[n] = arg_optional(); break;
    }
  }
  specs[n] = arg_end();
  parse_args(context, specs);
  for (char*& s : strings)
    if (s) EMemFree(&s);
}

}  // namespace

void no_effect_handler(InstallContext* context, Variable* self) {
  read_arguments(context, self);
  if (self->type == VAR_QSTRING)
    var_set_text(self, "");
  else
    self->value = 0;
}

void ignore_handler(InstallContext* context, Variable* self) {
  read_arguments(context, self);
}
