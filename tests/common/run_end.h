// Runs a piece of the program inside the program's one boundary and gives back how it
// ended: the exit code and the texts it ends with on stderr, with what it wrote to
// stderr on the way. What the end leaves behind is put back through its owners'
// functions (the exit path, the console's exit messages), so that a test goes on, or
// the next one starts, as if no run had ended.
#pragma once
#include <gtest/gtest.h>

#include <regex.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/exit.h"
#include "platform/cp437.h"
#include "platform/dos.h"

struct RunEnd {
  int code = -1;                      // -1: the piece returned without ending the program
  std::vector<std::string> messages;  // the texts the run ends with on stderr
  std::string err;                    // what it wrote to stderr before it ended

  bool ended() const { return code >= 0; }
  // Everything a user would have seen on stderr: the direct output, then the messages
  // (as the host shows them).
  std::string text() const {
    std::string all = err;
    for (const std::string& m : messages) all += cp437_to_host_text(m) + "\n";
    return all;
  }
};

namespace run_end_detail {

// Stderr (the descriptor) into a temporary file while alive.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(nullptr);
    file_ = std::tmpfile();
    saved_ = dup(STDERR_FILENO);
    if (file_ && saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
  }
  std::string finish() {
    std::fflush(nullptr);
    std::string text;
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    if (file_) {
      std::rewind(file_);
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
      std::fclose(file_);
      file_ = nullptr;
    }
    return text;
  }
  ~StderrCapture() { finish(); }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace run_end_detail

// Runs body inside the boundary; the process goes on whatever the body does to end it.
template <class Body>
RunEnd run_to_end(Body&& body) {
  run_end_detail::StderrCapture capture;
  ProgramEnd end = dos_protected(body);
  RunEnd result;
  result.err = capture.finish();
  result.code = end.code;
  result.messages = std::move(end.messages);
  exit_reset();
  dos_forget_end();
  return result;
}

// The run ends with code, and what it shows on stderr matches regex (a POSIX extended
// expression, searched for, as a death test matches its child's stderr).
inline ::testing::AssertionResult run_ended_with(const RunEnd& end, int code, const std::string& regex) {
  if (!end.ended()) return ::testing::AssertionFailure() << "the run did not end (stderr: " << end.err << ")";
  if (end.code != code)
    return ::testing::AssertionFailure() << "the run ended with " << end.code << ", not " << code
                                         << " (stderr: " << end.text() << ")";
  if (regex.empty()) return ::testing::AssertionSuccess();
  regex_t compiled;
  if (regcomp(&compiled, regex.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
    return ::testing::AssertionFailure() << "not a regular expression: " << regex;
  std::string text = end.text();
  bool found = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&compiled);
  if (!found) return ::testing::AssertionFailure() << "stderr does not match \"" << regex << "\": " << text;
  return ::testing::AssertionSuccess();
}

// The statement ends the program with code, its stderr matching regex.
#define EXPECT_RUN_END(statement, code, regex) \
  EXPECT_TRUE(run_ended_with(run_to_end([&] { statement; }), (code), (regex)))
