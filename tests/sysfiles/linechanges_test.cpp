// The line counts of a system-file edit: lines added, replaced and removed between the
// old file and the new one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysfiles/sysfiles.h"

namespace {

// Lines that differ between two matched lines are paired off as replaced, and only the surplus
// counts as added or removed. With B turned into X and Y, one line is replaced and one added; with
// A and B turned into X, one is replaced and one removed.
TEST(LineChanges, Cases) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* what;
    Lines old_lines, new_lines;
    unsigned added, replaced, removed;
  } cases[] = {
      {"the same lines", {"A", "B"}, {"A", "B"}, 0, 0, 0},
      {"a new file", {}, {"A", "B", "C"}, 3, 0, 0},
      {"a line added at the end", {"A", "B"}, {"A", "B", "C"}, 1, 0, 0},
      {"a line changed in the middle", {"A", "B", "C"}, {"A", "X", "C"}, 0, 1, 0},
      {"a line removed", {"A", "B", "C"}, {"A", "C"}, 0, 0, 1},
      {"two lines changed apart and one added", {"A", "B", "C", "D"}, {"X", "B", "Y", "D", "E"}, 1, 2, 0},
      {"two lines for one", {"A", "B", "C"}, {"A", "X", "Y", "C"}, 1, 1, 0},
      {"a repeated line stays matched",
       {"REM", "PATH C:\\DOS", "REM"},
       {"REM", "PATH C:\\DOS;C:\\T", "REM", "SET T=1"},
       1, 1, 0},
      {"everything replaced", {"A", "B"}, {"X"}, 0, 1, 1},
  };
  for (const auto& c : cases) {
    // No row expects 9, so a count that the function leaves unwritten makes the case fail.
    unsigned added = 9, replaced = 9, removed = 9;
    count_line_changes(c.old_lines, c.new_lines, &added, &replaced, &removed);
    EXPECT_EQ(added, c.added) << c.what;
    EXPECT_EQ(replaced, c.replaced) << c.what;
    EXPECT_EQ(removed, c.removed) << c.what;
  }
}

}  // namespace
