// The Ctrl-C and critical-error handlers: installed for the whole run, released around
// a child program of the finish block.
#include "driver/reports.h"
#include "driver/run.h"
#include "screen/prompt.h"
#include "screen/window.h"

void install_handlers() {
  if (driver.handlers_installed) return;  // the system's handlers are already kept
  driver.saved_break = dos_get_break_handler();
  driver.saved_critical = dos_get_critical_handler();
  dos_set_critical_handler(critical_error_handler);
  dos_set_break_handler(break_handler);
  driver.handlers_installed = true;
}

void release_handlers() {
  if (!driver.handlers_installed) return;
  dos_set_critical_handler(driver.saved_critical);
  dos_set_break_handler(driver.saved_break);
  driver.handlers_installed = false;
}

void break_handler() {
  dos_set_break_handler(break_handler);
  wputs(check_window, "M\x94" "chtest Du die Installation abbrechen (J/N)?");
  if (ask_yes_no(check_window)) program_exit();  // Esc there aborts as well
}
