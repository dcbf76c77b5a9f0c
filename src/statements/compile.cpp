// The compile pass: start-up checks, the statement dispatch, @GOTO with its forward
// search, @CHAIN, @FINISH and the checks at the end of the pass.
#include "statements/compile.h"
#include "statements/state.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "engine/diskid.h"
#include "engine/diskin.h"
#include "engine/fileops.h"
#include "engine/plan.h"
#include "engine/progress.h"
#include "platform/dos.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/disk.h"
#include "statements/display.h"
#include "statements/file.h"
#include "statements/groups.h"
#include "statements/localwindow.h"
#include "statements/locator.h"
#include "statements/outdrive.h"
#include "statements/project.h"
#include "statements/syschanges.h"
#include "vars/assign.h"
#include "vars/expr.h"
#include "vars/links.h"
#include "vars/simple.h"


StatementsState statements;

void statements_reset() {
  statements = StatementsState{};
  script_check = ScriptCheckState{};
}

int compile_script_handle() { return statements.compile.handle; }

void set_goto_pending() { statements.compile.goto_pending = true; }

const char* report_token_text(int token) {
  if (token == TOK_EOF) return END_OF_DATA_TEXT;
  if (token == TOK_NUMBER && token_text()[0] == '\0') {
    char* number = statements.token_number;
    std::snprintf(number, sizeof statements.token_number, "%ld", static_cast<long>(token_value()));
    return number;
  }
  if (token_text()[0] == '\0') return token_name(token);
  return token_text();
}

std::string label_var_name(const char* name) {
  std::string var = "LABEL_";
  for (const char* p = name; *p; ++p) var += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*p)));
  return var;
}

void seek_label(const Variable* label, bool restore_budget) {
  s_seek(reader_handle(), label->value, DOS_SEEK_SET, "Das INSTALLATIONS Skript", "@Goto");
  reset_reader();
  reader_set_line(label->line);
  if (restore_budget) reader_set_budget(label->budget);
}

namespace {
int link_open_block() { return statements.compile.open_block; }
}  // namespace

namespace {
// The next disk of a split file in immediate mode: the script is read on to its library.
int next_disk_library(InstallContext* context) {
  int library = -1;
  FileRecord* member = get_disk2(context, &library);
  if (!member) return -1;
  free_file_record(member);
  return library;
}
}  // namespace

void link_compile_state() {
  input_link_next_disk(next_disk_library);
  link_vars_open_block(link_open_block);
  link_vars_goto_pending(set_goto_pending);
  link_groups();
  link_dialog_centre();
}

namespace {

// Block statements and their closers, for the block rules of the forward search.
bool is_block_opener(int token) {
  switch (token) {
    case TOK_DEFINEDISK: case TOK_DEFINEPROJECT: case TOK_GETGROUPS: case TOK_GETOUTDRIVE:
    case TOK_GETSUBDIR: case TOK_FINISH: case TOK_GETOPTION: case TOK_SETAUTOEXEC:
    case TOK_SETCONFIG: case TOK_DISPLAY: case TOK_DEFINEVARS: case TOK_GETSTRING:
    case TOK_GETINTEGER: case TOK_BEGINPATCH: case TOK_SIMULATE:
      return true;
  }
  return false;
}

// The opener a closer belongs to, 0 when the token closes no block.
int opener_of(int token) {
  switch (token) {
    case TOK_ENDDISK: return TOK_DEFINEDISK;
    case TOK_ENDGROUPS: return TOK_GETGROUPS;
    case TOK_ENDOUTDRIVE: return TOK_GETOUTDRIVE;
    case TOK_ENDPROJECT: return TOK_DEFINEPROJECT;
    case TOK_ENDSUBDIR: return TOK_GETSUBDIR;
    case TOK_ENDFINISH: return TOK_FINISH;
    case TOK_ENDOPTION: return TOK_GETOPTION;
    case TOK_ENDAUTOEXEC: return TOK_SETAUTOEXEC;
    case TOK_ENDCONFIG: return TOK_SETCONFIG;
    case TOK_ENDDISPLAY: return TOK_DISPLAY;
    case TOK_ENDVARS: return TOK_DEFINEVARS;
    case TOK_ENDSTRING: return TOK_GETSTRING;
    case TOK_ENDINTEGER: return TOK_GETINTEGER;
    case TOK_ENDPATCH: return TOK_BEGINPATCH;
    case TOK_ENDSIMULATE: return TOK_SIMULATE;
  }
  return 0;
}

// Reads on without executing until the label `var` has been recorded; nullptr at the
// end of the script. Blocks must nest as the script pass would meet them.
Variable* search_label(InstallContext* context, const std::string& var) {
  CompileState& s = statements.compile;
  for (;;) {
    int t = get_token(context, 0);
    if (t == TOK_EOF) return nullptr;
    if (is_block_opener(t)) {
      s.open_block = t;
    } else if (int opener = opener_of(t)) {
      if (s.open_block != opener) syntax_unexpected("%s", token_name(t));
      s.open_block = 0;
    } else if (t == TOK_LABEL_DEF) {
      do_simple(context, t, 0);
      if (Variable* label = lookup_var(var.c_str())) return label;
    }
  }
}

// Jumps to the label `name` (as written in the script). A label recorded inside a
// block gives that block's token back, so its handler reads on from the label.
void goto_label(InstallContext* context, const char* name) {
  std::string written = name;
  std::string var = label_var_name(name);
  Variable* label = lookup_var(var.c_str());
  if (!label) label = search_label(context, var);
  if (!label) fatal_message("@Goto() label \"%s\" not found", written.c_str());
  seek_label(label, true);
  if (label->small != 0) unget_token(label->small);
}

// @GOTO name.
void do_goto(InstallContext* context) {
  char* name = read_ident();
  std::string written = name ? name : "";
  EMemFree(&name);
  goto_label(context, written.c_str());
}

// @CHAIN ("label" [, "file" [, "label name"]]): switches to another script.
void do_chain(InstallContext* context) {
  CompileState& s = statements.compile;
  char* disk_label = nullptr;
  char* file = nullptr;
  char* goto_name = nullptr;
  parse_args(context,
             {arg_string(&disk_label), arg_optional(), arg_string(&file), arg_string(&goto_name)});

  char* old_label = s.current_disk_label;
  s.current_disk_label = disk_label;
  dos_close(s.handle);
  s.handle = -1;

  bool ask = true;
  if (file && is_letter(static_cast<unsigned char>(file[0])) && file[1] == ':') {
    int letter = to_upper_ascii(static_cast<unsigned char>(file[0]));
    Variable* requires_hd = lookup_or_fail("REQUIRES_HARDDISK");
    Variable* in_drive = context_var(context, &InstallContext::indrive_var, "@INDRIVE");
    ask = drive_counts_removable(letter - 'A') &&
          (requires_hd->value == 0 || letter == to_upper_ascii(in_drive->small));
  }
  if (ask) {
    DiskRecord disk{};
    disk.label = s.current_disk_label;
    new_in_disk(context, &disk);
  }

  s.handle = open_data(context, file);
  s.saved_handle = s.handle;
  EMemFree(&file);
  if (old_label) EMemFree(&old_label);
  reset_reader();
  delete_type(VAR_LABEL);
  if (goto_name) {
    std::string name = goto_name;
    EMemFree(&goto_name);
    // The jump starts at the top level of the new script: labels its search passes
    // belong to no block (as the @CHAIN statement itself would otherwise be run again).
    s.open_block = 0;
    goto_label(context, name.c_str());
  }
}

// @FINISH: remembers the place for the finish block and closes the script.
void do_finish() {
  CompileState& s = statements.compile;
  s.finish_present = 1;
  statements.locator.save_screen_on_suspend = false;
  suspend_script(&s.handle);
}

// The notice of immediate mode, shown once at the first @DEFINEDISK.
void immediate_notice(InstallContext* context) {
  CompileState& s = statements.compile;
  if (s.immediate_notice_shown || lookup_or_fail("@IMMEDIATE")->value == 0) return;
  uint8_t attr = get_attr();
  installing_notice(context, {"Installiere die Dateien - ", "Bitte warte ...", 45, attr,
                              static_cast<uint8_t>(attr | 0x80)});
  s.immediate_notice_shown = true;
}

// Everything that is no block statement of the pass.
void dispatch_other(int token, InstallContext* context) {
  CompileState& s = statements.compile;
  s.open_block = 0;
  // The assignment test looks ahead past blanks, which may count a line end that
  // follows the token; the report names the token's own line.
  uint32_t line = reader_line();
  if (assign(context, token)) return;
  if (do_simple(context, token, 0)) return;
  if (do_conditional(context, token)) return;
  reader_set_line(line);
  syntax_unexpected("%s", report_token_text(token));
}

// The block statements of the other statement areas.
void dispatch_block(int token, InstallContext* context) {
  switch (token) {
    case TOK_DEFINEDISK: get_disk(context); break;
    case TOK_GETGROUPS: get_groups(context); break;
    case TOK_GETOUTDRIVE: get_out_drive(context); break;
    case TOK_GETSUBDIR: get_subdir(context); break;
    case TOK_GETOPTION: get_options(context); break;
    case TOK_SETAUTOEXEC: get_autoexec(context); break;
    case TOK_SETCONFIG: get_config(context); break;
    default: dispatch_other(token, context); break;
  }
}

// The loop of both passes. Returns 0 when compile_continue meets @DEFINEDISK, 1 at the
// end of the script or @FINISH.
int run_loop(InstallContext* context, bool continuing) {
  CompileState& s = statements.compile;
  bool first_disk_pending = true;
  for (;;) {
    int t = get_token(context, 1);
    if (t == TOK_EOF) return 1;
    dialog_centre_next_statement();  // @LOCALWINDOW applies to the next statement only
    if (t == TOK_GOTO) {
      if (!s.goto_pending) s.open_block = 0;
    } else {
      s.open_block = t & 0xFF;
    }
    s.goto_pending = false;

    switch (t) {
      case TOK_DEFINEDISK:
        if (continuing) return 0;
        immediate_notice(context);
        if (first_disk_pending &&
            context_var(context, &InstallContext::outdrive_var, "@OUTDRIVE")->small == 0)
          fatal_message("Der Ausgabelaufwerks Buchstabe wurde nicht angegeben.");
        dispatch_block(t, context);
        first_disk_pending = false;
        break;
      case TOK_DEFINEPROJECT: define_project(context); break;
      case TOK_FINISH: do_finish(); return 1;
      case TOK_DISPLAY:
        display_block(context);
        clear_viewport();
        break;
      case TOK_DEFINEVARS: define_vars(context); break;
      case TOK_GETSTRING: get_string(context); break;
      case TOK_GETINTEGER: get_integer(context); break;
      case TOK_CHAIN: do_chain(context); break;
      case TOK_GOTO: do_goto(context); break;
      case TOK_SIMULATE: simulate_block(context); break;
      case TOK_GETGROUPS: case TOK_GETOUTDRIVE: case TOK_GETSUBDIR: case TOK_GETOPTION:
      case TOK_SETAUTOEXEC: case TOK_SETCONFIG:
        dispatch_block(t, context);
        break;
      default: dispatch_other(t, context); break;
    }
  }
}

// The output drive fix-up and the same-drive check, then the script is closed.
void end_of_pass(InstallContext* context, bool continuing) {
  CompileState& s = statements.compile;
  Variable* out = context_var(context, &InstallContext::outdrive_var, "@OUTDRIVE");
  if (out->small == 0) fatal_message("Der Ausgabelaufwerks Buchstabe war nicht angegeben.");
  int letter = to_upper_ascii(out->small);
  while (letter >= 'A' && !(letter <= 'Z' && (drive_table(letter - 'A').flags & DRIVE_EXISTS))) --letter;
  if (letter < 'A') fatal_message("Ung\x81ltiger Ausgabelaufwerks Buchstabe");
  out->small = static_cast<uint8_t>(letter);

  Variable* in = context_var(context, &InstallContext::indrive_var, "@INDRIVE");
  int in_letter = to_upper_ascii(in->small);
  if (in_letter == letter &&
      (continuing || (in_letter >= 'A' && in_letter <= 'Z' && drive_counts_removable(in_letter - 'A'))))
    fatal_message("Das Ausg.-Laufwerk darf nicht identisch mit dem Eing.-Laufwerk sein.");
  if (s.handle >= 0) {
    dos_close(s.handle);
    s.handle = -1;
  }
  input_set_immediate(false);  // the install phase works on the plan
}

// Which disk holds the script: DISK.ID of the input drive, asked for until readable.
void check_input_disk(InstallContext* context) {
  CompileState& s = statements.compile;
  char drive = static_cast<char>(to_upper_ascii(context_var(context, &InstallContext::indrive_var, "@INDRIVE")->small));
  char label[DISK_LABEL_SIZE];
  while (read_id(drive, nullptr, 0, nullptr, 0, label, sizeof label) != 1) {
    wputs(warn_window, "Die ID-Datei: \"%c:DISK.ID\" kann nicht gelesen werden.", drive);
    wputs(warn_window);
    wputs(warn_window, "Bitte vergewissere Dich, da\xE1 die Diskette im Laufwerk %c:", drive);
    wputs(warn_window, "die erste Diskette dieses Produktes ist...");
    wputs(warn_window);
    ask_retry(warn_window);
  }
  if (!s.current_disk_label || s.current_disk_label[0] == '\0') {
    if (s.current_disk_label) EMemFree(&s.current_disk_label);
    EMemPerm(&s.current_disk_label, label);
  }
}

}  // namespace

void compile(InstallContext* context) {
  CompileState& s = statements.compile;
  s.handle = reader_handle();
  if (!s.scratch) EMemCalloc(&s.scratch, COMPILE_SCRATCH_SIZE, 1, "compile: temp str");
  check_input_disk(context);
  drive_forget_out_disks();

  int first = get_token(context, 1);
  if (s.project_test_pending) {
    s.saved_handle = s.handle;
    if (first != TOK_DEFINEPROJECT) syntax_expected("@DEFINEPROJECT");
    s.project_test_pending = false;
  }
  if (first != TOK_EOF) unget_token(first);

  run_loop(context, false);
  end_of_pass(context, false);
}

int compile_continue(InstallContext* context) {
  CompileState& s = statements.compile;
  s.handle = reader_handle();
  if (run_loop(context, true) == 0) return 0;
  end_of_pass(context, true);
  return 1;
}
