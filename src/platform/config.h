// Host configuration taken from the command line.
#pragma once
#include <string>
#include <vector>

struct HostConfig {
  bool headless = false;       // --keys or --keys-file given
  std::string keys;            // key notation text of --keys / --keys-file
  std::string screen_path;     // --screen FILE
  std::string trace_path;      // --trace FILE
  std::string plan_path;       // --plan FILE
  std::string report_path;     // --report FILE
  bool dry_run = false;        // --dry-run
  bool no_exec = false;        // --no-exec
  bool blink = false;          // --blink: attribute bit 7 blinks instead of brightening
  std::vector<std::string> env;  // --env NAME=VALUE strings, in order
  std::string start;           // --start X:\DIR\ as given (empty: the default)
  char boot = 0;               // boot drive letter (--boot or the default)
  std::vector<std::string> made_dirs;  // directories made for the default C:, outermost first
  bool check = false;          // --check [SCRIPT]: read the script, run nothing
  std::string check_host;      // SCRIPT as given (empty: the default script)
  std::string check_dos;       // SCRIPT as a DOS path on a mapped drive
};

// The options in force; only the command line (platform_configure) and the functions
// below change them.
const HostConfig& host_options();

// For test fixtures and the fuzz target: what a command line would give.
void host_options_reset();                           // no option given
void host_set_headless(const std::string& keys);     // --keys TEXT
void host_set_screen_path(const std::string& path);  // --screen FILE
void host_set_trace_path(const std::string& path);   // --trace FILE
void host_set_no_exec(bool no_exec);                 // --no-exec
