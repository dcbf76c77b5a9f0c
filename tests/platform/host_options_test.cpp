// Host options: drive mapping, defaults, start directory, environment and usage errors.
#include <cstdlib>
#include <filesystem>

#include "platform/config.h"
#include "platform/fs_fixture.h"
#include "platform/host.h"
#include "platform/outfile.h"
#include "platform/report.h"
#include "platform/state.h"

// Turns option lists into a drive setup and checks the outcome from both sides: through dos_ calls
// and through files in scratch directories on the host. Failures are compared by status, 2 for a
// usage error and 1 for the help text, which is why this helper drops the argv it gets back. The
// environment and the current directory belong to the whole process, so tests that switch
// directory go back before they end. Drive numbers have two bases here: D: is 3 for
// dos_get_drive() but 4 for dos_boot_drive().
static int configure_error(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv;
  return platform_configure(args, &argv, error);
}

TEST(HostOptions, DefaultsMapCurrentDirAndDataHome) {
  ScratchDir home;
  std::string old_cwd = std::filesystem::current_path();
  setenv("XDG_DATA_HOME", (home.path + "/data").c_str(), 1);
  // The directory has to change before configure() runs, because drive A: is mapped to whatever is
  // current then; DORVANT.DAT, written into dist, is read back below as A:\DORVANT.DAT.
  ASSERT_EQ(chdir(home.sub("dist").c_str()), 0);
  home.write("dist/DORVANT.DAT", "script");
  auto argv = configure({"-v"});
  EXPECT_EQ(argv, (std::vector<std::string>{"A:\\DORVANT.EXE", "-v"}));
  EXPECT_TRUE(home.exists("data/dorvant/C"));
  // Numbers count from 1 here, so 1 is A: and 3 is C:. As in the DOS call, 0 means removable and 1
  // means fixed.
  EXPECT_EQ(dos_is_removable(1), 0);
  EXPECT_EQ(dos_is_removable(3), 1);
  EXPECT_EQ(dos_slurp("A:\\DORVANT.DAT"), "script");
  EXPECT_EQ(dos_boot_drive(), 3);
  EXPECT_EQ(chdir(old_cwd.c_str()), 0);
  unsetenv("XDG_DATA_HOME");
}

// Started in the first disk of a product laid out as DISK1, DISK2, ...: the disks that
// follow are the next media of A:, in order, up to the first number missing.
TEST(HostOptions, DefaultAHoldsTheSiblingDisksOfAFirstDisk) {
  struct Case {
    std::vector<std::string> dirs;  // made side by side; the program starts in the first
    std::string media;              // the media of A: as their labels
  };
  const Case cases[] = {
      {{"DISK1", "DISK2", "DISK3", "DISK5"}, "DISK1 DISK2 DISK3"},
      {{"Disk_1", "Disk_2"}, "Disk_1 Disk_2"},
      {{"A1", "A2", "B2"}, "A1 A2"},
      {{"DISK11", "DISK12"}, "DISK11"},  // the eleventh disk, not the first
      {{"DISK2", "DISK3"}, "DISK2"},
      {{"DISK1", "DISK3"}, "DISK1"},
      {{"DISK1", "disk2"}, "DISK1"},
      {{"1", "2"}, "1"},
  };
  std::string old_cwd = std::filesystem::current_path();
  for (const Case& c : cases) {
    ScratchDir t;
    setenv("XDG_DATA_HOME", (t.path + "/data").c_str(), 1);
    for (const std::string& d : c.dirs) t.sub("product/" + d);
    t.write("product/DISK2", "");  // a plain file of a sibling's name is no disk
    ASSERT_EQ(chdir((t.path + "/product/" + c.dirs[0]).c_str()), 0);
    configure({});
    std::string media;
    for (const std::string& label : platform::dos.drive_map.drives[0].labels) media += (media.empty() ? "" : " ") + label;
    EXPECT_EQ(media, c.media) << c.dirs[0];
    EXPECT_EQ(platform::dos.drive_map.drives[0].inserted, 0) << c.dirs[0];
    EXPECT_EQ(chdir(old_cwd.c_str()), 0);
  }
  // A sibling that is a symbolic link leads out of the product (to wherever it points):
  // it is no disk of it, and the disks end before it.
  ScratchDir t;
  setenv("XDG_DATA_HOME", (t.path + "/data").c_str(), 1);
  t.sub("product/DISK1");
  t.sub("elsewhere");
  t.sub("product/DISK3");
  ASSERT_EQ(symlink((t.path + "/elsewhere").c_str(), (t.path + "/product/DISK2").c_str()), 0);
  ASSERT_EQ(chdir((t.path + "/product/DISK1").c_str()), 0);
  configure({});
  EXPECT_EQ(platform::dos.drive_map.drives[0].labels.size(), 1u) << "a linked sibling was taken as a disk";
  EXPECT_EQ(chdir(old_cwd.c_str()), 0);
  unsetenv("XDG_DATA_HOME");
}

// What the title and the row below the screen tell of the media, and of a media key
// that found nothing to change.
TEST(HostOptions, MediaStatusNamesDrivesMediaAndPlaces) {
  ScratchDir t;
  t.sub("DISK1");
  t.sub("DISK2");
  t.sub("DISK3");
  t.sub("OUT");
  t.sub("C");
  configure({"--floppy", "A=" + t.path + "/DISK1," + t.path + "/DISK2," + t.path + "/DISK3",
             "--floppy", "B=" + t.path + "/OUT", "--drive", "C=" + t.path + "/C"});
  EXPECT_EQ(drive_media_status(), "A: DISK1 (1/3)");
  EXPECT_TRUE(dos_change_all_media());
  EXPECT_EQ(drive_media_status(), "A: DISK2 (2/3)");
  dos_eject(0);
  EXPECT_EQ(drive_media_status(), "A: empty (-/3)");
  configure({"--floppy", "A=" + t.path + "/DISK1", "--floppy", "B=", "--drive", "C=" + t.path + "/C"});
  EXPECT_EQ(drive_media_status(), "");
  EXPECT_FALSE(dos_change_all_media());
  EXPECT_EQ(drive_media_unchanged(), "A: has only one medium, B: has no medium");
  configure({"--drive", "C=" + t.path + "/C"});
  EXPECT_EQ(drive_media_unchanged(), "no drive has removable media");
}

TEST(HostOptions, DefaultDriveCOnAFreshAccountMakesTheWholePath) {
  ScratchDir home;
  const char* old_home = getenv("HOME");
  // The value is copied because setenv() below may invalidate the pointer getenv() returned. The
  // pointer itself is then used only to tell an unset HOME from a set one.
  std::string saved = old_home ? old_home : "";
  // With this variable set, HOME would not decide where the data directory goes.
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (home.path + "/new").c_str(), 1);
  home.sub("new");  // an empty home: no .local yet
  std::string old_cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(home.sub("dist").c_str()), 0);
  configure({"-v"});
  EXPECT_EQ(chdir(old_cwd.c_str()), 0);
  EXPECT_TRUE(home.exists("new/.local/share/dorvant/C"));
  EXPECT_EQ(dos_put("C:\\X.TXT", "x"), 1);
  EXPECT_EQ(home.read("new/.local/share/dorvant/C/X.TXT"), "x");
  if (old_home) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

TEST(HostOptions, StartBootEnvAndDosArguments) {
  ScratchDir t;
  t.sub("d/INSTALL");
  // Mixes the forms an option can take: "--drive=D=..." in one word, "--start" with its value
  // apart, and a lower-case path that comes back in upper case. MONO is no option and goes on to
  // the program, as does everything after "--", even though "--keys" is also a host option.
  auto argv = configure({"--drive=D=" + t.path + "/d", "MONO", "--start", "d:\\install\\",
                         "--env", "TEMP=D:\\TMP", "--env", "PATH=D:\\BIN", "--no-exec", "--",
                         "--keys", "x"});
  EXPECT_EQ(argv, (std::vector<std::string>{"D:\\INSTALL\\DORVANT.EXE", "MONO", "--keys", "x"}));
  EXPECT_EQ(dos_get_drive(), 3);
  EXPECT_EQ(dos_boot_drive(), 4);  // no C: mapped: the start drive
  EXPECT_STREQ(dos_environ(0), "COMSPEC=D:\\COMMAND.COM");
  EXPECT_STREQ(dos_getenv("path"), "D:\\BIN");
  EXPECT_STREQ(dos_getenv("TEMP"), "D:\\TMP");
  EXPECT_EQ(dos_getenv("HOME"), nullptr);  // the host environment stays outside
  EXPECT_FALSE(dos_exec_allowed());
  EXPECT_FALSE(platform_headless());
  // Names ignore case: "mine" is found again as "MINE", and a null value removes the variable.
  ASSERT_EQ(dos_setenv("mine", "1"), 0);
  EXPECT_STREQ(dos_getenv("MINE"), "1");
  ASSERT_EQ(dos_setenv("MINE", nullptr), 0);
  EXPECT_EQ(dos_getenv("MINE"), nullptr);
  // The --no-exec above makes this fail as if the program did not exist.
  EXPECT_EQ(dos_spawn("/bin/true", "", false), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_FILE_NOT_FOUND);
}

TEST(HostOptions, SizesAndEmptyFloppy) {
  ScratchDir t;
  struct { const char* size; uint32_t bytes; } cases[] = {
      {"360K", 368640}, {"1M", 1024000}, {"1440k", 1474560}, {"5000", 5000}};
  for (auto& c : cases) {
    configure({"--drive", "C=" + t.path, "--size", std::string("C=") + c.size, "--floppy", "A="});
    EXPECT_EQ(platform::dos.drive_map.drives[2].capacity, c.bytes) << c.size;
  }
  EXPECT_EQ(platform::dos.drive_map.drives[0].inserted, -1);
  EXPECT_EQ(dos_get_drive(), 0);
}

TEST(HostOptions, UsageErrors) {
  ScratchDir t;
  // Entries that start with a valid C: mapping pin the error on what follows it: the second
  // --drive repeats C in lower case, and --size D=1M names a drive that is not mapped.
  const std::vector<std::string> bad[] = {
      {"--no-such-option"},
      {"--drive", "C=/no/such/dir"},
      {"--drive", "CC=" + t.path},
      {"--drive", t.path},
      {"--drive", "C=" + t.path, "--drive", "c=" + t.path},
      {"--floppy", "A=" + t.path + ",,"},
      {"--drive", "C=" + t.path, "--size", "C=12X"},
      {"--drive", "C=" + t.path, "--size", "C=0"},
      {"--drive", "C=" + t.path, "--size", "D=1M"},
      {"--drive", "C=" + t.path, "--start", "C:\\NOWHERE\\"},
      {"--drive", "C=" + t.path, "--start", "Q:\\"},
      {"--drive", "C=" + t.path, "--boot", "Q"},
      {"--drive", "C=" + t.path, "--env", "NOVALUE"},
      {"--keys-file", "/no/such/file"},
      {"--screen"},
      {"--dry-run=yes"},
  };
  for (const auto& args : bad) {
    std::string error;
    // Entries such as --screen have a single word, so args[1] may be read only after the size
    // check.
    EXPECT_EQ(configure_error(args, &error), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  std::string usage;
  EXPECT_EQ(configure_error({"--help"}, &usage), 1);
  EXPECT_NE(usage.find("--floppy"), std::string::npos);
}

TEST(HostOptions, InitExitsWithCode2OnOneStderrLine) {
  char prog[] = "dorvant", opt[] = "--drive", val[] = "C=/no/such/dir";
  char* argv[] = {prog, opt, val, nullptr};
  // The call exits, so it runs in a child process. The anchors in the pattern demand that stderr
  // holds this line and nothing else.
  EXPECT_EXIT(platform_init(3, argv), ::testing::ExitedWithCode(2),
              "^dorvant: no such directory: /no/such/dir\n$");
}

TEST(HostProcess, SpawnRunsInTheCurrentDosDirectory) {
  ScratchDir t;
  t.sub("c/WORK");
  configure({"--drive", "C=" + t.path + "/c", "--start", "C:\\WORK\\", "--env", "DVTEST=42"});
  EXPECT_EQ(dos_spawn("exit 7", "", true), 7);
  // Proves two things at once: the variable given with --env reaches the child, and the relative
  // out.txt lands in the host directory behind C:\WORK.
  EXPECT_EQ(dos_spawn("echo $DVTEST > out.txt", "", true), 0);
  EXPECT_EQ(t.read("c/WORK/out.txt"), "42\n");
  // The quoted part must arrive as one argument. Split in two, sh would run a plain "exit", take 3
  // as its $0 and return 0.
  EXPECT_EQ(dos_spawn("/bin/sh", "-c \"exit 3\"", false), 3);
  EXPECT_EQ(dos_spawn("/no/such/program", "", false), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_host_path("C:\\WORK\\PROG.EXE"), t.path + "/c/WORK/PROG.EXE");
  EXPECT_EQ(dos_host_path("Q:\\X"), "");
}

// A test that builds a fresh run resets the platform, and the run finds nothing of the
// one before: no option, drive, open file, search, error, environment, output file or
// report of it.
TEST(PlatformReset, AFreshRunFindsNothingOfTheRunBefore) {
  ScratchDir d;
  configure({"--drive", "C=" + d.sub("C"), "--start", "C:\\", "--keys", "{Enter}", "--env", "PRODUCT=1",
             "--report", d.path + "/run.json", "--no-exec"});
  d.write("C/OLD.TXT", "old");
  int h = dos_create("C:\\NEW.TXT", 0);
  ASSERT_GE(h, 0);
  dos_output_begin(h, "C:\\NEW.TXT", -1);
  DosFindData found;
  ASSERT_EQ(dos_find_first("C:\\*.TXT", 0, &found), 0);
  dos_open("C:\\MISSING.TXT", DOS_READ);
  ASSERT_NE(dos_last_error(), 0);
  dos_set_critical_handler([](uint16_t, uint8_t) {});

  platform_reset();

  const HostConfig& options = host_options();
  EXPECT_FALSE(options.headless);
  EXPECT_FALSE(options.no_exec);
  EXPECT_TRUE(options.keys.empty() && options.report_path.empty() && options.env.empty());
  EXPECT_FALSE(report_wanted());
  EXPECT_TRUE(drive_root(2).empty());
  EXPECT_EQ(dos_getenv("PRODUCT"), nullptr);
  EXPECT_EQ(dos_last_error(), 0);
  EXPECT_EQ(dos_get_critical_handler(), nullptr);
  EXPECT_FALSE(dos_output_active());
  EXPECT_TRUE(dos_outputs_abandoned().empty());
  EXPECT_EQ(dos_close(h), -1) << "a handle of the run before is still open";
  EXPECT_NE(dos_find_next(&found), 0) << "a search of the run before goes on";
  EXPECT_TRUE(d.exists("C/NEW.TXT")) << "the reset touched a file of the run before";

  // The next run maps its drives as the first one did.
  configure({"--drive", "C=" + d.sub("C2"), "--start", "C:\\"});
  d.write("C2/A.TXT", "new");
  EXPECT_EQ(dos_slurp("C:\\A.TXT"), "new");
  EXPECT_LT(dos_open("C:\\OLD.TXT", DOS_READ), 0);
}
