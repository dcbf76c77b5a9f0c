// Shared fixture of the script tests: drive C mapped to a scratch directory, a fresh
// reader and tokenizer, a headless screen with a key queue, and files written there.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/reports.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/terminal.h"
#include "screen/window.h"
#include "script/locator.h"
#include "script/reader.h"
#include "script/tokenizer.h"

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dorvant-script-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    drives_reset();
    map(2, DriveKind::Fixed, "C");
    dos_set_drive(2);
    static bool hooked = false;  // messages that end the program reach stderr at exit
    if (!hooked) std::atexit(console_at_exit);
    hooked = true;
    bios_reset();
    keys("");
    vinit(nullptr);
    reports_set_key_wait([] {});
    reports_set_script_source([] { return "C:\\T.DAT"; }, [] { return static_cast<unsigned long>(reader_line()); });
    reset_reader();
    script_reader.at_line_start = true;
    tokenizer.has_pending = false;
    locator.script_opened = false;
    locator.in_drive = 0;
    handle_ = -1;
  }
  void TearDown() override {
    if (handle_ >= 0) dos_close(handle_);
    drives_reset();
    std::filesystem::remove_all(root_);
  }

  // Maps drive (0 = A) to a new host directory root_/name and returns its host path.
  std::string map(int drive, DriveKind kind, const std::string& name) {
    std::string dir = root_ + "/" + name;
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_TRUE(drive_map(drive, kind, {dir}, &error)) << error;
    return dir;
  }
  // Writes a host file below root_ (relative path with "/").
  void write(const std::string& rel, const std::string& content) {
    std::filesystem::path p = std::filesystem::path(root_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // Writes content as C:\T.DAT and opens it for the reader at line 1, at line start.
  int open_text(const std::string& content) {
    write("C/T.DAT", content);
    if (handle_ >= 0) dos_close(handle_);
    handle_ = dos_open("C:\\T.DAT", DOS_READ);
    EXPECT_GE(handle_, 0);
    reset_reader();
    script_reader.at_line_start = true;
    return handle_;
  }
  static void keys(const std::string& text) {
    std::string error;
    ASSERT_TRUE(tty_load_keys(text, &error)) << error;
  }
  // Everything readch delivers until the end of data.
  std::string read_all(int comments) {
    std::string s;
    for (int c; (c = readch(handle_, comments)) != -1;) s += static_cast<char>(c);
    return s;
  }
  static std::string screen_row(int r) {
    std::string s;
    for (int c = 0; c < SCREEN_COLS; c++) s += static_cast<char>(bios_text_buffer()[r * SCREEN_COLS + c].ch);
    return s;
  }

  std::string root_;
  int handle_ = -1;
};
