// File operations: the retry prompts and their tags, silent failures without a tag,
// the disk-full rule of writes (with no stale DOS error text), and copying.
#include <filesystem>
#include <fstream>
#include <string>

#include "common/run_end.h"
#include "engine/engine_fixture.h"
#include "engine/fileops.h"
#include "platform/dos.h"

namespace {

// The directories a1 and a2 stand for two floppies in drive A:, and c stands for the hard disk. A
// test calls machine() with the keys its prompts will use up, then passes DOS paths to the s_
// functions and checks the result in return values, in the trace or directly in the host files.
// The last argument of most s_ calls is the tag: with nullptr a failure only comes back as a
// value, with a text it may open a prompt.
class FileOps : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir("c");
    dir("a1");
    dir("a2");
  }
  // May be called again within a test, as the loops below do, to start over with new keys. The
  // default of 1024 bytes makes C: small enough to fill with two writes.
  void machine(const std::string& keys = "", const std::string& size = "C=1024") {
    start({"--floppy", "A=" + root_ + "/a1," + root_ + "/a2", "--drive", "C=" + root_ + "/c",
           "--size", size},
          keys);
  }
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
  // empty string.
  std::string content(const std::string& rel) {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

using FileOpsEnd = FileOps;

TEST_F(FileOpsEnd, DiskFullReportsBothNumbersAndEndsTheInstallation) {
  // Free space is known in whole 512-byte sectors, as the DOS free-space call gives it:
  // a disk of 600 bytes reports 512 free.
  const struct {
    const char* size;
    // Larger than the free space in every row, so that the write must fall short.
    uint32_t count;
    const char* free;
  } cases[] = {
      {"C=1024", 2000, "1024"},
      {"C=512", 1000, "512"},
      {"C=600", 1000, "512"},
  };
  for (const auto& c : cases) {
    // The searches below must see only what this round showed.
    std::filesystem::remove(root_ + "/trace.txt");
    // {Esc} answers the report; x is for the notice "Ausführung unterbrochen." that waits for a
    // key after it.
    machine("{Esc}x", c.size);
    int h = s_open("C:\\BIG.DAT", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, PERM_READ | PERM_WRITE, "test");
    ASSERT_GE(h, 0);
    // An earlier failed call leaves its DOS error behind; a short write is no DOS error,
    // so that text must not head the report.
    ASSERT_LT(s_open("C:\\MISSING.DAT", OPEN_READ, 0, nullptr), 0);
    std::string data(c.count, 'd');
    EXPECT_FAILS(s_write('c', data.data(), c.count, h, "test"));
    std::string shown = trace();
    EXPECT_EQ(shown.find("Keine solche Datei"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Kann Datei nicht schreiben"), std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("Laufwerk C: hat nur ") + c.free + " Bytes frei, und dieses"),
              std::string::npos)
        << c.size << shown;
    EXPECT_NE(shown.find("Installations Programm muß noch " + std::to_string(c.count) +
                         " Bytes schreiben."),
              std::string::npos)
        << c.size;
    EXPECT_NE(shown.find("Ausführung unterbrochen."), std::string::npos);
    // file_size throws for a missing file, so this also shows that BIG.DAT itself is still there.
    EXPECT_EQ(std::filesystem::file_size(root_ + "/c/BIG.DAT"), 0u);  // nothing half written
  }
}

TEST_F(FileOps, ShortWriteWithoutTagReturnsZeroAndLeavesTheFile) {
  machine();
  int h = s_open("C:\\BIG.DAT", OPEN_WRITE | OPEN_CREATE, PERM_READ | PERM_WRITE, nullptr);
  ASSERT_GE(h, 0);
  std::string data(1000, 'd');
  EXPECT_EQ(s_write(2, data.data(), 1000, h, nullptr), 1000);
  // After the first 1000 of 1024 bytes at most 24 are left. The result is 0 and not 24, and the
  // size below stays 1000: a block that does not fit adds nothing.
  EXPECT_EQ(s_write(2, data.data(), 1000, h, nullptr), 0);
  EXPECT_EQ(s_close(&h, "BIG.DAT", nullptr), 0);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(std::filesystem::file_size(root_ + "/c/BIG.DAT"), 1000u);
}

TEST_F(FileOps, SilentFailuresWithoutTag) {
  machine();  // no keys: a prompt would end the test program
  EXPECT_EQ(s_open("C:\\NONE.TXT", OPEN_READ, 0, nullptr), -1);
  char buffer[4];
  // No call here returned 77, so reading, seeking and closing it must fail.
  EXPECT_EQ(s_read(77, buffer, 4, nullptr), -1);
  EXPECT_EQ(s_seek(77, 10, DOS_SEEK_SET, "X", nullptr), -1);
  int h = 77;
  // The close reports its failure with 1, yet still sets the caller's handle to -1.
  EXPECT_EQ(s_close(&h, "X", nullptr), 1);
  EXPECT_EQ(h, -1);
}

// Abbrechen or Esc at a retry prompt end the installation.
TEST_F(FileOpsEnd, OpenFailureAsksToRetryOrAbort) {
  for (const char* answer : {"a", "{Esc}"}) {
    machine(std::string(answer) + "x");
    EXPECT_ABORTS(s_open("C:\\NONE.TXT", OPEN_READ, 0, "read_lib 2"));
    std::string shown = trace();
    EXPECT_NE(shown.find("Keine solche Datei oder Verzeichnis"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Kann Datei nicht öffnen: C:\\NONE.TXT"), std::string::npos);
    EXPECT_NE(shown.find("read_lib 2"), std::string::npos);
    EXPECT_NE(shown.find("Möchtest Du wiederholen oder abbrechen (W/A)?"), std::string::npos);
    EXPECT_NE(shown.find("Ausführung unterbrochen."), std::string::npos);
  }
}

TEST_F(FileOps, RetryOpensTheFileOnceTheRightDiskIsIn) {
  std::ofstream(root_ + "/a2/DATA.TXT") << "disk two";
  // DATA.TXT lies only in a2, so the first try fails with a1 in the drive. At the prompt {Swap A}
  // changes the disk and w repeats the open, all within the one s_open call.
  machine("{Swap A}w");
  int h = s_open("A:\\DATA.TXT", OPEN_READ, 0, "get_disk 2");
  ASSERT_GE(h, 0);
  char buffer[16] = {};
  EXPECT_TRUE(s_read_all(h, buffer, 8, "test"));
  EXPECT_STREQ(buffer, "disk two");
  // The first read took all 8 bytes. Coming up short returns false even with a tag, and no key is
  // left to answer a prompt.
  EXPECT_FALSE(s_read_all(h, buffer, 8, "test"));  // at the end
  s_close(&h, "DATA.TXT", "test");
}

TEST_F(FileOpsEnd, SeekFailureShowsHandlePositionAndName) {
  machine("ax");
  // DOS_SEEK_END is the "mode: 2" of the report.
  EXPECT_ABORTS(s_seek(77, 1234, DOS_SEEK_END, "C:\\LIB.RED", "read_lib 9"));
  std::string shown = trace();
  EXPECT_NE(shown.find("Unable to seek to proper file position: s_seek"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Attempting to seek using fh: 77, position: 1234, mode: 2"), std::string::npos);
  EXPECT_NE(shown.find("Datei: C:\\LIB.RED"), std::string::npos);
  EXPECT_NE(shown.find("read_lib 9"), std::string::npos);
}

TEST_F(FileOps, CopyKeepsContentAndDate) {
  // 70000 is more than 16 bits can count (65535), so the returned length is tested beyond that
  // limit.
  std::string data(70000, '\0');
  // The pattern repeats only every 256 bytes, so most shifted or swapped pieces would show in the
  // comparison.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 7);
  std::ofstream(root_ + "/a1/SRC.BIN", std::ios::binary) << data;
  machine("", "C=1M");
  int in = s_open("A:\\SRC.BIN", OPEN_READ, 0, "test");
  uint16_t date = 0, time = 0;
  // Packed DOS values: years since 1980, month and day give 14 March 2000; hours and minutes give
  // 10:30.
  ASSERT_EQ(dos_set_file_time(in, (20 << 9) | (3 << 5) | 14, (10 << 11) | (30 << 5)), 0);
  s_close(&in, "SRC.BIN", "test");

  // The blanks before the target name are not part of it: the file arrives as c/DST.BIN.
  EXPECT_EQ(s_copy("A:\\SRC.BIN", "  C:\\DST.BIN"), 70000);
  EXPECT_EQ(content("c/DST.BIN"), data);
  EXPECT_EQ(current_write_drive(), '.');
  int out = s_open("C:\\DST.BIN", OPEN_READ, 0, "test");
  ASSERT_EQ(dos_get_file_time(out, &date, &time), 0);
  EXPECT_EQ(date, (20 << 9) | (3 << 5) | 14);
  EXPECT_EQ(time, (10 << 11) | (30 << 5));

  // A part of an open file from its current position.
  int part = s_open("C:\\PART.BIN", OPEN_READWRITE | OPEN_CREATE | OPEN_TRUNC, PERM_READ | PERM_WRITE, "test");
  ASSERT_EQ(s_seek(out, 100, DOS_SEEK_SET, "DST.BIN", "test"), 100);
  EXPECT_EQ(s_copy_handles_len(out, part, 50), 50);
  // A length of -1 copies up to the end. The seek to 100 and the 50 bytes before leave the source
  // at 150, so 69850 bytes remain; PART.BIN then holds everything from byte 100 on.
  EXPECT_EQ(s_copy_handles_len(out, part, -1), 70000 - 150);
  s_close(&out, "DST.BIN", "test");
  s_close(&part, "PART.BIN", "test");
  EXPECT_EQ(content("c/PART.BIN"), data.substr(100));
}

TEST_F(FileOpsEnd, CopyOfAMissingSourceIsFatal) {
  // One key is enough: a missing source is reported without a retry question and ends with code 1,
  // not with the abort code 3.
  machine("{Esc}");
  EXPECT_RUN_END(s_copy("A:\\NONE.BIN", "C:\\X.BIN"), 1, "");
  EXPECT_NE(trace().find("s_copy: input file \"A:\\NONE.BIN\" does not exist"), std::string::npos);
}

}  // namespace
