// File handles, error codes, attributes, dates and the directory search.
#include <sys/xattr.h>

#include <sys/resource.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/fs_fixture.h"
#include "platform/signals.h"

// Drives the DOS file calls against scratch host directories mapped as C: and D:, then checks the
// outcome through further DOS calls or by looking at the host files behind them. Each test starts
// from a fresh tree holding just C:\DIR, because the framework builds a new fixture per test and
// SetUp maps the drives before the body runs. Within a test the steps build on one another:
// positions, attributes and files left by one step are what the next expects. A failing call
// leaves its code in dos_last_error, so that must be read before another call can replace it.
class FsFiles : public ::testing::Test {
 protected:
  ScratchDir tree;
  void SetUp() override {
    tree.sub("C/DIR");
    configure({"--drive", "C=" + tree.path + "/C", "--drive", "D=" + tree.sub("D")});
  }
};

TEST_F(FsFiles, ReadWriteSeekTruncate) {
  int h = dos_create("C:\\F.DAT", 0);
  // DOS keeps handles 0 to 4 for the standard devices, so a program's own files start at 5.
  ASSERT_GE(h, 5);
  EXPECT_EQ(dos_write(h, "0123456789", 10), 10);
  EXPECT_EQ(dos_seek(h, 4, DOS_SEEK_SET), 4);
  EXPECT_EQ(dos_write(h, "", 0), 0);  // truncates here
  EXPECT_EQ(dos_file_size(h), 4u);
  // The file is now 4 bytes long, so two back from the end is offset 2 and "23" is left to read.
  // The buffer is zeroed and larger than that, which gives the string comparison its terminator.
  EXPECT_EQ(dos_seek(h, -2, DOS_SEEK_END), 2);
  char buf[8] = {};
  EXPECT_EQ(dos_read(h, buf, 8), 2);
  EXPECT_STREQ(buf, "23");
  EXPECT_EQ(dos_read(h, buf, 8), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_close(h), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_BAD_HANDLE);
}

// Small reads are served from bytes read ahead; a seek anywhere, a write through another
// handle of the same file and a read past the end must all still see the file as it is.
TEST_F(FsFiles, SmallReadsFollowSeeksAndWritesOfOtherHandles) {
  int w = dos_create("C:\\LIB.DAT", 0);
  ASSERT_GE(w, 5);
  std::string data;
  // Byte i is 'a' + i % 26, so the expected text follows from the offset: at 30 it is 30 % 26 = 4,
  // an 'e'.
  for (int i = 0; i < 2000; i++) data += char('a' + i % 26);
  ASSERT_EQ(dos_write(w, data.data(), uint32_t(data.size())), 2000);
  int r = dos_open("C:\\LIB.DAT", DOS_READ);
  ASSERT_GE(r, 5);
  char buf[1200] = {};
  EXPECT_EQ(dos_read(r, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  // Four bytes were consumed, so 26 further on is 30. The relative seek must count from what the
  // program has read, not from how far the read-ahead has got.
  EXPECT_EQ(dos_seek(r, 26, DOS_SEEK_CUR), 30);
  EXPECT_EQ(dos_read(r, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "efg");
  // Another handle changes bytes just ahead of the reader.
  EXPECT_EQ(dos_seek(w, 33, DOS_SEEK_SET), 33);
  // The reader stands at 33 after its three bytes from 30. The write covers 33 to 35, so its next
  // four bytes are XYZ and the untouched byte 36, where 36 % 26 = 10 gives 'k'.
  EXPECT_EQ(dos_write(w, "XYZ", 3), 3);
  EXPECT_EQ(dos_read(r, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "XYZk");
  // A large read goes on from the small ones' position.
  EXPECT_EQ(dos_read(r, buf, 1000), 1000);
  EXPECT_EQ(std::string(buf, 3), data.substr(37, 3));
  EXPECT_EQ(dos_seek(r, -3, DOS_SEEK_END), 1997);
  EXPECT_EQ(dos_read(r, buf, 10), 3);
  EXPECT_EQ(dos_read(r, buf, 10), 0);
  // A position past the end is accepted and merely reads nothing, while one before the start is
  // refused with an error.
  EXPECT_EQ(dos_seek(r, 5000, DOS_SEEK_SET), 5000);
  EXPECT_EQ(dos_read(r, buf, 10), 0);
  EXPECT_EQ(dos_seek(r, -1, DOS_SEEK_SET), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_BAD_FUNCTION);
  // Cut by the writer: the reader sees the new end.
  EXPECT_EQ(dos_seek(w, 10, DOS_SEEK_SET), 10);
  // A write of zero bytes at 10 makes the file 10 long, so a read of 5 from offset 8 gets 2.
  EXPECT_EQ(dos_write(w, "", 0), 0);
  EXPECT_EQ(dos_seek(r, 8, DOS_SEEK_SET), 8);
  EXPECT_EQ(dos_read(r, buf, 5), 2);
  // Emptied by a create over it.
  EXPECT_EQ(dos_seek(r, 0, DOS_SEEK_SET), 0);
  // Reads old contents first, so that anything held ahead for this handle is out of date once the
  // create empties the file.
  EXPECT_EQ(dos_read(r, buf, 3), 3);
  int again = dos_create("C:\\LIB.DAT", 0);
  ASSERT_GE(again, 5);
  EXPECT_EQ(dos_seek(r, 0, DOS_SEEK_SET), 0);
  EXPECT_EQ(dos_read(r, buf, 3), 0);
  dos_close(again);
  dos_close(r);
  dos_close(w);
}

// A reader's size and date are kept from its open; a write, a cut or a new date through
// another handle of the same file must show at once.
TEST_F(FsFiles, ReaderSizeAndDateFollowOtherHandles) {
  int w = dos_create("C:\\GROW.DAT", 0);
  ASSERT_GE(w, 5);
  ASSERT_EQ(dos_write(w, "0123456789", 10), 10);
  int r = dos_open("C:\\GROW.DAT", DOS_READ);
  ASSERT_GE(r, 5);
  EXPECT_EQ(dos_seek(r, 0, DOS_SEEK_END), 10);
  EXPECT_EQ(dos_write(w, "abcde", 5), 5);
  EXPECT_EQ(dos_file_size(r), 15u);
  EXPECT_EQ(dos_seek(r, 0, DOS_SEEK_END), 15);
  EXPECT_EQ(dos_seek(w, 3, DOS_SEEK_SET), 3);
  EXPECT_EQ(dos_write(w, "", 0), 0);
  EXPECT_EQ(dos_seek(r, 0, DOS_SEEK_END), 3);
  uint16_t date = uint16_t((1995 - 1980) << 9 | 6 << 5 | 7), time = uint16_t(8 << 11);
  ASSERT_EQ(dos_set_file_time(w, date, time), 0);
  uint16_t d2 = 0, t2 = 0;
  ASSERT_EQ(dos_get_file_time(r, &d2, &t2), 0);
  EXPECT_EQ(d2, date);
  EXPECT_EQ(t2, time);
  dos_close(r);
  dos_close(w);
}

// A copy from handle to handle starts at each one's position, moves both on and marks
// the output for backup; from or to the console nothing is copied.
TEST_F(FsFiles, CopyRangeGoesByPositions) {
  int w = dos_create("C:\\SRC.DAT", 0);
  ASSERT_GE(w, 5);
  std::string data;
  for (int i = 0; i < 100000; i++) data += char('A' + i % 23);
  ASSERT_EQ(dos_write(w, data.data(), uint32_t(data.size())), 100000);
  dos_close(w);
  int in = dos_open("C:\\SRC.DAT", DOS_READ);
  int out = dos_create("D:\\DST.DAT", 0);
  ASSERT_GE(in, 5);
  ASSERT_GE(out, 5);
  ASSERT_EQ(dos_write(out, "head", 4), 4);
  EXPECT_EQ(dos_seek(in, 10, DOS_SEEK_SET), 10);
  EXPECT_EQ(dos_copy_range(in, out, 90000), 90000u);
  EXPECT_EQ(dos_seek(in, 0, DOS_SEEK_CUR), 90010);
  EXPECT_EQ(dos_seek(out, 0, DOS_SEEK_CUR), 90004);
  EXPECT_EQ(dos_copy_range(in, 1, 10), 0u);
  EXPECT_EQ(dos_copy_range(0, out, 10), 0u);
  // At the same place in a page of both files (the host's own copy).
  int out2 = dos_create("D:\\DST2.DAT", 0);
  ASSERT_GE(out2, 5);
  EXPECT_EQ(dos_seek(in, 4096 + 7, DOS_SEEK_SET), 4096 + 7);
  ASSERT_EQ(dos_write(out2, "1234567", 7), 7);
  EXPECT_EQ(dos_copy_range(in, out2, 200000), 100000u - 4096 - 7);  // up to the end
  EXPECT_EQ(dos_seek(in, 0, DOS_SEEK_CUR), 100000);
  dos_close(out2);
  dos_close(in);
  dos_close(out);
  auto contents = [&](const std::string& name) {
    std::ifstream f(tree.path + "/D/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(contents("DST.DAT"), "head" + data.substr(10, 90000));
  EXPECT_EQ(contents("DST2.DAT"), "1234567" + data.substr(4096 + 7));
  uint16_t attributes = 0;
  ASSERT_EQ(dos_get_attributes("D:\\DST.DAT", &attributes), 0);
  EXPECT_TRUE(attributes & DOS_ATTR_ARCHIVE);
}

TEST_F(FsFiles, ErrorCodes) {
  // Each call is wrapped in a function so that it runs inside the loop, after the error has been
  // reset, and not while the table is built.
  struct { std::function<int()> call; uint16_t error; const char* what; } cases[] = {
      {[] { return dos_open("C:\\MISSING.TXT", DOS_READ); }, DOSERR_FILE_NOT_FOUND, "missing file"},
      {[] { return dos_open("C:\\NODIR\\X.TXT", DOS_READ); }, DOSERR_PATH_NOT_FOUND, "missing path"},
      {[] { return dos_open("Q:\\X.TXT", DOS_READ); }, DOSERR_BAD_DRIVE, "unmapped drive"},
      {[] { return dos_open("C:\\DIR", DOS_READ); }, DOSERR_ACCESS_DENIED, "open a directory"},
      {[] { return dos_delete("C:\\MISSING.TXT"); }, DOSERR_FILE_NOT_FOUND, "delete missing"},
      {[] { return dos_rmdir("C:\\NODIR"); }, DOSERR_PATH_NOT_FOUND, "rmdir missing"},
      {[] { return dos_mkdir("C:\\DIR"); }, DOSERR_ACCESS_DENIED, "mkdir existing"},
      {[] { return dos_mkdir("C:\\NODIR\\NEW"); }, DOSERR_PATH_NOT_FOUND, "mkdir in missing"},
      {[] { return dos_chdir("C:\\NODIR"); }, DOSERR_PATH_NOT_FOUND, "chdir missing"},
      {[] { return dos_create("C:\\NODIR\\X.TXT", 0); }, DOSERR_PATH_NOT_FOUND, "create in missing"},
      {[] { return dos_open("C:\\X.TXT", 3); }, 12, "bad access code"},
  };
  for (auto& c : cases) {
    // Neighbouring rows can expect the same code, so one left over from the row before could
    // otherwise pass for this row's result.
    dos_set_last_error(0);
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(dos_last_error(), c.error) << c.what;
  }

  ASSERT_EQ(dos_put("C:\\A.TXT", "a"), 1);
  EXPECT_LT(dos_create_new("C:\\A.TXT", 0), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_FILE_EXISTS);
  EXPECT_LT(dos_rename("C:\\A.TXT", "D:\\A.TXT"), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_NOT_SAME_DEVICE);
  ASSERT_EQ(dos_put("C:\\B.TXT", "b"), 1);
  // Renaming onto an existing name is refused and leaves A.TXT in place, which the move into DIR
  // then relies on.
  EXPECT_LT(dos_rename("C:\\A.TXT", "C:\\B.TXT"), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\DIR\\C.TXT"), 0);
  EXPECT_EQ(tree.read("C/DIR/C.TXT"), "a");

  ASSERT_EQ(dos_put("C:\\DIR\\X.TXT", "x"), 1);
  EXPECT_LT(dos_rmdir("C:\\DIR"), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_ACCESS_DENIED);
  // DIR still holds files, so the different code shows that being the current directory is
  // reported ahead of not being empty.
  ASSERT_EQ(dos_chdir("C:\\DIR"), 0);
  EXPECT_LT(dos_rmdir("C:\\DIR"), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_CURRENT_DIR);

  std::vector<int> handles;
  int h;
  while ((h = dos_open("C:\\B.TXT", DOS_READ)) >= 0) handles.push_back(h);
  EXPECT_EQ(dos_last_error(), DOSERR_TOO_MANY_OPEN);
  // The classic DOS table of 20 entries leaves 15 after the five standard handles; more than that
  // must be available here.
  EXPECT_GT(handles.size(), 15u);
  for (int x : handles) dos_close(x);
}

TEST_F(FsFiles, ReadOnlyFollowsHostPermission) {
  ASSERT_EQ(dos_put("C:\\RO.TXT", "r"), 1);
  ASSERT_EQ(dos_set_attributes("C:\\RO.TXT", DOS_ATTR_READONLY), 0);
  struct stat st;
  ASSERT_EQ(stat((tree.path + "/C/RO.TXT").c_str(), &st), 0);
  // 0222 is the write bit of owner, group and others together.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Root may write whatever the permission bits say, so the refusal can be expected just for other
  // users.
  if (geteuid() != 0) {
    EXPECT_LT(dos_open("C:\\RO.TXT", DOS_WRITE), 0);
    EXPECT_EQ(dos_last_error(), DOSERR_ACCESS_DENIED);
  }
  // A POSIX host decides deletion by the directory's permissions, not the file's, so this refusal
  // has to come from the DOS layer and is expected under root as well.
  EXPECT_LT(dos_delete("C:\\RO.TXT"), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_ACCESS_DENIED);
  EXPECT_LT(dos_create("C:\\RO.TXT", 0), 0);
  uint16_t a = 0;
  ASSERT_EQ(dos_get_attributes("C:\\RO.TXT", &a), 0);
  EXPECT_EQ(a, DOS_ATTR_READONLY);
  ASSERT_EQ(dos_set_attributes("C:\\RO.TXT", DOS_ATTR_ARCHIVE), 0);
  EXPECT_EQ(dos_delete("C:\\RO.TXT"), 0);
}

TEST_F(FsFiles, HiddenSystemArchiveInXattr) {
  ASSERT_EQ(dos_put("C:\\H.TXT", "h"), 1);
  uint16_t a = 0;
  ASSERT_EQ(dos_get_attributes("C:\\H.TXT", &a), 0);
  EXPECT_EQ(a, DOS_ATTR_ARCHIVE);
  // Setting attributes replaces the whole set: the archive bit a new file starts with is gone
  // afterwards.
  ASSERT_EQ(dos_set_attributes("C:\\H.TXT", DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM), 0);
  ASSERT_EQ(dos_get_attributes("C:\\H.TXT", &a), 0);
  EXPECT_EQ(a, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
  char buf[32] = {};
  // getxattr adds no terminator, so one byte of the zeroed buffer is held back for it. Hidden is 2
  // and system 4, hence the text 0x6.
  ssize_t n = getxattr((tree.path + "/C/H.TXT").c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
  if (n >= 0) {
    EXPECT_STREQ(buf, "0x6");
  }  // else the file system keeps none: held in memory
  ASSERT_EQ(dos_get_attributes("C:\\DIR", &a), 0);
  EXPECT_EQ(a, DOS_ATTR_DIRECTORY);
}

TEST_F(FsFiles, DateTimeRoundTrip) {
  struct { int y, mo, d, h, mi, s; } stamps[] = {
      {1994, 5, 31, 6, 22, 0}, {1980, 1, 1, 0, 0, 0}, {2024, 2, 29, 23, 59, 58},
      {2000, 7, 4, 12, 30, 44}};
  for (auto& t : stamps) {
    // Years since 1980 sit above bit 9, the month above bit 5 and the day below. For 31 May 1994
    // that is 14 << 9 | 5 << 5 | 31 = 7359.
    uint16_t date = uint16_t((t.y - 1980) << 9 | t.mo << 5 | t.d);
    // Seconds are stored halved, so the stamps use even ones: 58 is kept as 29 and an odd second
    // could not come back unchanged.
    uint16_t time = uint16_t(t.h << 11 | t.mi << 5 | t.s / 2);
    int h = dos_create("C:\\T.DAT", 0);
    ASSERT_GE(h, 0);
    ASSERT_EQ(dos_set_file_time(h, date, time), 0);
    dos_write(h, "later", 5);  // the stamp survives writes before the close
    dos_close(h);
    h = dos_open("C:\\T.DAT", DOS_READ);
    uint16_t d2 = 0, t2 = 0;
    ASSERT_EQ(dos_get_file_time(h, &d2, &t2), 0);
    dos_close(h);
    EXPECT_EQ(d2, date) << t.y;
    EXPECT_EQ(t2, time) << t.y;
    // The host sees the same local time.
    struct stat st;
    stat((tree.path + "/C/T.DAT").c_str(), &st);
    struct tm tm {};
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, t.y);
    EXPECT_EQ(tm.tm_hour, t.h);
  }
}

TEST_F(FsFiles, FindRecordsSortedFilteredAndCopyable) {
  dos_put("C:\\B.EXE", "12345");
  dos_put("C:\\A.EXE", "1");
  dos_put("C:\\C.TXT", "1");
  dos_put("C:\\NOEXT", "1");
  dos_put("C:\\HID.EXE", "1");
  dos_set_attributes("C:\\HID.EXE", DOS_ATTR_HIDDEN);
  // Joins the names in the order found, so one string comparison checks both the selection and the
  // sorting.
  auto list = [](const char* pattern, uint16_t attrs) {
    std::string out;
    DosFindData f;
    for (int rc = dos_find_first(pattern, attrs, &f); rc == 0; rc = dos_find_next(&f))
      out += std::string(f.name) + " ";
    return out;
  };
  EXPECT_EQ(list("C:\\*.EXE", 0), "A.EXE B.EXE ");
  // The attribute argument widens the search: hidden files are added to the ordinary ones, not
  // listed instead of them.
  EXPECT_EQ(list("C:\\*.EXE", DOS_ATTR_HIDDEN), "A.EXE B.EXE HID.EXE ");
  EXPECT_EQ(list("C:\\*", 0), "NOEXT ");
  EXPECT_EQ(list("C:\\*.*", 0), "A.EXE B.EXE C.TXT NOEXT ");
  EXPECT_EQ(list("C:\\*.*", DOS_ATTR_DIRECTORY), "A.EXE B.EXE C.TXT DIR NOEXT ");

  DosFindData f;
  // 0x27 admits read-only, hidden, system and archive entries, but not directories (0x10).
  ASSERT_EQ(dos_find_first("C:\\b.exe", 0x27, &f), 0);
  EXPECT_STREQ(f.name, "B.EXE");
  // The record is packed: copy its fields out before comparing (no references into it).
  uint32_t size = f.size;
  uint16_t date = f.date;
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(f.attributes, DOS_ATTR_ARCHIVE);
  EXPECT_NE(date, 0);
  EXPECT_EQ(dos_find_next(&f), DOSERR_NO_MORE_FILES);

  // Two interleaved searches, and a copied record going on by itself.
  DosFindData a, b;
  ASSERT_EQ(dos_find_first("C:\\*.EXE", 0, &a), 0);
  ASSERT_EQ(dos_find_first("C:\\*.TXT", 0, &b), 0);
  // The copy is taken while the search stands at A.EXE, so it must still find B.EXE after the
  // original has moved on. A search's position therefore has to travel with its record.
  DosFindData copy = a;
  ASSERT_EQ(dos_find_next(&a), 0);
  EXPECT_STREQ(a.name, "B.EXE");
  ASSERT_EQ(dos_find_next(&copy), 0);
  EXPECT_STREQ(copy.name, "B.EXE");
  EXPECT_EQ(dos_find_next(&b), DOSERR_NO_MORE_FILES);

  // A wildcard without a match, a plain name that is missing and a missing directory give three
  // different codes.
  EXPECT_EQ(dos_find_first("C:\\*.XYZ", 0, &f), DOSERR_NO_MORE_FILES);
  EXPECT_EQ(dos_find_first("C:\\NONE.TXT", 0, &f), DOSERR_FILE_NOT_FOUND);
  EXPECT_EQ(dos_find_first("C:\\NODIR\\*.*", 0, &f), DOSERR_PATH_NOT_FOUND);
}

// A program name is looked up as a DOS path on the mapped drives (never through a link
// out of a drive), then along the DOS PATH (DOS directories on mapped drives), then along
// the host's PATH by its bare name; anything else cannot be started, however the host
// would read the name.
TEST_F(FsFiles, ProgramLookupStaysOnTheDrivesAndTheHostPathByBareName) {
  tree.sub("C/TOOLS");
  tree.write("C/TOOLS/RUNME.BAT", "#!/bin/sh\n");
  std::filesystem::permissions(tree.path + "/C/TOOLS/RUNME.BAT", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("/bin/sh", tree.path + "/C/LINK.EXE");
  std::filesystem::create_symlink("/bin", tree.path + "/C/HOSTBIN");
  configure({"--drive", "C=" + tree.path + "/C", "--env", "PATH=C:\\TOOLS;Z:\\NONE;C:\\HOSTBIN"});
  std::string runme = std::filesystem::canonical(tree.path + "/C/TOOLS/RUNME.BAT").string();
  const struct {
    const char* name;
    bool found;        // found at all
    const char* host;  // where, when it is the drive's file
  } cases[] = {
      {"C:\\TOOLS\\RUNME.BAT", true, "runme"}, {"RUNME", true, "runme"},  // the DOS PATH, .BAT tried
      {"sh", true, nullptr},                                             // the host PATH, bare name
      {"C:\\LINK.EXE", false, nullptr},    {"LINK", false, nullptr},       // a link out of the drive
      {"C:\\HOSTBIN\\SH", false, nullptr}, {"/bin/sh", false, nullptr},    // host paths, as DOS sees them
      {"..\\..\\bin\\sh", false, nullptr}, {"C:sh", false, nullptr},
  };
  for (const auto& c : cases) {
    std::string found = dos_find_program(c.name);
    EXPECT_EQ(!found.empty(), c.found) << c.name << " -> " << found;
    if (c.host) {
      EXPECT_EQ(found, runme) << c.name;
    }
    if (c.found && !c.host) {
      EXPECT_EQ(found.find(tree.path), std::string::npos) << c.name << " -> " << found;
    }
  }
}

TEST_F(FsFiles, ComspecCountsAsPresent) {
  configure({"--drive", "C=" + tree.path + "/C"});
  EXPECT_STREQ(dos_getenv("COMSPEC"), "C:\\COMMAND.COM");
  uint16_t a;
  EXPECT_EQ(dos_get_attributes("C:\\COMMAND.COM", &a), 0);
  DosFindData f;
  ASSERT_EQ(dos_find_first("C:\\COMMAND.COM", 0x27, &f), 0);
  EXPECT_STREQ(f.name, "COMMAND.COM");
  int h = dos_open("C:\\COMMAND.COM", DOS_READ);
  EXPECT_GE(h, 0);
  dos_close(h);
  // The file could be found and opened above, yet nothing may have been put in the host directory
  // for it.
  EXPECT_FALSE(tree.exists("C/COMMAND.COM"));
}

// A file rewritten in place of an original: a signal that ends the program deletes the
// half-written file and puts the original back (under its DOS name); a rewrite that was
// finished is left alone; a new file with no original is only deleted. Every signal that
// ends a process does so, also the one a file size limit sends while the file is written.
TEST_F(FsFiles, SignalUndoesAGuardedRewrite) {
  struct {
    const char* what;
    bool backup;
    bool finished;
    int sig;
    bool by_limit;  // the signal comes from a file size limit the write runs into
  } cases[] = {{"modified file", true, false, SIGTERM, false},
               {"new file", false, false, SIGTERM, false},
               {"finished rewrite", true, true, SIGTERM, false},
               {"modified file, SIGUSR1", true, false, SIGUSR1, false},
               {"modified file, SIGPIPE", true, false, SIGPIPE, false},
               {"modified file, file size limit", true, false, SIGXFSZ, true}};
  for (const auto& c : cases) {
    std::filesystem::remove(tree.path + "/C/AUTOEXEC.BAT");
    std::filesystem::remove(tree.path + "/C/AUTOEXEC.BAK");
    if (c.backup) {
      tree.write("C/autoexec.bat", "ORIGINAL\r\n");  // a host name in lower case
      ASSERT_EQ(dos_rename("C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.BAK"), 0);
    }
    EXPECT_EXIT(
        {
          fatal_signals_install();
          dos_guard_rewrite("C:\\AUTOEXEC.BAT", c.backup ? "C:\\AUTOEXEC.BAK" : "", "C:\\AUTOEXEC.BAT");
          int h = dos_create("C:\\AUTOEXEC.BAT", 0);
          dos_write(h, "HALF", 4);
          if (c.finished) dos_unguard_rewrite();
          if (c.by_limit) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = 4;
            setrlimit(RLIMIT_FSIZE, &limit);
            dos_write(h, "MORE", 4);  // past the limit
            dos_close(h);  // the written bytes reach the file here at the latest
          } else {
            raise(c.sig);
          }
        },
        ::testing::KilledBySignal(c.sig), "")
        << c.what;
    if (c.finished) {
      EXPECT_EQ(tree.read("C/AUTOEXEC.BAT"), "HALF") << c.what;
      EXPECT_TRUE(tree.exists("C/AUTOEXEC.BAK")) << c.what;
    } else if (c.backup) {
      EXPECT_EQ(tree.read("C/AUTOEXEC.BAT"), "ORIGINAL\r\n") << c.what;
      EXPECT_FALSE(tree.exists("C/AUTOEXEC.BAK")) << c.what;
    } else {
      EXPECT_FALSE(tree.exists("C/AUTOEXEC.BAT")) << c.what;
    }
  }
}
