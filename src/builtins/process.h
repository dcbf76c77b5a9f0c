// Process built-ins: the exit code of the installation (@RETURNVALUE) and the immediate
// end of the program (@EXIT).
#pragma once

struct InstallContext;
struct Variable;

// @RETURNVALUE (n): every later orderly end returns the low 16 bits of n.
void returnvalue_handler(InstallContext* context, int handle, Variable* self);
// @EXIT: ends the program at once with exit code 255 (the exit hooks run).
[[noreturn]] void exit_handler(InstallContext* context, int handle, Variable* self);
