// Simple statements: names as statements, labels, directory and drive changes, abort,
// and the display-mode printing of text blocks.
#include "vars/simple.h"

#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "drives/paths.h"
#include "platform/dos.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "vars/assign.h"
#include "vars/expr.h"
#include "vars/links.h"
#include "vars/state.h"

// Carries out the statements that need little parsing and prints the items of text blocks.
// do_simple dispatches on a token that has already been read: its first switch serves both modes,
// its second only display mode, and a result of 0 leaves the token to the caller. next_text_token
// shows plain characters up to an "@" and returns the token behind it, which can then go to
// do_simple. Labels go into the variable table, while the current drive and directory are
// process-wide DOS state.
bool vars_drive_exists(int letter) {
  // 'c' and 'C' both give 2; '1' gives -16 and is rejected before it can index the drive table.
  int index = to_upper_ascii(letter) - 'A';
  if (index < 0 || index > 25) return false;
  return (drive_table(index).flags & DRIVE_EXISTS) != 0;
}

// Upper-cases a directory argument and drops one trailing backslash (not from "\").
static void directory_form(char* text) {
  // The cast to unsigned char keeps characters above 127 from reaching to_upper_ascii as negative
  // numbers.
  for (char* p = text; *p; ++p) *p = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  size_t len = std::strlen(text);
  if (len > 1 && text[len - 1] == '\\') text[len - 1] = 0;
}

// Accepts a parenthesised argument or a bare quoted string; any other start leaves text null and
// becomes the syntax error.
static void change_dir(InstallContext* context) {
  char* text = nullptr;
  int c = skip_blanks();
  if (c == '(')
    parse_args(context, {arg_string(&text)});
  else if (c == '"')
    text = get_str(context, 1);
  if (!text) syntax_expected("ein Verzeichnis");
  // An empty string changes nothing, but its block still has to be freed below.
  if (*text) {
    directory_form(text);
    EChDir(text, nullptr);  // a failure is silent
  }
  EMemFree(&text);
}

// skip_blanks only peeks: the character it returns is read again by the branch chosen. *token is
// written only for an argument that starts with "@".
DriveArgForm read_drive_arg(InstallContext* context, char* letter, int* token) {
  int c = skip_blanks();
  if (c == '(') {
    parse_args(context, {arg_letter(letter)});
    return DRIVE_ARG_PARENTHESES;
  }
  if (c == '@') {
    *token = get_token(context, 1);
    // Only a name token is looked up. Any other "@" word leaves v null and ends as
    // DRIVE_ARG_NOT_DRIVE, with the token already consumed.
    Variable* v = *token == TOK_NAME ? lookup_run(context, token_text(), 1) : nullptr;
    if (!v || v->type != VAR_DRIVE) return DRIVE_ARG_NOT_DRIVE;
    *letter = static_cast<char>(v->small);
    return DRIVE_ARG_VARIABLE;
  }
  *letter = static_cast<char>(readch(1));
  return DRIVE_ARG_BARE;
}

static int change_drive(InstallContext* context) {
  char letter = 0;
  int token = 0;
  if (read_drive_arg(context, &letter, &token) == DRIVE_ARG_NOT_DRIVE) {
    // The word read in place of a drive may be @IF or a relative; do_conditional then handles it
    // here, because it cannot be read a second time.
    if (do_conditional(context, token)) return 1;
    syntax_unexpected("%s", token_text());
  }
  // The bare form arrives unchecked, so the letter is tested before the subtraction; 'd' then
  // selects drive 3.
  if (!is_letter(static_cast<unsigned char>(letter))) syntax_expected("ein Laufwerks Buchstabe");
  dos_set_drive(to_upper_ascii(letter) - 'A');
  return 1;
}

static void remove_dir(InstallContext* context) {
  char* text = nullptr;
  parse_args(context, {arg_string(&text)});
  if (!text) return;
  directory_form(text);
  ERmDir(text);  // a failure is silent
  EMemFree(&text);
}

// Stores a label under a prefixed upper-case name, so "start" becomes LABEL_START and cannot be
// mistaken for a variable called START.
static void define_label() {
  std::string name = "LABEL_";
  for (const char* p = token_text(); *p; ++p) name += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  // The first definition stays: meeting the label again leaves its recorded position alone.
  if (lookup_var(name.c_str())) return;
  Variable* v = insert_var(name.c_str(), VAR_LABEL, 0);
  v->small = static_cast<uint8_t>(vars_state.links.open_block ? vars_state.links.open_block() : 0);
  // Position, line and budget are taken at the same moment, just after the label token, and
  // together describe one reader state.
  v->value = reader_tell();
  v->line = reader_line();
  v->budget = reader_budget();
}

// @GETCWD in a text block: the current directory of a drive, written at the cursor.
static void show_cwd(InstallContext* context) {
  char letter = 0;
  if (skip_blanks() == '(') parse_args(context, {arg_optional(), arg_letter(&letter)});
  // EGetCWD is given no drive, so the wanted drive is made current for the call and the old one is
  // restored after printing.
  int old_drive = dos_get_drive();
  if (letter) {
    if (!is_letter(static_cast<unsigned char>(letter)))
      fatal_message("Drive specified in @GetCwd() is not a valid drive");
    if (!vars_drive_exists(letter)) fatal_message("Drive specified in @GetCwd() is not available");
    dos_set_drive(to_upper_ascii(letter) - 'A');
  }
  char cwd[256] = {};
  char* out = nullptr;
  EGetCWD(&out, cwd, 255, "@GetCwd");
  wputs(console_window, "%s", cwd);
  if (letter) dos_set_drive(old_drive);
}

// A name: runs a built-in's handler; in display mode the value is printed.
static int simple_name(InstallContext* context, int display) {
  // The copy keeps the name testable below even if lookup_run runs a handler that reads further
  // tokens.
  std::string name = token_text();
  Variable* v = lookup_run(context, name.c_str(), 1);
  if (!v) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    // An unknown single character that is no letter, digit or blank is printed as it stands,
    // whatever the mode.
    if (name.size() == 1 && !is_alnum(c) && !is_blank(c)) {
      wputs(console_window, "%c", c);
      return 1;
    }
    return 0;
  }
  // In statement mode the lookup was the whole effect.
  if (!display) return 1;
  // Types without a case print nothing, yet the name still counts as handled.
  switch (v->type) {
    case VAR_INTEGER: wputs(console_window, "%ld", static_cast<long>(v->value)); break;
    case VAR_QSTRING: wputs(console_window, "%s", v->text ? v->text : ""); break;
    case VAR_DIR: wputs(console_window, "%s", trim_dir(v->text) ? trim_dir(v->text) : ""); break;
    case VAR_DRIVE:
    case VAR_BYTE: wputs(console_window, "%c", v->small); break;
  }
  return 1;
}

int do_simple(InstallContext* context, int token, int display) {
  switch (token) {
    case TOK_NAME: return simple_name(context, display);
    case TOK_CHDIR: change_dir(context); return 1;
    case TOK_CHDRIVE: return change_drive(context);
    case TOK_RMDIR: remove_dir(context); return 1;
    // No return follows, so this relies on abort_run not coming back; otherwise control would run
    // on into define_label.
    case TOK_ABORT: abort_run(true);
    case TOK_LABEL_DEF: define_label(); return 1;
  }
  if (!display) return 0;
  switch (token) {
    case TOK_CLS: clear_viewport(); return 1;
    case TOK_ATAT: wputs(console_window, "@"); return 1;
    case TOK_PAUSE: esc_or_continue(); return 1;
    case TOK_WORD:
    case TOK_LETTER: wputs(console_window, "%s", token_text()); return 1;
    case TOK_NUMBER: wputs(console_window, "%ld", static_cast<long>(token_value())); return 1;
    case TOK_QUOTED: wputs(console_window, "\"%s\"", token_text()); return 1;
    case TOK_GETCWD: show_cwd(context); return 1;
  }
  return 0;
}

// For "Hi @CLS" this shows "Hi " and returns the token of @CLS.
int next_text_token(InstallContext* context, const char* eof_text) {
  for (;;) {
    int c = readch(1);
    if (c == -1) syntax_unexpected("%s", eof_text);
    if (c == '@') break;
    tty_putc(static_cast<uint8_t>(c));
  }
  // get_token needs the "@" to recognise the word, so it goes back into the stream first.
  unreadch('@');
  return get_token(context, 1);
}
