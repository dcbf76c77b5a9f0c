// Reports: the DOS error texts with their retry flags, the critical-error record, and
// the reports that end the program.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/run_end.h"
#include "base/exit.h"
#include "base/reports.h"
#include "platform/dos.h"

namespace {

// Checks how a stored error number becomes a text with a retry flag, and how reports end the
// program. Most tests leave an error behind through dos_set_last_error, critical_error_handler or
// set_library_errno and then read it with dos_error_text, which uses up a DOS error as it reports
// it, so the order of calls matters. SetUp clears the shared state and installs an empty key wait,
// so no report stops for a key. The tests under the ReportsEnd alias check the exit code and match
// the output against a pattern.
class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    base_reset();
    reports_set_key_wait([] {});
    dos_set_last_error(0);
  }
  void TearDown() override { base_reset(); }
};

using ReportsEnd = Reports;

TEST_F(Reports, DosErrorTexts) {
  // Codes 40, 45 and 79 are gaps inside the table: they give a generic text carrying the number,
  // not a null pointer. The literal for code 4 is split because a hex escape takes in every hex
  // digit after it, and the two f's would become part of \x94.
  const struct { uint16_t code; const char* text; int retry; } cases[] = {
      {1, "Ung\x81ltige Funktions Nummer", 0},
      {2, "Keine solche Datei oder Verzeichnis", 0},
      {4, "Zu viele Dateien ge\x94" "ffnet", 0},
      {5, "Zugriff verweigert", 1},
      {19, "Kann nicht auf schreibgesch\x81tzes Laufwerk schreiben", 1},
      {21, "Laufwerk nicht bereit", 1},
      {39, "Ungen\x81gender Plattenspeicher", 1},
      {40, "Unbekannter DOS Fehler 40", 0},
      {45, "Unbekannter DOS Fehler 45", 0},
      {72, "Network print or disk redirection paused", 1},
      {79, "Unbekannter DOS Fehler 79", 0},
      {80, "Datei existiert bereits", 0},
      {83, "DOS Ger\x84te Fehler (Nicht erfolgreicher Int 24H kritischer Fehler)", 1},
      {88, "Network device (write) fault", 1},
  };
  for (const auto& c : cases) {
    dos_set_last_error(c.code);
    // Neither 0 nor 1, so a call that leaves the flag unwritten fails.
    int retry = -1;
    const char* text = dos_error_text(&retry);
    ASSERT_NE(text, nullptr) << c.code;
    EXPECT_STREQ(text, c.text) << c.code;
    EXPECT_EQ(retry, c.retry) << c.code;
    EXPECT_EQ(dos_last_error(), 0) << c.code;
  }
}

TEST_F(Reports, NoTextForCodesAboveTheTableOrNoError) {
  // 88 is the highest code with a text, so 89 is the first one past the end. The flag must be
  // written even when no text comes back.
  for (uint16_t code : {0, 89, 255}) {
    dos_set_last_error(code);
    int retry = -1;
    EXPECT_EQ(dos_error_text(&retry), nullptr) << code;
    EXPECT_EQ(retry, 0) << code;
  }
}

TEST_F(Reports, CriticalErrorOnDriveA) {
  critical_error_handler(0x0000, 2);  // drive A, not ready
  // The handler files the failure under DOS error 83 and sets the flag. The pair selects the
  // detailed text below instead of the plain text that 83 has on its own.
  EXPECT_EQ(dos_last_error(), 83);
  EXPECT_TRUE(critical_record().flag);
  int retry = 0;
  EXPECT_STREQ(dos_error_text(&retry), "Disk Fehler auf Laufwerk A: Laufwerk nicht bereit");
  EXPECT_EQ(retry, 1);
  EXPECT_FALSE(critical_record().flag);
  // Asked again, there is nothing left to report.
  EXPECT_EQ(dos_error_text(&retry), nullptr);
  EXPECT_EQ(retry, 0);
}

TEST_F(Reports, CriticalErrorTexts) {
  // Bit 0x8000 of the device selects the device wording. Without it the low byte is the drive,
  // counted from 0: 0x1A02 gives 2, drive C, and the 0x1A has no effect on the text.
  const struct { uint16_t device; uint8_t code; const char* text; int retry; } cases[] = {
      {0x0001, 0, "Disk Fehler auf Laufwerk B: Versuch auf eine schreibgesch\x81tze Diskette "
                  "zu schreiben", 1},
      {0x1A02, 4, "Disk Fehler auf Laufwerk C: Disk Daten Fehler", 0},
      {0x8000, 9, "Ger\x84te Fehler: Drucker ohne Papier", 1},
      {0x8003, 1, "Ger\x84te Fehler: Unbekannte Einheit", 0},
      {0x0000, 15, "Disk Fehler auf Laufwerk A: Allgemeiner Fehler", 1},  // beyond the table
  };
  for (const auto& c : cases) {
    critical_error_handler(c.device, c.code);
    int retry = -1;
    EXPECT_STREQ(dos_error_text(&retry), c.text);
    EXPECT_EQ(retry, c.retry) << c.text;
  }
}

TEST_F(Reports, CriticalFlagWithAnotherCodeGivesThatCodesText) {
  critical_error_handler(0x0000, 2);
  // Replaces the 83 while the flag is still set. The text must follow the new code, and reading it
  // must still clear the flag, or the old drive details could turn up with a later 83.
  dos_set_last_error(5);  // a later call failed differently
  int retry = 0;
  EXPECT_STREQ(dos_error_text(&retry), "Zugriff verweigert");
  EXPECT_EQ(retry, 1);
  EXPECT_FALSE(critical_record().flag);
}

TEST_F(Reports, LibraryErrorComesLastAndStays) {
  // Two errors are pending. The first read reports DOS error 3 and uses it up, so the second one
  // reaches the library's number.
  set_library_errno(ENOENT);
  dos_set_last_error(3);
  EXPECT_STREQ(dos_error_text(), "Pfad nicht gefunden");
  int retry = -1;
  EXPECT_STREQ(dos_error_text(&retry), std::strerror(ENOENT));
  EXPECT_EQ(retry, 0);
  EXPECT_EQ(library_errno(), ENOENT);  // the library's number is not reset
}

// --- Reports that end the program ------------------------------------------------------

TEST_F(ReportsEnd, FatalErrorOnStandardError) {
  EXPECT_RUN_END(fatal_error("s_calloc:new_block"), 1,
              "\n\nFATALER FEHLER:s_calloc:new_block\n\n");
}

TEST_F(ReportsEnd, FatalMessageEndsWithCodeOne) {
  EXPECT_RUN_END(fatal_message("Kann %s nicht finden (%d)", "LIB1.RED", 7), 1, "Kann LIB1.RED nicht finden \\(7\\)");
}

TEST_F(ReportsEnd, SyntaxReportsNameScriptAndLine) {
  // Syntax reports get the script name and line number from these two callbacks. In the pattern
  // below, the dot after "A:" matches the backslash.
  reports_set_script_source([] { return "A:\\DORVANT.DAT"; }, [] { return 12ul; });
  EXPECT_RUN_END(syntax_unexpected("%s", "@FOO"), 1,
              "SKRIPT DATEI: A:.DORVANT.DAT ZEILE: 12 SYNTAX FEHLER:\n\n\"@FOO\"\n\nwar unerwartet");
  EXPECT_RUN_END(syntax_expected("%s", "ein Verzeichnis"), 1,
              "ZEILE: 12 SYNTAX FEHLER:\n\n\"ein Verzeichnis\"\n\n"
              "war erwartet aber wurde nicht gefunden");
}

TEST_F(ReportsEnd, OverlongSyntaxTextKeepsItsVerdict) {
  reports_set_script_source([] { return "C:\\SETUP\\DORVANT.DAT"; }, [] { return 3ul; });
  // However long the token is, the closing quote and the verdict must still follow it. The pattern
  // looks at the last few X's only, so it leaves open how much of the token is printed.
  std::string token(1000, 'X');
  EXPECT_RUN_END(syntax_unexpected("%s", token.c_str()), 1,
              "XXXX\"\n\nwar unerwartet");
}

}  // namespace
