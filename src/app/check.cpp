// dorvant --check: the script read without running it, every fault listed on stdout.
#include <cstdio>
#include <string>

#include "app/run.h"
#include "app/state.h"
#include "base/exit.h"
#include "base/memory.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "statements/locator.h"
#include "statements/scriptcheck.h"

// Settles on a script path, proves that it opens, then passes it through open_data to check_script
// and prints the findings. The path comes from the check option, else the default script, else a
// search of the drive roots A to Z. Each way out sets the exit code before program_exit.
void run_check(InstallContext* context) {
  std::string name = platform_check_name().empty() ? "DORVANT.DAT" : platform_check_name();
  std::string path = platform_check_path().empty()
                         ? std::string(app.driver.default_script_path ? app.driver.default_script_path : "")
                         : platform_check_path();
  uint16_t attributes = 0;
  // Where the program would ask for the input drive, the check takes the first drive
  // whose root holds the script.
  for (char d = 'A'; platform_check_path().empty() && d <= 'Z' &&
                     (path.empty() || dos_get_attributes(path.c_str(), &attributes) != 0);
       ++d) {
    path = std::string{d, ':', '\\'} + "DORVANT.DAT";
    // Clears the error state after each drive tried, so a miss is not carried into the check.
    dos_set_last_error(0);
  }
  if (path.empty() || dos_get_attributes(path.c_str(), &attributes) != 0) {
    dos_host_error(std::string("--check: no script ") +
                   (platform_check_path().empty() ? "DORVANT.DAT on any drive" : path.c_str()));
    exit_set_program_code(1);
    program_exit();
  }
  int probe = dos_open(path.c_str(), DOS_READ);
  if (probe < 0) {
    dos_host_error("--check: cannot read the script " + path);
    exit_set_program_code(1);
    program_exit();
  }
  dos_close(probe);
  // open_data gets its own writable copy of the path, whose first character also tells
  // check_script the drive.
  char* dos_path = EMemCopy(path.c_str(), "check");
  open_data(context, dos_path);
  const std::vector<CheckFinding>& findings = check_script(context, dos_path[0], !platform_dry_run());
  for (const CheckFinding& f : findings) std::printf("%s\n", format_finding(name.c_str(), f).c_str());
  // Pushes out buffered findings before program_exit ends the run.
  std::fflush(stdout);
  exit_set_program_code(findings.empty() ? 0 : 1);
  program_exit();
}
