// Terminal and headless screen of the platform (platform-internal).
#pragma once
#include <string>

// Starts the screen side: in headless mode parses host_config.keys (a usage error
// ends with code 2 before anything is drawn); interactively checks the terminal size
// and enters raw mode and the alternate screen. Called by platform_init.
void tty_start();
// Gives the terminal back (normal mode, cursor shown, main screen). Idempotent; safe
// from signal handlers and exit hooks.
void tty_shutdown();
