// Shared fixture of the built-in tests: drive C mapped to a scratch directory, a fresh
// screen and variable store filled by register_builtins, and a script written to
// C:\T.DAT and read through the reader and the tokenizer.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "builtins/registry.h"
#include "driver/reports.h"
#include "engine/drives.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/terminal.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/tokenizer.h"
#include "statements/plan.h"
#include "vars/assign.h"
#include "vars/expr.h"
#include "vars/links.h"
#include "vars/store.h"

class BuiltinsTest : public ::testing::Test {
 protected:
  std::string dir;
  int handle = -1;
  InstallContext context{};

  void SetUp() override {
    static bool hooked = (std::atexit(console_at_exit), true);
    (void)hooked;
    char tmpl[] = "/tmp/dorvant-builtins-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    drives_reset();
    std::string error;
    ASSERT_TRUE(drive_map(2, DriveKind::Fixed, {dir}, &error)) << error;
    dos_set_drive(2);
    for (Variable*& b : variable_store.buckets) b = nullptr;
    vars_links = {};
    reports_set_script_source([] { return "C:\\T.DAT"; }, [] { return 1ul; });
    reports_set_key_wait([] {});
    bios_reset();
    ASSERT_TRUE(tty_load_keys("", &error)) << error;
    vinit(nullptr);
    drive_table_state = DriveTableState{};
    tokenizer.has_pending = false;
    register_builtins(&context, 'C', "\\TOOLS\\");
  }

  void TearDown() override {
    if (handle >= 0) dos_close(handle);
    reports_set_script_source(nullptr, nullptr);
    std::filesystem::remove_all(dir);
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

  // Runs a call such as "@STRLEN(\"abc\")" as a statement and returns the variable.
  Variable* call(const std::string& text) {
    script(text + "\n");
    int t = get_token(handle, &context, 1);
    EXPECT_EQ(t, TOK_NAME) << text;
    return lookup_run(&context, handle, token_text(), 1);
  }
  int32_t integer(const std::string& text) { return call(text)->value; }
  std::string string(const std::string& text) {
    Variable* v = call(text);
    return v->text ? v->text : "<none>";
  }

  // An assignment statement "name = value".
  void assign_line(const std::string& text) {
    script(text + "\n");
    int t = get_token(handle, &context, 1);
    ASSERT_EQ(assign(handle, &context, t), 1) << text;
  }
};

using BuiltinsDeath = BuiltinsTest;
