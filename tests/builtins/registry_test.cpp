// The registry: the table's size, order, types and flags, the start values (constants,
// settings and the machine measurements), the references kept in the InstallContext,
// the read-only rules, and the system queries answered on reference.
#include <set>

#include "common/run_end.h"
#include "builtins/machine.h"
#include "builtins_fixture.h"
#include "base/exit.h"

// Checks what register_builtins puts into the variable store and how those variables behave when a
// script uses them. The fixture registers everything before each test, with drive C mapped; tests
// then look at variables directly through lookup_var, or run script text through call, integer,
// string and assign_line. Looking a variable up leaves its handler alone, while running it through
// the script may change its value and flags. A test that needs other drives has to map them and
// register again. Tests under the BuiltinsEnd alias expect the program to end.
TEST_F(BuiltinsTest, TableHas178UniqueNamesInOrderAllInTheStore) {
  std::set<std::string> names;
  for (int i = 0; i < BUILTIN_COUNT; ++i) {
    const BuiltinEntry& e = builtin_entry(i);
    ASSERT_NE(e.name, nullptr) << i;
    // A repeated name would leave the set smaller than the table, which the size check after the
    // loop catches.
    names.insert(e.name);
    Variable* v = lookup_var(e.name);
    ASSERT_NE(v, nullptr) << e.name;
    EXPECT_EQ(v->type, e.type) << e.name;
    if (e.access == Access::function) {
      EXPECT_NE(v->handler, nullptr) << e.name;
    }
  }
  EXPECT_EQ(names.size(), 178u);
  // Landmarks of the registration order (1-based numbers of the table).
  const std::pair<int, const char*> order[] = {
      {1, "@WINDOWSDIR"},   {26, "@TEXTCAPS"}, {38, "@ASSIGN"},          {65, "@STRLWR"},
      {70, "@OUTDRIVE"},    {83, "@BOOTDRIVE"}, {129, "REQUIRES_HARDDISK"}, {150, "@SCRIPTFILE"},
      {160, "SIMULATE"},    {171, "@STRTOINT"}, {173, "COMPLETIONTAG"},  {178, "@WINEXEC"},
  };
  // The landmarks count from 1 and builtin_entry from 0, so number 178 reads entry 177, the last
  // one.
  for (auto [number, name] : order) EXPECT_STREQ(builtin_entry(number - 1).name, name);
}

TEST_F(BuiltinsTest, TypesAndFlagsOfASample) {
  // FN marks names answered by a handler, which includes typed values such as @BOOTDRIVE as well
  // as functions. SIM marks values that are read-only until SIMULATE is set.
  constexpr uint8_t FN = VAR_HAS_HANDLER | VAR_READ_ONLY;
  constexpr uint8_t SIM = VAR_READ_ONLY | VAR_SIMULATE_OK;
  const struct { const char* name; int16_t type; uint8_t flags; } cases[] = {
      {"@WINDOWSDIR", VAR_DIR, 0},          {"@CDROMFIRST", VAR_DRIVE, 0},
      {"@ASSIGN", VAR_FUNCTION, FN},        {"@MACHINENAME", VAR_QSTRING, FN},
      {"@COMTOTAL", VAR_INTEGER, SIM},      {"@STARTUPDIR", VAR_DIR, SIM},
      {"@STARTUPDRIVE", VAR_DRIVE, SIM},    {"@FORMATALLOWED", VAR_INTEGER, VAR_READ_ONLY},
      {"@TRUE", VAR_INTEGER, VAR_READ_ONLY}, {"@BOOTDRIVE", VAR_DRIVE, FN},
      {"@CPU", VAR_INTEGER, SIM},           {"@SCRIPTFILE", VAR_QSTRING, VAR_READ_ONLY},
      {"@STRINDEX", VAR_BYTE, FN},          {"@SUBDIR", VAR_DIR, 0},
      {"SIMULATE", VAR_INTEGER, 0},         {"@WRITE", VAR_FUNCTION, FN},
  };
  for (const auto& c : cases) {
    Variable* v = lookup_var(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->type, c.type) << c.name;
    // Compares the whole flag byte, so a stray extra bit fails too. @BOOTDRIVE still has its
    // handler bit here because nothing has referenced it through the script yet.
    EXPECT_EQ(v->flags, c.flags) << c.name;
  }
}

TEST_F(BuiltinsTest, StartValuesAndMeasurements) {
  // These are the emulated machine's values: 655360 is 640 * 1024 bytes, and the video card and
  // monitor are stored as character codes. The CD-ROM and network counts are 0 because the fixture
  // maps neither kind of drive.
  const std::pair<const char*, int32_t> integers[] = {
      {"@WINDOWSVERSION", 0}, {"@TEXTCAPS", 0},     {"@PLATFORM", 1},     {"@REVMAJOR", 3},
      {"@REVMINOR", 30},      {"@REVSUB", 2},       {"@COMPLETIONBAR", 1}, {"COMPLETIONTAG", 0},
      {"@TRUE", 1},           {"@FALSE", 0},        {"@IMMEDIATE", 0},    {"SIMULATE", 0},
      {"@OSMAJOR", 6},        {"@OSMINOR", 22},     {"@RAMTOTAL", 655360}, {"@CPU", 486},
      {"@COMTOTAL", 2},       {"@LPTTOTAL", 1},     {"@CDROMTOTAL", 0},   {"@CDROMMAJOR", 0},
      {"@NETBIOS", 0},        {"@EMMTOTAL", 0},     {"@XMSMAJOR", 0},     {"@XMSHANDLES", 0},
      {"@VIDEOCARD", 'V'},    {"@VIDEOMONITOR", 'C'}, {"@VIDEORAM", 256},  {"@VIDEOMODE", 3},
  };
  for (auto [name, value] : integers) EXPECT_EQ(lookup_var(name)->value, value) << name;
  // Free memory depends on what is in use, so it is only held between 0 and the total.
  EXPECT_LT(lookup_var("@RAMAVAIL")->value, 655360);
  EXPECT_GT(lookup_var("@RAMAVAIL")->value, 0);
  EXPECT_STREQ(lookup_var("@WINDOWSDIR")->text, "");
  // Drive and directory come from the arguments the fixture passes to register_builtins.
  EXPECT_EQ(lookup_var("@STARTUPDRIVE")->small, 'C');
  EXPECT_STREQ(lookup_var("@STARTUPDIR")->text, "\\TOOLS\\");
  EXPECT_EQ(lookup_var("@CDROMFIRST")->small, 0);
  // The drive table was filled: drive C exists.
  EXPECT_TRUE(drive_table(2).flags & DRIVE_EXISTS);
}

TEST_F(BuiltinsTest, ContextKeepsTheProjectVariables) {
  // The context must point at the store's own variables, not at copies, so that a value assigned
  // by the script is seen through the context as well.
  EXPECT_EQ(context.name_var, lookup_var("@NAME"));
  EXPECT_EQ(context.version_var, lookup_var("@VERSION"));
  EXPECT_EQ(context.indrive_var, lookup_var("@INDRIVE"));
  EXPECT_EQ(context.outdrive_var, lookup_var("@OUTDRIVE"));
  EXPECT_EQ(context.subdir_var, lookup_var("@SUBDIR"));
  EXPECT_EQ(context.disks, nullptr);
}

TEST_F(BuiltinsTest, CdromAndNetworkDrivesAreCountedFromTheMapping) {
  std::string error;
  ASSERT_TRUE(drive_map(4, DriveKind::CdRom, {dir}, &error)) << error;    // E:
  ASSERT_TRUE(drive_map(13, DriveKind::Network, {dir}, &error)) << error; // N:
  ASSERT_TRUE(drive_map(15, DriveKind::Network, {dir}, &error)) << error; // P:
  // Drives are counted during registration, which already ran in SetUp before these were mapped.
  // The state is reset and registration repeated so that the new drives are counted.
  script_reset();
  drive_table_reset();
  register_builtins(&context, 'C', "\\");
  EXPECT_EQ(lookup_var("@CDROMTOTAL")->value, 1);
  EXPECT_EQ(lookup_var("@CDROMFIRST")->small, 'E');
  EXPECT_GT(lookup_var("@CDROMMAJOR")->value, 0);
  // Counts the network drives, N and P.
  EXPECT_EQ(lookup_var("@NETBIOS")->value, 2);
}

TEST_F(BuiltinsTest, SimulateMakesOnlySimulableValuesAssignable) {
  // Lifts the write protection from values flagged VAR_SIMULATE_OK, such as @CPU. Other read-only
  // names stay protected, as the next test shows.
  lookup_var("SIMULATE")->value = 1;
  assign_line("@CPU = 286");
  EXPECT_EQ(lookup_var("@CPU")->value, 286);
  assign_line("@COMPLETIONBAR = 0");  // settable at any time
  EXPECT_EQ(lookup_var("@COMPLETIONBAR")->value, 0);
}

TEST_F(BuiltinsEnd, ReadOnlyAssignmentsAreSyntaxErrors) {
  // @CPU fails because SIMULATE is 0. The other three must fail even with SIMULATE at 1.
  const struct { const char* line; int simulate; } cases[] = {
      {"@TRUE = 5", 1}, {"@CPU = 286", 0}, {"@STRLEN = 3", 1}, {"@FORMATALLOWED = 1", 1},
  };
  for (const auto& c : cases) {
    lookup_var("SIMULATE")->value = c.simulate;
    EXPECT_RUN_END(assign_line(c.line), 1, "Setting read-only variable")
        << c.line;
  }
}

TEST_F(BuiltinsTest, BootDriveIsAskedOnceThenAPlainValue) {
  Variable* v = call("@BOOTDRIVE");
  // The boot drive is numbered from 1, so adding 0x40 gives its letter: 3 becomes 0x43, 'C'.
  EXPECT_EQ(v->small, dos_boot_drive() + 0x40);
  // The first reference drops the handler flag, which makes the name an ordinary variable. That is
  // why the 'Q' stored below survives the second call.
  EXPECT_FALSE(v->flags & VAR_HAS_HANDLER);
  v->small = 'Q';  // a second lookup does not ask again
  EXPECT_EQ(call("@BOOTDRIVE")->small, 'Q');
}

TEST_F(BuiltinsTest, SystemQueriesOfThisMachine) {
  EXPECT_EQ(integer("@COM(1)"), 0x3F8);
  // A port number within range but without a port gives 0 and no error; this machine has two COM
  // ports.
  EXPECT_EQ(integer("@COM(4)"), 0);
  EXPECT_EQ(integer("@LPT(1)"), 0x378);
  EXPECT_EQ(integer("@DOSKEY"), 0);
  EXPECT_EQ(integer("@DOSVERIFY"), 0);
  EXPECT_EQ(integer("@EGAMINOR"), 0);
  EXPECT_EQ(integer("@LANVENDOR"), 0);
  EXPECT_EQ(integer("@MACHINENUM"), 0);
  EXPECT_EQ(string("@MACHINENAME"), "");
}

TEST_F(BuiltinsEnd, PortNumberOutOfRange) {
  // Ports count from 1, so 0 is already an error, whereas @COM(4) above is accepted.
  EXPECT_RUN_END(call("@COM(0)"), 1, "Parameter to @COM\\(\\) out of range");
  EXPECT_RUN_END(call("@LPT(5)"), 1, "Parameter to @LPT\\(\\) out of range");
}

// Functions whose handlers come later still read their whole argument list: the token
// after the call is the next one of the script.
// Every argument form of the functions that take more than one: each call reads its
// arguments and nothing after them.
TEST_F(BuiltinsTest, ArgumentFormsConsumeTheirArguments) {
  // Gives the "@DISKSIZE @OUTDRIVE" form a real drive to work on.
  lookup_var("@OUTDRIVE")->small = 'C';
  // The forms cover calls with and without parentheses, empty argument places between commas, and
  // computed arguments.
  const char* calls[] = {
      "@COPY(\"A.TXT\", \"B.TXT\")", "@FILEDATE(\"X\")", "@FILEDATE(\"X\", 5 + 1)",
      "@WRITE(\"C:\\\\W.TXT\",,\"text\")", "@EXISTS \"A.TXT\"", "@EXISTS(\"A.TXT\")",
      "@DISKSIZE C",                "@DISKFREE(C)",     "@DISKSIZE @OUTDRIVE",
      "@REMOVABLE",                 "@REMOVABLE(67)",   "@REMOVABLE()",
      "@SYSTEMDATE()",              "@SYSTEMDATE",      "@FLUSHKEYBOARD",
      "@MOVECSTR(,,,\"x\")",        "@SETOPTION(1, 2)",  "@FLUSHGROUPS()",
      "@SETGROUP(B)",               "@GETENV \"PATH\"", "@DLGCTRLSIZE(1,2,3,4,5)",
  };
  for (const char* c : calls) {
    // @TRUE serves as a marker behind the call. If the call reads too little, one of its own
    // tokens comes next; if it reads too much, the marker is gone. "@REMOVABLE" without
    // parentheses must not take it as its argument.
    call(std::string(c) + " @TRUE");
    EXPECT_EQ(get_token(&context, 1), TOK_NAME) << c;
    EXPECT_STREQ(token_text(), "@TRUE") << c;
  }
}

TEST_F(BuiltinsTest, SystemWithoutArgumentsConsumesNothing) {
  call("@SYSTEM word");
  EXPECT_EQ(get_token(&context, 1), TOK_WORD);
  EXPECT_STREQ(token_text(), "word");
}

TEST_F(BuiltinsTest, WindowsFunctionsGiveNothing) {
  // Starts at 7 so that the 0 below proves the call wrote its result.
  lookup_var("@RGB")->value = 7;
  EXPECT_EQ(integer("@RGB(1, 2, 3)"), 0);
  EXPECT_EQ(integer("@SETINI(\"a\", \"b\")"), 0);
  EXPECT_EQ(string("@GETINI(\"a\", \"b\", \"c\")"), "");
  EXPECT_EQ(integer("@WINDOWSEXIT()"), 0);
}

TEST_F(BuiltinsTest, ReturnValueSetsTheExitCode) {
  // The exit code is shared state that the fixture does not reset, so the test clears it before
  // use and again at the end.
  exit_reset();
  call("@RETURNVALUE(3)");
  EXPECT_EQ(exit_path().code, 3);
  EXPECT_TRUE(exit_path().code_set);
  // 65536 + 7 is 0x10007, which leaves 7.
  call("@RETURNVALUE(65536 + 7)");  // the low 16 bits
  EXPECT_EQ(exit_path().code, 7);
  exit_reset();
}

TEST_F(BuiltinsEnd, ExitEndsWith255) {
  // Only the exit code is checked here; the empty pattern matches any output.
  EXPECT_RUN_END(call("@EXIT"), 255, "");
}
