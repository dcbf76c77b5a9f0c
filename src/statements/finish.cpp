// The finish block and @EXECUTE.
#include "statements/finish.h"
#include "statements/state.h"

#include <string>

#include "base/exit.h"
#include "base/memory.h"
#include "base/reports.h"
#include "engine/plan.h"
#include "engine/ramcopy.h"
#include "platform/dos.h"
#include "engine/press.h"
#include "screen/handlers.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/locator.h"
#include "vars/expr.h"
#include "vars/simple.h"


namespace {


// @PAUSE: waits for a key; Esc ends the installation.
void finish_pause() {
  tty_puts("\nBeliebige Taste dr\x81" "cken, wenn fertig...");
  uint8_t key = get_key();
  if (key == 0) get_key();  // the scan code of an extended key
  if (key == 27) abort_run(false);
  tty_puts("\n");
}

// @GOTO inside the finish block: only to labels of the block itself.
void finish_goto(InstallContext* context) {
  char* read = read_ident();
  std::string written = read ? read : "";
  EMemFree(&read);
  std::string var = label_var_name(written.c_str());
  Variable* label = lookup_var(var.c_str());
  while (!label) {
    int t = get_token(context, 0);
    if (t == TOK_EOF) fatal_message("@Goto() label \"%s\" not found", written.c_str());
    if (t == TOK_ENDFINISH) fatal_message("No destination for local @Goto inside @Finish block");
    if (t == TOK_LABEL_DEF) {
      do_simple(context, t, 0);
      label = lookup_var(var.c_str());
    }
  }
  if (label->small != TOK_FINISH) fatal_message("Cannot use @Goto to exit the @Finish block");
  seek_label(label, false);
}

// Splits "PROGRAM ARGUMENTS" at the first blank; the arguments start after the blanks.
void split_command(const std::string& command, std::string* program, std::string* arguments) {
  size_t end = 0;
  while (end < command.size() && !is_blank(static_cast<unsigned char>(command[end]))) ++end;
  size_t rest = end;
  while (rest < command.size() && is_blank(static_cast<unsigned char>(command[rest]))) ++rest;
  *program = command.substr(0, end);
  *arguments = command.substr(rest);
}

// @EXECUTE ("command [arguments]" [, "arguments"]) or @EXECUTE "program", "arguments":
// replaces the installer with the program. When it cannot be started the block goes on.
void finish_execute(InstallContext* context) {
  std::string program, arguments;
  if (skip_blanks() == '(') {
    char* command = nullptr;
    char* extra = nullptr;
    int count = parse_args(context, {arg_string(&command), arg_optional(), arg_string(&extra)});
    if (count >= 2) {
      program = command;
      arguments = extra;
    } else {
      split_command(command ? command : "", &program, &arguments);
    }
    if (command) EMemFree(&command);
    if (extra) EMemFree(&extra);
  } else {
    if (skip_blanks() != '"') syntax_expected("Ein Betriebssystem Kommando");
    char* first = get_str(context, 1);
    expect_text(",");
    if (skip_blanks() != '"') syntax_expected("Ein Betriebssystem Kommando");
    char* second = get_str(context, 1);
    program = first;
    arguments = second;
    EMemFree(&first);
    EMemFree(&second);
  }

  suspend_script(&statements.finish.handle);
  release_handlers();
  // Looked up as @SPAWN looks up its program: on the mapped drives, the DOS PATH, the
  // host PATH by its bare name. A name found nowhere cannot be started.
  dos_exec(dos_find_program(program.c_str()), arguments);

  const char* error = dos_error_text();
  if (error) {
    tty_puts(error);
    tty_puts("\n");
  }
  tty_puts("Unable to execute @Execute command");
  uint8_t key = get_key();
  if (key == 0) get_key();
  install_handlers();
  resume_script(context, &statements.finish.handle);
}

}  // namespace

void run_finish(InstallContext* context) {
  if (!statements.compile.finish_present || statements.finish.done) return;
  statements.finish.done = true;
  restore_screen();
  InstallContext copy = *context;
  press(PRESS_RELEASE, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0, 0);
  ram_release();
  // Labels recorded from here on belong to the finish block.
  statements.compile.open_block = TOK_FINISH;
  resume_script(&copy, &statements.finish.handle);

  for (;;) {
    int c = readch(1);
    if (c == -1) syntax_unexpected("%s", END_OF_DATA_TEXT);
    if (c != '@') {
      tty_putc(static_cast<uint8_t>(c));
      continue;
    }
    unreadch(c);
    int t = get_token(&copy, 1);
    switch (t) {
      case TOK_ENDFINISH:
        clear_viewport();
        dos_close(statements.finish.handle);
        statements.finish.handle = -1;
        return;
      case TOK_PAUSE: finish_pause(); break;
      case TOK_GOTO: finish_goto(&copy); break;
      case TOK_EXECUTE: finish_execute(&copy); break;
      default:
        if (do_simple(&copy, t, 1)) break;
        if (do_conditional(&copy, t)) break;
        syntax_unexpected("%s", report_token_text(t));
    }
  }
}
