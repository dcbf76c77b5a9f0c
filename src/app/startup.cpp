// Start-up of the program: the switches, where the program and the user started from,
// the InstallContext, exit hooks, handlers, the script and the work memory, then the
// script pass.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/banner.h"
#include "app/report.h"
#include "app/run.h"
#include "app/state.h"
#include "base/memory.h"
#include "base/reports.h"
#include "builtins/registry.h"
#include "drives/paths.h"
#include "engine/plan.h"
#include "engine/press.h"
#include "engine/ramcopy.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/outfile.h"
#include "screen/handlers.h"
#include "screen/window.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/locator.h"
#include "vars/expr.h"

namespace {

bool same_switch(const char* arg, char letter) {
  return (arg[0] == '-' || arg[0] == '/') && std::tolower(static_cast<unsigned char>(arg[1])) == letter &&
         arg[2] == '\0';
}

// The script pass: compile reads and executes the script and closes it.
void script_pass(InstallContext* context) {
  compile(context);
  app.driver.script_handle = -1;
}

// The decompressor reports through the fatal message.
void press_report(const char* text) { fatal_message("%s", text); }

// The blue screen with its block frame; later text goes inside the frame.
void first_screen() {
  set_viewport(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1);
  clear_viewport();
  set_attr(app.driver.banner_attr);
  clear_viewport();
  draw_box(0, 0, SCREEN_ROWS - 1, SCREEN_COLS - 1, BORDER_BLOCK, 0x0F);
  set_cursor(1, 1);
  set_viewport(1, 1, SCREEN_ROWS - 2, SCREEN_COLS - 2);
}

}  // namespace

Switch parse_switch(int argc, const char* const* argv) {
  if (argc < 2) return Switch::none;
  const char* arg = argv[1];
  if (same_switch(arg, 'v')) return Switch::banner;
  if (same_switch(arg, 'l')) return Switch::low_memory;
  if (same_switch(arg, 'r')) return Switch::ignored;
  return Switch::none;
}

char* make_default_script_path(const char* program_path) {
  if (!program_path) return nullptr;
  char drive = 0;
  const char* rest = program_path;
  if (rest[0] != '\0' && rest[1] == ':') {
    drive = rest[0];
    rest += 2;
  }
  const char* last_slash = std::strrchr(rest, '\\');
  if (!drive || !last_slash) return nullptr;
  // The directory without its trailing backslash: the root becomes the empty text.
  size_t dir_length = static_cast<size_t>(last_slash - rest);
  static const char* const tag =
      "main: Nicht gen\x81gend Speicher, um die Installation auszuf\x81hren";
  char* path = nullptr;
  size_t size = std::strlen("X:\\DORVANT.DAT") + dir_length + 1;
  EMemCalloc(&path, size, 1, tag);
  std::snprintf(path, size, "%c:%.*s\\DORVANT.DAT", drive, static_cast<int>(dir_length), rest);
  return path;
}

void read_startup_dir(char* out) {
  EGetCWD(nullptr, out, STARTUP_DIR_SIZE, "main");
  for (char* p = out; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  size_t length = std::strlen(out);
  if ((length == 0 || out[length - 1] != '\\') && length + 1 < STARTUP_DIR_SIZE) {
    out[length] = '\\';
    out[length + 1] = '\0';
  }
}

uint32_t work_memory_size(uint32_t free_bytes, bool low_memory) {
  uint32_t reserve = free_bytes / 10;
  if (reserve > 5000) reserve = 5000;
  uint32_t size = free_bytes - reserve;
  uint32_t most = low_memory ? 5120 : 64000;
  return size < most ? size : most;
}

void size_work_memory() {
  uint32_t size = work_memory_size(farcoreleft(), app.driver.low_memory);
  ram_setup(size);
  work_memory_allocate();
  press(PRESS_INIT | PRESS_EXPAND, app.driver.low_memory ? 0 : 100, 0, 0, nullptr, nullptr,
        press_report, press_report, 0, 0, nullptr, nullptr, 0, 0, 0);
}

void driver_main(int argc, char** argv) {
  switch (parse_switch(argc, argv)) {
    case Switch::banner:
      print_banner();
      dos_exit(0);
    case Switch::low_memory:
      app.driver.low_memory = true;
      break;
    default:
      break;
  }
  app.driver.default_script_path = make_default_script_path(argc > 0 ? argv[0] : nullptr);
  EMemCalloc(&app.driver.startup_dir, STARTUP_DIR_SIZE, 1, "main");
  read_startup_dir(app.driver.startup_dir);
  // The run's one InstallContext: app.context owns it (see app/state.h); from here on it
  // is passed down as a parameter.
  EMemCalloc(&app.context, 1, sizeof(InstallContext), "main");
  InstallContext* context = app.context;
  dos_at_exit(free_all);
  report_start();

  vinit(argc == 2 ? argv[1] : nullptr);
  dos_at_exit(restore_screen);  // hooks run in reverse: the screen first, then free_all
  reports_use_windows(true);
  app.driver.banner_attr = video_info().forced ? 0x0F : 0x1F;
  install_handlers();
  {
    const char* dir = std::strchr(app.driver.startup_dir, '\\');
    register_builtins(context, app.driver.startup_dir[0], dir ? dir : "\\");
  }
  if (platform_check()) run_check(context);
  first_screen();

  int major = 0, minor = 0;
  dos_version(&major, &minor);
  char* path = nullptr;
  uint16_t attributes;
  if (major >= 3 && app.driver.default_script_path &&
      dos_get_attributes(app.driver.default_script_path, &attributes) == 0)
    path = app.driver.default_script_path;
  dos_set_last_error(0);  // a missing default script is no error of the run
  app.driver.script_handle = open_data(context, path);
  size_work_memory();
  // From here the run writes output files: an end takes a half-written one back as it
  // unwinds.
  OutputScope writing;
  script_pass(context);
  run_phases(context);
}
