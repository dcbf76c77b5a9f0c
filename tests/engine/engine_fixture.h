// Shared fixture of the engine tests: scratch host directories mapped as DOS drives,
// a fresh screen, a key queue and the --trace file that keeps what a prompt showed
// (also from inside a death test).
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

#include "driver/reports.h"
#include "platform/bios.h"
#include "platform/config.h"
#include "platform/drives.h"
#include "platform/terminal.h"
#include "screen/window.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dorvant-engine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A host directory under the scratch root (created).
  std::string dir(const std::string& name) {
    std::string path = root_ + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }
  // A host file of n bytes.
  void file(const std::string& rel, size_t n) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << std::string(n, 'x');
  }

  // Maps drives with host options (--drive C=..., --size ...) and starts a fresh screen
  // with the keys queued.
  void start(const std::vector<std::string>& options, const std::string& keys = "") {
    std::vector<std::string> dos_argv;
    std::string error;
    ASSERT_EQ(platform_configure(options, &dos_argv, &error), 0) << error;
    host_config.trace_path = root_ + "/trace.txt";
    ASSERT_TRUE(dump_open(&error)) << error;
    bios_reset();
    ASSERT_TRUE(tty_load_keys(keys, &error)) << error;
    vinit(nullptr);
    reports_use_windows(true);
  }

  // Everything the screen showed at key waits so far, as UTF-8 text.
  std::string trace() {
    std::ifstream in(root_ + "/trace.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root_;
};

// Abort paths end the program through the abort notice with exit code 0.
#define EXPECT_ABORTS(statement) EXPECT_EXIT(statement, ::testing::ExitedWithCode(0), "")
