// The compile pass: the input disk check, the first statement, @GOTO backwards and
// forwards with the block rules, labels inside blocks, @CHAIN, and the checks at the
// end of the pass.
#include "common/run_end.h"
#include "compile_fixture.h"

#include "engine/diskid.h"
#include "statements/state.h"

namespace {

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST_F(CompileTest, GotoJumpsBackAndForwardOverBlocks) {
  run(project() +
      "@DEFINEVARS @INTEGER @N = 0 @QSTRING @R = \"\" @ENDVARS\n"
      "again:\n"
      "@N = (@N + 1)\n"
      "@R = \"@R<@N>\"\n"
      "@IF (@N < 3) @GOTO AGAIN @ENDIF\n"
      "@GOTO weiter\n"
      "@GETGROUPS\n@SET A = \"nie\"\n@ENDGROUPS\n"
      "@R = \"falsch\"\n"
      "weiter:\n"
      "@R = \"@R!\"\n");
  EXPECT_EQ(text("@R"), "<1><2><3>!");
  EXPECT_EQ(integer("@N"), 3);
  ASSERT_NE(var("LABEL_AGAIN"), nullptr);
  EXPECT_EQ(var("LABEL_AGAIN")->small, 0);  // recorded in normal flow
  EXPECT_EQ(statements.compile.handle, -1);       // the script is closed
  EXPECT_STREQ(statements.compile.current_disk_label, "Disk 1");
}

TEST_F(CompileTest, GotoFromInsideABlockMayLeaveIt) {
  run(project() +
      "@DEFINEVARS\n@INTEGER @X = 1\n@GOTO danach\n@INTEGER @Y = 5\n@ENDVARS\n"
      "danach:\n@X = 2\n");
  EXPECT_EQ(integer("@X"), 2);
  EXPECT_EQ(var("@Y"), nullptr);
}

TEST_F(CompileTest, LabelInsideABlockResumesThatBlock) {
  // "mitte" is recorded by a forward search inside the display block: jumping there
  // runs the rest of the block, not its skipped start (which would be an error).
  run(project() +
      "@DEFINEVARS @INTEGER @N = 0 @ENDVARS\n"
      "@GOTO start\n"
      "zaehlen:\n@N = (@N + 1)\n@GOTO ende\n"
      "start:\n@GOTO mitte\n"
      "@DISPLAY\n@UNBEKANNT\nmitte:\n@GOTO zaehlen\n@ENDDISPLAY\n"
      "ende:\n");
  EXPECT_EQ(integer("@N"), 1);
  ASSERT_NE(var("LABEL_MITTE"), nullptr);
  EXPECT_EQ(var("LABEL_MITTE")->small, TOK_DISPLAY);
}

TEST_F(CompileTest, ChainDropsTheOldLabelsAndJumpsInTheNewScript) {
  // The old script's label "start" must not be used: its place in the new file is
  // the unknown name, which would be an error.
  write("C/ZWEI.DAT", "@UNBEKANNT\nstart:\n@R = \"@R zwei\"\n");
  run(project() +
      "@DEFINEVARS @QSTRING @R = \"eins\" @ENDVARS\n"
      "start:\n"
      "@CHAIN(\"Disk 2\", \"C:\\\\ZWEI.DAT\", \"Start\")\n"
      "@R = \"nie\"\n");
  EXPECT_EQ(text("@R"), "eins zwei");
  EXPECT_STREQ(statements.compile.current_disk_label, "Disk 2");
}

TEST_F(CompileTest, OutputDriveIsLoweredToAnExistingDrive) {
  run(project() + "@OUTDRIVE = Z\n");
  EXPECT_EQ(context.outdrive_var->small, 'C');
}

TEST_F(CompileTest, FinishEndsThePassAndRemembersItsPlace) {
  run(project() + "@FINISH\n@UNBEKANNT\n@ENDFINISH\n");
  EXPECT_EQ(statements.compile.finish_present, 1);
  EXPECT_EQ(statements.compile.handle, -1);
  EXPECT_FALSE(statements.locator.save_screen_on_suspend);
}

TEST_F(CompileEnd, ScriptErrorsEndThePass) {
  const std::string p = project();
  const struct {
    std::string script;
    const char* report;
  } cases[] = {
      {"@DISPLAY x @ENDDISPLAY\n", "ZEILE: 1 SYNTAX FEHLER:\n\n\"@DEFINEPROJECT\"\n\nwar erwartet"},
      // DOS line ends: the line of the closer itself is reported.
      {crlf(p + "@GOTO weg\n@ENDGROUPS\nweg:\n"), "ZEILE: 8 SYNTAX FEHLER:\n\n\"@ENDGROUPS\"\n\nwar unerwartet"},
      {p + "@DISPLAY\ntext @GOTO weiter\n@ENDDISPLAY\nweiter:\n", "\"@ENDDISPLAY\"\n\nwar unerwartet"},
      {p + "@GOTO Fehlt\n", "@Goto\\(\\) label \"Fehlt\" not found"},
      {"@DEFINEPROJECT\n@ENDPROJECT\n", "\"@OUTDRIVE\"\n\nwar erwartet"},
      {"@DEFINEPROJECT\n@OUTDRIVE = C\n@ENDPROJECT\n", "\"@SUBDIR\"\n\nwar erwartet"},
      {"@DEFINEPROJECT\n@OUTDRIVE = C\n@SUBDIR = \"X\"\n@ENDPROJECT\n", "\"@NAME\"\n\nwar erwartet"},
      {"@DEFINEPROJECT\n@REQUIRES @VERIFY\n", "\"@VERIFY\"\n\nwar unerwartet"},
      {"@DEFINEPROJECT\n@REQUIRES -1\n", "-1 is too low for @Requires"},
      {"@DEFINEPROJECT\n@NAME = \"x\"\n", "\"Dateiende\"\n\nwar unerwartet"},
      {p + "@DISPLAY offen", "\"Dateiende\"\n\nwar unerwartet"},
      {p + "42\n", "\"42\"\n\nwar unerwartet"},
      // The look-ahead for "=" after a name does not move the reported line.
      {crlf(p + "@UNBEKANNT\n\n"), "ZEILE: 7 SYNTAX FEHLER:\n\n\"@UNBEKANNT\"\n\nwar unerwartet"},
      {crlf(p + "@SIMULATE\n@UNBEKANNT\n\n"), "ZEILE: 8 SYNTAX FEHLER:\n\n\"@UNBEKANNT\"\n\nwar unerwartet"},
      {p + "@DEFINEVARS @INTEGER @A @INTEGER @a @ENDVARS\n", "Creating duplicate variable with the name @A"},
      {p + "@SIMULATE\n@TRUE = 0\n@ENDSIMULATE\n", "Setting read-only variable @TRUE"},
      {"@DEFINEPROJECT\n@GOTO weiter\n@ENDPROJECT\nweiter:\n@DEFINEDISK\n",
       "Der Ausgabelaufwerks Buchstabe wurde nicht angegeben."},
      // At the end of the pass: the same removable drive for input and output.
      {p + "@OUTDRIVE = A\n", "Das Ausg.-Laufwerk darf nicht identisch mit dem Eing.-Laufwerk sein."},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_RUN_END(run(c.script), 1, c.report) << c.script;
  }
}

TEST_F(CompileEnd, ANameTheProgramReliesOnMustExist) {
  lookup_var("@IMMEDIATE")->name[1] = 'X';  // hide it from lookups
  EXPECT_RUN_END(run(project() + "@DEFINEDISK\n"), 1,
              "Nonexistent variable \"@IMMEDIATE\" referenced!");
}

TEST_F(CompileEnd, SameFixedDrivePassesCompileButNotItsContinuation) {
  write("C/DISK.ID", "Produkt\r\n1.0\r\nDisk 1\r\n");
  write("C/DORVANT.DAT", project() + "@DEFINEDISK\n@LABEL = \"Disk 1\"\n@ENDDISK\n");
  write("C/REST.DAT", "@DEFINEVARS @INTEGER @X @ENDVARS\n@DEFINEDISK\n@X = 1\n");
  char path[] = "C:\\DORVANT.DAT";
  open_data(&context, path);
  context.indrive_var->small = 'C';
  compile(&context);
  EXPECT_EQ(context.outdrive_var->small, 'C');

  set_reader_handle(dos_open("C:\\REST.DAT", DOS_READ));
  reset_reader();
  EXPECT_EQ(compile_continue(&context), 0);  // stops at @DEFINEDISK
  EXPECT_NE(var("@X"), nullptr);
  EXPECT_RUN_END(compile_continue(&context), 1,
              "Das Ausg.-Laufwerk darf nicht identisch mit dem Eing.-Laufwerk sein.");
}

TEST_F(CompileTest, ImmediateNoticeOnlyOnce) {
  lookup_var("@IMMEDIATE")->value = 1;
  run(project() + "@DEFINEDISK\n@LABEL = \"Andere\"\n@ENDDISK\n@DEFINEDISK\n@LABEL = \"Dritte\"\n@ENDDISK\n");
  std::string shown = screen();
  size_t first = shown.find("Installiere Produkt - Bitte warte . . .");
  ASSERT_NE(first, std::string::npos) << shown;
  EXPECT_EQ(shown.find("Installiere", first + 1), std::string::npos);
  EXPECT_TRUE(statements.compile.immediate_notice_shown);
}

TEST_F(CompileEnd, OversizedInputEndsWithAReport) {
  std::string long_label(1600, 'L');
  EXPECT_RUN_END(run(project() + "@GOTO " + long_label + "\n" + long_label + ":\n"), 1, "@Goto\\(\\) label \"LLLL");
  EXPECT_RUN_END(run(project() + "@DEFINEVARS @QSTRING @S = \"" + std::string(1500, 's') + "\" @ENDVARS\n"), 1, "exceeds maximum length of 1500 bytes");
  keys("{Esc}x");  // the comment's report, then the abort notice
  EXPECT_RUN_END(run(project() + "/* offen"), 1, "");
}

TEST_F(CompileEnd, MissingDiskIdAsksUntilAborted) {
  std::filesystem::remove(root + "/A/DISK.ID");
  keys("W{Esc}x");
  EXPECT_RUN_END(run(project()), 3, "");
}

TEST_F(CompileTest, ReadIdTakesTheThreeLines) {
  char product[16], version[16], label[8];
  write("C/DISK.ID", "Produkt  \n\r\n\r1.0\r  Disk 1 \r\n");
  keys("{Enter}{Enter}");  // the two refusals below wait for a key
  EXPECT_EQ(read_id('C', product, sizeof product, version, sizeof version, label, sizeof label), 1);
  EXPECT_STREQ(product, "Produkt");
  EXPECT_STREQ(version, "1.0");
  EXPECT_STREQ(label, "Disk 1");
  EXPECT_EQ(read_id('C', nullptr, 0, nullptr, 0, label, 4), 0);  // "Disk 1" does not fit
  write("C/DISK.ID", "Produkt\r\n1.0\r\n");
  EXPECT_EQ(read_id('C', nullptr, 0, nullptr, 0, label, sizeof label), 0);  // no third line
  write("C/DISK.ID", std::string(994, 'x') + "\r1\r2\r");
  EXPECT_EQ(read_id('C', nullptr, 0, nullptr, 0, nullptr, 0), 1);
  write("C/DISK.ID", std::string(1001, 'x'));
  EXPECT_EQ(read_id('C', nullptr, 0, nullptr, 0, nullptr, 0), 0);  // too large
  std::filesystem::remove(root + "/C/DISK.ID");
  EXPECT_EQ(read_id('C', product, sizeof product, nullptr, 0, nullptr, 0), -1);
  EXPECT_STREQ(product, "");
}

}  // namespace
