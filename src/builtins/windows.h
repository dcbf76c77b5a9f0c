// Argument readers for built-in functions whose own handler is not part of the program
// yet, and for the functions of the Windows product that have no effect here. Each
// reads the function's argument list in the form the function takes, so that scripts
// using it still parse; a placeholder leaves the value unchanged, a no-effect function
// gives 0 (the empty string for @GETINI).
#pragma once

struct InstallContext;
struct Variable;

// Looks the name of `self` up in the table of argument forms and reads the arguments.
void placeholder_handler(InstallContext* context, int handle, Variable* self);
// The same, then the result 0 (integer) or the empty string (string).
void no_effect_handler(InstallContext* context, int handle, Variable* self);
