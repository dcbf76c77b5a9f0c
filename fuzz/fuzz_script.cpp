// Fuzz target for the script language: the input is a DORVANT.DAT. The tokenizer and the
// compile pass run over it headless, with the built-ins registered, a short key script
// and no host programs. Every way the program ends (a report, the end of the keys,
// @EXIT) comes back here through the program's one boundary (dos_protected), as it comes
// back to the program's entry; anything else, a crash or a sanitizer finding, is a
// finding.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/exit.h"
#include "base/memory.h"
#include "base/reports.h"
#include "builtins/registry.h"
#include "drives/drives.h"
#include "engine/install.h"
#include "engine/plan.h"
#include "platform/bios.h"
#include "platform/config.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/terminal.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/script.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/locator.h"
#include "vars/expr.h"
#include "vars/links.h"

namespace {

// Keys enough to pass a few prompts and menus, then the run ends for want of keys.
const char KEYS[] = "{Enter}{Down}{Space}{Enter}J{Enter}N{Tab}{Enter}{Esc}";

struct FuzzScriptState {
  std::string root;  // scratch directory with the drives A (floppy) and C
};
FuzzScriptState fuzz_script;

void fresh_dir(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  std::filesystem::create_directories(path, ignored);
}

}  // namespace

// Runs the script text through the pass. Returns the exit code it ended with, or -1 when
// the pass came to its end.
int fuzz_script_run(const uint8_t* in, size_t n) {
  if (fuzz_script.root.empty()) {
    char tmpl[] = "/tmp/dorvant-fuzz-script-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    fuzz_script.root = tmpl;
  }
  const std::string a = fuzz_script.root + "/A", c = fuzz_script.root + "/C";
  fresh_dir(a);
  fresh_dir(c);
  std::ofstream(a + "/DISK.ID", std::ios::binary) << "Produkt\r\n1.0\r\nDisk 1\r\n";
  std::ofstream(a + "/DORVANT.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(in), static_cast<std::streamsize>(n));

  host_options_reset();
  host_set_headless("");
  host_set_no_exec(true);  // never a host program, whatever the script asks
  drive_map_reset();
  std::string error;
  if (!drive_map(0, DriveKind::Floppy, {a}, &error) || !drive_map(2, DriveKind::Fixed, {c}, &error))
    std::abort();
  dos_set_drive(0);
  script_reset();
  vars_reset();
  link_locator_reports();
  reports_set_key_wait([] {});
  bios_reset();
  if (!tty_load_keys(KEYS, &error)) std::abort();
  screen_reset();
  vinit(nullptr);
  drive_table_reset();
  reset_reader();
  drop_pending_token();
  // Each input starts from the state of a fresh process.
  statements_reset();
  engine_reset();
  builtins_reset();
  // The links the program's wiring sets at start-up, of the layers the target runs.
  link_expressions();
  link_compile_state();
  link_report_windows();
  link_report_script();

  InstallContext* context = nullptr;
  // Every way the program ends comes back here, as it comes back to the program's entry.
  int code = dos_protected([&] {
    EMemCalloc(&context, 1, sizeof(InstallContext), "fuzz");
    register_builtins(context, 'A', "\\");
    char path[] = "A:\\DORVANT.DAT";
    open_data(context, path);
    if (context->indrive_var) context->indrive_var->small = 'A';
    compile(context);
  }).code;
  if (compile_script_handle() >= 0) dos_close(compile_script_handle());
  drive_map_reset();  // closes what the script left open
  exit_reset();       // the next input starts as a new run
  dos_forget_end();
  // The memory blocks of a run stay registered: free_all would leave dangling pointers
  // in the state of every subsystem that the next run starts from. A run grows by
  // about 200 KB per input, so sessions are bounded (-runs, -rss_limit_mb).
  return code;
}

#ifndef FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_script_run(data, size);
  return 0;
}
#endif
