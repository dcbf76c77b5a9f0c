// The run phases after the script pass and the exit step of the run.
#include "app/run.h"

#include "app/report.h"
#include "app/state.h"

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

AppState app;

// Tells the user that the installation begins, unless the files were installed during
// the script pass already (@IMMEDIATE).
static void announce_install(InstallContext* context) {
  Variable* immediate = lookup_var("@IMMEDIATE");
  if (immediate && immediate->value != 0) return;
  installing_notice(context, {"Installiere Dateien - ", "Bitte Warte ...", -1, app.driver.banner_attr,
                              app.driver.banner_attr});
}

bool plan_has_files(const InstallContext* context) {
  for (const DiskRecord* disk = context->disks; disk; disk = disk->next)
    if (disk->files) return true;
  return false;
}

void run_phases(InstallContext* context) {
  report_plan_ready();
  if (!platform_plan_path().empty()) write_plan(context, platform_plan_path());
  if (platform_dry_run()) {
    exit_set_program_code(0);  // a dry run stops after the script pass and always succeeds
    program_exit();
  }
  announce_install(context);
  if (plan_has_files(context)) install(context);
  if (context->autoexec_changes) edit_autoexec(context);
  if (context->config_changes) edit_config(context);
  run_finish(context);
  program_exit();
}

void release_run() {
  press(PRESS_RELEASE, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0,
        0, 0);
  ram_release();
  work_memory_release();
}
