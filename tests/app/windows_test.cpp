// The reports once the screen is up: the fatal and syntax reports in the error window
// with the Esc wait, the notice with its key wait, and the Ctrl-C question. Each runs
// inside the program's boundary, headless with scripted keys; the test reads the screen
// shown at the last key wait from the trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/exit.h"
#include "base/reports.h"
#include "platform/config.h"
#include "app/run.h"
#include "screen/handlers.h"
#include "common/run_end.h"
#include "common/script_env.h"
#include "platform/bios.h"
#include "platform/config.h"
#include "platform/dos.h"
#include "platform/terminal.h"
#include "screen/window.h"

namespace {

using script_env::read_file;

// The text of a window line on the dumped screen: between the frame's bars, trimmed.
std::string window_lines(const std::string& screen) {
  std::string out;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) {
    size_t open = line.find("║ ");
    size_t close = line.rfind(" ║");
    if (open == std::string::npos || close == std::string::npos || close <= open) continue;
    std::string text = line.substr(open + 4, close - open - 4);
    text.erase(text.find_last_not_of(' ') + 1);
    out += text + "\n";
  }
  return out;
}

class ReportWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = script_env::make_scratch("reports");
    ASSERT_FALSE(dir_.empty());
    trace_ = dir_ + "/trace.txt";
  }
  void TearDown() override {
    release_handlers();
    dos_set_break_handler(nullptr);
    base_reset();
    script_env::remove_scratch(dir_);
  }

  // Headless with these keys, the screen up, windowed reports; a fresh trace.
  void start(const char* keys) {
    std::remove(trace_.c_str());
    host_options_reset();
    host_set_headless("");
    host_set_trace_path(trace_);
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(keys));
    reports_use_windows(true);
    reports_set_script_source([] { return "A:\\DORVANT.DAT"; }, [] { return 12ul; });
  }
  std::string trace() { return read_file(trace_); }
  // The screen shown at the last key wait (what --screen keeps): the screen the trace
  // holds before its last key line.
  std::string screen() {
    std::string t = trace();
    size_t key = t.rfind("key: ");
    if (key == std::string::npos) return "";
    size_t start = key;
    for (int lines = 0; start > 0 && lines < SCREEN_ROWS + 1; --start)
      if (t[start - 1] == '\n') ++lines;
    return t.substr(start, key - start);
  }

  std::string dir_, trace_;
};

TEST_F(ReportWindows, FatalMessageWaitsForEscInTheErrorWindow) {
  EXPECT_RUN_END(
      {
        start("xJ{Enter}{Esc}");
        fatal_message("Kann %s nicht finden", "LIB1.RED");
      }, 1, "Kann LIB1.RED nicht finden");
  EXPECT_EQ(window_lines(screen()),
            "Kann LIB1.RED nicht finden\n"
            "Drücke die [Esc] Taste...\n");
  // Without an Esc the report keeps waiting: the keys run out.
  EXPECT_RUN_END(
      {
        start("xyz");
        fatal_message("Halt");
      }, 125, "");
}

TEST_F(ReportWindows, SyntaxReportLayout) {
  EXPECT_RUN_END(
      {
        start("{Esc}");
        syntax_unexpected("%s", "@FOO");
      }, 1, "ZEILE: 12");
  EXPECT_EQ(window_lines(screen()),
            "SKRIPT DATEI: A:\\DORVANT.DAT ZEILE: 12 SYNTAX FEHLER:\n"
            "\n"
            "\"@FOO\"\n"
            "\n"
            "war unerwartet\n"
            "\n"
            "Drücke die [Esc] Taste...\n");
}

// A syntax report longer than one window text still shows its verdict, in one piece.
TEST_F(ReportWindows, OverlongSyntaxReportIsShownWhole) {
  EXPECT_RUN_END(
      {
        start("{Esc}");
        syntax_expected("%s", std::string(700, 'Y').c_str());
      }, 1, "war erwartet aber wurde nicht gefunden");
  std::string lines = window_lines(screen());
  EXPECT_NE(lines.find("YYYY\"\n\nwar erwartet aber wurde nicht gefunden\n\nDrücke die [Esc]"),
            std::string::npos)
      << lines;
}

TEST_F(ReportWindows, NoticeReturnsAfterAKeyAndEscAborts) {
  int key = 0;
  RunEnd end = run_to_end([&] {
    start("xZ");
    notice_message("Datei %s ist besch\x84" "digt", "A.EXE");
    key = bios_read_key() & 0xFF;
  });
  EXPECT_FALSE(end.ended()) << end.code;
  EXPECT_EQ(key, 'Z');  // exactly one key was taken
  EXPECT_RUN_END(
      {
        start("{Esc}x");
        exit_set_code(4);  // @RETURNVALUE: also the code of an abort
        notice_message("Hinweis");
        ADD_FAILURE() << "the notice returned after Esc";
      }, 4, "");
  EXPECT_NE(screen().find("Ausführung unterbrochen."), std::string::npos) << screen();
}

TEST_F(ReportWindows, CtrlCAsksWhetherToEnd) {
  // No: the interrupted key wait goes on and gets the next key.
  int key = 0;
  RunEnd end = run_to_end([&] {
    start("{Ctrl+C}xnQ");
    install_handlers();
    key = bios_read_key() & 0xFF;
  });
  EXPECT_FALSE(end.ended()) << end.code;
  EXPECT_EQ(key, 'Q');
  // The question was on screen while x and n were read.
  EXPECT_NE(window_lines(trace()).find("Möchtest Du die Installation abbrechen (J/N)?"),
            std::string::npos)
      << trace();
  release_handlers();
  // Yes: the user aborted (3), or the code @RETURNVALUE set.
  EXPECT_RUN_END(
      {
        start("{Ctrl+C}J");
        install_handlers();
        bios_read_key();
        ADD_FAILURE() << "the key wait went on after J";
      }, 3, "");
  release_handlers();
  EXPECT_RUN_END(
      {
        start("{Ctrl+C}J");
        exit_set_code(6);
        install_handlers();
        bios_read_key();
        ADD_FAILURE() << "the key wait went on after J";
      }, 6, "");
  release_handlers();
  // After release_handlers the system's handling is back: Ctrl-C ends at once.
  EXPECT_RUN_END(
      {
        start("{Ctrl+C}x");
        install_handlers();
        release_handlers();
        bios_read_key();
        ADD_FAILURE() << "the key wait went on after Ctrl-C";
      }, 0, "");
}

TEST_F(ReportWindows, CriticalErrorHandlerIsInstalled) {
  CriticalHandler before = dos_get_critical_handler();
  install_handlers();
  EXPECT_EQ(dos_get_critical_handler(), critical_error_handler);
  release_handlers();
  EXPECT_EQ(dos_get_critical_handler(), before);
  dos_set_break_handler(nullptr);
}

}  // namespace
