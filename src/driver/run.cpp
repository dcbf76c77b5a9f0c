// The run phases after the script pass and the program's one orderly exit path.
#include "driver/run.h"

#include "driver/memory.h"
#include "platform/host.h"
#include "press/press.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "statements/finish.h"
#include "statements/plan.h"
#include "statements/planjson.h"
#include "vars/store.h"

DriverState driver = {
    .low_memory = false,
    .default_script_path = nullptr,
    .startup_dir = nullptr,
    .script_handle = -1,
    .exit_code = 0,
    .banner_attr = 0x1F,
    .ram_buffer = nullptr,
    .ram_fill = nullptr,
    .ram_end = nullptr,
    .checksum_buffer = nullptr,
    .write_buffer = nullptr,
    .saved_break = nullptr,
    .saved_critical = nullptr,
    .handlers_installed = false,
    .exiting = false,
};

InstallContext* install_context = nullptr;

// Tells the user that the installation begins, unless the files were installed during
// the script pass already (@IMMEDIATE).
static void installing_notice() {
  Variable* immediate = lookup_var("@IMMEDIATE");
  if (immediate && immediate->value != 0) return;
  if (install_context->flags & PROJECT_TERSE) {
    clear_viewport();
    int col = write_at(10, 17, "Installiere Dateien - ", driver.banner_attr);
    write_at(10, col, "Bitte Warte ...", driver.banner_attr);
    set_cursor(2, 1);
    hide_cursor();
  } else {
    Variable* name = install_context->name_var ? install_context->name_var : lookup_var("@NAME");
    const char* text = name && name->text ? name->text : "";
    wputs(console_window, "\nInstalliere %s - Bitte warte . . .\n", text);
  }
}

void run_phases() {
  if (!platform_plan_path().empty()) write_plan(install_context, platform_plan_path());
  if (platform_dry_run()) {
    driver.exit_code = 0;  // a dry run stops after the script pass and always succeeds
    program_exit();
  }
  installing_notice();
  // TODO(integration), in this order, each once:
  // - install(install_context) when install_context->disks is not empty;
  // - the AUTOEXEC.BAT editor when install_context->autoexec_changes holds changes;
  // - the CONFIG.SYS editor when install_context->config_changes holds changes;
  run_finish(install_context);
  program_exit();
}

void program_exit() {
  if (!driver.exiting) {
    driver.exiting = true;
    press(PRESS_RELEASE, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr,
          0, 0, 0);
    if (driver.ram_buffer) {
      EMemFree(&driver.ram_buffer);
      driver.ram_fill = driver.ram_end = nullptr;
    }
    if (driver.checksum_buffer) EMemFree(&driver.checksum_buffer);
  }
  dos_exit(driver.exit_code);
}
