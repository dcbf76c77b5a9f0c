// Shared fixture of the variables tests: drive C mapped to a scratch directory, a fresh
// variable store with the internal names the statements rely on, a fresh screen, and a
// script written to C:\T.DAT and read through the reader and the tokenizer.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/reports.h"
#include "engine/drives.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/terminal.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/tokenizer.h"
#include "vars/expr.h"
#include "vars/links.h"
#include "vars/store.h"

class VarsTest : public ::testing::Test {
 protected:
  std::string dir;
  int handle = -1;

  void SetUp() override {
    // Messages that end the program reach the host's stderr (for the death tests).
    static bool hooked = (std::atexit(console_at_exit), true);
    (void)hooked;
    char tmpl[] = "/tmp/dorvant-vars-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    drives_reset();
    std::string error;
    ASSERT_TRUE(drive_map(2, DriveKind::Fixed, {dir}, &error)) << error;
    dos_set_drive(2);
    for (Variable*& b : variable_store.buckets) b = nullptr;
    vars_links = {};
    insert_var("SIMULATE", VAR_INTEGER, 0);
    insert_var("@SCRIPTFILE", VAR_QSTRING, VAR_READ_ONLY);
    reports_set_script_source([] { return "C:\\T.DAT"; }, [] { return 1ul; });
    reports_set_key_wait([] {});
    bios_reset();
    keys("");
    vinit(nullptr);
    drive_table_state = DriveTableState{};
    init_drive_table();
    tokenizer.has_pending = false;
  }

  void TearDown() override {
    if (handle >= 0) dos_close(handle);
    reports_set_script_source(nullptr, nullptr);
    std::filesystem::remove_all(dir);
  }

  static void keys(const std::string& text) {
    std::string error;
    ASSERT_TRUE(tty_load_keys(text, &error)) << error;
  }

  // Makes text the script being read.
  void script(const std::string& text) {
    if (handle >= 0) dos_close(handle);
    std::ofstream(dir + "/T.DAT", std::ios::binary) << text;
    handle = dos_open("C:\\T.DAT", DOS_READ);
    ASSERT_GE(handle, 0);
    reset_reader();
    tokenizer.has_pending = false;
  }

  // An expression as statements write it: ended by ")" (the end of data is no end).
  int32_t eval(const std::string& text) {
    script(text + ")");
    return eval_expr(nullptr, handle);
  }

  int token() { return get_token(handle, nullptr, 1); }

  static Variable* var(const char* name, int16_t type) { return insert_var(name, type, 0); }
  static Variable* integer(const char* name, int32_t value) {
    Variable* v = insert_var(name, VAR_INTEGER, 0);
    v->value = value;
    return v;
  }

  // Characters of a screen row.
  static std::string row(int r) {
    std::string s;
    for (int c = 0; c < SCREEN_COLS; c++) s += static_cast<char>(bios_text_buffer()[r * SCREEN_COLS + c].ch);
    return s;
  }
  static std::string screen() {
    std::string s;
    for (int r = 0; r < SCREEN_ROWS; r++) s += row(r) + "\n";
    return s;
  }
};

using VarsDeath = VarsTest;
