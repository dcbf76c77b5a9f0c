// The terminal side on a pseudo terminal: media keys typed ahead, the media hint and the
// host notice, raw mode taken back after a continue, pasted text, the size read when
// drawing, and terminals that cannot show the screen. Each case runs in a child process
// of its own whose standard input and output are the pseudo terminal; what the program
// draws is collected from the other side, and every check waits for a state.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "platform/bios.h"
#include "platform/config.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/fs_fixture.h"
#include "platform/host.h"
#include "platform/state.h"
#include "platform/terminal.h"

namespace {

// In the child: the end of the case with a reason on stderr.
[[noreturn]] void give_up(const std::string& why) {
  fprintf(stderr, "%s\n", why.c_str());
  fflush(stderr);
  _exit(1);
}

#define REQUIRE(cond, why) \
  do {                     \
    if (!(cond)) give_up(why); \
  } while (0)

// The other side of the pseudo terminal: all the program wrote, and keys typed in.
struct Pty {
  int master = -1;
  std::mutex lock;
  std::string seen;

  // Makes the pseudo terminal (of cols x rows) standard input and output.
  void open(int cols, int rows) {
    int slave = -1;
    REQUIRE(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "no pseudo terminal");
    resize(cols, rows);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(slave);
    std::thread([this] {
      char buf[4096];
      for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard<std::mutex> g(lock);
        seen.append(buf, size_t(n));
      }
    }).detach();
  }
  void resize(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  void type(const std::string& bytes) {
    REQUIRE(write(master, bytes.data(), bytes.size()) == ssize_t(bytes.size()), "cannot type");
  }
  std::string output() {
    std::lock_guard<std::mutex> g(lock);
    return seen;
  }
  // Waits up to 10 s until the program has written text (after the text first, when given).
  void await_after(const std::string& first, const std::string& text) {
    for (int i = 0; i < 1000; i++) {
      std::string out = output();
      size_t from = first.empty() ? 0 : out.find(first);
      if (from != std::string::npos && out.find(text, from) != std::string::npos) return;
      usleep(10000);
    }
    give_up("never written: " + testing::PrintToString(text) + " in " + testing::PrintToString(output()));
  }
  void await(const std::string& text) { await_after("", text); }
};

class TtyPty : public testing::Test {
 protected:
  // In the child: drives as the options give them, the terminal of cols x rows, the
  // screen put up. A case that hangs ends after 20 s.
  void start(const std::vector<std::string>& options, int cols = 80, int rows = 25) {
    alarm(20);
    std::vector<std::string> argv;
    std::string error;
    REQUIRE(platform_configure(options, &argv, &error) == 0, error);
    setenv("TERM", "xterm", 1);
    pty.open(cols, rows);
    tty_start();
    bios_set_mode(3);
    bios_refresh();
    REQUIRE(raw_mode(), "the screen is up but raw mode is not in force");
  }
  static bool raw_mode() {
    struct termios t {};
    return tcgetattr(STDIN_FILENO, &t) == 0 && !(t.c_lflag & (ICANON | ECHO));
  }

  ScratchDir dir;
  Pty pty;
};

// A media key typed while the program works (it only polls for keys, between copied
// chunks, and reads the key a poll found) changes nothing until the program next waits
// for a key. The title and the row below the screen name the media.
TEST_F(TtyPty, MediaKeyTypedAheadIsAppliedAtTheNextKeyWait) {
  dir.sub("D1");
  dir.sub("D2");
  dir.sub("C");
  EXPECT_EXIT(
      {
        start({"--floppy", "A=" + dir.path + "/D1," + dir.path + "/D2", "--drive", "C=" + dir.path + "/C"},
              80, 26);
        pty.type("\x1b[24~x");  // F12, then x
        int polls = 0;
        while (!bios_key_ready()) {
          REQUIRE(platform::dos.drive_map.drives[0].inserted == 0, "a poll changed the disk");
          REQUIRE(++polls < 100000, "the key never came");
          usleep(100);
        }
        // The key the poll found is read at once (the Esc check between chunks): still
        // the same disk under the copy.
        REQUIRE(bios_read_key() == 0x2D78, "the polled key was not read");
        REQUIRE(platform::dos.drive_map.drives[0].inserted == 0, "reading the polled key changed the disk");
        pty.type("z");
        REQUIRE(bios_read_key() == 0x2C7A, "the key wait did not read z");
        REQUIRE(platform::dos.drive_map.drives[0].inserted == 1, "the key wait did not change the disk");
        pty.await("\x1b]2;A: D2 (2/2) \xE2\x80\x94 Ctrl+F4/F12: next disk\x07");
        pty.await("\x1b[26;1H\x1b[KA: D2 (2/2) \xE2\x80\x94 Ctrl+F4/F12: next disk");
        REQUIRE(pty.output().find("\x1b[22;0t") < pty.output().find("\x1b]2;"), "the user's title not saved first");
        tty_shutdown();
        pty.await("\x1b[23;0t");  // the user's title back
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A medium named with control bytes (ESC, a C1 control as UTF-8, a raw C1 byte) is shown
// with them replaced in the title and in the row below the screen: nothing of the name
// reaches the terminal as a control.
TEST_F(TtyPty, MediaNamesReachTheTerminalWithoutControls) {
  const std::string evil = "D\x1b[2J\xC2\x9B" "2J\x9C";
  dir.sub("D1");
  dir.sub(evil);
  dir.sub("C");
  EXPECT_EXIT(
      {
        start({"--floppy", "A=" + dir.path + "/D1," + dir.path + "/" + evil, "--drive", "C=" + dir.path + "/C"},
              80, 26);
        pty.type("\x1b[24~x");
        REQUIRE(bios_read_key() == 0x2D78, "the key after F12 was not read");
        pty.await("\x1b]2;A: D?[2J?2J? (2/2) \xE2\x80\x94 Ctrl+F4/F12: next disk\x07");
        pty.await("\x1b[26;1H\x1b[KA: D?[2J?2J? (2/2) \xE2\x80\x94 Ctrl+F4/F12: next disk");
        REQUIRE(pty.output().find("D\x1b") == std::string::npos, "the name's ESC reached the terminal");
        REQUIRE(pty.output().find("\xC2\x9B") == std::string::npos, "the name's C1 control reached the terminal");
        REQUIRE(pty.output().find("\x9C") == std::string::npos, "the name's raw byte reached the terminal");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A media key where no drive holds a second medium tells so until the next key.
TEST_F(TtyPty, MediaKeyOnADriveWithOneMediumShowsANotice) {
  dir.sub("D1");
  dir.sub("C");
  EXPECT_EXIT(
      {
        start({"--floppy", "A=" + dir.path + "/D1", "--drive", "C=" + dir.path + "/C"}, 80, 30);
        pty.type("\x1b[24~y");
        REQUIRE(bios_read_key() == 0x1579, "the key after F12 was not read");
        pty.await("\x1b]2;A: has only one medium\x07");
        pty.await("\x1b[26;1H\x1b[KA: has only one medium");
        pty.await_after("\x1b[KA: has only one medium", "\x1b[23;0t");  // gone with the next key
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Whatever a shell did to the modes while the program was stopped, raw mode is in force
// again once it is continued and draws.
TEST_F(TtyPty, RawModeIsTakenBackAfterAContinue) {
  dir.sub("C");
  EXPECT_EXIT(
      {
        start({"--drive", "C=" + dir.path + "/C"});
        struct termios cooked {};
        tcgetattr(STDIN_FILENO, &cooked);
        cooked.c_lflag |= ICANON | ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &cooked);  // as a shell leaves the terminal
        raise(SIGCONT);
        bios_refresh();
        REQUIRE(raw_mode(), "raw mode not in force after the continue");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Without a controlling terminal no SIGWINCH comes: the size is read when drawing, and a
// window too small gets a notice broken into lines of its width.
TEST_F(TtyPty, SizeIsReadWhenDrawingAndTheNoticeFits) {
  dir.sub("C");
  EXPECT_EXIT(
      {
        start({"--drive", "C=" + dir.path + "/C"});
        pty.resize(40, 12);
        bios_refresh();
        pty.await("\x1b[1;1Hdorvant: enlarge the window to 80\xC3\x97" "24\x1b[2;1H(it has 40\xC3\x97" "12)");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Pasted text is typed as its characters, its line ends left out; what a field cannot
// take of it rings the bell once.
TEST_F(TtyPty, PastedTextIsTypedWithoutLineEndsAndRingsOnce) {
  dir.sub("C");
  EXPECT_EXIT(
      {
        start({"--drive", "C=" + dir.path + "/C"});
        pty.await("\x1b[?2004h");
        pty.type("\x1b[200~ab\r\nc\td\x1b[201~e");
        for (uint16_t want : {0x1E61, 0x3062, 0x2E63, 0x2064}) {
          REQUIRE(bios_read_key() == want, "pasted text not typed as its characters");
          dos_console_write(1, "\a", 1);  // the field is full
        }
        REQUIRE(bios_read_key() == 0x1265, "the key after the paste");
        dos_console_write(1, "\a", 1);
        tty_shutdown();
        pty.await("\x1b[?1049l");
        std::string out = pty.output();
        size_t bells = 0;
        for (char c : out) bells += c == '\a';
        REQUIRE(bells == 2, "bells: " + std::to_string(bells));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A terminal that cannot place the cursor is refused before anything is drawn: dumb, and
// a kind whose terminfo entry has no cursor addressing (the system's own "dumb" entry,
// found under another name through TERMINFO).
TEST_F(TtyPty, TerminalsWithoutCursorAddressingAreRefusedWithAPointerToKeys) {
  dir.sub("C");
  dir.sub("ti/g");
  const char* system_dumb = "/usr/share/terminfo/d/dumb";
  if (access(system_dumb, R_OK) != 0) system_dumb = "/lib/terminfo/d/dumb";
  ASSERT_EQ(access(system_dumb, R_OK), 0) << "no terminfo entry of dumb on this machine";
  std::ifstream in(system_dumb, std::ios::binary);
  dir.write("ti/g/glass", std::string(std::istreambuf_iterator<char>(in), {}));
  for (const char* kind : {"dumb", "glass"}) {
    EXPECT_EXIT(
        {
          std::vector<std::string> argv;
          std::string error;
          REQUIRE(platform_configure({"--drive", "C=" + dir.path + "/C"}, &argv, &error) == 0, error);
          pty.open(80, 25);
          setenv("TERM", kind, 1);
          setenv("TERMINFO", (dir.path + "/ti").c_str(), 1);
          tty_start();
          _exit(0);
        },
        testing::ExitedWithCode(2),
        "^dorvant: the terminal \\(TERM=" + std::string(kind) +
            "\\) cannot show the screen; give the keys with --keys or --keys-file\n$")
        << kind;
  }
}

}  // namespace
