// The script check: reads a whole installation script without running it -- no dialog,
// no input, no program, nothing installed or written -- and lists every fault it finds,
// so that a vendor finds them before shipping instead of in the middle of an install.
//
// It reads with the pass's own readers (tokens, numbers, names, strings, argument
// lists, expressions, the variable declarations and assignments) over every line:
// both branches of each @IF, every block, the display and finish blocks. Built-in
// handlers do not run (the store's handlers_quiet); a fault the pass would report is
// taken over from the report and the check goes on at the next line. Then it checks
// what only the whole script shows: blocks left open, @GOTO targets, @CHAIN scripts
// and the @FILE sources on the media of the input drive (libraries, members, sizes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct InstallContext;

struct CheckFinding {
  uint32_t line;
  std::string message;  // English
  std::string german;   // the program's own report text, "" when it has none
};


// Checks the script the lexer reads (reader_handle(), opened from drive `in_drive`) and
// closes it; with `media`, also the @FILE sources and @CHAIN scripts on the media of
// the input drive. Returns the findings in the order of their lines.
const std::vector<CheckFinding>& check_script(InstallContext* context, char in_drive, bool media);

// "NAME:LINE: message (German text)" as the host shows a finding (UTF-8).
std::string format_finding(const char* script_name, const CheckFinding& finding);
