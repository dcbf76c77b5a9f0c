// Shared fixture of the variables tests: drive C mapped to a scratch directory, a fresh
// variable store with the internal names the statements rely on, a fresh screen, and a
// script written to C:\T.DAT and read through the reader and the tokenizer.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/script_env.h"
#include "drives/drives.h"
#include "script/store.h"
#include "vars/expr.h"
#include "vars/links.h"

class VarsTest : public ::testing::Test {
 protected:
  std::string dir;
  int handle = -1;

  void SetUp() override {
    script_env::hook_console_at_exit();
    dir = script_env::make_scratch("vars");
    ASSERT_FALSE(dir.empty());
    ASSERT_NO_FATAL_FAILURE(script_env::use_as_drive_c(dir));
    script_env::clear_store();
    insert_var("SIMULATE", VAR_INTEGER, 0);
    insert_var("@SCRIPTFILE", VAR_QSTRING, VAR_READ_ONLY);
    reports_set_script_source([] { return "C:\\T.DAT"; }, [] { return 1ul; });
    reports_set_key_wait([] {});
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(""));
    drive_table_reset();
    init_drive_table();
    drop_pending_token();
  }

  void TearDown() override {
    if (handle >= 0) dos_close(handle);
    reports_set_script_source(nullptr, nullptr);
    script_env::remove_scratch(dir);
  }

  static void keys(const std::string& text) { script_env::load_keys(text); }

  // Makes text the script being read.
  void script(const std::string& text) { script_env::open_script(&handle, dir + "/T.DAT", "C:\\T.DAT", text); }

  // An expression as statements write it: ended by ")" (the end of data is no end).
  int32_t eval(const std::string& text) {
    script(text + ")");
    return eval_expr(nullptr);
  }

  int token() { return get_token(nullptr, 1); }

  static Variable* var(const char* name, int16_t type) { return insert_var(name, type, 0); }
  static Variable* integer(const char* name, int32_t value) {
    Variable* v = insert_var(name, VAR_INTEGER, 0);
    v->value = value;
    return v;
  }

  // Characters of a screen row.
  static std::string row(int r) { return script_env::screen_row(r); }
  static std::string screen() { return script_env::screen_text(); }
};

using VarsEnd = VarsTest;
