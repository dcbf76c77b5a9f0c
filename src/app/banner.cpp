// The version banner: version, build date and time, and the build options.
#include "app/banner.h"

#include "platform/dos.h"
#include "platform/version.h"

// Writes the banner piece by piece to the DOS console. Minor and patch numbers are padded to two
// digits, so 1, 2 and 3 print as 1.02.03. Date and time are those of compiling this source file.
void print_banner() {
  dos_console_printf(1, "DORVANT Ver %d.%2.2d.%2.2d\n", DORVANT_VERSION_MAJOR, DORVANT_VERSION_MINOR,
                     DORVANT_VERSION_PATCH);
  dos_console_printf(1, "Version Created:   %s  %s\n", __DATE__, __TIME__);
  dos_console_printf(1, "       Switches:\n");
  static const char* const options[] = {"BETA",   "FLASHING", "FREE",       "MAX_OPTIONS",
                                        "NDEBUG", "NO_BANNER", "ZPT_STRICT", "ENABLE_MODIFY_SYS"};
  for (const char* name : options) dos_console_printf(1, "%s ", name);
  dos_console_printf(1, "\n");
}
