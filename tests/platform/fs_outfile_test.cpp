// The output file being written: every way out takes it back (a new file deleted, an
// appended one cut back to what it held), names it on stderr, and leaves a completed
// file alone.
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/fs_fixture.h"
#include "platform/outfile.h"
#include "platform/signals.h"
#include "platform/terminal.h"

class FsOutfile : public ::testing::Test {
 protected:
  ScratchDir tree;
  void SetUp() override {
    configure({"--drive", "C=" + tree.sub("C")});
    // The program prints its exit messages once the terminal is back, at the exit.
    static bool hooked = (std::atexit(console_at_exit), true);
    (void)hooked;
  }
};

namespace {

// Writes "NEW" to C:\OUT\F.DAT, created or appended to, as the engine writes an output file.
void write_output(bool append, bool complete) {
  int h = append ? dos_open("C:\\OUT\\F.DAT", DOS_WRITE) : dos_create("C:\\OUT\\F.DAT", 0);
  int64_t size = dos_seek(h, 0, DOS_SEEK_END);
  dos_output_begin(h, "C:\\OUT\\F.DAT", append ? size : -1);
  dos_write(h, "NEW", 3);
  if (complete) {
    dos_close(h);
    dos_output_end();
  }
}

}  // namespace

TEST_F(FsOutfile, EveryWayOutTakesBackTheFileBeingWritten) {
  const struct {
    const char* what;
    bool append, complete, by_signal;
    int code;  // exit code of dos_exit
    const char* left;  // what F.DAT holds afterwards, nullptr: absent
    const char* message;
  } cases[] = {
      {"new file, abort", false, false, false, 3, nullptr, "was not installed: the installation was aborted"},
      {"new file, failure", false, false, false, 1, nullptr, "was not installed: the installation could not go on"},
      {"appended, failure", true, false, false, 1, "OLD", "was not installed: the installation could not go on"},
      {"new file, SIGTERM", false, false, true, 0, nullptr, "was not installed: the program was ended by SIGTERM"},
      {"appended, SIGTERM", true, false, true, 0, "OLD", "was not installed: the program was ended by SIGTERM"},
      {"completed, abort", false, true, false, 3, "NEW", nullptr},
      {"completed append, SIGTERM", true, true, true, 0, "OLDNEW", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree.path + "/C/OUT");
    tree.sub("C/OUT");
    if (c.append) tree.write("C/OUT/F.DAT", "OLD");
    std::string stderr_text = c.message ? std::string("dorvant: C:\\\\OUT\\\\F.DAT ") + c.message : "^$";
    if (c.by_signal) {
      EXPECT_EXIT(
          {
            fatal_signals_install();
            write_output(c.append, c.complete);
            raise(SIGTERM);
          },
          ::testing::KilledBySignal(SIGTERM), stderr_text);
    } else {
      EXPECT_EXIT(
          {
            write_output(c.append, c.complete);
            dos_exit(c.code);
          },
          // A file left half-written makes the run a failure even where the code said 0.
          ::testing::ExitedWithCode(c.code), stderr_text);
    }
    if (c.left)
      EXPECT_EQ(tree.read("C/OUT/F.DAT"), c.left);
    else
      EXPECT_FALSE(tree.exists("C/OUT/F.DAT"));
  }
}

TEST_F(FsOutfile, AKnownReasonAndAFurtherPieceKeepTheirFirstState) {
  tree.sub("C/OUT");
  tree.write("C/OUT/F.DAT", "OLD");
  EXPECT_EXIT(
      {
        int h = dos_open("C:\\OUT\\F.DAT", DOS_WRITE);
        dos_output_begin(h, "C:\\OUT\\F.DAT", dos_seek(h, 0, DOS_SEEK_END));
        dos_write(h, "PIECE1", 6);
        dos_close(h);
        // The next piece reopens the file: what it held before the first piece stays the mark.
        h = dos_open("C:\\OUT\\F.DAT", DOS_WRITE);
        dos_output_begin(h, "C:\\OUT\\F.DAT", dos_seek(h, 0, DOS_SEEK_END));
        dos_write(h, "PIECE2", 6);
        dos_output_reason("the disk is full");
        dos_output_reason("a later reason");
        dos_exit(0);
      },
      ::testing::ExitedWithCode(1), "dorvant: C:\\\\OUT\\\\F.DAT was not installed: the disk is full");
  EXPECT_EQ(tree.read("C/OUT/F.DAT"), "OLD");
}

// A run that ends inside the boundary takes the file back as it unwinds through the frame
// that writes it: before the boundary's owner goes on, with the reason of its code.
TEST_F(FsOutfile, AnEndUnwindingThroughTheWritingFrameTakesTheFileBack) {
  const struct {
    bool append, complete;
    int code;
    const char* left;  // nullptr: absent
    const char* message;
  } cases[] = {
      {false, false, 3, nullptr, "dorvant: C:\\OUT\\F.DAT was not installed: the installation was aborted"},
      {true, false, 125, "OLD", "dorvant: C:\\OUT\\F.DAT was not installed: the keys ran out"},
      {false, true, 1, "NEW", nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(tree.path + "/C/OUT");
    tree.sub("C/OUT");
    if (c.append) tree.write("C/OUT/F.DAT", "OLD");
    ProgramEnd end = dos_protected([&] {
      OutputScope writing;
      write_output(c.append, c.complete);
      dos_exit(c.code);
    });
    dos_forget_end();
    EXPECT_EQ(end.code, c.code);
    EXPECT_FALSE(dos_output_active());
    if (c.left)
      EXPECT_EQ(tree.read("C/OUT/F.DAT"), c.left);
    else
      EXPECT_FALSE(tree.exists("C/OUT/F.DAT"));
    if (c.message)
      EXPECT_EQ(end.messages, std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(end.messages.empty());
  }
}
