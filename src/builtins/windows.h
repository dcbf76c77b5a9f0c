// The functions of the installer's sister product for Windows, which have no effect
// here: each reads its argument list in the form the function takes, so that scripts
// written for both products still run.
#pragma once

struct InstallContext;
struct Variable;

// Reads the arguments; the result is 0 (the empty string for @GETINI).
void no_effect_handler(InstallContext* context, Variable* self);
// Reads the arguments and sets nothing (@BACKGROUNDMODE, @DLGCTRLSIZE).
void ignore_handler(InstallContext* context, Variable* self);
