// The Ctrl-C and critical-error handlers: installed for the whole run, released around
// a child program of the finish block.
#include "screen/handlers.h"

#include "base/exit.h"
#include "base/reports.h"
#include "screen/prompt.h"
#include "screen/state.h"
#include "screen/window.h"

void install_handlers() {
  if (screen_state.handlers.installed) return;  // the system's handlers are already kept
  screen_state.handlers.saved_break = dos_get_break_handler();
  screen_state.handlers.saved_critical = dos_get_critical_handler();
  dos_set_critical_handler(critical_error_handler);
  dos_set_break_handler(break_handler);
  screen_state.handlers.installed = true;
}

void release_handlers() {
  if (!screen_state.handlers.installed) return;
  dos_set_critical_handler(screen_state.handlers.saved_critical);
  dos_set_break_handler(screen_state.handlers.saved_break);
  screen_state.handlers.installed = false;
}

void break_handler() {
  dos_set_break_handler(break_handler);
  wputs(check_window, "M\x94" "chtest Du die Installation abbrechen (J/N)?");
  if (ask_yes_no(check_window)) program_abort();  // Esc there aborts as well
}
