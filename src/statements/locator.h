// Script locator: finds and opens the installation script, asks for the input drive or
// for the script's disk when it is missing, and closes and reopens it around work that
// needs the disk or the screen (suspend and resume).
#pragma once
#include <cstdint>

struct InstallContext;


// Builds the script path (from `path`, or the remembered one, or the current
// directory), opens it for the lexer (reader_handle()) and returns the DOS handle. Never returns without an open file:
// it asks for the input drive or the script's disk until the open succeeds or the user
// aborts. On a passed path, its letters a..z are upper-cased in place.
int open_data(InstallContext* context, char* path);

// Records the reader's place, saves the screen when save_screen_on_suspend is set,
// closes the file and sets *handle to -1.
void suspend_script(int* handle);
// Reopens the script (open_data with no path), seeks back to the recorded place and
// restores the reader and, if it was saved, the screen.
void resume_script(InstallContext* context, int* handle);

// Values for the built-ins @SCRIPTFILE (full path of the last opened script, "" before
// the first open) and @INDRIVE (drive letter of the first open, 0 before it).
const char* script_file_path();
// The syntax reports head their text with the located script's path and the reader's
// line. Set once by the wiring at start-up.
void link_locator_reports();
char script_in_drive();
