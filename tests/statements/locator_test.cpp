// The script locator: building the path, the input-drive question, the request for the
// script's disk, and suspend/resume.
#include <string>

#include "common/run_end.h"
#include "drives/drives.h"
#include "script/script_fixture.h"
#include "statements/state.h"

namespace {

class Locator : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    statements.locator.save_screen_on_suspend = true;  // as the program starts; a script pass clears it
  }
  // First line of the opened file.
  std::string first_line(int h) {
    handle_ = h;
    reset_reader();
    std::string s;
    for (int c; (c = readch(1)) != -1 && c != '\r' && c != '\n';) s += static_cast<char>(c);
    return s;
  }
};
using LocatorEnd = Locator;

TEST_F(Locator, BuildsThePathFromWhatItIsGiven) {
  write("C/WORK/DORVANT.DAT", "work default");
  write("C/X/Y.DAT", "x y");
  write("C/WORK/SUB2/S.DAT", "relative");
  write("C/DORVANT.DAT", "root default");
  write("C/WORK/NAME.DAT", "name");
  std::filesystem::create_directories(map(3, DriveKind::Fixed, "D") + "/SUB");
  write("D/SUB/SETUP.DAT", "setup on d");
  ASSERT_EQ(dos_chdir("D:\\SUB"), 0);
  ASSERT_EQ(dos_chdir("C:\\WORK"), 0);

  EXPECT_EQ(first_line(open_data(nullptr, nullptr)), "work default");
  EXPECT_STREQ(script_file_path(), "C:\\WORK\\DORVANT.DAT");
  EXPECT_EQ(script_in_drive(), 'C');

  const struct { const char* given; const char* path; const char* line; } cases[] = {
      {"c:\\x\\y.dat", "C:\\X\\Y.DAT", "x y"},
      {"SUB2\\S", "C:SUB2\\S.DAT", "relative"},  // stays relative to C:\WORK
      {"C:\\", "C:\\DORVANT.DAT", "root default"},
      {"name.", "C:\\WORK\\NAME.DAT", "name"},
      {"", "C:\\WORK\\DORVANT.DAT", "work default"},
  };
  for (const auto& c : cases) {
    char given[64];
    std::snprintf(given, sizeof given, "%s", c.given);
    dos_set_drive(2);
    EXPECT_EQ(first_line(open_data(nullptr, given)), c.line) << c.given;
    EXPECT_STREQ(script_file_path(), c.path) << c.given;
  }

  // A drive and a bare name: that drive's current directory, and it becomes current.
  char setup[] = "d:setup";
  EXPECT_EQ(first_line(open_data(nullptr, setup)), "setup on d");
  EXPECT_STREQ(script_file_path(), "D:\\SUB\\SETUP.DAT");
  EXPECT_STREQ(setup, "D:SETUP");  // upper-cased in the caller's text
  EXPECT_EQ(dos_get_drive(), 3);
  EXPECT_EQ(script_in_drive(), 'C');  // only the first open sets the input drive

  // Without a path the remembered one is opened again, wherever we are now.
  dos_set_drive(2);
  EXPECT_EQ(first_line(open_data(nullptr, nullptr)), "setup on d");
}

TEST_F(Locator, AsksForTheInputDriveWhenTheScriptIsMissing) {
  map(0, DriveKind::Floppy, "A");
  map(4, DriveKind::Fixed, "E");
  // The drive list shows the drives of the drive table, as the program builds it at start.
  drive_table_reset();
  init_drive_table();
  write("A/DORVANT.DAT", "from a");
  // D does not exist: the list (A, C, E) starts on C, the nearest lower drive.
  keys("{Up}{Enter}");
  char path[] = "D:\\DORVANT.DAT";
  EXPECT_EQ(first_line(open_data(nullptr, path)), "from a");
  EXPECT_STREQ(script_file_path(), "A:\\DORVANT.DAT");
  EXPECT_EQ(script_in_drive(), 'A');
}

TEST_F(LocatorEnd, EscInTheDriveListAborts) {
  keys("{Esc}{Enter}");
  EXPECT_RUN_END(open_data(nullptr, nullptr), 3, "");
}

TEST_F(Locator, AsksForTheScriptDiskWhenItWasTakenOut) {
  std::string first = root_ + "/A1", second = root_ + "/A2", error;
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  write("A1/DORVANT.DAT", "disk one");
  ASSERT_TRUE(drive_map(0, DriveKind::Floppy, {first, second}, &error)) << error;
  dos_set_drive(0);
  EXPECT_EQ(first_line(open_data(nullptr, nullptr)), "disk one");
  dos_close(handle_);
  handle_ = -1;

  dos_change_media(0);  // the user put in the second disk
  // Any key after putting the first disk back; the drive list would not take "x".
  keys("{Swap A}x");
  EXPECT_EQ(first_line(open_data(nullptr, nullptr)), "disk one");
}

TEST_F(Locator, SuspendAndResumeKeepPlaceLineAndScreen) {
  write("C/DORVANT.DAT", "one\ntwo three\nfour");
  int h = open_data(nullptr, nullptr);
  handle_ = h;
  reset_reader();
  for (int i = 0; i < 7; i++) readch(1);  // "one\n\rtw"
  unreadch('w');
  write_at(0, 0, "SAVED", 0x07);
  int depth = scr_depth();

  suspend_script(&handle_);
  EXPECT_EQ(handle_, -1);
  write_at(0, 0, "OTHER", 0x07);
  reader_set_line(99);

  resume_script(nullptr, &handle_);
  EXPECT_EQ(reader_line(), 2u);
  EXPECT_EQ(screen_row(0).substr(0, 5), "SAVED");
  EXPECT_EQ(scr_depth(), depth);
  EXPECT_EQ(read_all(1), "wo three\n\rfour");

  // Without screen saving nothing is pushed or restored.
  statements.locator.save_screen_on_suspend = false;
  suspend_script(&handle_);
  resume_script(nullptr, &handle_);
  EXPECT_EQ(scr_depth(), depth);
  statements.locator.save_screen_on_suspend = true;
}

}  // namespace
