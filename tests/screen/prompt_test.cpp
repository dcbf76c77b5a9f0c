// wputs line breaking and tabs, the key reader, the prompts and their answer keys.
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/run_end.h"
#include "platform/config.h"

#include "screen/kick.h"
#include "screen_fixture.h"

using PromptTest = ScreenTest;
using PromptEndTest = ScreenTest;

namespace {
// Copies one stored line, counted from 0, so that it compares by content.
std::string line(int handle, int i) { return window_record(handle).lines[i]; }
}  // namespace

TEST_F(PromptTest, BreaksLongLinesAt72AndSplitsAtNewlines) {
  wputs(check_window, "%s", std::string(100, 'x').c_str());
  ASSERT_EQ(window_record(check_window).line_count, 2);
  EXPECT_EQ(line(check_window, 0), std::string(72, 'x'));
  EXPECT_EQ(line(check_window, 1), std::string(28, 'x'));
  clear_window(check_window);
  // The empty middle line counts, but the closing newline opens no fourth line.
  wputs(check_window, "eins\n\nzwei\n");
  ASSERT_EQ(window_record(check_window).line_count, 3);
  EXPECT_EQ(line(check_window, 1), "");
  EXPECT_EQ(line(check_window, 2), "zwei");
  // An empty text still adds a line of length 0, whereas a call without a text adds a line holding
  // one blank.
  wputs(check_window, "%s", "");
  wputs(check_window);
  EXPECT_EQ(window_record(check_window).line_count, 5);
  EXPECT_EQ(line(check_window, 3), "");
  EXPECT_EQ(line(check_window, 4), " ");
}

TEST_F(PromptTest, ExpandsTabsToTheStopsOfTheLine) {
  // Stops lie at columns 7, 15 and so on, and the column starts again at 0 after a newline: the
  // tab becomes seven blanks.
  wputs(key_window, "ab\n\tc");
  EXPECT_EQ(line(key_window, 1), "       c");
  wputs(key_window, "abcdefg\tx");
  EXPECT_EQ(line(key_window, 2), "abcdefg        x");  // column 7 runs to 15
  // A tab past column 78 has no stop; tabs that would overrun the buffer are cut.
  wputs(key_window, "%s\t!", std::string(79, 'y').c_str());
  wputs(key_window, "%s", std::string(400, '\t').c_str());
  EXPECT_LE(window_record(key_window).line_count, WINDOW_MAX_LINES);
  // A window keeps at most 25 lines; more are dropped.
  for (int i = 0; i < 30; i++) wputs(key_window, "%d", i);
  EXPECT_EQ(window_record(key_window).line_count, WINDOW_MAX_LINES);
}

TEST_F(PromptTest, ConsoleWindowPrintsAtTheCursor) {
  set_cursor(3, 0);
  // This window writes straight to the screen; the newline also returns to column 0, hence the
  // seven blanks before the second word.
  wputs(console_window, "eins\n\tzwei");
  EXPECT_EQ(text(3, 0, 4), "eins");
  EXPECT_EQ(text(4, 0, 11), "       zwei");
}

TEST_F(PromptEndTest, TextOf500CharactersIsFatal) {
  // 499 characters are the longest text accepted: six lines of 72 make 432, and the remaining 67
  // fill a seventh.
  wputs(err_window, "%s", std::string(499, 'z').c_str());
  EXPECT_EQ(window_record(err_window).line_count, 7);
  EXPECT_RUN_END(
      {
        keys("x");
        wputs(err_window, "%s", std::string(500, 'z').c_str());
      }, 1, "Zeichenkette zu lang");
}

TEST_F(PromptTest, KeyReaderSplitsExtendedKeys) {
  keys("a{F1}{Up}");
  // An extended key takes two reads, a 0 and then its scan code, so a caller that stops after the
  // 0 leaves the code for the next read.
  EXPECT_EQ(get_key(), 'a');
  EXPECT_EQ(get_key(), 0);
  EXPECT_NE(key_available(), 0);  // the scan code is pending
  EXPECT_EQ(get_key(), 0x3B);
  EXPECT_EQ(get_key(), 0);
  EXPECT_EQ(get_key(), 0x48);
}

TEST_F(PromptTest, AskYesNoTakesJAndNInEitherCase) {
  struct Case {
    const char* keys;
    int result;
  };
  const Case cases[] = {
      {"j", 1}, {"J", 1}, {"n", 0}, {"N", 0}, {"\xC3\x84y{Enter}{F1}n", 0}, {"{Left}xJ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    pattern();
    std::string before = snapshot();
    keys(c.keys);
    // The bell counter runs on across the cases, so each one compares with its own starting value.
    unsigned bells = bells_rung();
    wputs(check_window, "Frage?");
    EXPECT_EQ(ask_yes_no(check_window), c.result);
    EXPECT_EQ(bells_rung(), bells);  // other keys are ignored without a bell
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(window_record(check_window).line_count, 0);
    EXPECT_EQ(scr_depth(), 0);
  }
}

TEST_F(PromptTest, RetryQuestionsAndTheBell) {
  // The wrong key x rings once and w then answers. The later counts are all measured from this one
  // starting value.
  keys("xw");
  unsigned bells = bells_rung();
  EXPECT_EQ(ask_retry_ignore(warn_window), retry);
  EXPECT_EQ(bells_rung(), bells + 1);
  keys("I");
  EXPECT_EQ(ask_retry_ignore(warn_window), ignore);
  keys("jW");
  ask_retry(warn_window);
  EXPECT_EQ(bells_rung(), bells + 2);
  // End has the scan code of the letter O; it is a key of its own, not an answer.
  keys("{End}o");
  ask_ok_abort(disk_window);
  EXPECT_EQ(bells_rung(), bells + 3);
  // Only Esc ends this wait. q and F1 ring once each, so the two-part F1 is handled as a single
  // key and the count goes from 3 to 5.
  keys("q{F1}{Esc}");
  wait_esc(err_window);
  EXPECT_EQ(bells_rung(), bells + 5);
  EXPECT_EQ(scr_depth(), 0);
}

TEST_F(PromptTest, WaitAnyKeyReadsExtendedKeysWhole) {
  keys("{F1}x");
  // The result for an extended key is 0 and its scan code is consumed too; otherwise the get_key
  // below would return 0x3B instead of x.
  EXPECT_EQ(wait_any_key(key_window), 0);
  EXPECT_EQ(key_available(), 0);
  EXPECT_EQ(get_key(), 'x');
  // The error window is shown without its title while waiting.
  keys("y");
  wputs(err_window, "abc");
  EXPECT_EQ(wait_any_key(err_window), 'y');
  EXPECT_STREQ(window_record(err_window).title, " FEHLER ");
}

TEST_F(PromptTest, EscOrContinueMovesUnderTheCursor) {
  set_cursor(0, 0);
  keys("{Del}");
  esc_or_continue();
  // The window stays 22 columns from either screen edge: 22 for a cursor at column 0, and 79 - 22
  // = 57 for one at column 79.
  EXPECT_EQ(window_centre_row(esc_window), 3);
  EXPECT_EQ(window_centre_col(esc_window), 22);
  set_cursor(23, 79);
  keys("x");
  esc_or_continue();
  EXPECT_EQ(window_centre_row(esc_window), 22);
  EXPECT_EQ(window_centre_col(esc_window), 57);
  EXPECT_EQ(scr_depth(), 0);
}

TEST_F(PromptTest, HiddenTextKeepsThePromptWaiting) {
  pattern();
  std::string before = snapshot();
  wputs(err_window, "eigene Meldung");
  // The hidden text uses the same error window as the question, so the question has to survive two
  // detours before J answers it.
  keys("{Alt+I}{Enter}{Alt+I}{Enter}J");
  EXPECT_EQ(ask_yes_no(err_window), 1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(window_record(err_window).line_count, 0);
  EXPECT_EQ(scr_depth(), 0);
}

TEST_F(PromptEndTest, EscAndAbbrechenEndTheRun) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing.
    void (*prompt)();
  };
  const Case cases[] = {
      {"yes_no", [] { ask_yes_no(check_window); }},
      {"retry_ignore", [] { ask_retry_ignore(warn_window); }},
      {"retry", [] { ask_retry(warn_window); }},
      {"ok_abort", [] { ask_ok_abort(disk_window); }},
      {"any_key", [] { wait_any_key(key_window); }},
      {"esc_or_continue", [] { esc_or_continue(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Esc ends the run with status 3, and the x serves the key wait of the notice. Should a prompt
    // return instead, exit(7) gives a status that fails the case.
    EXPECT_RUN_END(
        {
          keys("{Esc}x");
          c.prompt();
          exit(7);
        }, 3, "");
  }
  EXPECT_RUN_END(
      {
        keys("ax");
        ask_retry(warn_window);
        exit(7);
      }, 3, "");
  // abort_run shows its notice and waits for a key before the end.
  EXPECT_RUN_END(
      {
        keys("{Esc}");
        ask_yes_no(check_window);
      }, 125, "no more keys");
}

TEST_F(PromptEndTest, HiddenTextIsShownInTheErrorWindow) {
  std::string path = ::testing::TempDir() + "screen_kick.txt";
  // A dump left by an earlier run could satisfy the searches below, so it is removed first.
  std::remove(path.c_str());
  EXPECT_RUN_END(
      {
        host_set_trace_path(path);  // the screen at each key wait
        std::string error;
        dump_open(&error);
        keys("{Alt+I}");
        get_key();
      }, 125, "no more keys");
  // The trace path outlives the run, so it is cleared to keep later tests from writing to the
  // file.
  host_set_trace_path("");
  std::ifstream in(path);
  std::stringstream dump;
  dump << in.rdbuf();
  EXPECT_NE(dump.str().find("DORVANT - das Installationsprogramm"), std::string::npos) << dump.str();
  // The dump is UTF-8, so the sharp s is searched for as two bytes, unlike the single-byte
  // characters in the screen cells.
  EXPECT_NE(dump.str().find("Danke, da\xC3\x9F Du unsere Software installierst!"), std::string::npos);
}
