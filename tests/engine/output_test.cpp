// Output files: the overwrite policies with what stays untouched, appending and
// continuing, the directories made on the way, the write-protected floppy, the
// alignment of the progress lines, and output paths and planted links that try to lead a
// written file out of its drive.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/run_end.h"
#include "engine/fileops.h"
#include "engine/output.h"
#include "engine/progress.h"
#include "platform/dos.h"
#include "statements/plan_fixture.h"

namespace {

class Output : public PlanTest {
 protected:
  FileRecord record{};
  char name[16] = "README.TXT";

  void SetUp() override {
    PlanTest::SetUp();
    record.name = record.out_name = name;
  }
  std::string shown() { return script_env::read_file(root + "/trace.txt") + screen_text(); }
  // The screen's rows in code page 437 bytes, trailing blanks cut.
  std::string screen_text() {
    std::string s = "\n";
    for (int r = 0; r < SCREEN_ROWS; ++r) {
      std::string row = script_env::screen_row(r);
      row.erase(row.find_last_not_of(' ') + 1);
      s += row + "\n";
    }
    return s;
  }
  std::string out(const std::string& rel) { return script_env::read_file(root + "/c/" + rel); }
  void existing(const std::string& content) { script_env::write_file(root + "/c", "PROD/README.TXT", content); }
  // Opens through s_open_out and writes text; -1 when the file was not to be written.
  int write(const std::string& text) {
    int h = s_open_out(&context, &record);
    if (h < 0) return -1;
    EXPECT_EQ(dos_write(h, text.data(), static_cast<uint32_t>(text.size())), static_cast<int32_t>(text.size()));
    dos_close(h);
    return 0;
  }
};

TEST_F(Output, PoliciesKeepOrReplaceAnExistingFile) {
  const struct {
    uint16_t policy;
    const char* keys;
    bool replaced;
    const char* line;
  } cases[] = {
      {POLICY_OVERWRITE, "", true, "Schreibe: C:\\PROD\\README.TXT"},
      {0, "", true, "Schreibe: C:\\PROD\\README.TXT"},
      {POLICY_NOOVERWRITE, "", false, "\x9A" "berspringe: C:\\PROD\\README.TXT"},
      {POLICY_ASKOVERWRITE, "n", false, "\x9A" "berspringe: C:\\PROD\\README.TXT"},
      {POLICY_ASKOVERWRITE, "j", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    machine({}, c.keys);
    existing("old contents");
    record.overwrite = c.policy;
    record.flags = 0;
    EXPECT_EQ(write("new") == 0, c.replaced);
    EXPECT_EQ(out("PROD/README.TXT"), c.replaced ? "new" : "old contents");
    EXPECT_EQ((record.flags & FILE_SKIPPED) != 0, !c.replaced);
    if (c.line) {
      std::string pad(14 - (std::strchr(c.line, ':') - c.line), ' ');
      EXPECT_NE(screen_text().find("\n" + pad + c.line + "\n"), std::string::npos) << screen_text();
    }
    if (c.policy == POLICY_ASKOVERWRITE) {
      EXPECT_NE(shown().find("\xC3\x9C" "berschreiben (J/N)?"), std::string::npos);
    }
  }
}

TEST_F(Output, AMissingFileIsWrittenWhateverThePolicy) {
  machine();
  record.overwrite = POLICY_NOOVERWRITE;
  EXPECT_EQ(write("fresh"), 0);
  EXPECT_EQ(out("PROD/README.TXT"), "fresh");
  EXPECT_NE(screen_text().find("Schreibe: C:\\PROD\\README.TXT"), std::string::npos);
}

TEST_F(Output, MissingDirectoriesAreMadeOnceEachFromTheRoot) {
  machine();
  char deep[] = "A\\B\\C\\F.DAT";
  record.out_name = deep;
  EXPECT_EQ(write("x"), 0);
  EXPECT_EQ(out("PROD/A/B/C/F.DAT"), "x");
  std::string s = screen_text();
  size_t prod = s.find("Erstelle: PROD"), a = s.find("Erstelle: A\n"), b = s.find("Erstelle: B"),
         c = s.find("Erstelle: C\n");
  ASSERT_NE(c, std::string::npos) << s;
  EXPECT_LT(prod, a);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(s.find("Erstelle: PROD", prod + 1), std::string::npos);

  // mkpath itself: a trailing backslash makes the same directories.
  mkpath(&context, 'C', "\\X\\Y\\");
  mkpath(&context, 'C', "\\X\\Z");
  EXPECT_TRUE(std::filesystem::is_directory(root + "/c/X/Y"));
  EXPECT_TRUE(std::filesystem::is_directory(root + "/c/X/Z"));
}

TEST_F(Output, AppendingAndContinuingAddToTheEnd) {
  machine();
  existing("head-");
  record.flags = FILE_APPEND;
  EXPECT_EQ(write("tail"), 0);
  EXPECT_EQ(out("PROD/README.TXT"), "head-tail");
  EXPECT_NE(screen_text().find("Appending: C:\\PROD\\README.TXT"), std::string::npos);

  // A file written in pieces goes on without any question, whatever the policy.
  record.flags = 0;
  record.overwrite = POLICY_NOOVERWRITE;
  record.ram_flushed = 9;
  EXPECT_EQ(write("+more"), 0);
  EXPECT_EQ(out("PROD/README.TXT"), "head-tail+more");

  // An expanded file appended to a missing file creates it (with its directory).
  record.ram_flushed = 0;
  record.flags = FILE_APPEND | FILE_COMPRESSED;
  char other[] = "NEW\\EXP.DAT";
  record.out_name = other;
  EXPECT_EQ(write("exp"), 0);
  EXPECT_EQ(out("PROD/NEW/EXP.DAT"), "exp");
  EXPECT_NE(screen_text().find("Anh\x84ngen: C:\\PROD\\NEW\\EXP.DAT"), std::string::npos);
}

using OutputEnd = Output;

TEST_F(OutputEnd, AppendingAStoredFileToAMissingOneIsFatal) {
  EXPECT_RUN_END(
      {
        machine({}, "{Esc}");
        record.flags = FILE_APPEND;
        s_open_out(&context, &record);
      }, 1, "Unable to reopen output file: \"C:\\\\PROD\\\\README.TXT\"");
}

TEST_F(OutputEnd, AWriteProtectedFloppyAsksToRetryAndKeepsTheOldFile) {
  // The output drive is a write-protected fixed drive here, so that no output floppy
  // needs to be asked for.
  RunEnd end = run_to_end([&] {
    machine({"--write-protect", "C"}, "a{Esc}");
    existing("old contents");
    s_open_out(&context, &record);
  });
  EXPECT_TRUE(end.ended());
  std::string s = shown();
  EXPECT_NE(s.find("Kann die Datei C:\\PROD\\README.TXT nicht \xC3\xB6" "ffnen."), std::string::npos) << s;
  EXPECT_NE(s.find("schreibgesch\xC3\xBC" "tze"), std::string::npos) << s;  // the DOS error text
  EXPECT_EQ(out("PROD/README.TXT"), "old contents");
}

// An output directory typed by the user and an output name from the script are outside
// input: ".." never climbs above the drive's root and "/" separates directories as "\"
// does, so every file lands inside C:.
TEST_F(Output, DirectoriesAndNamesWithDotsAndSlashesStayOnTheDrive) {
  const struct {
    const char* subdir;
    const char* out_name;
    bool absolute;
    const char* lands;  // under C:'s host directory
  } cases[] = {
      {"\\..\\..\\..\\", "ESC1.TXT", false, "ESC1.TXT"},
      {"\\PROD\\", "..\\..\\..\\ESC2.TXT", false, "ESC2.TXT"},
      {"\\NEU/SUB/../../../../OUT\\", "ESC3.TXT", false, "OUT/ESC3.TXT"},
      {"\\A/B\\", "ESC4.TXT", false, "A/B/ESC4.TXT"},
      {"\\PROD\\", "C:\\..\\..\\X\\..\\..\\ESC5.TXT", true, "ESC5.TXT"},
      {"/../..//", "../../ESC6.TXT", false, "ESC6.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subdir) + " " + c.out_name);
    machine();
    var_set_text(lookup_var("@SUBDIR"), c.subdir);
    std::string out_name = c.out_name;
    record.out_name = out_name.data();
    record.flags = c.absolute ? FILE_OUT_ABSOLUTE : 0;
    EXPECT_EQ(write("x"), 0);
    EXPECT_EQ(out(c.lands), "x");
    std::string name = std::filesystem::path(c.lands).filename().string();
    for (const std::string& above : {root, root + "/..", root + "/../.."})
      EXPECT_FALSE(std::filesystem::exists(above + "/" + name)) << above;
  }
}

// Links planted in the output directory that lead out of the drive are not followed: the
// file outside stays as it was, no file appears outside, and the user sees the Part's
// own failure (cannot open the file: retry or abort; cannot make the directory: fatal).
TEST_F(OutputEnd, LinksPlantedInTheOutputDirectoryNeverLeadOutside) {
  const struct {
    const char* link;    // under C:\PROD
    const char* target;  // relative to the link's directory
    const char* out_name;
    const char* keys;
    int code;
    const char* shown;
  } cases[] = {
      {"README.TXT", "../../outside/VICTIM.TXT", "README.TXT", "a{Esc}", 3,
       "Kann die Datei C:\\PROD\\README.TXT nicht \xC3\xB6" "ffnen."},
      {"NEW.TXT", "../../outside/NEW.TXT", "NEW.TXT", "a{Esc}", 3,
       "Kann die Datei C:\\PROD\\NEW.TXT nicht \xC3\xB6" "ffnen."},
      {"SUB", "../../outside", "SUB\\README.TXT", "{Esc}", 1, "Kann kein neues Verzeichnis erstellen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::filesystem::remove_all(root + "/outside");
    std::filesystem::remove_all(root + "/c/PROD");
    script_env::write_file(root, "outside/VICTIM.TXT", "victim");
    script_env::host_dir(root, "c/PROD");
    ASSERT_EQ(symlink(c.target, (root + "/c/PROD/" + c.link).c_str()), 0);
    std::string out_name = c.out_name;
    EXPECT_RUN_END(
        {
          machine({}, c.keys);
          record.out_name = out_name.data();
          int h = s_open_out(&context, &record);
          if (h >= 0) dos_write(h, "attack", 6);
          std::exit(0);
        }, c.code, "");
    EXPECT_NE(shown().find(c.shown), std::string::npos) << shown();
    EXPECT_EQ(script_env::read_file(root + "/outside/VICTIM.TXT"), "victim");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/outside"), {}), 1);
    std::filesystem::remove(root + "/trace.txt");
  }
}

TEST_F(Output, ProgressLinesLineUpOnTheirColon) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Lese: A:X.DAT", "          Lese: A:X.DAT"},
      {"Entpacke: X", "      Entpacke: X"},
      {"\x9A" "berspringe: X", "   \x9A" "berspringe: X"},
      {"Ohne Doppelpunkt", "Ohne Doppelpunkt"},
      {"Ganz weit hinten: X", "Ganz weit hinten: X"},
  };
  for (const auto& c : cases) {
    char line[256];
    std::snprintf(line, sizeof line, "%s", c.text);
    align_progress(line, sizeof line);
    EXPECT_STREQ(line, c.shown);
  }
  machine();
  context.flags = PROJECT_TERSE;
  display_copy_progress(&context, "Lese: %s", "STILL.DAT");
  EXPECT_EQ(screen_text().find("STILL.DAT"), std::string::npos);
  context.flags = 0;
  display_copy_progress(&context, "Lese: %s", "SHOWN.DAT");
  EXPECT_NE(screen_text().find("          Lese: SHOWN.DAT"), std::string::npos);
  // Characters and texts are put in directly, other formats as printf does; an
  // over-long line is cut.
  display_copy_progress(&context, "Lese: %c:%s", 'A', "PLAIN.DAT");
  EXPECT_NE(screen_text().find("          Lese: A:PLAIN.DAT"), std::string::npos);
  display_copy_progress(&context, "Teil %d: %s", 3, "X.DAT");
  EXPECT_NE(screen_text().find("        Teil 3: X.DAT"), std::string::npos);
  std::string long_name(400, 'N');
  display_copy_progress(&context, "Schreibe: %s", long_name.c_str());
  EXPECT_NE(screen_text().find("      Schreibe: NNNN"), std::string::npos);
  display_copy_progress(&context, nullptr);
}

TEST_F(Output, DatesAndSizesByName) {
  machine();
  EXPECT_EQ(fsize_by_name("C:\\PROD\\README.TXT"), -1);
  existing("12345");
  EXPECT_EQ(fsize_by_name("C:\\PROD\\README.TXT"), 5);
  int h = dos_open("C:\\PROD\\README.TXT", DOS_WRITE);
  uint32_t stamp = (uint32_t((2024 - 1980) << 9 | 3 << 5 | 5) << 16) | (10 << 11 | 20 << 5 | 15);
  EXPECT_EQ(set_ftime(h, stamp, "README.TXT", "test"), 0);
  EXPECT_EQ(get_ftime(h), stamp);
  dos_close(h);
  uint8_t attributes = 0;
  EXPECT_EQ(get_fattr("C:\\PROD\\README.TXT", &attributes), 0);
  EXPECT_TRUE(attributes & DOS_ATTR_ARCHIVE);
}

}  // namespace
