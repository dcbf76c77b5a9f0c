// The run phases after the script pass and the exit step of the run.
#include "app/run.h"

#include "app/report.h"

#include "base/memory.h"
#include "engine/install.h"
#include "engine/plan.h"
#include "engine/progress.h"
#include "engine/ramcopy.h"
#include "platform/host.h"
#include "engine/press.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/store.h"
#include "statements/finish.h"
#include "statements/planjson.h"
#include "sysfiles/sysfiles.h"

DriverState driver = {
    .low_memory = false,
    .default_script_path = nullptr,
    .startup_dir = nullptr,
    .script_handle = -1,
    .banner_attr = 0x1F,
};

InstallContext* install_context = nullptr;

// Tells the user that the installation begins, unless the files were installed during
// the script pass already (@IMMEDIATE).
static void announce_install() {
  Variable* immediate = lookup_var("@IMMEDIATE");
  if (immediate && immediate->value != 0) return;
  installing_notice(install_context, {"Installiere Dateien - ", "Bitte Warte ...", -1,
                                      driver.banner_attr, driver.banner_attr});
}

bool plan_has_files(const InstallContext* context) {
  for (const DiskRecord* disk = context->disks; disk; disk = disk->next)
    if (disk->files) return true;
  return false;
}

void run_phases() {
  report_plan_ready();
  if (!platform_plan_path().empty()) write_plan(install_context, platform_plan_path());
  if (platform_dry_run()) {
    exit_set_program_code(0);  // a dry run stops after the script pass and always succeeds
    program_exit();
  }
  announce_install();
  if (plan_has_files(install_context)) install(install_context);
  if (install_context->autoexec_changes) edit_autoexec(install_context);
  if (install_context->config_changes) edit_config(install_context);
  run_finish(install_context);
  program_exit();
}

void release_run() {
  press(PRESS_RELEASE, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0,
        0, 0);
  ram_release();
  work_memory_release();
}
