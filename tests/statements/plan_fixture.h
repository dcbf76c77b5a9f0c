// Shared fixture of the plan tests (disk blocks, file entries, the plan check and the
// plan JSON): a floppy A: and a fixed disk C: in scratch host directories (more
// drives and --size through machine()), the variables the plan reads, an empty
// InstallContext, and a script on S:\T.DAT (a drive of its own, so that it takes no room
// on the drives the plan writes to). Window texts shown at key waits
// are kept in a --trace file, also by a run that ended.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/run_end.h"
#include "common/script_env.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "script/script.h"
#include "script/store.h"
#include "statements/compile.h"
#include "statements/disk.h"
#include "statements/file.h"

class PlanTest : public ::testing::Test {
 protected:
  std::string root;
  int handle = -1;
  InstallContext context{};
  std::string a_media = "a";  // host directories of the media of A: under root, comma-separated

  void SetUp() override {
    script_env::hook_console_at_exit();
    root = script_env::make_scratch("plan");
    ASSERT_FALSE(root.empty());
    script_env::host_dir(root, "a");
    script_env::host_dir(root, "c");
    script_env::host_dir(root, "s");
  }

  void TearDown() override {
    if (handle >= 0) dos_close(handle);
    reports_set_script_source(nullptr, nullptr);
    script_env::remove_scratch(root);
  }

  // Maps A: (floppy) and C: (fixed) plus the extra host options, queues the keys and
  // starts with a fresh store, drive table and plan. Output to C:\PROD\ by default.
  void machine(const std::vector<std::string>& extra = {}, const std::string& keys = "") {
    std::string media;
    for (size_t start = 0; start <= a_media.size();) {
      size_t comma = a_media.find(',', start);
      if (comma == std::string::npos) comma = a_media.size();
      std::string name = a_media.substr(start, comma - start);
      script_env::host_dir(root, name);
      media += (media.empty() ? "" : ",") + root + "/" + name;
      start = comma + 1;
    }
    std::vector<std::string> options = {"--floppy", "A=" + media, "--drive", "C=" + root + "/c",
                                        "--drive", "S=" + root + "/s", "--start", "C:\\"};
    options.insert(options.end(), extra.begin(), extra.end());
    ASSERT_NO_FATAL_FAILURE(script_env::configure(options, root + "/trace.txt"));
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(keys));
    reports_set_script_source([] { return "S:\\T.DAT"; }, nullptr);
    reports_set_key_wait([] {});

    script_reset();
    insert_var("SIMULATE", VAR_INTEGER, 0);
    insert_var("@SCRIPTFILE", VAR_QSTRING, VAR_READ_ONLY);
    insert_var("REQUIRES_HARDDISK", VAR_INTEGER, 0);
    insert_var("@ASSUMEHARDDISK", VAR_INTEGER, 0);
    insert_var("@IMMEDIATE", VAR_INTEGER, 0);
    insert_var("@OUTDRIVE", VAR_DRIVE, 0)->small = 'C';
    insert_var("@INDRIVE", VAR_DRIVE, 0)->small = 'A';
    var_set_text(insert_var("@SUBDIR", VAR_DIR, 0), "\\PROD\\");
    var_set_text(insert_var("@NAME", VAR_QSTRING, 0), "Produkt");
    var_set_text(insert_var("@VERSION", VAR_QSTRING, 0), "1.0");

    drive_table_reset();
    init_drive_table();
    context = InstallContext{};
    statements_reset();
    drop_pending_token();
  }

  void set_int(const char* name, int32_t value) { lookup_or_fail(name)->value = value; }

  // A host file of n bytes under the scratch root.
  void host_file(const std::string& rel, size_t n) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
    std::ofstream(root + "/" + rel, std::ios::binary) << std::string(n, 'x');
  }

  // Makes text the script being read.
  void script(const std::string& text) { script_env::open_script(&handle, root + "/s/T.DAT", "S:\\T.DAT", text); }

  // Runs every @DEFINEDISK block of the text through get_disk; other statements of the
  // top level are not expected. Returns the last result of get_disk.
  int disks(const std::string& text) {
    script(text);
    int result = 0;
    for (;;) {
      int t = get_token(&context, 1);
      if (t != TOK_DEFINEDISK) {
        unget_token(t);
        return result;
      }
      result = get_disk(&context);
    }
  }

  // Everything the screen showed at key waits so far, as UTF-8 text.
  std::string trace() { return script_env::read_file(root + "/trace.txt"); }

  // The n-th record (0-based) of the first disk.
  FileRecord* file(int n, DiskRecord* disk = nullptr) {
    FileRecord* f = (disk ? disk : context.disks)->files;
    while (f && n--) f = f->next;
    return f;
  }
};

using PlanEnd = PlanTest;

// A syntax error report: its verdict line and the quoted text.
#define EXPECT_SYNTAX_ERROR(statement, regex) \
  EXPECT_RUN_END(statement, 1, regex)
