// The test environment the subsystem fixtures share: scratch host directories mapped as
// DOS drives, script files written there and opened for the reader, a fresh headless
// screen with queued keys, a cleared variable store, the exit hooks that bring the
// messages of a dying test to stderr, and the screen and dump files read back as text.
// Each piece is a plain function; a fixture calls the ones it needs in its own order.
// Helpers that assert are called through ASSERT_NO_FATAL_FAILURE where the caller
// must stop on failure.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "base/reports.h"
#include "platform/bios.h"
#include "platform/config.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/terminal.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/script.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "vars/expr.h"
#include "vars/links.h"

namespace script_env {

// A new scratch directory /tmp/dorvant-<tag>-XXXXXX ("" when it cannot be made).
inline std::string make_scratch(const std::string& tag) {
  std::string pattern = "/tmp/dorvant-" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "cannot make a scratch directory for " << tag;
    return "";
  }
  return buf.data();
}

inline void remove_scratch(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Messages that end the program reach the host's stderr at exit (for the death tests).
// Registered once per test program.
inline void hook_console_at_exit() {
  static bool hooked = (std::atexit(console_at_exit), true);
  (void)hooked;
}

// A host directory root/name, created.
inline std::string host_dir(const std::string& root, const std::string& name) {
  std::string path = root + "/" + name;
  std::filesystem::create_directories(path);
  return path;
}

// Maps drive (0 = A) to the new host directory root/name and returns its host path.
inline std::string map_drive(const std::string& root, int drive, DriveKind kind, const std::string& name) {
  std::string dir = host_dir(root, name);
  std::string error;
  EXPECT_TRUE(drive_map(drive, kind, {dir}, &error)) << error;
  return dir;
}

// Makes dir the only mapped drive: a fixed disk C:, and the current drive.
inline void use_as_drive_c(const std::string& dir) {
  drive_map_reset();
  std::string error;
  ASSERT_TRUE(drive_map(2, DriveKind::Fixed, {dir}, &error)) << error;
  dos_set_drive(2);
}

// Writes a host file below root (relative path with "/"), making its directories.
inline void write_file(const std::string& root, const std::string& rel, const std::string& content) {
  std::filesystem::path p = std::filesystem::path(root) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// The whole content of a host file ("" when it is missing).
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Queues the keys the headless screen delivers.
inline void load_keys(const std::string& text) {
  std::string error;
  ASSERT_TRUE(tty_load_keys(text, &error)) << error;
}

// A fresh screen with the keys queued, the reports' windows linked to it as the
// program's wiring links them.
inline void start_screen(const std::string& keys) {
  bios_reset();
  load_keys(keys);
  screen_reset();
  vinit(nullptr);
  link_report_windows();
}

// Configures the drives from host options (--drive C=..., --size ...) and keeps what the
// screen shows at key waits in the --trace file trace_path.
inline void configure(const std::vector<std::string>& options, const std::string& trace_path) {
  std::vector<std::string> dos_argv;
  std::string error;
  ASSERT_EQ(platform_configure(options, &dos_argv, &error), 0) << error;
  host_set_trace_path(trace_path);
  ASSERT_TRUE(dump_open(&error)) << error;
}

// In a death-test child: headless with these keys, dumping the screen and the trace.
inline void start_headless(const char* keys, const std::string& screen_path, const std::string& trace_path) {
  host_options_reset();
  host_set_headless(keys);
  host_set_screen_path(screen_path);
  host_set_trace_path(trace_path);
  tty_start();
}

// A fresh script layer and variables subsystem (no variables, no file being read, no
// token given back, no links) with the expression evaluator linked again.
inline void clear_store() {
  script_reset();
  vars_reset();
  link_expressions();
}

// Writes text to host_path and opens it as dos_name for the reader and the tokenizer;
// closes the former script handle first and keeps the new one in *handle.
inline void open_script(int* handle, const std::string& host_path, const char* dos_name, const std::string& text) {
  if (*handle >= 0) dos_close(*handle);
  std::ofstream(host_path, std::ios::binary) << text;
  *handle = dos_open(dos_name, DOS_READ);
  ASSERT_GE(*handle, 0);
  set_reader_handle(*handle);
  reset_reader();
  link_report_script();
  drop_pending_token();
  arg_stack_init();  // empty, also after a run that ended deep in an argument list
}

// Characters of a screen row.
inline std::string screen_row(int r) {
  std::string s;
  for (int c = 0; c < SCREEN_COLS; c++) s += static_cast<char>(bios_text_buffer()[r * SCREEN_COLS + c].ch);
  return s;
}

// Every row of the screen, each ended by a newline.
inline std::string screen_text() {
  std::string s;
  for (int r = 0; r < SCREEN_ROWS; r++) s += screen_row(r) + "\n";
  return s;
}

}  // namespace script_env
