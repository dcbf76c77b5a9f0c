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
