// The CONFIG.SYS editor on a table of old files: FILES, BUFFERS and LASTDRIVE raised or
// kept, drivers recognised however they are loaded, the additions in their order.
#include "sysfiles_fixture.h"

namespace {

// Runs one @SETCONFIG block against an old CONFIG.SYS and compares the rewritten file and its
// backup byte for byte. Numbers and the drive letter go up and are not lowered, and a driver
// counts as present when its file name matches, whatever its directory, case, options or loading
// command. Settings without a line in the old file are added after its lines.
std::string modify(const std::string& statements) {
  return "@SETCONFIG\n@OVERWRITE\n" + statements + "@ENDCONFIG\n";
}

TEST_F(SysfilesTest, ConfigLineCases) {
  const struct {
    const char* what;
    std::string old_file;
    std::string statements;
    // A raised line is rewritten but keeps what the statement does not cover: BUFFERS=20,8 with 30
    // wanted becomes BUFFERS=30,8. A sufficient one keeps its bytes, as files=40 does.
    std::string expected;
  } cases[] = {
      {"FILES raised", "FILES=20\r\n", "@FILES = 30\n", "FILES=30\r\n"},
      {"FILES kept", "files=40\r\n", "@FILES = 30\n", "files=40\r\n"},
      {"BUFFERS with blanks", "BUFFERS = 10\r\n", "@BUFFERS = 20\n", "BUFFERS=20\r\n"},
      {"BUFFERS keeps its secondary cache", "BUFFERS=20,8\r\n", "@BUFFERS = 30\n", "BUFFERS=30,8\r\n"},
      {"LASTDRIVE raised", "LASTDRIVE=E\r\n", "@LASTDRIVE = g\n", "LASTDRIVE=G\r\n"},
      {"LASTDRIVE kept", "LASTDRIVE=Z\r\n", "@LASTDRIVE = G\n", "LASTDRIVE=Z\r\n"},
      {"a driver from another directory is loaded", "DEVICE=D:\\OLD\\mouse.sys\r\n",
       "@DEVICE = \"C:\\\\DRV\\\\MOUSE.SYS /Y\"\n", "DEVICE=D:\\OLD\\mouse.sys\r\n"},
      {"DEVICEHIGH with /L: loads the same driver", "DEVICEHIGH /L:1,12048 =C:\\DOS\\MOUSE.SYS\r\n",
       "@DEVICE = \"C:\\\\DRV\\\\MOUSE.SYS /Y\"\n", "DEVICEHIGH /L:1,12048 =C:\\DOS\\MOUSE.SYS\r\n"},
      {"DEVICEHIGH with SIZE= loads the same driver", "devicehigh size=1A0 mouse.sys\r\n",
       "@DEVICE = \"C:\\\\DRV\\\\MOUSE.SYS\"\n", "devicehigh size=1A0 mouse.sys\r\n"},
      {"missing settings in the order DEVICE, FILES, LASTDRIVE, BUFFERS", "DOS=HIGH\r\n",
       "@BUFFERS = 30\n@LASTDRIVE = Q\n@FILES = 40\n@DEVICE = \"C:\\\\DRV\\\\A.SYS\"\n@DEVICE = \"B.SYS /X\"\n",
       "DOS=HIGH\r\nDEVICE=C:\\DRV\\A.SYS\r\nDEVICE=B.SYS /X\r\nFILES=40\r\nLASTDRIVE=Q\r\nBUFFERS=30\r\n"},
      {"long lines, code page bytes and no final line end", "REM " + std::string(300, '\x81') + "\r\nFILES=8",
       "@FILES = 30\n", "REM " + std::string(300, '\x81') + "\r\nFILES=30\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each row, so no file or recorded change carries over.
    TearDown();
    SetUp();
    put_c("CONFIG.SYS", c.old_file);
    edit(modify(c.statements), "{Enter}");
    EXPECT_EQ(c_file("CONFIG.SYS"), c.expected);
    EXPECT_EQ(c_file("CONFIG.BAK"), c.old_file);
    EXPECT_EQ(context.config_changes, nullptr);
  }
}

TEST_F(SysfilesTest, ConfigBlocksReplaceDevicesAndKeepFiles) {
  // The second block has to repeat @OVERWRITE because the mode starts afresh with each block. Its
  // device list replaces the first one, but FILES=30 is kept.
  edit("@SETCONFIG\n@OVERWRITE\n@FILES = 30\n@DEVICE = \"A.SYS\"\n@ENDCONFIG\n"
       "@SETCONFIG\n@OVERWRITE\n@DEVICE = \"B.SYS\"\n@ENDCONFIG\n",
       "{Enter}{Enter}");
  EXPECT_EQ(c_file("CONFIG.SYS"), "DEVICE=B.SYS\r\nFILES=30\r\n");
}

}  // namespace
