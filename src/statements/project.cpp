// The project block.
#include "statements/project.h"

#include "base/memory.h"
#include "base/reports.h"
#include "engine/plan.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/groups.h"
#include "vars/assign.h"
#include "vars/expr.h"

namespace {

// @GROUP = "letters": the default group selection.
void default_groups(InstallContext* context) {
  expect_text("=");
  if (skip_blanks() != '"') syntax_expected("the project default group(s)");
  char* letters = get_str(context, 1);
  // The flush comes first, so the string replaces the earlier selection instead of extending it:
  // "AB" flushes, then adds A and B. An empty string leaves only the flush.
  f_setgroups(context, 0, SEL_FLUSH);
  for (const char* p = letters; *p; ++p) f_setgroups(context, static_cast<unsigned char>(*p), SEL_ADD);
  EMemFree(&letters);
}

// @REQUIRES @HARDDISK or @REQUIRES number.
void space_required(InstallContext* context) {
  int c = skip_blanks();
  // The "@" is only peeked at, so get_token still reads the whole keyword. This form sets two
  // script variables and leaves required_space untouched.
  if (c == '@') {
    int t = get_token(context, 1);
    if (t != TOK_HARDDISK) syntax_unexpected("%s", report_token_text(t));
    lookup_or_fail("REQUIRES_HARDDISK")->value = 1;
    lookup_or_fail("@ASSUMEHARDDISK")->value = 1;
    return;
  }
  if (c == -1) syntax_expected("a project file space requirement number");
  context->required_space = static_cast<uint32_t>(read_number("@Requires", 0, 2147483647));
}

// The checks at @ENDPROJECT: everything the installation needs has been given.
void check_project(InstallContext* context) {
  // A zero drive or a null text counts as not given; a text that is empty but not null passes. The
  // first one missing is the one reported.
  if (context_var(context, &InstallContext::outdrive_var, "@OUTDRIVE")->small == 0)
    syntax_expected("@OUTDRIVE");
  if (!context_var(context, &InstallContext::subdir_var, "@SUBDIR")->text) syntax_expected("@SUBDIR");
  if (!context_var(context, &InstallContext::name_var, "@NAME")->text) syntax_expected("@NAME");
  if (!context_var(context, &InstallContext::version_var, "@VERSION")->text) syntax_expected("@VERSION");
}

}  // namespace

void define_project(InstallContext* context) {
  for (;;) {
    int t = get_token(context, 1);
    switch (t) {
      // No break follows, so this relies on syntax_unexpected not returning.
      case TOK_EOF: syntax_unexpected("%s", END_OF_DATA_TEXT);
      case TOK_ENDPROJECT: check_project(context); return;
      case TOK_GROUP: default_groups(context); break;
      case TOK_VERIFY: context->flags |= PROJECT_VERIFY; break;
      case TOK_REQUIRES: space_required(context); break;
      case TOK_TERSE: context->flags |= PROJECT_TERSE; break;
      // Leaving by a jump skips check_project, so the required variables are not tested on this
      // path.
      case TOK_GOTO:
        unget_token(t);
        set_goto_pending();
        return;
      default:
        // Assignments are tried before conditionals; a token that neither takes is an error.
        if (assign(context, t)) break;
        if (do_conditional(context, t)) break;
        syntax_unexpected("%s", report_token_text(t));
    }
  }
}
