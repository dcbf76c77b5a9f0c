// The compile pass: the single pass over the installation script that executes each
// statement as it is read, and the control flow that moves the reader (@GOTO, @CHAIN,
// @FINISH). compile_continue runs the same dispatch when the install engine reads on
// in the script while it assembles a split file in immediate mode.
//
// Block statements that meet @GOTO inside their block give the token back, call
// set_goto_pending() and return: the pass then jumps as from inside that block.
#pragma once
#include <cstdint>
#include <string>

struct InstallContext;
struct Variable;

constexpr int COMPILE_SCRATCH_SIZE = 500;  // the pass's scratch text buffer
constexpr int DISK_LABEL_SIZE = 256;       // a DISK.ID line


// The pass over the script the lexer reads (reader_handle()); closes it at the end (or at
// @FINISH).
void compile(InstallContext* context);
// Reads on from the reader's place: returns 0 when it meets the next @DEFINEDISK (the
// token is consumed), otherwise runs to the end of the script or @FINISH, closes the
// script and returns 1.
int compile_continue(InstallContext* context);

// Lets the variables subsystem record labels with the open block and block statements
// report a @GOTO inside their block. The pass does it when it starts.
void link_compile_state();
// Puts the state of the statements (the pass, the script locator, the disk and file
// blocks, the finish block, the dialog centre, the check) back as it is when the process
// starts. The memory-service blocks it points to stay with the memory service.
void statements_reset();
// The handle of the running script (-1 once the pass has closed it).
int compile_script_handle();

// For block handlers: the jump that follows starts from inside the open block.
void set_goto_pending();


// The text a syntax report quotes for the token just read: its text, a number's
// value, or the token's printable name.
const char* report_token_text(int token);

// "LABEL_" + name with ASCII letters upper-cased: the variable name of a label.
std::string label_var_name(const char* name);
// Moves the reader to a label: seek, reset, line and (if wanted) budget restored.
void seek_label(const Variable* label, bool restore_budget);
