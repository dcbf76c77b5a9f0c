// Shared fixture of the group, option and output-drive tests: drives mapped with host
// options, a fresh screen with queued keys, a variable store with the names these
// statements use, a fresh InstallContext, and a script written to C:\T.DAT.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "common/script_env.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "screen/menu.h"
#include "script/store.h"
#include "statements/groups.h"
#include "statements/localwindow.h"
#include "vars/links.h"

class GroupsTest : public ::testing::Test {
 protected:
  std::string root;
  int handle = -1;
  InstallContext ctx{};
  Variable* outdrive = nullptr;
  Variable* subdir = nullptr;
  Variable* assume = nullptr;

  void SetUp() override {
    script_env::hook_console_at_exit();
    root = script_env::make_scratch("groups");
    ASSERT_FALSE(root.empty());
    drives({});
  }

  void TearDown() override {
    if (handle >= 0) dos_close(handle);
    handle = -1;
    dialog_centre_clear();
    reports_set_script_source(nullptr, nullptr);
    script_env::remove_scratch(root);
  }

  std::string dir(const std::string& name) { return script_env::host_dir(root, name); }

  // Maps C: (the script's drive) plus the given host options, and starts everything
  // afresh: screen, keys, store, context, drive table.
  void drives(const std::vector<std::string>& extra, const std::string& key_text = "") {
    if (handle >= 0) dos_close(handle);
    handle = -1;
    std::vector<std::string> options = {"--drive", "C=" + dir("c")};
    options.insert(options.end(), extra.begin(), extra.end());
    ASSERT_NO_FATAL_FAILURE(script_env::configure(options, root + "/trace.txt"));
    dos_set_drive(2);
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(key_text));
    reports_use_windows(false);
    reports_set_script_source([] { return "C:\\T.DAT"; }, [] { return reader_line() + 0ul; });
    reports_set_key_wait([] {});
    script_env::clear_store();
    link_groups();
    link_dialog_centre();
    dialog_centre_clear();
    insert_var("SIMULATE", VAR_INTEGER, 0);
    insert_var("REQUIRES_HARDDISK", VAR_INTEGER, 0);
    insert_var("@SCRIPTFILE", VAR_QSTRING, VAR_READ_ONLY);
    assume = insert_var("@ASSUMEHARDDISK", VAR_INTEGER, 0);
    outdrive = insert_var("@OUTDRIVE", VAR_DRIVE, 0);
    outdrive->small = 'C';
    subdir = insert_var("@SUBDIR", VAR_DIR, 0);
    insert_builtin("@SETGROUP", VAR_FUNCTION, setgroup_handler);
    insert_builtin("@CLEARGROUP", VAR_FUNCTION, cleargroup_handler);
    insert_builtin("@FLUSHGROUPS", VAR_FUNCTION, flushgroups_handler);
    insert_builtin("@SETOPTION", VAR_FUNCTION, setoption_handler);
    insert_builtin("@CLEAROPTION", VAR_FUNCTION, clearoption_handler);
    insert_builtin("@FLUSHOPTIONS", VAR_FUNCTION, flushoptions_handler);
    insert_builtin("@LOCALWINDOW", VAR_FUNCTION, localwindow_handler);
    ctx = InstallContext{};
    ctx.outdrive_var = outdrive;
    ctx.subdir_var = subdir;
    drive_table_reset();
    init_drive_table();
    drop_pending_token();
    check_clear_all();
  }

  static void keys(const std::string& text) { script_env::load_keys(text); }

  // Makes text the script being read.
  void script(const std::string& text) { script_env::open_script(&handle, root + "/c/T.DAT", "C:\\T.DAT", text); }

  // Runs a script of statements that are names (built-ins) to its end.
  void run_names(const std::string& text) {
    script(text + "\n");
    for (int t; (t = get_token(&ctx, 1)) != TOK_EOF;) {
      ASSERT_EQ(t, TOK_NAME) << token_text();
      ASSERT_NE(lookup_run(&ctx, token_text(), 1), nullptr) << token_text();
    }
  }

  // The selected group letters in order ("" when there is no selection).
  std::string groups() const { return ctx.selected_groups ? ctx.selected_groups : ""; }
  // The set option numbers among 0..limit, separated by blanks.
  std::string options(int limit = 20) {
    std::string s;
    for (int n = 0; n <= limit; n++)
      if (set_option_wrap(&ctx, static_cast<uint16_t>(n), SEL_TEST)) s += (s.empty() ? "" : " ") + std::to_string(n);
    return s;
  }
  int nodes() const {
    int n = 0;
    for (OptionNode* o = ctx.options; o; o = o->next) n++;
    return n;
  }

  static std::string row(int r) { return script_env::screen_row(r); }
  // Everything the screen showed at key waits so far (the --trace text, UTF-8).
  std::string trace() { return script_env::read_file(root + "/trace.txt"); }
};

using GroupsEnd = GroupsTest;
