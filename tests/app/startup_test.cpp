// Start-up rules of the driver: the switches, the default script path and the size of
// the work memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/memory.h"
#include "app/run.h"
#include "app/state.h"
#include "engine/install.h"
#include "engine/ramcopy.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "engine/press.h"

namespace {

// Checks the driver's start-up decisions, mostly with tables of inputs and expected results:
// switch parsing, the default script path, the work memory size and the start-up directory. The
// last test allocates the real buffers and takes them down again. The directory and buffer tests
// change process-wide state (drive map, app, memory registry), so they put it back before they
// end.
TEST(Startup, Switches) {
  // Each args starts with the program path, as argv does, so the switch is args[1]. Either "-" or
  // "/" introduces it, in either case, but "-vx" is not taken as "-v".
  const struct { std::vector<const char*> args; Switch expected; } cases[] = {
      {{"A:\\DORVANT.EXE"}, Switch::none},
      {{"A:\\DORVANT.EXE", "-v"}, Switch::banner},
      {{"A:\\DORVANT.EXE", "-V"}, Switch::banner},
      {{"A:\\DORVANT.EXE", "/v"}, Switch::banner},
      {{"A:\\DORVANT.EXE", "/L"}, Switch::low_memory},
      {{"A:\\DORVANT.EXE", "-l", "MONO"}, Switch::low_memory},
      {{"A:\\DORVANT.EXE", "-r"}, Switch::ignored},
      {{"A:\\DORVANT.EXE", "MONO", "-v"}, Switch::none},  // only the first argument counts
      {{"A:\\DORVANT.EXE", "-vx"}, Switch::none},
      {{"A:\\DORVANT.EXE", "v"}, Switch::none},
      {{"A:\\DORVANT.EXE", "-"}, Switch::none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_switch(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << (c.args.size() > 1 ? c.args[1] : "(none)");
}

TEST(Startup, DefaultScriptPathBesideTheProgram) {
  const struct { const char* program; const char* script; } cases[] = {
      {"A:\\DORVANT.EXE", "A:\\DORVANT.DAT"},
      {"C:\\SETUP\\DORVANT.EXE", "C:\\SETUP\\DORVANT.DAT"},
      {"D:\\A\\B\\INSTALL.EXE", "D:\\A\\B\\DORVANT.DAT"},
      {"DORVANT.EXE", nullptr},    // no drive
      {"C:DORVANT.EXE", nullptr},  // no directory
      {"", nullptr},
  };
  for (const auto& c : cases) {
    char* path = make_default_script_path(c.program);
    // With no script expected there is no block to check or free, so the loop moves on before the
    // frees below.
    if (!c.script) {
      EXPECT_EQ(path, nullptr) << c.program;
      continue;
    }
    ASSERT_NE(path, nullptr) << c.program;
    EXPECT_STREQ(path, c.script);
    EMemCheck(path);  // a block of the memory service, exactly as long as needed
    EMemFree(&path);
  }
}

TEST(Startup, WorkMemorySize) {
  // The cases fit one rule: hold back a tenth of the free bytes, at most 5000, then cap at 64000,
  // or at 5120 in low mode. 30000 gives 27000; 68999 less 5000 gives 63999, just under the cap;
  // 5000 in low mode gives 4500.
  const struct { uint32_t free; bool low; uint32_t size; } cases[] = {
      {30000, false, 27000}, {600000, false, 64000}, {30000, true, 5120},
      {50000, false, 45000}, {69000, false, 64000},  {68999, false, 63999},
      {5000, true, 4500},    {655360, true, 5120},
  };
  for (const auto& c : cases)
    EXPECT_EQ(work_memory_size(c.free, c.low), c.size) << c.free << (c.low ? " low" : "");
}

TEST(Startup, StartupDirIsUpperCaseWithBackslash) {
  char tmpl[] = "/tmp/dorvant-startup-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::filesystem::create_directories(dir + "/TOOLS/SUB");
  drive_map_reset();
  std::string error;
  ASSERT_TRUE(drive_map(2, DriveKind::Fixed, {dir}, &error)) << error;
  // Drive numbers count from 0 for A, so 2 is the C: mapped above.
  dos_set_drive(2);
  char startup[STARTUP_DIR_SIZE];
  read_startup_dir(startup);
  // The root already ends in a backslash and must not get a second one; the subdirectory below
  // must gain one.
  EXPECT_STREQ(startup, "C:\\");
  ASSERT_EQ(dos_chdir("c:\\tools\\sub"), 0);
  read_startup_dir(startup);
  EXPECT_STREQ(startup, "C:\\TOOLS\\SUB\\");
  drive_map_reset();
  std::filesystem::remove_all(dir);
}

TEST(Startup, WorkMemoryBlocks) {
  free_all();
  // Must be set before size_work_memory, which is expected to choose the 5120-byte size from it.
  app.driver.low_memory = true;
  size_work_memory();
  EXPECT_EQ(ram_size(), 5120u);
  EXPECT_EQ(ram_buffered(), 0u);
  EMemCheck(ram_buffer());
  EMemCheck(work_memory().checksum_buffer);
  EMemCheck(work_memory().write_buffer);
  // A lower bound of 9728 bytes, since other blocks may be registered too.
  EXPECT_GE(mem_bytes_in_use(), 5120u + 4096u + 512u);
  app.driver.low_memory = false;
  // The decompressor was started with its buffers: stop it before they go.
  press(PRESS_RELEASE, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0,
        0, 0);
  work_memory_release();
  free_all();
  engine_reset();
}

}  // namespace
