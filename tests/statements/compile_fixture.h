// Shared fixture of the compile-pass tests: drive A a floppy and C a fixed disk, each
// mapped to a scratch directory, a fresh variable store with the names the pass relies
// on, a fresh screen with a key queue, and a script on A: opened through the statements.locator.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/script_env.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "script/store.h"
#include "statements/compile.h"
#include "statements/locator.h"
#include "vars/links.h"

class CompileTest : public ::testing::Test {
 protected:
  std::string root;
  InstallContext context{};

  void SetUp() override {
    script_env::hook_console_at_exit();
    root = script_env::make_scratch("compile");
    ASSERT_FALSE(root.empty());
    drive_map_reset();
    map(0, DriveKind::Floppy, "A");
    map(2, DriveKind::Fixed, "C");
    dos_set_drive(0);
    script_env::clear_store();
    link_compile_state();
    insert_var("SIMULATE", VAR_INTEGER, 0);
    insert_var("REQUIRES_HARDDISK", VAR_INTEGER, 0);
    insert_var("@ASSUMEHARDDISK", VAR_INTEGER, 0);
    insert_var("@IMMEDIATE", VAR_INTEGER, 0);
    insert_var("@SCRIPTFILE", VAR_QSTRING, VAR_READ_ONLY);
    insert_var("@TRUE", VAR_INTEGER, VAR_READ_ONLY)->value = 1;
    context.name_var = insert_var("@NAME", VAR_QSTRING, 0);
    context.version_var = insert_var("@VERSION", VAR_QSTRING, 0);
    context.subdir_var = insert_var("@SUBDIR", VAR_DIR, 0);
    context.indrive_var = insert_var("@INDRIVE", VAR_DRIVE, 0);
    context.outdrive_var = insert_var("@OUTDRIVE", VAR_DRIVE, 0);
    reports_set_script_source(nullptr, nullptr);
    reports_set_key_wait([] {});
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(""));
    drive_table_reset();
    init_drive_table();
    reset_reader();
    link_report_script();
    drop_pending_token();
    statements_reset();
    write("A/DISK.ID", "Produkt\r\n1.0\r\nDisk 1\r\n");
  }

  void TearDown() override {
    if (compile_script_handle() >= 0) dos_close(compile_script_handle());
    reports_set_script_source(nullptr, nullptr);
    drive_map_reset();
    script_env::remove_scratch(root);
  }

  // Back to the state SetUp leaves: the next case of a table starts as a new run, also
  // after a run that ended.
  void fresh() {
    TearDown();
    SetUp();
  }

  std::string map(int drive, DriveKind kind, const std::string& name) {
    return script_env::map_drive(root, drive, kind, name);
  }
  void write(const std::string& rel, const std::string& content) { script_env::write_file(root, rel, content); }
  static void keys(const std::string& text) { script_env::load_keys(text); }

  // The project block most scripts start with.
  static std::string project(const std::string& extra = "") {
    return "@DEFINEPROJECT\n @NAME = \"Produkt\"\n @VERSION = \"1.0\"\n @OUTDRIVE = C\n"
           " @SUBDIR = \"\\\\PROG\"\n" + extra + "@ENDPROJECT\n";
  }
  // Writes the script as A:\DORVANT.DAT, opens it as the program does and runs the pass.
  void run(const std::string& text) {
    write("A/DORVANT.DAT", text);
    char path[] = "A:\\DORVANT.DAT";
    open_data(&context, path);
    context.indrive_var->small = 'A';
    compile(&context);
  }

  static Variable* var(const char* name) { return lookup_var(name); }
  static int32_t integer(const char* name) { return lookup_or_fail(name)->value; }
  static std::string text(const char* name) {
    Variable* v = lookup_or_fail(name);
    return v->text ? v->text : "";
  }
  static std::string row(int r) { return script_env::screen_row(r); }
  static std::string screen() { return script_env::screen_text(); }
};

using CompileEnd = CompileTest;
