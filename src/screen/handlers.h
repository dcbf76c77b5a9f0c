// The program's Ctrl-C and critical-error handlers: installed for the whole run,
// released around a child program of the finish block. Ctrl-C asks in the check window
// whether to end the installation.
#pragma once
#include "platform/dos.h"

// Installs the program's Ctrl-C and critical-error handlers, keeping the system's.
void install_handlers();
// Puts the system's handlers back (around a child program of the finish block).
void release_handlers();
// Ctrl-C: asks whether to end the installation; returns on no.
void break_handler();
