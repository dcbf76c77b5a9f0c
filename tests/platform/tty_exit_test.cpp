// Headless keys and the way out: key actions, running out of keys, the --screen and
// --trace dumps and the exit messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "common/script_env.h"
#include "platform/bios.h"
#include "platform/config.h"
#include "platform/dos.h"
#include "platform/terminal.h"

namespace {

using script_env::read_file;

// Plays small programs against the headless platform: text goes straight into the text buffer,
// scripted keys answer the waits, and the results are the exit status, stderr and two dump files.
// Tests that end the process run in a death-test child, and the parent reads the dumps afterwards.
// The later tests load keys into the test process itself and count calls of a break handler, which
// they clear at the end so that it does not reach the next test.
void put_text(int row, const char* text) {
  for (int i = 0; text[i]; i++) bios_text_buffer()[row * SCREEN_COLS + i] = TextCell{uint8_t(text[i]), 0x1F};
}

// Stands for the program's own exit hook that gives the user's screen back.
void restore_hook() {
  // Setting the mode clears the screen, so a dump taken after this hook would show RESTORED in
  // place of the program's last text.
  bios_set_mode(3);
  put_text(0, "RESTORED");
}

class TtyExit : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = script_env::make_scratch("tty_exit");
    ASSERT_FALSE(dir_.empty());
    screen_ = dir_ + "/screen.txt";
    trace_ = dir_ + "/trace.txt";
    bios_reset();
  }
  void TearDown() override { script_env::remove_scratch(dir_); }

  // In the death-test child: headless with these keys and both dumps.
  void start(const char* keys) {
    script_env::start_headless(keys, screen_, trace_);
  }

  // The paths are made in SetUp(), outside the child, so the parent knows which files to read once
  // the child is gone.
  std::string dir_, screen_, trace_;
};

TEST_F(TtyExit, RunningOutOfKeysDumpsTheScreenOfTheWaitAndEndsWith125) {
  // The single key answers the first wait with 0x2D78 (scan code 2D, character 78, "x"); the
  // second wait finds none left and must end the process with 125. The statuses 3 and 4 mark a
  // wrong key and a second wait that returned, and _exit() keeps the hook from running in those
  // cases.
  EXPECT_EXIT(
      {
        start("x");
        std::atexit(restore_hook);
        bios_set_mode(3);
        put_text(2, "FIRST WAIT \xC9\xCD\xBB");
        if (bios_read_key() != 0x2D78) _exit(3);
        put_text(3, "SECOND WAIT");
        bios_read_key();
        _exit(4);
      },
      testing::ExitedWithCode(125), "^dorvant: no more keys\n$");
  std::string screen = read_file(screen_);
  // The bytes C9 CD BB are box characters of code page 437 and appear in the dump as UTF-8. The
  // line break directly after the text shows that trailing blanks are cut.
  EXPECT_NE(screen.find("\nFIRST WAIT ╔═╗\nSECOND WAIT\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("RESTORED"), std::string::npos) << "dumped after the exit hooks";
  size_t lines = 0;
  for (char c : screen) lines += c == '\n';
  EXPECT_EQ(lines, 25u);

  std::string trace = read_file(trace_);
  // The search for the second screen starts at the first key, so the order found is screen, key,
  // screen, end: a wait logs its screen before the key that answers it.
  size_t first = trace.find("FIRST WAIT"), key = trace.find("key: x\n"),
         second = trace.find("SECOND WAIT", key), end = trace.find("key: (no more keys)\n");
  ASSERT_NE(end, std::string::npos) << trace;
  EXPECT_LT(first, key);
  EXPECT_LT(key, second);
  EXPECT_LT(second, end);
  size_t trace_lines = 0;
  for (char c : trace) trace_lines += c == '\n';
  EXPECT_EQ(trace_lines, 2u * 26u) << "each wait: 25 screen lines and the key";
}

TEST_F(TtyExit, ExitWithoutAWaitDumpsTheScreenBeforeTheHooksAndPrintsMessages) {
  // No key is ever read here, so the trace stays empty and the screen dump has to come from
  // dos_exit() itself, ahead of the atexit hook. The message bytes 84 94 81 are code page 437 and
  // reach stderr as UTF-8.
  EXPECT_EXIT(
      {
        start("");
        std::atexit(restore_hook);
        bios_set_mode(3);
        put_text(5, "LAST WORDS");
        dos_exit_message("Fehler: Datei nicht gefunden \x84\x94\x81");
        dos_exit(7);
      },
      testing::ExitedWithCode(7), "^Fehler: Datei nicht gefunden äöü\n$");
  std::string screen = read_file(screen_);
  EXPECT_NE(screen.find("\nLAST WORDS\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("RESTORED"), std::string::npos);
  EXPECT_EQ(read_file(trace_), "");
}

TEST_F(TtyExit, UnknownKeyNameIsAUsageErrorBeforeAnythingElse) {
  // The braces are escaped because the expected text is a regular expression.
  EXPECT_EXIT(start("ab{Escape}"), testing::ExitedWithCode(2),
              "^dorvant: unknown key name in the keys: \\{Escape\\}\n$");
}

int breaks = 0;
void count_break() { breaks++; }

TEST_F(TtyExit, ActionsRunAtTheWaitAndAreNotReturned) {
  std::string error;
  // The first read passes the first break, the swap, the change and the eject before it returns j
  // (0x246A), with one break counted. The second read passes the other break and returns F1
  // (0x3B00), which makes two.
  ASSERT_TRUE(tty_load_keys("{Ctrl+C}{Swap A}{Ctrl+F4}{Eject A}j{Ctrl+C}{F1}", &error)) << error;
  dos_set_break_handler(count_break);
  breaks = 0;
  EXPECT_FALSE(bios_key_ready()) << "scripted keys are typed when the program waits";
  EXPECT_EQ(bios_read_key(), 0x246A);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(bios_read_key(), 0x3B00);
  EXPECT_EQ(breaks, 2);
  dos_set_break_handler(nullptr);
}

TEST_F(TtyExit, BreakHandlerMayReadKeysItself) {
  std::string error;
  ASSERT_TRUE(tty_load_keys("{Ctrl+C}nX", &error));
  // Static, so that the lambda can reach it without a capture.
  static uint16_t answer;
  answer = 0;
  dos_set_break_handler([] { answer = bios_read_key(); });
  // One read inside another: Ctrl+C calls the handler, whose own read takes "n" (0x316E), and the
  // outer read then goes on to "X" (0x2D58).
  EXPECT_EQ(bios_read_key(), 0x2D58);
  EXPECT_EQ(answer, 0x316E);
  dos_set_break_handler(nullptr);
}

TEST_F(TtyExit, BreakWhileTheBreakQuestionWaitsIsNotAskedAgain) {
  std::string error;
  // The first Ctrl+C opens the question, the next two arrive while it waits and open nothing, and
  // "n" answers it. The fourth comes after the answer and asks again, which makes asked 2 while
  // the depth stays at 1.
  ASSERT_TRUE(tty_load_keys("{Ctrl+C}{Ctrl+C}{Ctrl+C}n{Ctrl+C}nX", &error));
  static int depth, deepest, asked;
  depth = deepest = asked = 0;
  dos_set_break_handler([] {
    asked++;
    depth++;
    deepest = depth > deepest ? depth : deepest;
    bios_read_key();  // the answer
    depth--;
  });
  EXPECT_EQ(bios_read_key(), 0x2D58);
  EXPECT_EQ(deepest, 1) << "a break inside the question opened another";
  EXPECT_EQ(asked, 2) << "a break after the answer asks again";
  dos_set_break_handler(nullptr);
}

}  // namespace
