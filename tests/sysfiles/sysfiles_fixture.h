// Shared fixture of the system file editor tests: the compile-pass fixture (A: a floppy
// with the script, C: a fixed disk and the boot drive) with @BOOTDRIVE registered. A
// case writes the old files on C:, runs a script with the change blocks and then the
// editors, and reads back what is on C:.
#pragma once
#include "builtins/machine.h"
#include "statements/compile_fixture.h"
#include "statements/syschanges.h"
#include "sysfiles/sysfiles.h"

class SysfilesTest : public CompileTest {
 protected:
  std::string c_root;

  void SetUp() override {
    CompileTest::SetUp();
    c_root = root + "/C";
    insert_builtin("@BOOTDRIVE", VAR_DRIVE, bootdrive_handler);
    sysfiles_reset();
    set_viewport(1, 1, 23, 78);  // the program's viewport inside the screen frame
  }

  std::string c_file(const std::string& name) { return script_env::read_file(c_root + "/" + name); }
  bool c_exists(const std::string& name) { return std::filesystem::exists(c_root + "/" + name); }
  void put_c(const std::string& name, const std::string& content) { write("C/" + name, content); }

  // Runs the script's pass and then both editors, with these keys for their prompts.
  void edit(const std::string& blocks, const std::string& key_text = "") {
    run(project() + blocks);
    if (!key_text.empty()) keys(key_text);
    edit_autoexec(&context);
    edit_config(&context);
  }
};

using SysfilesDeath = SysfilesTest;
