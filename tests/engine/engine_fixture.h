// Shared fixture of the engine tests: scratch host directories mapped as DOS drives,
// a fresh screen, a key queue and the --trace file that keeps what a prompt showed
// (also by a run that ended).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "common/run_end.h"
#include "common/script_env.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = script_env::make_scratch("engine");
    ASSERT_FALSE(root_.empty());
  }
  void TearDown() override { script_env::remove_scratch(root_); }

  // A host directory under the scratch root (created).
  std::string dir(const std::string& name) { return script_env::host_dir(root_, name); }
  // A host file of n bytes.
  void file(const std::string& rel, size_t n) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << std::string(n, 'x');
  }

  // Maps drives with host options (--drive C=..., --size ...) and starts a fresh screen
  // with the keys queued.
  void start(const std::vector<std::string>& options, const std::string& keys = "") {
    ASSERT_NO_FATAL_FAILURE(script_env::configure(options, root_ + "/trace.txt"));
    ASSERT_NO_FATAL_FAILURE(script_env::start_screen(keys));
    reports_use_windows(true);
  }

  // Everything the screen showed at key waits so far, as UTF-8 text.
  std::string trace() { return script_env::read_file(root_ + "/trace.txt"); }

  std::string root_;
};

// Abort paths end the program through the abort notice with the user-abort code 3.
#define EXPECT_ABORTS(statement) EXPECT_RUN_END(statement, 3, "")
// A report after which the installation cannot go on: code 1, whatever key ended it.
#define EXPECT_FAILS(statement) EXPECT_RUN_END(statement, 1, "")
