// The change modes with their files: modify with a backup, ask first, prototype, only
// list; and the undo of an unfinished write.
#include "common/run_end.h"
#include "sysfiles_fixture.h"

#include <csignal>

#include "platform/report.h"
#include "platform/signals.h"

namespace {

// Runs one and the same PATH change under different mode statements and checks which files on C:
// were written, renamed or left alone. The old and the merged line are shared constants, so
// comparing a file with them shows whether the change arrived.
const char* const OLD = "PATH C:\\DOS\r\n";
const char* const MERGED = "PATH C:\\DOS;C:\\TOOLS\r\n";

// An empty mode leaves the default, which lists the changes on the screen and writes no file.
std::string block(const std::string& mode) {
  return "@SETAUTOEXEC\n" + mode + "@PATH \"C:\\\\TOOLS\"\n@ENDAUTOEXEC\n";
}

TEST_F(SysfilesTest, ModifyReplacesTheOldBackup) {
  put_c("AUTOEXEC.BAT", OLD);
  put_c("AUTOEXEC.BAK", "OLDER BACKUP\r\n");
  edit(block("@OVERWRITE\n"), "{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), MERGED);
  EXPECT_EQ(c_file("AUTOEXEC.BAK"), OLD);
}

TEST_F(SysfilesTest, ModifyWithoutFileCreatesIt) {
  edit(block("@OVERWRITE\n"), "{Enter}{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), "PATH=C:\\TOOLS\r\n");
  EXPECT_FALSE(c_exists("AUTOEXEC.BAK"));
}

TEST_F(SysfilesTest, PrototypeReplacesAnOldPrototype) {
  put_c("AUTOEXEC.BAT", OLD);
  put_c("AUTOEXEC.NEW", "OLD PROTO\r\n");
  edit(block("@DISKPROTO\n"), "{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), OLD);
  EXPECT_EQ(c_file("AUTOEXEC.NEW"), MERGED);
  // The backup name takes the displaced prototype, not AUTOEXEC.BAT, which this mode leaves alone.
  EXPECT_EQ(c_file("AUTOEXEC.BAK"), "OLD PROTO\r\n");
}

TEST_F(SysfilesTest, PrototypeWithoutOldPrototypeHoldsTheAdditions) {
  put_c("AUTOEXEC.BAT", OLD);
  edit(block("@DISKPROTO\n"), "{Enter}{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), OLD);
  // Lines of AUTOEXEC.BAT are not copied here: the new prototype has C:\TOOLS but no C:\DOS.
  EXPECT_EQ(c_file("AUTOEXEC.NEW"), "PATH=C:\\TOOLS\r\n");
  EXPECT_FALSE(c_exists("AUTOEXEC.BAK"));
}

TEST_F(SysfilesTest, ListingWritesNothing) {
  put_c("AUTOEXEC.BAT", OLD);
  put_c("CONFIG.SYS", "FILES=10\r\n");
  edit(block("") + "@SETCONFIG\n@FILES = 30\n@DEVICE = \"X.SYS\"\n@ENDCONFIG\n", "{Enter}{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), OLD);
  EXPECT_EQ(c_file("CONFIG.SYS"), "FILES=10\r\n");
  EXPECT_FALSE(c_exists("AUTOEXEC.BAK") || c_exists("AUTOEXEC.NEW") || c_exists("CONFIG.BAK"));
  std::string s = screen();
  EXPECT_NE(s.find("The following changes need to be incorporated into: CONFIG.SYS"), std::string::npos) << s;
  EXPECT_NE(s.find("The FILES= size should be increased from 10 to 30"), std::string::npos) << s;
  EXPECT_NE(s.find("The line \"DEVICE=X.SYS\" should be added."), std::string::npos) << s;
}

TEST_F(SysfilesTest, AskFollowsTheAnswer) {
  put_c("AUTOEXEC.BAT", OLD);
  // Answering N falls back to listing the change; J, the German yes, lets it be written further
  // down.
  edit(block("@ASKOVERWRITE\n"), "N{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), OLD);
  EXPECT_NE(screen().find("The node \"C:\\TOOLS\" should be added to the existing PATH command"), std::string::npos);

  TearDown();
  SetUp();
  put_c("AUTOEXEC.BAT", OLD);
  edit(block("@ASKOVERWRITE\n"), "J{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), MERGED);
  EXPECT_EQ(c_file("AUTOEXEC.BAK"), OLD);
}

// An abort while the new file is being written puts the original back.
TEST_F(SysfilesTest, AbortWhileWritingRestoresTheOriginal) {
  std::string old_file = "ECHO a\r\nPATH C:\\" + std::string(115, 'D') + "\r\n";
  put_c("AUTOEXEC.BAT", old_file);
  put_c("AUTOEXEC.BAK", "OLDER BACKUP\r\n");
  EXPECT_TRUE(run_to_end([&] { edit(block("@OVERWRITE\n"), "{Esc}{Enter}"); }).ended());
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), old_file);
  EXPECT_FALSE(c_exists("AUTOEXEC.BAK"));
}

// A signal that comes as the edit of a rewritten file is recorded for the run report
// does not undo it: the file is the new one, as the report says (the signal here comes
// from the report's own rendering of the edit).
TEST_F(SysfilesDeath, AnEditRecordedForTheReportIsNotUndoneByASignal) {
  put_c("AUTOEXEC.BAT", OLD);
  std::string why;
  ASSERT_TRUE(report_prepare(root + "/report.json", &why)) << why;
  EXPECT_EXIT(
      {
        fatal_signals_install();
        report_set_links({[] {}, [] {
                            if (!system_file_edits().empty()) raise(SIGTERM);
                          },
                          [](size_t) {}, [](size_t) {}});
        edit(block("@OVERWRITE\n"), "{Enter}");
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), MERGED);
  EXPECT_EQ(c_file("AUTOEXEC.BAK"), OLD);
  report_reset();
}

}  // namespace
