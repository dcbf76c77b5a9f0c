// File entries: clauses, selection by groups and options, output specifications with
// their completion and prefix rule, size classes against the output disk's free space,
// output floppies and their labels, and the syntax errors of an entry.
#include <cstring>
#include <string>

#include "common/run_end.h"
#include "base/memory.h"
#include "statements/groups.h"
#include "statements/plan_fixture.h"
#include "statements/state.h"

namespace {

class FileEntry : public PlanTest {
 protected:
  // Reads one entry (the text after "@FILE") as get_disk would; the entry ends at the
  // @ENDDISK added here.
  FileRecord* entry(const std::string& text, bool member = false) {
    script("@FILE " + text + "\n@ENDDISK");
    EXPECT_EQ(get_token(&context, 1), TOK_FILE);
    statements.disk.in_library = member;
    FileRecord* f = get_file(&context);
    EXPECT_EQ(get_token(&context, 1), TOK_ENDDISK);  // the ending token was given back
    return f;
  }
  static std::string out(const FileRecord* f) { return f && f->out_name ? f->out_name : "(none)"; }
};

using FileEntryEnd = FileEntry;

TEST_F(FileEntry, ClausesFillTheRecord) {
  machine();
  FileRecord* f = entry("setup.exe. @CRC 0x1234 @SIZE 12K @DECOMPRESS @ASKOVERWRITE @APPENDTO LOG.TXT");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name, "SETUP.EXE");
  EXPECT_EQ(f->crc_orig, 0x1234);
  EXPECT_EQ(f->crc_stored, 0x1234);
  EXPECT_EQ(f->orig_size, 12u * 1024);
  EXPECT_EQ(f->stored_size, 12u * 1024);
  EXPECT_EQ(f->overwrite, TOK_ASKOVERWRITE);
  EXPECT_EQ(f->flags, FILE_VERIFY | FILE_COMPRESSED | FILE_APPEND | FILE_KIND_PLAIN);
  EXPECT_STREQ(f->out_name, "LOG.TXT");

  // Without clauses: @OVERWRITE, and the output name is a copy of the source name.
  f = entry("README");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->overwrite, TOK_OVERWRITE);
  EXPECT_STREQ(f->out_name, "README");
  EXPECT_NE(f->out_name, f->name);

  // Library members: the CRC is read and ignored, @DECOMPRESS does not apply, and
  // patterns are allowed.
  f = entry("*.TXT @CRC 77 @DECOMPRESS @NOOVERWRITE @S 10", true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->crc_orig, 0);
  EXPECT_EQ(f->flags, FILE_VERIFY | FILE_KIND_MEMBER);
  EXPECT_EQ(f->flags2, FILE2_WILDCARD);
  EXPECT_EQ(f->overwrite, TOK_NOOVERWRITE);
  EXPECT_EQ(f->orig_size, 10u);
}

TEST_F(FileEntry, GroupsAndOptionsSelectEntries) {
  const struct {
    const char* selection;  // selected groups, nullptr = none made
    const char* clauses;
    bool kept;
  } cases[] = {
      {nullptr, "@GROUP AB", true},             // no selection: every group clause passes
      {"B", "@GROUP AB", true},                 // one of the letters is enough
      {"C", "@GROUP AB", false},
      {"B", "@GROUP A @GROUP B", false},        // two clauses must both match
      {"AB", "@GROUP a @GROUP b", true},
      {"A", "", true},                          // no clause: always kept
      {nullptr, "@OPTION 3", false},            // no option set: dropped
  };
  for (const auto& c : cases) {
    machine();
    if (c.selection)
      for (const char* p = c.selection; *p; ++p) f_setgroups(&context, *p, SEL_ADD);
    EXPECT_EQ(entry(std::string("X.EXE ") + c.clauses) != nullptr, c.kept)
        << (c.selection ? c.selection : "-") << " " << c.clauses;
  }
  machine();
  set_option(&context, 2, 5, SEL_ADD);
  EXPECT_NE(entry("X.EXE @OPTION 3"), nullptr);
  EXPECT_EQ(entry("X.EXE @OPTION 3 @OPTION 9"), nullptr);
}

TEST_F(FileEntry, OutputSpecifications) {
  const struct {
    const char* text;  // after "@FILE FOO.EXE "
    const char* out;
    bool absolute;
  } cases[] = {
      {"@OUT @OUTDRIVE:\\PROD\\FOO.EXE", "FOO.EXE", false},
      {"@OUT D:\\OTHER\\FOO.EXE", "D:\\OTHER\\FOO.EXE", true},
      {"@OUT \\OTHER\\foo.exe", "C:\\OTHER\\FOO.EXE", true},
      {"@OUT bin\\*.COM", "BIN\\FOO.COM", false},
      {"@OUT NEW.*", "NEW.EXE", false},
      {"@OUT @SUBDIR\\SUB\\\\\\X", "SUB\\X", false},   // one backslash between the parts
      {"@OUT c:x.exe", "X.EXE", false},                // drive without a directory
      {"@OUT c:\\prod\\X", "X", false},                // the prefix ignores case
      {"@OUT X@@Y", "X@Y", false},
      {"@OUTABS D:\\Y.INI", "D:\\Y.INI", true},
  };
  for (const auto& c : cases) {
    machine({"--drive", "D=" + root + "/c"});
    FileRecord* f = entry(std::string("FOO.EXE ") + c.text);
    ASSERT_NE(f, nullptr) << c.text;
    EXPECT_EQ(out(f), c.out) << c.text;
    EXPECT_EQ((f->flags & FILE_OUT_ABSOLUTE) != 0, c.absolute) << c.text;
  }
  // Equal to the source name: the same text, not a copy.
  machine();
  FileRecord* f = entry("FOO.EXE @OUT @OUTDRIVE:\\PROD\\FOO.EXE");
  EXPECT_EQ(f->out_name, f->name);
}

// The floppy example: one entry for a 360K and a 720K disk in output drive A.
TEST_F(FileEntry, SizeClassesFollowTheFreeSpace) {
  const struct {
    const char* size;
    const char* out;  // nullptr: dropped
  } cases[] = {
      {"A=730112", "A:\\Y.EXE"},
      {"A=727040", "A:\\Y.EXE"},  // exactly 710 x 1024
      {"A=362496", "A:\\X.EXE"},
      {"A=160000", nullptr},
  };
  for (const auto& c : cases) {
    machine({"--size", c.size});
    lookup_or_fail("@OUTDRIVE")->small = 'A';
    FileRecord* f = entry("X.EXE @OUT360K A:\\X.EXE @OUT720K A:\\Y.EXE");
    if (!c.out) {
      EXPECT_EQ(f, nullptr) << c.size;
      EXPECT_EQ(drive_table(0).out_disks, nullptr) << "undone clauses leave no floppy behind";
      continue;
    }
    ASSERT_NE(f, nullptr) << c.size;
    EXPECT_EQ(out(f), c.out) << c.size;
    // The first file goes to the drive's first floppy, and carries its label whichever
    // clause was taken (a later clause without a label keeps the earlier one's).
    ASSERT_NE(drive_table(0).current_out_disk, nullptr);
    EXPECT_STREQ(drive_table(0).current_out_disk->label, "INSTALLATIONS Laufwerk A: Erste Diskette");
    EXPECT_STREQ(f->out_disk_label, "INSTALLATIONS Laufwerk A: Erste Diskette") << c.size;
    EXPECT_EQ(drive_table(0).out_disks->next, nullptr);
  }
}

// A later, larger class on another drive still places the entry when the first does
// not fit.
TEST_F(FileEntry, LaterClauseOnAnotherDriveKeepsTheEntry) {
  machine({"--size", "A=100000"});
  FileRecord* f = entry("X.EXE @OUT360K A:\\X.EXE @OUT1M C:\\PROD\\X.EXE");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->out_name, f->name);
  EXPECT_EQ(f->out_disk_label, nullptr);
  EXPECT_EQ(drive_table(0).out_disks, nullptr);
}

TEST_F(FileEntry, LabelledOutputFloppies) {
  machine({"--size", "A=1440K"});
  lookup_or_fail("@OUTDRIVE")->small = 'A';
  disks("@DEFINEDISK @LABEL = \"D1\"\n"
        "@FILE ONE @SIZE 100 @OUT \"Disk 2\":A:\\ONE\n"
        "@FILE TWO @SIZE 20 @OUT \"Disk 3\":A:\\TWO\n"
        "@FILE THREE @SIZE 3 @OUT \"Disk 2\":A:\\THREE\n"
        "@FILE FOUR @SIZE 4 @OUT A:\\FOUR\n"
        "@ENDDISK");
  const DriveEntry& a = drive_table(0);
  // Newest first, one record per label; FOUR stays on the current floppy.
  ASSERT_NE(a.out_disks, nullptr);
  EXPECT_STREQ(a.out_disks->label, "Disk 3");
  ASSERT_NE(a.out_disks->next, nullptr);
  EXPECT_STREQ(a.out_disks->next->label, "Disk 2");
  EXPECT_EQ(a.out_disks->next->next, nullptr);
  EXPECT_EQ(a.current_out_disk, a.out_disks->next);
  EXPECT_EQ(a.out_disks->next->needed, 100u + 3 + 4);
  EXPECT_EQ(a.out_disks->needed, 20u);
  EXPECT_STREQ(file(0)->out_disk_label, "Disk 2");
  EXPECT_EQ(file(3)->out_disk_label, nullptr);
}

TEST_F(FileEntry, LabelOfADroppedEntryGoesToTheNext) {
  machine({"--size", "A=1440K"});
  lookup_or_fail("@OUTDRIVE")->small = 'A';
  f_setgroups(&context, 'A', SEL_ADD);
  disks("@DEFINEDISK @LABEL = \"D1\"\n"
        "@FILE SKIP @GROUP Z @OUT \"Disk 2\":A:\\SKIP\n"
        "@FILE NEXT @OUT A:\\NEXT\n"
        "@ENDDISK");
  ASSERT_NE(file(0), nullptr);
  EXPECT_STREQ(file(0)->name, "NEXT");
  EXPECT_EQ(file(1), nullptr);
  EXPECT_STREQ(file(0)->out_disk_label, "Disk 2");
  EXPECT_EQ(statements.file.pending_out_label, nullptr);
  EXPECT_EQ(drive_table(0).current_out_disk->needed, 0u);
}

TEST_F(FileEntryEnd, EntryErrors) {
  const struct {
    const char* text;  // after "@FILE "
    const char* report;
  } cases[] = {
      {"\"X\"", "\"ein Datei Name\"\n\nwar erwartet"},
      {"X @CRC 0", "\"CRC Nummer\"\n\nwar erwartet"},
      {"X @GROUP +", "\"group letter\\(s\\)\"\n\nwar erwartet"},
      {"X @OUT1M A @OUT720K B", "\"@Outxxx commands are not in ascending order\"\n\nwar unerwartet"},
      {"X @OUT A @OUT B", "\"@Outxxx commands are not in ascending order\"\n\nwar unerwartet"},
      {"X @OUT360K A @OUTABS B", "\"@Outxxx commands are not in ascending order\"\n\nwar unerwartet"},
      {"X @LABEL = \"L\"", "\"@LABEL\"\n\nwar unerwartet"},
      {"X @OUTABS C:\\*", "\"\\* used with @OutAbs\"\n\nwar unerwartet"},
      {"X @OUTABS @SUBDIR\\X", "\"Subdirectory variable used with @OutAbs\"\n\nwar unerwartet"},
      {"X @OUT AB:C", "\":\"\n\nwar unerwartet"},
      {"X @OUT \\@OUTDRIVE:X", "\"Ausgabelaufwerk \":\"\"\n\nwar unerwartet"},
      {"X @OUT @NAME", "\"@NAME\"\n\nwar unerwartet"},
      {"X @OUT @OUTDRIVE\\X", "\":\"\n\nwar erwartet"},
      {"X @OUT \"Disk\" A:\\X", "\":\"\n\nwar erwartet"},
      // The path restarts right after the label's colon: a blank ends the output clause.
      {"X @OUT \"Disk\": A:\\X", "war unerwartet"},
      {"*.TXT", "Ambiguous filenames may only be used for files in a library"},
  };
  for (const auto& c : cases)
    EXPECT_SYNTAX_ERROR(
        {
          machine();
          entry(c.text);
        },
        c.report)
        << c.text;
  // The end of the script right after @SIZE.
  EXPECT_SYNTAX_ERROR(
      {
        machine();
        script("@FILE X @SIZE ");
        get_token(&context, 1);
        get_file(&context);
      },
      "\"eine Datei Gr.*e\"\n\nwar erwartet");
}

TEST_F(FileEntryEnd, OutputPathIsBounded) {
  // 495 characters fit; with the drive and directory put in front they do not.
  std::string name(495, 'N');
  EXPECT_SYNTAX_ERROR(
      {
        machine();
        entry("X @OUT " + name);
      },
      "String too long: parse_out");
  std::string longer(600, 'N');
  EXPECT_SYNTAX_ERROR(
      {
        machine();
        entry("X @OUTABS D:\\" + longer);
      },
      "String too long: parse_out");
}

TEST_F(FileEntryEnd, MissingOutputDriveEndsTheInstallation) {
  EXPECT_RUN_END(
      {
        machine({}, "{Esc}{Enter}");
        entry("X @OUT Q:\\X");
      }, 1, "");
  std::string t = trace();
  EXPECT_NE(t.find("Ausgabelaufwerks Buchstabe Q: existiert nicht"), std::string::npos) << t;
  EXPECT_NE(t.find("Die Installation kann nicht fortgef\xC3\xBChrt werden."), std::string::npos);
}

TEST_F(FileEntryEnd, EmptyFloppyIsAskedFor) {
  EXPECT_RUN_END(
      {
        machine({"--floppy", "B="}, "A{Enter}");
        entry("X @OUT B:\\X");
      }, 3, "");
  std::string t = trace();
  EXPECT_NE(t.find("Please place a blank, formatted disk in drive B:"), std::string::npos) << t;
}

}  // namespace
