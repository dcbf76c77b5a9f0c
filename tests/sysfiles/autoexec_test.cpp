// The AUTOEXEC.BAT editor on a table of old files: the PATH line, SET lines, verbatim
// lines, the additions at the end, and old files that hold anything at all.
#include <algorithm>

#include "sysfiles_fixture.h"

namespace {

// Puts an old AUTOEXEC.BAT on C:, runs a script with one change block, lets the editor rewrite the
// file and compares the result byte for byte. The wrapper adds @OVERWRITE because a block without
// a mode would list its changes and write nothing. The keys queued for a case answer the editor's
// prompts in order.
std::string modify(const std::string& statements) {
  return "@SETAUTOEXEC\n@OVERWRITE\n" + statements + "@ENDAUTOEXEC\n";
}

TEST_F(SysfilesTest, AutoexecLineCases) {
  const std::string tools = "@PATH \"C:\\\\TOOLS\"\n";
  // A PATH line that is changed is rewritten in upper case, while one that needs no change keeps
  // its bytes: path c:\dos becomes PATH C:\DOS;C:\TOOLS, but a line already naming c:\tools stays
  // in lower case with its trailing blank.
  const struct {
    const char* what;
    // May hold a NUL byte, so that case gives its length: 9 bytes before the edit and 9 + 15 = 24
    // after it.
    std::string old_file;
    std::string statements;
    // An over-long line costs an {Esc} for its report before the {Enter}; a PATH line that cannot
    // take the node costs a second {Enter}. There 8 + 115 characters plus the 9 of ;C:\TOOLS make
    // 132, over the limit of 127.
    std::string keys;
    std::string expected;
  } cases[] = {
      {"lower-case PATH gets the node", "path c:\\dos\r\n", tools, "{Enter}", "PATH C:\\DOS;C:\\TOOLS\r\n"},
      {"a node followed by a backslash is another directory", "PATH=C:\\DOS;C:\\TOOLS\\BIN\r\n", tools,
       "{Enter}", "PATH=C:\\DOS;C:\\TOOLS\\BIN;C:\\TOOLS\r\n"},
      {"SET PATH is the PATH line, SET PATHX is not", "SET PATH=C:\\DOS\r\nSET PATHX=1\r\n", tools, "{Enter}",
       "SET PATH=C:\\DOS;C:\\TOOLS\r\nSET PATHX=1\r\n"},
      {"PATHFIND.EXE is no PATH line", "PATHFIND.EXE /Q\r\nPATHS.BAT\r\n@PATH C:\\DOS\r\n", tools, "{Enter}",
       "PATHFIND.EXE /Q\r\nPATHS.BAT\r\n@PATH C:\\DOS;C:\\TOOLS\r\n"},
      {"only the first PATH line is merged", "PATH C:\\DOS\r\nPATH C:\\X\r\n", tools, "{Enter}",
       "PATH C:\\DOS;C:\\TOOLS\r\nPATH C:\\X\r\n"},
      {"a present node leaves the line as it was", "path c:\\tools;c:\\dos \r\n", tools, "{Enter}",
       "path c:\\tools;c:\\dos \r\n"},
      {"PATH alone gets a blank", "PATH\r\n", tools, "{Enter}", "PATH C:\\TOOLS\r\n"},
      {"SET PATH alone gets its =", "SET PATH\r\n", tools, "{Enter}", "SET PATH=C:\\TOOLS\r\n"},
      {"no PATH line: one is added", "ECHO OFF\r\n", "@PATH \"c:\\\\tools;;  d:\\\\bin  ;\"\n", "{Enter}",
       "ECHO OFF\r\nPATH=C:\\TOOLS;D:\\BIN\r\n"},
      {"@SET replaced", "@SET TEMP=C:\\OLD\r\n", "@SETREPLACE(\"TEMP\", \"C:\\\\TMP\")\n", "{Enter}",
       "SET TEMP=C:\\TMP\r\n"},
      {"an equal value stays as written", "@set temp=c:\\tmp\r\n", "@SETREPLACE(\"TEMP\", \"C:\\\\TMP\")\n",
       "{Enter}", "@set temp=c:\\tmp\r\n"},
      {"append", "SET INCLUDE=C:\\A\r\n", "@SETAPPEND(\"INCLUDE\", \"C:\\\\B;C:\\\\A\")\n", "{Enter}",
       "SET INCLUDE=C:\\A;C:\\B\r\n"},
      {"prepend", "SET INCLUDE=C:\\A\r\n", "@SETPREPEND(\"INCLUDE\", \"C:\\\\B\")\n", "{Enter}",
       "SET INCLUDE=C:\\B;C:\\A\r\n"},
      {"append keeps the old value's text", "SET LIB=C:\\PROGRA~1\\LIB\r\n",
       "@SETAPPEND(\"LIB\", \"C:\\\\PROGRA~1\\\\LIB;D:\\\\LIB\")\n", "{Enter}",
       "SET LIB=C:\\PROGRA~1\\LIB;D:\\LIB\r\n"},
      {"replace then append on one variable", "SET TEMP=C:\\OLD\r\n",
       "@SETREPLACE(\"TEMP\", \"C:\\\\TMP\")\n@SETAPPEND(\"TEMP\", \"D:\\\\T\")\n", "{Enter}",
       "SET TEMP=C:\\TMP;D:\\T\r\n"},
      {"a missing variable is added as written", "ECHO OFF\r\n",
       "@SETREPLACE(\"Temp\", \"C:\\\\TMP\")\n@SETAPPEND(\"Lib\", \"C:\\\\A;C:\\\\B\")\n", "{Enter}",
       "ECHO OFF\r\nSET Temp=C:\\TMP\r\nSET Lib=C:\\A;C:\\B\r\n"},
      {"a present verbatim line is not added again", "call c:\\x\\start.bat\r\nSETUP\r\n",
       "@VERBATIM \"\\@CALL C:\\\\X\\\\START.BAT\"\n@VERBATIM = \"setup\"\n@VERBATIM \"LH MOUSE\"\n", "{Enter}",
       "call c:\\x\\start.bat\r\nSETUP\r\nLH MOUSE\r\n"},
      {"a 140-character line is reported and copied", "ECHO " + std::string(135, 'x') + "\r\nPATH C:\\DOS\r\n",
       tools, "{Esc}{Enter}", "ECHO " + std::string(135, 'x') + "\r\nPATH C:\\DOS;C:\\TOOLS\r\n"},
      {"a PATH that would pass 127 characters is left", "PATH C:\\" + std::string(115, 'D') + "\r\n", tools,
       "{Enter}{Enter}", "PATH C:\\" + std::string(115, 'D') + "\r\n"},
      {"code page bytes and trailing blanks come through", "REM Gr\x81\xE1" "e \xB3\xDB \r\nSET X=a \r\n", tools,
       "{Enter}", "REM Gr\x81\xE1" "e \xB3\xDB \r\nSET X=a \r\nPATH=C:\\TOOLS\r\n"},
      {"LF line ends, a lone CR and no final line end", "ECHO a\nEC\rHO b\nPATH C:\\DOS", tools, "{Enter}",
       "ECHO a\r\nECHO b\r\nPATH C:\\DOS;C:\\TOOLS\r\n"},
      {"NUL bytes are kept", std::string("ECHO \0x\r\n", 9), tools, "{Enter}",
       std::string("ECHO \0x\r\nPATH=C:\\TOOLS\r\n", 24)},
      {"a Ctrl-Z line ends the file", "ECHO a\r\n\x1A\r\nJUNK\r\n", tools, "{Enter}",
       "ECHO a\r\nPATH=C:\\TOOLS\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already set up once, so tear down first. Without the new start a case
    // could find the files and variables of the one before it.
    TearDown();
    SetUp();
    put_c("AUTOEXEC.BAT", c.old_file);
    edit(modify(c.statements), c.keys);
    EXPECT_EQ(c_file("AUTOEXEC.BAT"), c.expected);
    // The backup is made even where the edit changed no line, and it still holds what followed a
    // Ctrl-Z.
    EXPECT_EQ(c_file("AUTOEXEC.BAK"), c.old_file);
    EXPECT_EQ(context.autoexec_changes, nullptr);
  }
}

TEST_F(SysfilesTest, AutoexecWithoutOldFileHoldsOnlyTheAdditions) {
  // The statements stand in the reverse of the written order: the editor adds PATH first, then
  // SET, then verbatim lines.
  edit(modify("@VERBATIM \"LH MOUSE\"\n@SETREPLACE(\"TEMP\", \"C:\\\\TMP\")\n@PATH \"C:\\\\TOOLS\"\n"),
       "{Enter}{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"), "PATH=C:\\TOOLS\r\nSET TEMP=C:\\TMP\r\nLH MOUSE\r\n");
  EXPECT_FALSE(c_exists("AUTOEXEC.BAK"));
}

// Binary junk, very long lines and control bytes: the editor copies what it does not
// change and never crashes.
TEST_F(SysfilesTest, HostileOldFileIsCopied) {
  std::string junk;
  // 37 and 256 share no factor, so the bytes run through all 256 values once per 256 steps. Line
  // feeds become n to keep the junk on one line.
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 37) % 256 == '\n' ? 'n' : (i * 37) % 256);
  // A Ctrl-Z could end the old file early, and carriage returns are dropped on reading; with
  // either left in, the copy would not match.
  junk.erase(std::remove(junk.begin(), junk.end(), '\x1A'), junk.end());
  junk.erase(std::remove(junk.begin(), junk.end(), '\r'), junk.end());
  std::string old_file = "ECHO " + std::string(10000, 'y') + "\r\n" + junk + "\r\nPATH C:\\DOS\r\n";
  put_c("AUTOEXEC.BAT", old_file);
  // One {Esc} for each of the two over-long lines, the 10000 y's and the junk.
  edit(modify("@PATH \"C:\\\\TOOLS\"\n"), "{Esc}{Esc}{Enter}");
  EXPECT_EQ(c_file("AUTOEXEC.BAT"),
            "ECHO " + std::string(10000, 'y') + "\r\n" + junk + "\r\nPATH C:\\DOS;C:\\TOOLS\r\n");
  EXPECT_EQ(c_file("AUTOEXEC.BAK"), old_file);
}

}  // namespace
