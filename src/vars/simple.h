// Simple statements that act on names and text blocks: a name used as a statement
// (runs a built-in's handler), label definitions, @CHDIR, @CHDRIVE, @RMDIR, @ABORT, and
// in display mode the printing of values, words, numbers and strings into the console
// window with @CLS, @@, @PAUSE and @GETCWD.
#pragma once

struct InstallContext;

// 1 when the token was handled, 0 when it is no simple statement (nothing was read).
// display 0: statement mode (the script pass); 1: display mode (text blocks).
int do_simple(InstallContext* context, int token, int display);

// Reads the text of a text block up to its next "@" word: the characters before it are
// shown at the cursor, the word is read as a token and returned. The end of the script
// inside the block is the syntax error quoting `eof_text`.
int next_text_token(InstallContext* context, const char* eof_text);

// Whether drive letter (A..Z, either case) exists. Used by @GETCWD and the output
// drive's assignment.
bool vars_drive_exists(int letter);

// A drive argument in one of its three forms: "(" letter ")", a @DRIVE variable without
// parentheses, or a bare character (returned as read, not checked). DRIVE_ARG_NOT_DRIVE:
// an "@" name that is not a drive variable was read as token `*token`, for the caller to
// report or to handle otherwise.
enum DriveArgForm { DRIVE_ARG_PARENTHESES, DRIVE_ARG_VARIABLE, DRIVE_ARG_BARE, DRIVE_ARG_NOT_DRIVE };
DriveArgForm read_drive_arg(InstallContext* context, char* letter, int* token);
