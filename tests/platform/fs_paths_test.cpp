// Path resolution inside mapped drives: case, 8.3 visibility, "..", and the sandbox.
#include <fcntl.h>

#include <filesystem>

#include "platform/fs_fixture.h"

#include "platform/names.h"

class FsPaths : public ::testing::Test {
 protected:
  ScratchDir outside, tree;
  void SetUp() override {
    outside.write("secret", "outside data");
    tree.sub("C/Sub/deeper");
    tree.write("C/ReadMe.txt", "hello");
    tree.write("C/Sub/data.bin", "sub data");
    tree.write("C/long file name.txt", "x");
    tree.write("C/.hidden", "x");
    symlink((outside.path + "/secret").c_str(), (tree.path + "/C/LEAK.TXT").c_str());
    symlink(outside.path.c_str(), (tree.path + "/C/OUT").c_str());
    symlink((tree.path + "/C/Sub").c_str(), (tree.path + "/C/INSIDE").c_str());
    configure({"--drive", "C=" + tree.path + "/C", "--start", "C:\\"});
  }
};

TEST_F(FsPaths, CaseInsensitiveLookupAndSeparators) {
  EXPECT_EQ(dos_slurp("C:\\README.TXT"), "hello");
  EXPECT_EQ(dos_slurp("c:/readme.txt"), "hello");
  EXPECT_EQ(dos_slurp("\\SUB\\DATA.BIN"), "sub data");
  EXPECT_EQ(dos_slurp("SUB\\DEEPER\\..\\.\\DATA.BIN"), "sub data");
  ASSERT_EQ(dos_chdir("C:\\SUB\\DEEPER"), 0);
  char cwd[80];
  ASSERT_EQ(dos_get_cwd(3, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "SUB\\DEEPER");
  EXPECT_EQ(dos_slurp("..\\DATA.BIN"), "sub data");
  EXPECT_EQ(dos_slurp("C:..\\..\\README.TXT"), "hello");
}

TEST_F(FsPaths, DotDotStopsAtTheRoot) {
  EXPECT_EQ(dos_slurp("C:\\..\\..\\..\\README.TXT"), "hello");
  ASSERT_EQ(dos_chdir("SUB"), 0);
  EXPECT_EQ(dos_slurp("..\\..\\..\\..\\README.TXT"), "hello");
  // The host's /etc is never reached through the drive.
  EXPECT_LT(dos_open("..\\..\\..\\ETC\\PASSWD", DOS_READ), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_PATH_NOT_FOUND);
  EXPECT_LT(dos_create("..\\..\\..\\..\\TMP\\EVIL.TXT", 0), 0);
}

TEST_F(FsPaths, LinksOutsideAreInvisibleAndNotWrittenThrough) {
  EXPECT_LT(dos_open("C:\\LEAK.TXT", DOS_READ), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_ACCESS_DENIED);
  EXPECT_LT(dos_create("C:\\LEAK.TXT", 0), 0);
  EXPECT_LT(dos_delete("C:\\LEAK.TXT"), 0);
  EXPECT_LT(dos_open("C:\\OUT\\SECRET", DOS_READ), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_PATH_NOT_FOUND);
  EXPECT_LT(dos_create("C:\\OUT\\NEW.TXT", 0), 0);
  EXPECT_LT(dos_chdir("C:\\OUT"), 0);
  EXPECT_LT(dos_rename("C:\\README.TXT", "C:\\OUT\\README.TXT"), 0);
  EXPECT_EQ(outside.read("secret"), "outside data");
  EXPECT_FALSE(outside.exists("NEW.TXT"));
  EXPECT_FALSE(outside.exists("README.TXT"));
  EXPECT_EQ(dos_host_path("C:\\OUT\\SECRET"), "");
  // Nor is the host path of a blocked entry handed out (to start it as a program).
  EXPECT_EQ(dos_host_path("C:\\LEAK.TXT"), "");
  DosFindData f;
  for (int rc = dos_find_first("C:\\*.*", 0x37, &f); rc == 0; rc = dos_find_next(&f)) {
    EXPECT_STRNE(f.name, "LEAK.TXT");
    EXPECT_STRNE(f.name, "OUT");
  }
  // A link that stays on the drive is followed.
  EXPECT_EQ(dos_slurp("C:\\INSIDE\\DATA.BIN"), "sub data");
}

TEST_F(FsPaths, NonDosNamesAreInvisibleAndCannotBeMade) {
  EXPECT_LT(dos_open("C:\\.hidden", DOS_READ), 0);
  std::vector<std::string> names;
  DosFindData f;
  for (int rc = dos_find_first("C:\\*.*", 0x37, &f); rc == 0; rc = dos_find_next(&f))
    names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"INSIDE", "README.TXT", "SUB"}));
  EXPECT_LT(dos_mkdir("C:\\A+B"), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_PATH_NOT_FOUND);
  EXPECT_LT(dos_create("C:\\TOO LONG", 0), 0);  // a blank is refused, also in a name cut to 8.3
  EXPECT_FALSE(tree.exists("C/TOO LONG"));
}

// Every call that takes a path cuts a component that is too long to 8.3 before it acts,
// as DOS does: the name to 8 characters, the extension to 3.
TEST_F(FsPaths, LongNamesAreCutTo83) {
  ASSERT_EQ(dos_mkdir("C:\\Programme"), 0);
  EXPECT_TRUE(tree.exists("C/PROGRAMM"));
  ASSERT_EQ(dos_mkdir("C:\\PROGRAMME\\MeinDemo1"), 0);
  EXPECT_TRUE(tree.exists("C/PROGRAMM/MEINDEMO"));
  ASSERT_EQ(dos_put("C:\\Programmes\\MEINDEMO\\README.TEXT", "abc"), 3);
  EXPECT_EQ(tree.read("C/PROGRAMM/MEINDEMO/README.TEX"), "abc");
  EXPECT_EQ(dos_slurp("C:\\PROGRAMM\\MEINDEMO\\README.TEXTFILE"), "abc");
  ASSERT_EQ(dos_chdir("C:\\PROGRAMMEN\\MEINDEMOS"), 0);
  EXPECT_EQ(dos_slurp("README.TEX"), "abc");
  EXPECT_LT(dos_create("C:\\PROGRAMM\\A.B.C", 0), 0);  // two dots stay refused
}

TEST_F(FsPaths, CreatedNamesAreUpperCase) {
  ASSERT_EQ(dos_put("C:\\sub\\new.txt", "abc"), 3);
  ASSERT_EQ(dos_mkdir("c:\\newdir"), 0);
  EXPECT_EQ(tree.read("C/Sub/NEW.TXT"), "abc");
  EXPECT_TRUE(tree.exists("C/NEWDIR"));
  // Writing an existing file keeps its host spelling.
  ASSERT_EQ(dos_put("C:\\README.TXT", "new"), 3);
  EXPECT_EQ(tree.read("C/ReadMe.txt"), "new");
  EXPECT_FALSE(tree.exists("C/README.TXT"));
  EXPECT_EQ(dos_host_path("C:\\SUB\\DATA.BIN"), tree.path + "/C/Sub/data.bin");
}

TEST_F(FsPaths, LinkTargetsAreWalkedInsideTheDrive) {
  // Relative targets, chains of links, "..": followed while every step stays inside.
  symlink("Sub", (tree.path + "/C/REL").c_str());
  symlink("../ReadMe.txt", (tree.path + "/C/Sub/UP.TXT").c_str());
  symlink("REL/UP.TXT", (tree.path + "/C/CHAIN.TXT").c_str());
  symlink("../../..", (tree.path + "/C/Sub/ESC").c_str());
  symlink("Sub/../../C/ReadMe.txt", (tree.path + "/C/AROUND.TXT").c_str());
  symlink("LOOP", (tree.path + "/C/LOOP").c_str());
  symlink("OUT", (tree.path + "/C/VIAOUT").c_str());
  EXPECT_EQ(dos_slurp("C:\\REL\\DATA.BIN"), "sub data");
  EXPECT_EQ(dos_slurp("C:\\SUB\\UP.TXT"), "hello");
  EXPECT_EQ(dos_slurp("C:\\CHAIN.TXT"), "hello");
  // Leaving the drive's directory, even to come back into it, is not followed.
  EXPECT_LT(dos_open("C:\\AROUND.TXT", DOS_READ), 0);
  EXPECT_LT(dos_open("C:\\SUB\\ESC\\ETC\\PASSWD", DOS_READ), 0);
  EXPECT_LT(dos_open("C:\\LOOP", DOS_READ), 0);
  EXPECT_LT(dos_chdir("C:\\VIAOUT"), 0);
  EXPECT_EQ(dos_host_path("C:\\REL\\DATA.BIN"), tree.path + "/C/Sub/data.bin");
}

// The directories of one walk are kept for the next; each must be checked again, so a
// directory moved out of the drive, swapped for a link or replaced is never written to,
// and a spelling that now wins is taken.
TEST_F(FsPaths, KeptDirectoriesAreCheckedAgainOnTheNextWalk) {
  namespace fs = std::filesystem;
  ASSERT_EQ(dos_mkdir("C:\\KEEP"), 0);
  ASSERT_EQ(dos_put("C:\\KEEP\\A.TXT", "a"), 1);
  fs::rename(tree.path + "/C/KEEP", outside.path + "/KEEP");
  EXPECT_LT(dos_create("C:\\KEEP\\B.TXT", 0), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_PATH_NOT_FOUND);
  symlink((outside.path + "/KEEP").c_str(), (tree.path + "/C/KEEP").c_str());
  EXPECT_LT(dos_create("C:\\KEEP\\C.TXT", 0), 0);
  fs::remove(tree.path + "/C/KEEP");
  tree.sub("C/KEEP");
  EXPECT_EQ(dos_put("C:\\KEEP\\D.TXT", "d"), 1);
  EXPECT_EQ(tree.read("C/KEEP/D.TXT"), "d");
  EXPECT_FALSE(outside.exists("KEEP/B.TXT"));
  EXPECT_FALSE(outside.exists("KEEP/C.TXT"));
  EXPECT_FALSE(outside.exists("KEEP/D.TXT"));

  // "Sub" was walked; an upper-case "SUB" beside it wins from now on. The drive's
  // directory gets a time of its own, as a change at another moment would give it.
  ASSERT_EQ(dos_put("C:\\SUB\\K.TXT", "k"), 1);
  tree.sub("C/SUB");
  struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tree.path + "/C").c_str(), old, 0), 0);
  ASSERT_EQ(dos_put("C:\\SUB\\L.TXT", "l"), 1);
  EXPECT_EQ(tree.read("C/SUB/L.TXT"), "l");
  EXPECT_FALSE(tree.exists("C/Sub/L.TXT"));
}

// The names of a directory kept by the program follow its own creates, deletes and
// renames over many names (the table grows and drops what was removed), and an outside
// spelling of a name read with them.
TEST_F(FsPaths, KeptNamesFollowManyOwnChanges) {
  ASSERT_EQ(dos_mkdir("C:\\MANY"), 0);
  tree.write("C/MANY/mixed.txt", "host");  // read with the directory's names at first use
  EXPECT_EQ(dos_slurp("C:\\MANY\\MIXED.TXT"), "host");
  char name[32];
  for (int i = 0; i < 600; ++i) {
    std::snprintf(name, sizeof name, "C:\\MANY\\F%04d.TXT", i);
    dos_put(name, std::to_string(i));
  }
  for (int i = 0; i < 600; i += 2) {
    std::snprintf(name, sizeof name, "C:\\MANY\\F%04d.TXT", i);
    ASSERT_EQ(dos_delete(name), 0) << name;
  }
  for (int i = 1; i < 600; i += 4) {
    char to[32];
    std::snprintf(name, sizeof name, "C:\\MANY\\F%04d.TXT", i);
    std::snprintf(to, sizeof to, "C:\\MANY\\R%04d.TXT", i);
    ASSERT_EQ(dos_rename(name, to), 0) << name;
  }
  for (int i = 0; i < 600; ++i) {
    std::snprintf(name, sizeof name, "C:\\MANY\\F%04d.TXT", i);
    uint16_t a;
    bool renamed = i % 4 == 1, kept = i % 2 == 1 && !renamed;
    EXPECT_EQ(dos_get_attributes(name, &a) == 0, kept) << name;
    std::snprintf(name, sizeof name, "C:\\MANY\\r%04d.txt", i);
    EXPECT_EQ(dos_get_attributes(name, &a) == 0, renamed) << name;
  }
  DosFindData f;
  int found = 0;
  for (int rc = dos_find_first("C:\\MANY\\*.TXT", 0, &f); rc == 0; rc = dos_find_next(&f)) ++found;
  EXPECT_EQ(found, 301);  // 300 left and renamed, and MIXED.TXT
  EXPECT_EQ(dos_slurp("C:\\MANY\\mixed.TXT"), "host");
}

// A read opens the upper-case spelling that a directory's kept names hold without looking
// at the directory again. Whatever became of that name since (another spelling beside
// it, gone, a link, a directory) must come out as a fresh lookup tells it.
TEST_F(FsPaths, ReadsOfKeptNamesFollowOutsideChanges) {
  namespace fs = std::filesystem;
  std::string c = tree.path + "/C/";
  tree.write("C/KEPT.TXT", "one");
  tree.write("C/Lower.txt", "lower");
  EXPECT_EQ(dos_slurp("C:\\KEPT.TXT"), "one");  // the directory's names are read here
  EXPECT_EQ(dos_slurp("C:\\LOWER.TXT"), "lower");
  tree.write("C/LOWER.TXT", "upper");  // wins over the kept spelling
  EXPECT_EQ(dos_slurp("C:\\LOWER.TXT"), "upper");
  EXPECT_EQ(dos_slurp("C:\\KEPT.TXT"), "one");

  fs::remove(c + "KEPT.TXT");
  tree.write("C/kept.txt", "two");
  EXPECT_EQ(dos_slurp("C:\\KEPT.TXT"), "two");
  fs::remove(c + "kept.txt");
  tree.write("C/KEPT.TXT", "three");
  EXPECT_EQ(dos_slurp("C:\\KEPT.TXT"), "three");

  fs::remove(c + "KEPT.TXT");
  symlink((outside.path + "/secret").c_str(), (c + "KEPT.TXT").c_str());
  EXPECT_LT(dos_open("C:\\KEPT.TXT", DOS_READ), 0);
  fs::remove(c + "KEPT.TXT");
  symlink((c + "Sub/data.bin").c_str(), (c + "KEPT.TXT").c_str());
  EXPECT_EQ(dos_slurp("C:\\KEPT.TXT"), "sub data");

  fs::remove(c + "KEPT.TXT");
  tree.sub("C/KEPT.TXT");
  EXPECT_LT(dos_open("C:\\KEPT.TXT", DOS_READ), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_ACCESS_DENIED);
  fs::remove(c + "KEPT.TXT");
  EXPECT_LT(dos_open("C:\\KEPT.TXT", DOS_READ), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_FILE_NOT_FOUND);
}
