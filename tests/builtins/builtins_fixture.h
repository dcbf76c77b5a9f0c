// Shared fixture of the built-in tests: drive C mapped to a scratch directory, a fresh
// screen and variable store filled by register_builtins, and a script written to
// C:\T.DAT and read through the reader and the tokenizer.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "builtins/registry.h"
#include "common/script_env.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "script/store.h"
#include "vars/assign.h"
#include "vars/expr.h"
#include "vars/links.h"

class BuiltinsTest : public ::testing::Test {
 protected:
  std::string dir;
  int handle = -1;
  InstallContext context{};

  void SetUp() override {
    script_env::hook_console_at_exit();
    dir = script_env::make_scratch("builtins");
    ASSERT_FALSE(dir.empty());
    ASSERT_NO_FATAL_FAILURE(script_env::use_as_drive_c(dir));
    script_env::clear_store();
    reports_set_script_source([] { return "C:\\T.DAT"; }, [] { return 1ul; });
    reports_set_key_wait([] {});
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(""));
    drive_table_reset();
    drop_pending_token();
    builtins_reset();
    register_builtins(&context, 'C', "\\TOOLS\\");
  }

  void TearDown() override {
    if (handle >= 0) dos_close(handle);
    reports_set_script_source(nullptr, nullptr);
    script_env::remove_scratch(dir);
  }

  // Makes text the script being read.
  void script(const std::string& text) { script_env::open_script(&handle, dir + "/T.DAT", "C:\\T.DAT", text); }

  // Runs a call such as "@STRLEN(\"abc\")" as a statement and returns the variable.
  Variable* call(const std::string& text) {
    script(text + "\n");
    int t = get_token(&context, 1);
    EXPECT_EQ(t, TOK_NAME) << text;
    return lookup_run(&context, token_text(), 1);
  }
  int32_t integer(const std::string& text) { return call(text)->value; }
  std::string string(const std::string& text) {
    Variable* v = call(text);
    return v->text ? v->text : "<none>";
  }

  // An assignment statement "name = value".
  void assign_line(const std::string& text) {
    script(text + "\n");
    int t = get_token(&context, 1);
    ASSERT_EQ(assign(&context, t), 1) << text;
  }
};

using BuiltinsEnd = BuiltinsTest;
