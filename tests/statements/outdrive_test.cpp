// Output drive and subdirectory: the drive list with @SUPPRESS, the preselection, the
// access-rights loop, the drive-type question with @ASSUMEHARDDISK, and @GETSUBDIR with
// its answer normalisation.
#include <string>

#include "common/run_end.h"
#include "groups_fixture.h"
#include "statements/compile.h"
#include "statements/outdrive.h"
#include "statements/state.h"

namespace {

class OutDrive : public GroupsTest {
 protected:
  // Floppies A (with a disk) and B (empty), fixed C and D, a CD-ROM E, a network F.
  void machine(const std::string& key_text) {
    drives({"--floppy", "A=" + dir("a"), "--floppy", "B=", "--drive", "D=" + dir("d"), "--cdrom",
            "E=" + dir("e"), "--net", "F=" + dir("f")},
           key_text);
  }
  // The drive letters the list offered at the first key wait.
  std::string offered() {
    std::string t = trace(), s;
    size_t end = t.find("key:");
    for (char c = 'A'; c <= 'Z'; c++)
      if (t.substr(0, end).find(std::string("Laufwerk ") + c + ":") != std::string::npos) s += c;
    return s;
  }
};
using OutDriveEnd = OutDrive;

}  // namespace

TEST_F(OutDrive, SuppressChoosesTheList) {
  struct Case {
    const char* block;
    const char* offered;
  } cases[] = {
      {"@ENDOUTDRIVE", "ABCDEF"},
      {"@SUPPRESS A\n@SUPPRESS b\n@ENDOUTDRIVE", "CDEF"},
      {"@SUPPRESS(0, 1) @ENDOUTDRIVE", "CDF"},           // removable drives go
      {"@SUPPRESS(0, 2) @ENDOUTDRIVE", "ABE"},           // fixed, network, undetermined
      {"@SUPPRESS(0, 0x04) @SUPPRESS ('e') @ENDOUTDRIVE", "ABCD"},
      {"@SUPPRESS(0, 0x08) @ENDOUTDRIVE", "F"},          // every local drive goes
      {"@SUPPRESS(0, 0x20) @ENDOUTDRIVE", "E"},
      {"@SUPPRESS(0, 0x10 | 0x01) @SUPPRESS(1, 0x10) @ENDOUTDRIVE", "CDEF"},
      {"@SUPPRESS(1, 0x02) @ENDOUTDRIVE", "ABCDEFGHIJK"},  // absent drives too (11 rows shown)
  };
  for (const Case& c : cases) {
    machine("{Enter}");
    assume->value = 1;  // no drive-type question
    outdrive->small = 'A';
    script(c.block);
    get_out_drive(&ctx);
    EXPECT_EQ(offered(), c.offered) << c.block;
  }
}

TEST_F(OutDrive, PreselectionAndTarget) {
  // Candidates A, C, E with the target on D: the list starts on C.
  drives({"--floppy", "A=" + dir("a"), "--drive", "E=" + dir("e")}, "{Enter}");
  outdrive->small = 'D';
  script(" @ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(outdrive->small, 'C');
  drives({"--floppy", "A=" + dir("a"), "--drive", "E=" + dir("e")}, "{Enter}");
  outdrive->small = 'E';  // the target's own drive is preselected
  script("@ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(outdrive->small, 'E');

  // Below every candidate: the first item. Another drive variable as the target.
  drives({"--drive", "E=" + dir("e")}, "{Down}{Enter}");
  Variable* mine = insert_var("@MEINLW", VAR_DRIVE, 0);
  outdrive->small = 'C';
  script("  @MEINLW Text @ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(mine->small, 'E');
  EXPECT_EQ(outdrive->small, 'C');
  EXPECT_TRUE(drive_table(4).flags & DRIVE_TYPE_ASKED);

  // A keyword right after the block keyword is read as part of the block.
  drives({"--floppy", "A=" + dir("a")}, "{Enter}");
  script("@SUPPRESS A @ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(outdrive->small, 'C');
}

TEST_F(OutDrive, ListPosition) {
  struct Case {
    int row, col, top, left;
  } cases[] = {{0, 0, 5, 34}, {10, 40, 9, 35}, {10, 3, 9, 2}, {1, 80, 2, 67}, {25, 7, 20, 2}};
  for (const Case& c : cases) {
    drives({"--floppy", "A=" + dir("a"), "--drive", "D=" + dir("d")}, "{Enter}");
    if (c.row) dialog_centre_set(c.row, c.col);
    script("@ENDOUTDRIVE");
    get_out_drive(&ctx);
    // Three items, h = 2: "Laufwerk A:" is drawn at the list's top, two columns in.
    std::string t = trace();
    int r = 0;
    size_t line = 0, at = std::string::npos;
    for (; r < SCREEN_ROWS; r++) {
      size_t end = t.find('\n', line);
      at = t.substr(line, end - line).find("Laufwerk A:");
      if (at != std::string::npos) break;
      line = end + 1;
    }
    int col = 0;
    for (size_t i = line; i < line + at; i++) col += (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80;
    EXPECT_EQ(r, c.top) << c.row << "," << c.col;
    EXPECT_EQ(col, c.left + 2) << c.row << "," << c.col;
  }
}

TEST_F(OutDrive, ManyDrivesScroll) {
  std::vector<std::string> options;
  for (char c = 'D'; c <= 'P'; c++) options.insert(options.end(), {"--drive", std::string(1, c) + "=" + dir(std::string(1, c))});
  drives(options, "{End}{Enter}");
  script("@ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(outdrive->small, 'P');
  // 14 candidates, 11 rows shown: C to M at first.
  std::string first = trace().substr(0, trace().find("key:"));
  EXPECT_NE(first.find("Laufwerk M:"), std::string::npos);
  EXPECT_EQ(first.find("Laufwerk N:"), std::string::npos);
}

TEST_F(OutDrive, AccessRightsNoticeShowsTheListAgain) {
  // Drive G is in the table but DOS cannot measure it: both queries fail (each shows
  // its message and waits for Esc), the notice follows, then the list again.
  drives({}, "{Down}{Enter}{Esc}{Esc}x{Enter}");
  // (no function of the table makes a drive present: it is set by hand)
  DriveEntry& g = const_cast<DriveEntry&>(drive_table(6));
  g.flags |= DRIVE_EXISTS;
  g.kind = 0;
  script("@ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(outdrive->small, 'C');
  std::string t = trace();
  EXPECT_NE(t.find("um auf das Laufwerk G: zu installieren."), std::string::npos);

  // An empty floppy drive is taken as it is: its disk comes later.
  drives({"--floppy", "B="}, "{Enter}");
  outdrive->small = 'B';
  script("@ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(outdrive->small, 'B');
  EXPECT_EQ(trace().find("Zugriffsrechte"), std::string::npos);
}

TEST_F(OutDrive, DriveTypeQuestion) {
  // The network drive F has no type yet: the question runs once.
  machine("{Down}{Down}{Down}{Down}{Down}{Enter}{Down}{Enter}");
  outdrive->small = 'A';
  script("@ENDOUTDRIVE");
  get_out_drive(&ctx);
  EXPECT_EQ(outdrive->small, 'F');
  EXPECT_EQ(drive_table(5).kind, 1);
  EXPECT_TRUE(drive_table(5).flags & DRIVE_TYPE_ASKED);
  std::string t = trace();
  EXPECT_NE(t.find("Bitte w\xC3\xA4hle den Laufwerkstyp des Ausgabelaufwerks F:"), std::string::npos);
  EXPECT_NE(t.find("Floppy Disk"), std::string::npos);
  EXPECT_NE(t.find("please select \"Floppy Disk\"."), std::string::npos);
  ask_drive_type(&ctx, 5);  // decided: nothing is asked (no keys are left)

  struct Case {
    int32_t assume;
    int16_t kind;
  } cases[] = {{1, 0}, {-1, 1}, {7, 0}};
  for (const Case& c : cases) {
    drive_set_kind(5, -1);
    assume->value = c.assume;
    ask_drive_type(&ctx, 5);
    EXPECT_EQ(drive_table(5).kind, c.kind) << c.assume;
  }
  drive_set_kind(2, 0);
  assume->value = 0;
  ask_drive_type(&ctx, 2);
  EXPECT_EQ(drive_table(2).kind, 0);
}

TEST_F(OutDriveEnd, EscAndErrors) {
  struct Case {
    const char* block;
    const char* keys;
    int code;
    const char* message;
  } cases[] = {
      {"@ENDOUTDRIVE", "{Esc}x", 3, ""},
      {"@SUPPRESS(0, 0x02) @SUPPRESS(0, 0x01) @ENDOUTDRIVE", "x", 3, ""},  // nothing left
      {"@SUPPRESS 1 @ENDOUTDRIVE", "", 1, "\"1 als Parameter von @SUPPRESS\".*war erwartet"},
      {"@SUPPRESS(0) @ENDOUTDRIVE", "", 1, "\"Entweder Laufwerks Buchstabe oder Schablone\""},
      {"@SUPPRESS(5, 1) @ENDOUTDRIVE", "", 1, "\"Laufwerks Buchstaben von 'A' bis 'Z'\""},
      {"@PROMPT = \"x\" ", "", 1, "\"Dateiende\".*war unerwartet"},
      {"@SET A = \"x\" @ENDOUTDRIVE", "", 1, "\"@SET\".*war unerwartet"},
  };
  for (const Case& c : cases) {
    machine(c.keys);
    script(c.block);
    EXPECT_RUN_END(get_out_drive(&ctx), c.code, c.message) << c.block;
  }
  machine("{Down}{Down}{Down}{Down}{Down}{Enter}{Esc}x");
  script("@ENDOUTDRIVE");
  EXPECT_RUN_END(get_out_drive(&ctx), 3, "");
}

TEST_F(OutDrive, GotoInsideTheBlock) {
  machine("");
  statements.compile.goto_pending = false;
  script("@SUPPRESS A @GOTO Weiter");
  get_out_drive(&ctx);
  EXPECT_TRUE(statements.compile.goto_pending);
  EXPECT_EQ(get_token(&ctx, 1), TOK_GOTO);
}

// --- @GETSUBDIR --------------------------------------------------------------------------

TEST_F(OutDrive, AnswerNormalisation) {
  const struct {
    const char* answer;
    const char* value;
  } cases[] = {
      {"prog", "\\PROG\\"},         {"\\tools\\bin ", "\\TOOLS\\BIN\\"},
      {"", "\\"},                   {"\\", "\\"},
      {"   ", "\\"},                {"  spiele\\neu", "\\SPIELE\\NEU\\"},
      {"a\\b\\", "\\A\\B\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_subdir(c.answer), c.value) << c.answer;
}

TEST_F(OutDrive, SubdirDialog) {
  struct Case {
    const char* block;
    const char* keys;
    const char* value;
  } cases[] = {
      {"@ENDSUBDIR", "{Esc}prog{Enter}", "\\PROG\\"},
      {"@ENDSUBDIR", "{Esc}{Enter}", "\\"},
      {"@DEFAULT = \"\\\\spiele\\\\\" @ENDSUBDIR", "{Enter}", "\\SPIELE\\"},
      {"@DEFAULT = \"\\\\spiele\\\\\" @ENDSUBDIR", "{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}{Bksp}x\\y{Enter}", "\\X\\Y\\"},
  };
  for (const Case& c : cases) {
    drives({}, c.keys);
    script(c.block);
    get_subdir(&ctx);
    EXPECT_STREQ(subdir->text, c.value) << c.block << " " << c.keys;
  }

  // The field starts with the current value without its trailing backslash, under the
  // default prompt.
  drives({}, "{Enter}");
  var_set_text(subdir, "\\ALT\\");
  script("Wohin? @ENDSUBDIR");
  get_subdir(&ctx);
  EXPECT_STREQ(subdir->text, "\\ALT\\");
  std::string t = trace();
  EXPECT_NE(t.find("Bitte gebe den Namen des Unterverzeichnises an:"), std::string::npos);
  EXPECT_NE(t.find("\\ALT "), std::string::npos);
  EXPECT_NE(t.find("Wohin?"), std::string::npos);
}

TEST_F(OutDrive, SubdirOfAnotherVariable) {
  drives({}, "{Enter}");
  Variable* mine = insert_var("@ZIEL", VAR_DIR, 0);
  script("@ZIEL @PROMPT = \"Wo soll es hin?\" @DEFAULT = \"\\\\Daten\" @ENDSUBDIR");
  get_subdir(&ctx);
  EXPECT_STREQ(mine->text, "\\DATEN\\");
  EXPECT_STREQ(subdir->text, "\\DATEN");  // @DEFAULT also sets @SUBDIR, upper-cased
  EXPECT_NE(trace().find("Wo soll es hin?"), std::string::npos);

  // A variable of another type is read as part of the block (and shown).
  drives({}, "{Enter}");
  Variable* n = insert_var("@ZAHL", VAR_INTEGER, 0);
  n->value = 4711;
  var_set_text(subdir, "\\X\\");
  script("@ZAHL @ENDSUBDIR");
  get_subdir(&ctx);
  EXPECT_STREQ(subdir->text, "\\X\\");
  EXPECT_NE(trace().find("4711"), std::string::npos);
}

TEST_F(OutDrive, SubdirAnswerFitsItsBuffer) {
  std::string keys = "{Esc}";
  for (int i = 0; i < 120; i++) keys += "a";
  drives({}, keys + "{Enter}");
  script("@ENDSUBDIR");
  get_subdir(&ctx);
  EXPECT_EQ(std::string(subdir->text), "\\" + std::string(99, 'A') + "\\");
}

TEST_F(OutDriveEnd, SubdirEscAndErrors) {
  drives({}, "{Esc}{Esc}x");
  script("@ENDSUBDIR");
  EXPECT_RUN_END(get_subdir(&ctx), 3, "");
  drives({}, "");
  script("@DEFAULT = \"x\"");
  EXPECT_RUN_END(get_subdir(&ctx), 1, "\"end of file\".*war unerwartet");
  script("@SUPPRESS A @ENDSUBDIR");
  EXPECT_RUN_END(get_subdir(&ctx), 1, "\"@SUPPRESS\".*war unerwartet");
}
