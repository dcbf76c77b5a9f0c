// Scratch host directories mapped as drives, for the platform's file-system tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/drivemap.h"

// Gives tests two views of one temporary host tree: directly through ScratchDir, and as a DOS
// drive once configure has mapped it. Tests usually fill the tree, map it, then compare what
// dos_slurp and dos_put do with the host's files. The tree is deleted when its ScratchDir is
// destroyed.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char tmpl[] = "/tmp/dorvant-fs-XXXXXX";
    // mkdtemp fills in the X's in place, so the template must be a writable array.
    path = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string sub(const std::string& rel) const {
    std::string p = path + "/" + rel;
    std::system(("mkdir -p '" + p + "'").c_str());
    return p;
  }
  void write(const std::string& rel, const std::string& data) const {
    // The temporary stream closes with this statement, which flushes the data; parent directories
    // must already exist.
    std::ofstream(path + "/" + rel, std::ios::binary) << data;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& rel) const {
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as existing.
    return lstat((path + "/" + rel).c_str(), &st) == 0;
  }
};

// Applies host options; fails the test on a usage error.
inline std::vector<std::string> configure(const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  std::string error;
  EXPECT_EQ(platform_configure(args, &argv, &error), 0) << error;
  return argv;
}

// Reads a whole DOS file, "" (and a failure) when it cannot be opened.
inline std::string dos_slurp(const char* path) {
  int h = dos_open(path, DOS_READ);
  EXPECT_GE(h, 0) << path;
  if (h < 0) return "";
  std::string out;
  char buf[256];
  int32_t n;
  while ((n = dos_read(h, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  dos_close(h);
  return out;
}

// Returns dos_write's result, 3 for "abc", or -1 when the create fails.
inline int dos_put(const char* path, const std::string& data) {
  int h = dos_create(path, 0);
  if (h < 0) return -1;
  int32_t n = dos_write(h, data.data(), uint32_t(data.size()));
  dos_close(h);
  return n;
}
