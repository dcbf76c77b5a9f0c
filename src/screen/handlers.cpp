// The Ctrl-C and critical-error handlers: installed for the whole run, released around
// a child program of the finish block.
#include "screen/handlers.h"

#include "base/exit.h"
#include "base/reports.h"
#include "screen/prompt.h"
#include "screen/window.h"

BreakHandlerState break_handler_state = {};

void install_handlers() {
  if (break_handler_state.installed) return;  // the system's handlers are already kept
  break_handler_state.saved_break = dos_get_break_handler();
  break_handler_state.saved_critical = dos_get_critical_handler();
  dos_set_critical_handler(critical_error_handler);
  dos_set_break_handler(break_handler);
  break_handler_state.installed = true;
}

void release_handlers() {
  if (!break_handler_state.installed) return;
  dos_set_critical_handler(break_handler_state.saved_critical);
  dos_set_break_handler(break_handler_state.saved_break);
  break_handler_state.installed = false;
}

void break_handler() {
  dos_set_break_handler(break_handler);
  wputs(check_window, "M\x94" "chtest Du die Installation abbrechen (J/N)?");
  if (ask_yes_no(check_window)) program_abort();  // Esc there aborts as well
}
