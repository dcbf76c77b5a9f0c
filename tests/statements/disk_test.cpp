// Disk blocks: the shape of the plan (disks, files, libraries and their members in
// script order), library names, the bytes counted per drive and output floppy, and
// the errors of a block.
#include <string>

#include "statements/plan_fixture.h"
#include "statements/state.h"

namespace {

using DiskBlock = PlanTest;
using DiskBlockEnd = PlanTest;

// Joins the names of a linked record list with single blanks, so one comparison checks both
// content and order. A null head gives the empty string.
std::string names(const FileRecord* f) {
  std::string s;
  for (; f; f = f->next) s += std::string(s.empty() ? "" : " ") + f->name;
  return s;
}

TEST_F(DiskBlock, PlanKeepsScriptOrder) {
  machine();
  // The script mixes the short forms @F and @S with the long ones and puts the second block on one
  // line, so the plan must depend neither on spelling nor on line breaks.
  EXPECT_EQ(disks("@DEFINEDISK\n"
                  "  @LABEL = \"Disk 1\"\n"
                  "  @FILE SETUP.EXE @SIZE 1000\n"
                  "  @BEGINLIB data\n"
                  "    @FILE A.DLL @SIZE 10\n"
                  "    @FILE *.HLP @SIZE 20\n"
                  "  @ENDLIB\n"
                  "  @F README.TXT @S 5\n"
                  "@ENDDISK\n"
                  "@DEFINEDISK @LABEL = \"Disk 2\" @FILE LAST.DAT @ENDDISK\n"),
            0);
  DiskRecord* d1 = context.disks;
  ASSERT_NE(d1, nullptr);
  EXPECT_STREQ(d1->label, "Disk 1");
  EXPECT_EQ(names(d1->files), "SETUP.EXE DATA.RED README.TXT");
  // The index counts from 0 over the first disk's own list. A library takes one place there, and
  // its members hang on a separate list, which is why README.TXT follows DATA.RED directly.
  FileRecord* lib = file(1);
  EXPECT_EQ(lib->flags, FILE_KIND_LIBRARY);
  EXPECT_EQ(names(lib->members), "A.DLL *.HLP");
  // Only the kind is compared here, because a member's flags can carry other bits, such as
  // FILE_VERIFY.
  EXPECT_EQ(lib->members->flags & FILE_KIND_MASK, FILE_KIND_MEMBER);
  EXPECT_EQ(lib->members->next->flags2, FILE2_WILDCARD);
  ASSERT_NE(d1->next, nullptr);
  EXPECT_STREQ(d1->next->label, "Disk 2");
  EXPECT_EQ(names(d1->next->files), "LAST.DAT");
  EXPECT_EQ(d1->next->next, nullptr);
  // The first label names the disk of the script when that was not known.
  EXPECT_STREQ(statements.compile.current_disk_label, "Disk 1");
  // This state outlives the block: had @ENDLIB left it set, later entries would be read as library
  // members.
  EXPECT_FALSE(statements.disk.in_library);
  // Sizes add up on the fixed output drive, members included.
  EXPECT_EQ(drive_table(2).bytes_needed, 1035u);
}

TEST_F(DiskBlock, LibraryNames) {
  machine();
  // The drive is dropped, letters become upper case, and .RED is added when the last path part has
  // no extension; an existing one such as .LIB stays. A bare trailing dot counts as no extension,
  // so "c:data." gives DATA.RED.
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"DATA", "DATA.RED"},
      {"A:\\LIB\\DATA.LIB", "\\LIB\\DATA.LIB"},
      {"lib\\data", "LIB\\DATA.RED"},   // a relative directory stays relative
      {"c:data.", "DATA.RED"},
      {"X.Y\\DATA", "X.Y\\DATA.RED"},   // a dot in the directory is no extension
  };
  for (const auto& c : cases) {
    char* name = library_name(c.text);
    EXPECT_STREQ(name, c.name) << c.text;
  }
}

TEST_F(DiskBlock, BytesNeededPerDriveAndFloppy) {
  // Drive table indexes run from A = 0, so C is 2 and D is 3. Here D is a fixed drive and A a
  // floppy with a given size.
  machine({"--drive", "D=" + root + "/c", "--size", "A=1440K"});
  disks("@DEFINEDISK @LABEL = \"D\"\n"
        "@FILE ONE @SIZE 100\n"
        "@FILE TWO @SIZE 20 @OUT D:\\TWO\n"
        "@FILE THREE @SIZE 3 @OUT A:\\THREE\n"
        "@FILE FOUR @SIZE 4 @OUT A:\\FOUR\n"
        "@ENDDISK");
  EXPECT_EQ(drive_table(2).bytes_needed, 100u);
  EXPECT_EQ(drive_table(3).bytes_needed, 20u);
  EXPECT_EQ(drive_table(0).bytes_needed, 0u);
  ASSERT_NE(drive_table(0).current_out_disk, nullptr);
  EXPECT_STREQ(drive_table(0).current_out_disk->label, "INSTALLATIONS Laufwerk A: Erste Diskette");
  // THREE and FOUR share the current floppy: 3 + 4 = 7. Their bytes are kept in the floppy's
  // record, so the drive's own total stays 0.
  EXPECT_EQ(drive_table(0).current_out_disk->needed, 7u);

  // With REQUIRES_HARDDISK a removable drive counts like a fixed one.
  machine({"--size", "A=1440K"});
  // The variable has to be set before the block is read, because bytes are counted while the
  // entries are parsed.
  set_int("REQUIRES_HARDDISK", 1);
  disks("@DEFINEDISK @LABEL = \"D\" @FILE THREE @SIZE 3 @OUT A:\\THREE @ENDDISK");
  EXPECT_EQ(drive_table(0).bytes_needed, 3u);
  EXPECT_EQ(drive_table(0).out_disks, nullptr);
}

// A file without an output clause for a removable output drive that was not the
// first file of the run still lands on a floppy: the drive's first one.
TEST_F(DiskBlock, RemovableOutputDriveReachedLater) {
  machine({"--size", "A=1440K"});
  lookup_or_fail("@OUTDRIVE")->small = 'A';
  // ONE goes to C by its own clause, so drive A has no floppy yet when TWO, the second file, needs
  // one.
  disks("@DEFINEDISK @LABEL = \"D\"\n"
        "@FILE ONE @SIZE 1 @OUTABS C:\\ONE\n"
        "@FILE TWO @SIZE 2\n"
        "@ENDDISK");
  EXPECT_EQ(drive_table(2).bytes_needed, 1u);
  ASSERT_NE(drive_table(0).current_out_disk, nullptr);
  EXPECT_EQ(drive_table(0).current_out_disk->needed, 2u);
  // The record carries the label as well, since TWO is the file that starts this floppy.
  EXPECT_STREQ(file(1)->out_disk_label, "INSTALLATIONS Laufwerk A: Erste Diskette");
}

TEST_F(DiskBlock, StatedRequirementCountsNothingPerFile) {
  machine();
  context.required_space = 5000;
  // Neither entry has @SIZE, because that clause is a syntax error once a required space is
  // stated.
  disks("@DEFINEDISK @LABEL = \"D\" @FILE ONE @FILE TWO @ENDDISK");
  EXPECT_EQ(drive_table(2).bytes_needed, 0u);
  EXPECT_EQ(names(context.disks->files), "ONE TWO");
}

TEST_F(DiskBlock, GotoLeavesTheBlock) {
  machine();
  // There is no @ENDDISK here: the jump ends the block with its own result instead of the error
  // for an early end of file.
  EXPECT_EQ(disks("@DEFINEDISK @LABEL = \"D\" @GOTO THERE"), DISK_GOTO);
  // The @GOTO token was given back, so the caller can read it again and carry out the jump.
  EXPECT_EQ(get_token(&context, 1), TOK_GOTO);
  EXPECT_TRUE(statements.compile.goto_pending);
  // The flag is shared state and is cleared by hand so that the pending jump does not reach later
  // code.
  statements.compile.goto_pending = false;
}

TEST_F(DiskBlock, ConditionalsInsideTheBlock) {
  machine();
  // The first condition is false, so only the @ELSE entry is kept. The second one sits inside an
  // entry and skips just its @SIZE clause: X stays in the plan with size 0.
  disks("@DEFINEDISK @LABEL = \"D\"\n"
        "@IF (1 == 2)\n@FILE NO\n@ELSE\n@FILE YES\n@ENDIF\n"
        "@FILE X @IF (0) @SIZE 9 @ENDIF\n"
        "@ENDDISK");
  EXPECT_EQ(names(context.disks->files), "YES X");
  EXPECT_EQ(file(1)->orig_size, 0u);
}

TEST_F(DiskBlockEnd, BlockErrors) {
  const struct {
    const char* text;
    const char* report;
  } cases[] = {
      {"@DEFINEDISK @FILE X @ENDDISK", "\"@LABEL\"\n\nwar erwartet"},
      {"@DEFINEDISK @LABEL = \"D\" @BEGINLIB L @ENDDISK", "\"@ENDLIB\"\n\nwar erwartet"},
      {"@DEFINEDISK @LABEL = \"D\" @BEGINLIB L @BEGINLIB M", "\"@BEGINLIB\"\n\nwar unerwartet"},
      {"@DEFINEDISK @LABEL = \"D\" @ENDLIB", "\"@ENDLIB\"\n\nwar unerwartet"},
      {"@DEFINEDISK @LABEL = \"D\" @BEGINLIB \"L\"", "\"ein Bibliothek Dateiname\"\n\nwar erwartet"},
      {"@DEFINEDISK @LABEL = \"D\" @DISPLAY x @ENDDISPLAY", "\"@DISPLAY\"\n\nwar unerwartet"},
      {"@DEFINEDISK @LABEL = \"D\" @VERIFY", "\"@VERIFY\"\n\nwar unerwartet"},
      {"@DEFINEDISK @LABEL = \"D\"", "\"Dateiende\"\n\nwar unerwartet"},
      {"@DEFINEDISK @LABEL \"D\"", "\"=\"\n\nwar erwartet"},
  };
  // Each case builds its machine inside the checked statement, so no open library or label is left
  // over from the case before.
  for (const auto& c : cases)
    EXPECT_SYNTAX_ERROR(
        {
          machine();
          disks(c.text);
        },
        c.report)
        << c.text;
  // The same @SIZE clause is accepted in other blocks; only the nonzero required space makes it an
  // error.
  EXPECT_SYNTAX_ERROR(
      {
        machine();
        context.required_space = 5000;
        disks("@DEFINEDISK @LABEL = \"D\" @FILE X @SIZE 10 @ENDDISK");
      },
      "\"@Size commands cannot be used when @Requires is specified\"\n\nwar unerwartet");
}

}  // namespace
