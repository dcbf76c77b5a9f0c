// What the install phase records for the run report reaches the report one record at a
// time (a directory made renders that directory alone, never the parts before it again,
// so that a run of many directories costs the same per directory as a run of a few), and
// at the moment it becomes true.
#include "engine/outcomes.h"

#include <csignal>
#include <vector>

#include "engine/engine_fixture.h"
#include "engine/plan.h"
#include "platform/dos.h"
#include "platform/outfile.h"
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

// The output file's end and its record as installed come together: a signal right after
// the end (the file complete on disk, no longer taken back) finds it installed in the
// report, before the install phase has told its outcome.
TEST_F(EngineTest, AFileIsInstalledInTheReportAsItsOutputEnds) {
  start({"--drive", "C=" + dir("C"), "--report", root_ + "/report.json"});
  link_outcomes();
  report_set_links({[] {}, [] {}, [](size_t i) {
                      report_set_file(i, std::string("{\"status\": \"") + outcome_name(outcome_files()[i].outcome) + "\"}");
                    }, [](size_t) {}});
  report_truncate_files(0);
  char name[] = "X.TXT";
  FileRecord record{};
  record.name = name;
  int handle = dos_create("C:\\X.TXT", 0);
  ASSERT_GE(handle, 0);
  dos_output_begin(handle, "C:\\X.TXT", -1);
  size_t entry = outcome_files().size();
  outcome_begin(&record, "C:\\X.TXT");
  ASSERT_EQ(dos_write(handle, "data", 4), 4);
  dos_close(handle);
  dos_output_end();
  ASSERT_LT(entry, outcome_files().size());
  EXPECT_EQ(outcome_files()[entry].outcome, FileOutcome::installed);
  report_write_on_signal(SIGTERM);
  std::ifstream in(root_ + "/report.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("{\"status\": \"installed\"}"), std::string::npos) << text.str();
  report_set_links({});
}
