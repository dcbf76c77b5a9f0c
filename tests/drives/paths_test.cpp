// Path helpers: absolutisation, splitting, directory search with full names, and
// saving and restoring the current drive and directory.
#include <cstring>
#include <set>
#include <string>

#include "common/run_end.h"
#include "drives/paths.h"
#include "engine/engine_fixture.h"
#include "platform/dos.h"

namespace {

// Maps two fixed directory trees as C: and D:, so that a path can be resolved against either
// drive. The three files differ in size, which lets a search result be recognised by it. No keys
// are queued; a test that expects a message calls start() again with some.
class Paths : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir("c/APP/BIN");
    dir("d/WORK/SUB");
    file("c/APP/SETUP.EXE", 10);
    file("c/APP/TOOL.EXE", 20);
    file("c/APP/README.TXT", 30);
    start({"--drive", "C=" + root_ + "/c", "--drive", "D=" + root_ + "/d"});
  }
  // make_rel_abs() rewrites the path in place, so the constant is copied into a full-sized buffer
  // first and the result returned as a string.
  static std::string rel_abs(const char* path, const char* base) {
    char buffer[PATH_BUFFER_SIZE];
    std::snprintf(buffer, sizeof buffer, "%s", path);
    make_rel_abs(buffer, sizeof buffer, base);
    return buffer;
  }
};

// Runs before any test of this program saves a location.
TEST_F(Paths, RestoreWithoutSaveIsFatal) {
  // The order matters: googletest runs the tests of a suite as declared unless told to shuffle, so
  // this one has to stay above the test that calls ESaveCWD().
  start({"--drive", "C=" + root_ + "/c"}, "{Esc}");
  EXPECT_RUN_END(ERestoreCWD(), 1, "");
  EXPECT_NE(trace().find("Attempt to use ERestoreCWD() without calling ESaveCWD() first"),
            std::string::npos);
}

TEST_F(Paths, MakeRelAbs) {
  const struct { const char* path; const char* base; const char* want; } cases[] = {
      {"..\\LIB", "C:\\APP\\BIN\\", "C:\\APP\\LIB"},
      {"../LIB", "C:/APP/BIN", "C:\\APP\\LIB"},
      {"\\DOS", "C:\\APP\\BIN\\", "C:\\DOS"},
      {".\\A.TXT", "C:\\APP\\", "C:\\APP\\A.TXT"},
      {"NAME", "C:\\APP", "C:\\APP\\NAME"},
      {"..", "C:\\APP\\BIN\\", "C:\\APP\\"},
      {".", "C:\\APP\\", "C:\\APP\\"},
      {"..\\..\\..\\X", "C:\\APP\\BIN\\", "C:\\X"},  // never above the root
      {"D:\\ABS\\F", "C:\\APP\\", "D:\\ABS\\F"},     // already absolute
      {"A:B:C", "C:\\APP\\", "A:B:C"},               // a colon later: left alone
  };
  for (const auto& c : cases) EXPECT_EQ(rel_abs(c.path, c.base), c.want) << c.path;
}

TEST_F(Paths, MakeRelAbsUsesTheCurrentDirectoryOfTheNamedDrive) {
  // D:\WORK replaces the base for a path that names D: without a root, so the C: base plays no
  // part in either result.
  ASSERT_EQ(dos_chdir("D:\\WORK"), 0);
  EXPECT_EQ(rel_abs("D:SUB\\F.TXT", "C:\\APP\\"), "D:\\WORK\\SUB\\F.TXT");
  EXPECT_EQ(rel_abs("d:..\\F.TXT", "C:\\APP\\"), "D:\\F.TXT");
}

TEST_F(Paths, MakeRelAbsCutsToTheBufferSize) {
  char buffer[8] = "NAME";
  // The full result C:\APP\NAME has 11 characters; 7 of them and the terminating zero fill the 8
  // bytes.
  make_rel_abs(buffer, sizeof buffer, "C:\\APP\\");
  EXPECT_STREQ(buffer, "C:\\APP\\");
}

TEST_F(Paths, IllegalPeriodsAreReportedAndEndTheInstallation) {
  start({"--drive", "C=" + root_ + "/c"}, "{Esc}x");
  EXPECT_FAILS(rel_abs("...\\X", "C:\\APP\\"));
  std::string shown = trace();
  EXPECT_NE(shown.find("Illegal path specified (> 2 periods!)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Filename: ...\\X"), std::string::npos);
  EXPECT_NE(shown.find("Ausführung unterbrochen."), std::string::npos);
}

TEST_F(Paths, SplitPath) {
  // The drive comes back as a capital, or 0 when the path names none. The directory keeps its
  // final backslash, and the extension comes without its period.
  const struct { const char* path; char drive; const char* dir; const char* base; const char* ext; } cases[] = {
      {"C:\\APP\\BIN\\SETUP.EXE", 'C', "\\APP\\BIN\\", "SETUP", "EXE"},
      {"c:APP/DATA.", 'C', "\\APP\\", "DATA", ""},
      {"README", 0, "", "README", ""},
      {"\\LIB\\DATA.LIB", 0, "\\LIB\\", "DATA", "LIB"},
      {"C:\\", 'C', "\\", "", ""},
  };
  for (const auto& c : cases) {
    char drive = '?';
    std::string dir, base, ext;
    split_path(c.path, &drive, &dir, &base, &ext);
    EXPECT_EQ(drive, c.drive) << c.path;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(base, c.base) << c.path;
    EXPECT_EQ(ext, c.ext) << c.path;
  }
  std::string only_ext;
  // Parts that are not wanted may be null. The extension starts after the last period, not the
  // first.
  split_path("A.B.C", nullptr, nullptr, nullptr, &only_ext);
  EXPECT_EQ(only_ext, "C");
}

TEST_F(Paths, EDirFindGivesFullNames) {
  DosFindData found;
  char full[PATH_BUFFER_SIZE];
  std::set<std::string> names;
  // The first call starts the search and the later ones continue it from found, until the result
  // is not 0. A set is used so that the order of the entries does not matter.
  for (int rc = EDirFind(true, "C:\\APP\\*.EXE", &found, 0, full, sizeof full); rc == 0;
       rc = EDirFind(false, "C:\\APP\\*.EXE", &found, 0, full, sizeof full))
    names.insert(full);
  EXPECT_EQ(names, (std::set<std::string>{"C:\\APP\\SETUP.EXE", "C:\\APP\\TOOL.EXE"}));

  ASSERT_EQ(EDirFind(true, "C:\\APP\\*.TXT", &found, 0, full, sizeof full), 0);
  uint32_t size = found.size;  // a packed field: copy before comparing
  EXPECT_EQ(size, 30u);
  EXPECT_EQ(EDirFind(true, "", &found, 0, full, sizeof full), 1);
  EXPECT_NE(EDirFind(true, "C:\\APP\\*.COM", &found, 0, full, sizeof full), 0);
  // Without a backslash the drive prefix stays, so the name still points at C:.
  ASSERT_EQ(dos_chdir("C:\\APP"), 0);
  ASSERT_EQ(EDirFind(true, "C:SETUP.*", &found, 0, full, sizeof full), 0);
  EXPECT_STREQ(full, "C:SETUP.EXE");
}

TEST_F(Paths, SaveAndRestoreTheCurrentDriveAndDirectory) {
  dos_set_drive(2);
  ASSERT_EQ(dos_chdir("\\APP\\BIN"), 0);
  char cwd[PATH_BUFFER_SIZE];
  ASSERT_EQ(EGetCWD(nullptr, cwd, sizeof cwd, "test"), 0);
  EXPECT_STREQ(cwd, "C:\\APP\\BIN");
  ESaveCWD();
  // Both parts of the location are changed, the current drive to D: and the directory of C: to its
  // root, so restoring only one of them would fail the checks.
  dos_set_drive(3);
  ASSERT_EQ(dos_chdir("C:\\"), 0);
  ERestoreCWD();
  EXPECT_EQ(dos_get_drive(), 2);
  ASSERT_EQ(EGetCWD(nullptr, cwd, sizeof cwd, nullptr), 0);
  EXPECT_STREQ(cwd, "C:\\APP\\BIN");
  // Too small a buffer: silent failure without a tag.
  EXPECT_EQ(EGetCWD(nullptr, cwd, 4, nullptr), 1);
}

}  // namespace
