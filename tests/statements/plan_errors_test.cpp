// Bad plan scripts through the real program: each error names its text, the script file
// and the line of the offending statement, and the limits stop the run cleanly (exit 1,
// no plan written) however long the input is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Six lines; the statement under test starts on line 7.
const char* const kProject =
    "@DEFINEPROJECT\n"
    "  @NAME = \"Fehler\"\n"
    "  @VERSION = \"1.0\"\n"
    "  @OUTDRIVE = C\n"
    "  @SUBDIR = \"PROD\"\n"
    "@ENDPROJECT\n";

// What one run left behind. An exit_code of -1 means the shell did not end normally, so it never
// equals an expected 0 or 1.
struct Outcome {
  int exit_code = -1;
  std::string err;
  bool plan_written = false;
};

// Runs the built program as a separate process on a scratch tree and judges it by exit code,
// stderr and whether plan.json exists. A test may call run() repeatedly, as it rebuilds the tree
// each time; the tree of the last call stays until TearDown, so its files can still be read.
class PlanErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("dorvant-plan-errors-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  Outcome run(const std::string& body, const std::string& keys = "{Esc}") {
    // A plan.json or err.txt left by the previous case would falsify this one.
    fs::remove_all(root_);
    for (const char* d : {"A", "C", "D"}) fs::create_directories(root_ / d);
    // The body reaches the program through this file and not through the shell, so it may contain
    // quotes of either kind.
    std::ofstream(root_ / "A" / "DORVANT.DAT", std::ios::binary) << kProject << body;
    // These lines repeat @NAME and @VERSION from kProject and @LABEL from kDisk; change them
    // together.
    std::ofstream(root_ / "A" / "DISK.ID", std::ios::binary) << "Fehler\r\n1.0\r\nDisk 1\r\n";
    // After the cd all paths are relative to root_, including .xdg, which keeps the user's own
    // data directory out of the run. Neither the scratch path nor the keys may contain a single
    // quote, as it would end the shell quoting.
    std::string cmd = "cd '" + root_.string() + "' && XDG_DATA_HOME=.xdg '" DORVANT_BIN
                      "' --floppy A=A --drive C=C --drive D=D --dry-run --plan plan.json"
                      " --keys '" + keys + "' </dev/null >/dev/null 2>err.txt";
    Outcome r;
    // system() returns a wait status, not the exit code. If a signal kills the program, the result
    // is -1 or the shell's 128 plus the signal number, such as 139 for SIGSEGV, so a crash cannot
    // pass for the expected exit 1.
    int status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(root_ / "err.txt", std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    r.plan_written = fs::exists(root_ / "plan.json");
    return r;
  }

  fs::path root_;
};

const char* const kDisk = "@DEFINEDISK\n  @LABEL = \"Disk 1\"\n";  // lines 7 and 8

TEST_F(PlanErrors, SyntaxErrorsNameTextFileAndLine) {
  struct Case {
    std::string body;
    int line;
    // Text and verdict form one string, blank line included, so the right text with the wrong
    // verdict fails: "war erwartet" does not occur inside "war unerwartet".
    const char* text;  // the quoted text and its kind
  } cases[] = {
      {"@DEFINEDISK\n  @FILE X.EXE @SIZE 1\n@ENDDISK @NAME = \"x\"\n", 9,
       "\"@LABEL\"\n\nwar erwartet aber wurde nicht gefunden"},
      {std::string(kDisk) + "  @FILE X @OUT1M A @OUT720K B @SIZE 1\n@ENDDISK\n", 9,
       "\"@Outxxx commands are not in ascending order\"\n\nwar unerwartet"},
      {std::string(kDisk) + "  @FILE X @OUT A @OUT B @SIZE 1\n@ENDDISK\n", 9,
       "\"@Outxxx commands are not in ascending order\"\n\nwar unerwartet"},
      {std::string(kDisk) + "  @FILE X @CRC 0 @SIZE 1\n@ENDDISK\n", 9,
       "\"CRC Nummer\"\n\nwar erwartet"},
      {std::string(kDisk) + "  @FILE X @GROUP + @SIZE 1\n@ENDDISK\n", 9,
       "\"group letter(s)\"\n\nwar erwartet"},
      {std::string(kDisk) + "  @FILE X @OUTABS C:\\* @SIZE 1\n@ENDDISK\n", 9,
       "\"* used with @OutAbs\"\n\nwar unerwartet"},
      {std::string(kDisk) + "  @FILE X @OUTABS @SUBDIR\\X @SIZE 1\n@ENDDISK\n", 9,
       "\"Subdirectory variable used with @OutAbs\"\n\nwar unerwartet"},
      {std::string(kDisk) + "  @FILE X @OUT \\@OUTDRIVE:X @SIZE 1\n@ENDDISK\n", 9,
       "\"Ausgabelaufwerk \":\"\"\n\nwar unerwartet"},
      {std::string(kDisk) + "  @FILE \"X\" @SIZE 1\n@ENDDISK\n", 9, "\"ein Datei Name\"\n\nwar erwartet"},
      {std::string(kDisk) + "  @FILE X @LABEL = \"L\"\n@ENDDISK\n", 9, "\"@LABEL\"\n\nwar unerwartet"},
      {std::string(kDisk) + "  @BEGINLIB \"L\"\n@ENDDISK\n", 9,
       "\"ein Bibliothek Dateiname\"\n\nwar erwartet"},
      {std::string(kDisk) + "  @ENDLIB @FILE X\n@ENDDISK\n", 9, "\"@ENDLIB\"\n\nwar unerwartet"},
      {"@GETGROUPS\n@SET 1 = \"Eins\" @ENDGROUPS\n", 8,
       "\"Ein einer Gruppe zugeordneter Buchstabe\"\n\nwar erwartet"},
      {"@GETGROUPS\n@PROMPT = \"x\" @ENDGROUPS x\n", 8, "\"@SET\"\n\nwar erwartet"},
      {"@GETOPTION\n@PROMPT = \"x\" @ENDOPTION x\n", 8, "\"@OPTION\"\n\nwar erwartet"},
      {"@GETOUTDRIVE\n@SUPPRESS 1 @ENDOUTDRIVE\n", 8,
       "\"1 als Parameter von @SUPPRESS\"\n\nwar erwartet"},
      {"@GETOUTDRIVE\n@SUPPRESS(0) @ENDOUTDRIVE\n", 8,
       "\"Entweder Laufwerks Buchstabe oder Schablone\"\n\nwar erwartet"},
      {"@GETOUTDRIVE\n@SUPPRESS(5, 1) @ENDOUTDRIVE\n", 8,
       "\"Laufwerks Buchstaben von 'A' bis 'Z'\"\n\nwar erwartet"},
      {"@GETSUBDIR\n@SUPPRESS A @ENDSUBDIR\n", 8, "\"@SUPPRESS\"\n\nwar unerwartet"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.body);
    EXPECT_EQ(r.exit_code, 1) << c.body << r.err;
    std::string header =
        "SKRIPT DATEI: A:\\DORVANT.DAT ZEILE: " + std::to_string(c.line) + " SYNTAX FEHLER:";
    EXPECT_NE(r.err.find(header), std::string::npos) << c.body << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.body << r.err;
    EXPECT_FALSE(r.plan_written) << c.body;
  }
}

TEST_F(PlanErrors, LimitsStopTheRunWithoutOverrun) {
  // The 26 letters fill the block, which is left open: one case adds a 27th @SET, while the run at
  // the end only closes it.
  std::string groups = "@GETGROUPS\n";
  for (char c = 'A'; c <= 'Z'; c++) groups += std::string("@SET ") + c + " = \"G\"\n";
  std::string options = "@GETOPTION\n";
  // Counting from 0 to 600 gives 601 options, one more than the limit named in the message.
  for (int i = 0; i <= 600; i++) options += "@OPTION " + std::to_string(i) + " = \"O\"\n";
  struct Case {
    std::string body;
    const char* text;
  } cases[] = {
      {groups + "@SET A = \"zuviel\"\n@ENDGROUPS\n", "Nur 26 Gruppen sind m"},
      {"@GETGROUPS\n@SET A = \"" + std::string(77, 'w') + "\"\n@ENDGROUPS\n", "Zeichenkette zu lang"},
      {"@GETGROUPS\n@CHECKBOX @SET A = \"" + std::string(74, 'w') + "\"\n@ENDGROUPS\n",
       "Zeichenkette zu lang"},
      {options + "@ENDOPTION\n", "Too many options in one @GetOption block; limit is 600"},
      {"@GETOPTION\n@OPTION 1 = \"" + std::string(77, 'o') + "\"\n@ENDOPTION\n", "Zeichenkette zu lang"},
      {"@GETOPTION\n@OPTION 1 = \"" + std::string(72, 'o') + "\"\n@ENDOPTION\n",
       "@OPTION Zeichenkette zu lang"},
      // 495 characters of output path fit the buffer alone, not with the drive and directory.
      {std::string(kDisk) + "  @FILE X @OUT " + std::string(495, 'N') + "\n@ENDDISK\n",
       "String too long: parse_out"},
      {std::string(kDisk) + "  @FILE X @OUTABS D:\\" + std::string(2000, 'N') + "\n@ENDDISK\n",
       "String too long: parse_out"},
      {std::string(kDisk) + "  @FILE *.TXT\n@ENDDISK\n",
       "Ambiguous filenames may only be used for files in a library"},
      // A source name is cut after 260 characters; the rest is the next, unexpected, item.
      {std::string(kDisk) + "  @FILE " + std::string(260, 'N') + "REST @SIZE 1\n@ENDDISK\n",
       "ZEILE: 9 SYNTAX FEHLER:\n\n\"REST\"\n\nwar unerwartet"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.body);
    EXPECT_EQ(r.exit_code, 1) << c.body.substr(0, 80) << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.body.substr(0, 80) << r.err;
    EXPECT_FALSE(r.plan_written) << c.body.substr(0, 80);
  }

  // Within the limits: 26 groups and a 260-character name are planned.
  std::string name(260, 'N');
  // The passing side of two limits above: no 27th group, and no REST behind the 260 characters.
  Outcome ok = run(groups + "@ENDGROUPS\n" + kDisk + "  @FILE " + name + " @SIZE 1\n@ENDDISK\n", "{Enter}");
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  std::ifstream in(root_ / "plan.json");
  std::string plan((std::istreambuf_iterator<char>(in)), {});
  // The closing quote directly after the name proves that it was not cut or extended.
  EXPECT_NE(plan.find("\"name\": \"" + name + "\""), std::string::npos) << plan.substr(0, 400);
}

}  // namespace
