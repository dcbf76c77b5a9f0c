// The reports once the screen is up: the fatal and syntax reports in the error window
// with the Esc wait, the notice with its key wait, and the Ctrl-C question. Each runs in
// a death-test child, headless with scripted keys; the parent reads the screen the child
// showed at its last key wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/reports.h"
#include "app/run.h"
#include "screen/handlers.h"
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
    screen_ = dir_ + "/screen.txt";
    trace_ = dir_ + "/trace.txt";
  }
  void TearDown() override { script_env::remove_scratch(dir_); }

  // In the death-test child: headless with these keys, the screen up, windowed reports.
  void start(const char* keys) {
    script_env::start_headless(keys, screen_, trace_);
    bios_reset();
    vinit(nullptr);
    link_report_windows();
    reports_use_windows(true);
    reports_set_script_source([] { return "A:\\DORVANT.DAT"; }, [] { return 12ul; });
  }
  std::string screen() { return read_file(screen_); }
  std::string trace() { return read_file(trace_); }

  std::string dir_, screen_, trace_;
};

TEST_F(ReportWindows, FatalMessageWaitsForEscInTheErrorWindow) {
  EXPECT_EXIT(
      {
        start("xJ{Enter}{Esc}");
        fatal_message("Kann %s nicht finden", "LIB1.RED");
      },
      ::testing::ExitedWithCode(1), "Kann LIB1.RED nicht finden");
  EXPECT_EQ(window_lines(screen()),
            "Kann LIB1.RED nicht finden\n"
            "Drücke die [Esc] Taste...\n");
  // Without an Esc the report keeps waiting: the keys run out.
  EXPECT_EXIT(
      {
        start("xyz");
        fatal_message("Halt");
      },
      ::testing::ExitedWithCode(125), "");
}

TEST_F(ReportWindows, SyntaxReportLayout) {
  EXPECT_EXIT(
      {
        start("{Esc}");
        syntax_unexpected("%s", "@FOO");
      },
      ::testing::ExitedWithCode(1), "ZEILE: 12");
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
  EXPECT_EXIT(
      {
        start("{Esc}");
        syntax_expected("%s", std::string(700, 'Y').c_str());
      },
      ::testing::ExitedWithCode(1), "war erwartet aber wurde nicht gefunden");
  std::string lines = window_lines(screen());
  EXPECT_NE(lines.find("YYYY\"\n\nwar erwartet aber wurde nicht gefunden\n\nDrücke die [Esc]"),
            std::string::npos)
      << lines;
}

TEST_F(ReportWindows, NoticeReturnsAfterAKeyAndEscAborts) {
  EXPECT_EXIT(
      {
        start("xZ");
        notice_message("Datei %s ist besch\x84" "digt", "A.EXE");
        _exit((bios_read_key() & 0xFF) == 'Z' ? 7 : 8);  // exactly one key was taken
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(
      {
        start("{Esc}x");
        exit_set_code(4);  // @RETURNVALUE: also the code of an abort
        notice_message("Hinweis");
        _exit(9);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_NE(screen().find("Ausführung unterbrochen."), std::string::npos) << screen();
}

TEST_F(ReportWindows, CtrlCAsksWhetherToEnd) {
  // No: the interrupted key wait goes on and gets the next key.
  EXPECT_EXIT(
      {
        start("{Ctrl+C}xnQ");
        install_handlers();
        _exit((bios_read_key() & 0xFF) == 'Q' ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
  // The question was on screen while x and n were read.
  EXPECT_NE(window_lines(trace()).find("Möchtest Du die Installation abbrechen (J/N)?"),
            std::string::npos)
      << trace();
  // Yes: the user aborted (3), or the code @RETURNVALUE set.
  EXPECT_EXIT(
      {
        start("{Ctrl+C}J");
        install_handlers();
        bios_read_key();
        _exit(8);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        start("{Ctrl+C}J");
        exit_set_code(6);
        install_handlers();
        bios_read_key();
        _exit(8);
      },
      ::testing::ExitedWithCode(6), "");
  // After release_handlers the system's handling is back: Ctrl-C ends at once.
  EXPECT_EXIT(
      {
        start("{Ctrl+C}x");
        install_handlers();
        release_handlers();
        bios_read_key();
        _exit(8);
      },
      ::testing::ExitedWithCode(0), "");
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
