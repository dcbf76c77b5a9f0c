// Shared fixture of the script tests: drive C mapped to a scratch directory, a fresh
// reader and tokenizer, a headless screen with a key queue, and files written there.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/script_env.h"
#include "statements/compile.h"
#include "statements/locator.h"

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = script_env::make_scratch("script");
    ASSERT_FALSE(root_.empty());
    drive_map_reset();
    map(2, DriveKind::Fixed, "C");
    dos_set_drive(2);
    script_env::hook_console_at_exit();
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(""));
    reports_set_key_wait([] {});
    reports_set_script_source([] { return "C:\\T.DAT"; }, [] { return static_cast<unsigned long>(reader_line()); });
    reset_reader();
    link_report_script();
    reader_set_line_start(true);
    drop_pending_token();
    statements_reset();
    handle_ = -1;
  }
  void TearDown() override {
    if (handle_ >= 0) dos_close(handle_);
    drive_map_reset();
    script_env::remove_scratch(root_);
  }

  // Maps drive (0 = A) to a new host directory root_/name and returns its host path.
  std::string map(int drive, DriveKind kind, const std::string& name) {
    return script_env::map_drive(root_, drive, kind, name);
  }
  // Writes a host file below root_ (relative path with "/").
  void write(const std::string& rel, const std::string& content) { script_env::write_file(root_, rel, content); }
  // Writes content as C:\T.DAT and opens it for the reader at line 1, at line start.
  int open_text(const std::string& content) {
    write("C/T.DAT", content);
    if (handle_ >= 0) dos_close(handle_);
    handle_ = dos_open("C:\\T.DAT", DOS_READ);
    set_reader_handle(handle_);
    EXPECT_GE(handle_, 0);
    reset_reader();
    link_report_script();
    reader_set_line_start(true);
    return handle_;
  }
  static void keys(const std::string& text) { script_env::load_keys(text); }
  // Everything readch delivers until the end of data.
  std::string read_all(int comments) {
    std::string s;
    for (int c; (c = readch(comments)) != -1;) s += static_cast<char>(c);
    return s;
  }
  static std::string screen_row(int r) { return script_env::screen_row(r); }

  std::string root_;
  int handle_ = -1;
};
