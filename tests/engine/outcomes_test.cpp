// What the install phase records for the run report reaches the report one record at a
// time: a directory made renders that directory alone, never the parts before it again,
// so that a run of many directories costs the same per directory as a run of a few.
#include "engine/outcomes.h"

#include <vector>

#include "engine/engine_fixture.h"
#include "platform/report.h"

namespace {
int full_renders = 0, head_renders = 0;
std::vector<size_t> dirs_rendered;
}  // namespace

TEST_F(EngineTest, EachDirectoryMadeRendersOnlyItself) {
  start({"--drive", "C=" + dir("C"), "--report", root_ + "/report.json"});
  report_set_links({[] { ++full_renders; }, [] { ++head_renders; }, [](size_t) {},
                    [](size_t i) { dirs_rendered.push_back(i); }});
  size_t before = outcome_dirs().size();
  for (int i = 0; i < 50; ++i) outcome_dir(("C:\\D" + std::to_string(i)).c_str());
  EXPECT_EQ(head_renders, 0);
  EXPECT_EQ(full_renders, 0);
  ASSERT_EQ(dirs_rendered.size(), 50u);
  for (size_t i = 0; i < 50; ++i) EXPECT_EQ(dirs_rendered[i], before + i);
  report_set_links({});
}
