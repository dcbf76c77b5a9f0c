// The table of argument forms: for each function handled here, the kinds of its
// arguments ("1" letter, "2" 16-bit number, "5" string, "7" 32-bit number, "o" the rest
// may be left out) and how the list is written.
#include "builtins/placeholder.h"

#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/tokenizer.h"
#include "vars/store.h"

namespace {

enum class Form {
  parens,         // "(" arguments ")"
  empty_parens,   // no arguments; an empty "()" may follow
  bare_string,    // "(" arguments ")" or a bare quoted string
  optional_parens,// "(" arguments ")" or nothing at all
  system,         // "(" arguments ")", a bare quoted string, or nothing
  disk,           // "(" letter ")", a @Drive variable, or a bare letter
};

struct ArgForm {
  const char* name;
  const char* kinds;
  Form form;
};

constexpr ArgForm FORMS[] = {
    // File and drive functions.
    {"@DRIVECDROM", "7", Form::parens},
    {"@CRCFILE", "5", Form::parens},
    {"@FILECRC", "5", Form::parens},
    {"@WRITE", "o555", Form::parens},
    {"@MKDIR", "5", Form::parens},
    {"@REMOVABLE", "o7", Form::optional_parens},
    {"@EXISTS", "5", Form::bare_string},
    {"@DIREXISTS", "5", Form::parens},
    {"@DISKSIZE", "1", Form::disk},
    {"@DISKFREE", "1", Form::disk},
    {"@DRIVEEXISTS", "7", Form::parens},
    {"@DRIVESIZE", "7", Form::parens},
    {"@DRIVEFREE", "7", Form::parens},
    {"@DRIVEREMOTE", "7", Form::parens},
    {"@FILEATTR", "5o5", Form::parens},
    {"@CHMOD", "5o5", Form::parens},
    {"@COPY", "55", Form::parens},
    {"@RENAME", "55", Form::parens},
    {"@DELETE", "5", Form::parens},
    {"@FILESIZE", "5", Form::parens},
    {"@FILEDATE", "5o7", Form::parens},
    // System queries.
    {"@INTAH", "222", Form::parens},
    {"@INTAL", "222", Form::parens},
    {"@MCBSIGNATURE", "75", Form::parens},
    // Process, environment, date and screen.
    {"@SYSTEM", "o5272", Form::system},
    {"@SPAWN", "o5272", Form::parens},
    {"@REBOOT", "o52", Form::parens},
    {"@SETENV", "5o5", Form::parens},
    {"@GETENV", "5", Form::bare_string},
    {"@SYSTEMDATE", "", Form::empty_parens},
    {"@STRTODATE", "5", Form::parens},
    {"@DATETOSTR", "7", Form::parens},
    {"@MOVE", "77o5", Form::parens},
    {"@MOVECSTR", "o7775", Form::parens},
    {"@MOVECCSTR", "o7775", Form::parens},
    {"@FLUSHKEYBOARD", "", Form::empty_parens},
    // The Windows product's functions.
    {"@PROGRAMMANAGER", "5", Form::parens},
    {"@SETINI", "55o55", Form::parens},
    {"@GETINI", "55o5", Form::parens},
    {"@WINEXEC", "o5272", Form::parens},
    {"@WINSCREENCAPS", "2", Form::parens},
    {"@WINDOWSEXIT", "o7", Form::parens},
    {"@WINDOWSEXITEXEC", "5", Form::parens},
    {"@ADDFONT", "5", Form::parens},
    {"@REMOVEFONT", "5", Form::parens},
    {"@BACKGROUNDMODE", "7o77", Form::parens},
    {"@RGB", "777", Form::parens},
    {"@DLGCTRLSIZE", "77777", Form::parens},
};

constexpr int MAX_ARGS = 8;

const ArgForm* find_form(const char* name) {
  for (const ArgForm& f : FORMS)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// Reads "(" arguments ")" by the kinds and discards them.
void read_list(InstallContext* context, int handle, const char* kinds) {
  ArgSpec specs[MAX_ARGS + 1];
  char letters[MAX_ARGS] = {};
  uint16_t words[MAX_ARGS] = {};
  int32_t longs[MAX_ARGS] = {};
  char* strings[MAX_ARGS] = {};
  int n = 0;
  for (const char* k = kinds; *k && n < MAX_ARGS; ++k, ++n) {
    switch (*k) {
      case '1': specs[n] = arg_letter(&letters[n]); break;
      case '2': specs[n] = arg_word(&words[n]); break;
      case '5': specs[n] = arg_string(&strings[n]); break;
      case '7': specs[n] = arg_long(&longs[n]); break;
      default: specs[n] = arg_optional(); break;
    }
  }
  specs[n] = arg_end();
  parse_args(context, handle, specs);
  for (char*& s : strings)
    if (s) EMemFree(&s);
}

// A @Drive variable or a bare letter, as the disk functions take them.
void read_disk_letter(InstallContext* context, int handle, const char* name) {
  int c = skip_blanks(handle);
  if (c == '(') {
    read_list(context, handle, "1");
  } else if (c == '@') {
    int t = get_token(handle, context, 1);
    Variable* v = t == TOK_NAME ? lookup_run(context, handle, token_text(), 1) : nullptr;
    if (!v || v->type != VAR_DRIVE) syntax_unexpected("%s as argument for %s", token_text(), name);
  } else {
    c = readch(handle, 1);
    if (!is_letter(c)) syntax_unexpected("%c as an argument for %s", c, name);
  }
}

void read_arguments(InstallContext* context, int handle, Variable* self) {
  const ArgForm* f = find_form(self->name);
  if (!f) return;  // a function without arguments
  switch (f->form) {
    case Form::parens:
      read_list(context, handle, f->kinds);
      return;
    case Form::empty_parens:
    case Form::optional_parens:
      if (peek_next(handle) == '(') read_list(context, handle, f->kinds);
      return;
    case Form::bare_string:
    case Form::system: {
      int c = peek_next(handle);
      if (c == '(' || f->form == Form::bare_string) {
        if (c == '"') {
          skip_blanks(handle);
          char* s = get_str(handle, context, 1);
          if (s) EMemFree(&s);
        } else {
          read_list(context, handle, f->kinds);
        }
      } else if (c == '"') {
        skip_blanks(handle);
        char* s = get_str(handle, context, 1);
        if (s) EMemFree(&s);
      }
      return;
    }
    case Form::disk:
      read_disk_letter(context, handle, self->name);
      return;
  }
}

}  // namespace

void placeholder_handler(InstallContext* context, int handle, Variable* self) {
  read_arguments(context, handle, self);
}

void no_effect_handler(InstallContext* context, int handle, Variable* self) {
  read_arguments(context, handle, self);
  if (self->type == VAR_QSTRING)
    var_set_text(self, "");
  else
    self->value = 0;
}
