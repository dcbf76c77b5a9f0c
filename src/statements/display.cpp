// Display blocks.
#include "statements/display.h"

#include "statements/compile.h"

#include "base/reports.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "vars/expr.h"
#include "vars/simple.h"

// Reads tokens until the block's end token or @GOTO, which it gives back; do_simple is offered
// each other token first, then do_conditional, and one that neither takes is a syntax error.
int display_block(InstallContext* context) {
  for (;;) {
    int t = next_text_token(context, END_OF_DATA_TEXT);
    if (t == TOK_ENDDISPLAY) return 0;
    if (t == TOK_GOTO) {
      unget_token(t);
      return 0;
    }
    if (do_simple(context, t, 1)) continue;
    if (do_conditional(context, t)) continue;
    syntax_unexpected("%s", report_token_text(t));
  }
}
