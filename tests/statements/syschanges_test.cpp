// The @SETAUTOEXEC and @SETCONFIG blocks: what they record, their errors and limits.
#include "common/run_end.h"
#include "compile_fixture.h"
#include "base/memory.h"
#include "statements/syschanges.h"

namespace {

// Collects the node texts of one SET change in list order, so comparing the whole vector checks
// number, order and text at once. s must not be null; callers assert that first.
std::vector<std::string> nodes(const SetChange* s) {
  std::vector<std::string> out;
  for (const ValueNode* n = s->first_node; n; n = n->next) out.emplace_back(n->text);
  return out;
}

// Joins n copies of piece. The limit cases use it to step just past a maximum, such as 357 PATH
// nodes where 356 are allowed or 510 devices where 509 are.
std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Each call moves the cursor past one node and returns that node as a string the caller must free.
// The empty element between the two semicolons and the blanks around D:\BIN never reach the
// result.
TEST(SplitPathNode, SkipsEmptyAndJunkElements) {
  const char* cursor = "C:\\TOOLS;;  D:\\BIN  ;";
  std::vector<std::string> found;
  while (char* node = split_path_node(&cursor)) {
    found.emplace_back(node);
    EMemFree(&node);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"C:\\TOOLS", "D:\\BIN"}));
  // The quotes around a node are taken off. What follows holds only blanks and semicolons, so the
  // next call returns null instead of an empty string.
  cursor = "\"C:\\PROGRA~1\\X\" ; ;;";
  char* node = split_path_node(&cursor);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node, "C:\\PROGRA~1\\X");
  EMemFree(&node);
  EXPECT_EQ(split_path_node(&cursor), nullptr);
}

// Two blocks in one script, each with its own @PATH. That is allowed, while a second @PATH inside
// the same block ends the run (see SystemFileBlockErrors).
TEST_F(CompileTest, AutoexecBlockRecordsItsChanges) {
  run(project() +
      "@SETAUTOEXEC\n@PATH \"C:\\\\OLD\"\n@ENDAUTOEXEC\n"
      "@SETAUTOEXEC\n@PATH = \"C:\\\\TOOLS;;  D:\\\\BIN  ;\"\n"
      "@SETAPPEND(\"INCLUDE\", \"C:\\\\INC;D:\\\\INC\")\n@SETREPLACE(\"TEMP\", \"C:\\\\TMP;X\")\n"
      "@VERBATIM \"SETUP\"\n@TERSE\n@IF (0) @VERBATIM \"NO\" @ENDIF\n@ENDAUTOEXEC\n");
  AutoexecChanges* a = context.autoexec_changes;
  ASSERT_NE(a, nullptr);
  // C:\OLD from the first block is gone: the nodes of the later @PATH take index 0 onwards, and a
  // null entry ends the array.
  EXPECT_STREQ(a->path_nodes[0], "C:\\TOOLS");
  EXPECT_STREQ(a->path_nodes[1], "D:\\BIN");
  EXPECT_EQ(a->path_nodes[2], nullptr);
  EXPECT_STREQ(a->verbatim[0], "SETUP");
  EXPECT_EQ(a->verbatim[1], nullptr);
  // Neither block names a mode, so this is the default.
  EXPECT_EQ(a->mode, TOK_SCREENPROTO);
  EXPECT_EQ(a->flags & SYSCHANGE_VERBOSE, 0);
  ASSERT_NE(a->set_changes, nullptr);
  EXPECT_EQ(a->set_changes->kind, TOK_SETAPPEND);
  // @SETAPPEND splits its value at the semicolon into two nodes, whereas @SETREPLACE below keeps
  // "C:\TMP;X" as a single one.
  EXPECT_EQ(nodes(a->set_changes), (std::vector<std::string>{"C:\\INC", "D:\\INC"}));
  ASSERT_NE(a->set_changes->next, nullptr);
  EXPECT_EQ(nodes(a->set_changes->next), (std::vector<std::string>{"C:\\TMP;X"}));
}

// The second block sets only @BUFFERS and a device. @FILES = 30 survives from the first block, but
// the drive letter, the @OVERWRITE mode and the device list start over, so A.SYS and C.SYS are
// gone.
TEST_F(CompileTest, ConfigBlocksKeepFilesAndRestartDevices) {
  run(project() +
      "@SETCONFIG\n@OVERWRITE\n@FILES = 30\n@LASTDRIVE = k\n@DEVICE = \"A.SYS\"\n@DEVICE = \"C.SYS\"\n@ENDCONFIG\n"
      "@SETCONFIG\n@BUFFERS = 20\n@DEVICE = \"B.SYS\"\n@ENDCONFIG\n");
  ConfigChanges* c = context.config_changes;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->files_wanted, 30);
  EXPECT_EQ(c->buffers_wanted, 20);
  EXPECT_EQ(c->lastdrive, 0);
  EXPECT_EQ(c->mode, TOK_SCREENPROTO);
  EXPECT_STREQ(c->devices[0], "B.SYS");
  EXPECT_EQ(c->devices[1], nullptr);
}

// Each row opens a block and then makes one mistake. Most rows leave the block open, since the run
// ends at the mistake with status 1.
TEST_F(CompileEnd, SystemFileBlockErrors) {
  const std::string p = project();
  const std::string a = p + "@SETAUTOEXEC\n";
  const std::string c = p + "@SETCONFIG\n";
  const struct {
    std::string script;
    const char* report;
  } cases[] = {
      {a + "@SETREPLACE(\"Path\", \"X\")\n", "Don't use an @Set... on the PATH variable"},
      {a + "@VERBATIM \"set X=1\"\n", "Do not use @Verbatim for SET commands"},
      {a + "@VERBATIM \"PATH C:\\\\X\"\n", "Do not use @Verbatim for PATH commands"},
      {a + "@PATH \"C:\\\\A\"\n@PATH \"C:\\\\B\"\n", "only 1 PATH command allowed"},
      {a + "@PATH 12\n", "\"=\""},
      {a + "@PATH = 12\n", "a PATH node"},
      {a + "@VERBATIM =\n@ENDAUTOEXEC\n", "a quoted text string"},
      {a + repeat("@VERBATIM \"X\"\n", 255), "only 255 @VERBATIM commands allowed"},
      {a + "@PATH \"" + repeat("A;", 357) + "\"\n", "only 356 PATH nodes allowed"},
      {a + "@FILES = 30\n", "@FILES"},
      {c + "@FILES = 7\n", "7 is too low for @Files"},
      {c + "@BUFFERS = 100\n", "100 is too high for @Buffers"},
      {c + "@LASTDRIVE = 5\n", "5 as a parameter to @LASTDRIVE"},
      {c + "@DEVICE = 5\n", "ein DEVICE Name"},
      {c + repeat("@DEVICE = \"A.SYS\"\n", 510), "only 509 @DEVICE lines allowed"},
  };
  for (const auto& k : cases) {
    fresh();
    // The label is cut to 200 characters because the limit rows are long: 510 @DEVICE lines alone
    // make more than 9000.
    EXPECT_RUN_END(run(k.script), 1, k.report) << k.script.substr(0, 200);
  }
}

// A text of 128 characters is one too long. Its report waits for a key, so Esc has to be queued
// before the run.
TEST_F(CompileTest, LongVerbatimLineIsReportedAndSkipped) {
  keys("{Esc}");
  run(project() + "@SETAUTOEXEC\n@VERBATIM \"" + std::string(128, 'x') + "\"\n@VERBATIM \"" +
      std::string(127, 'y') + "\"\n@ENDAUTOEXEC\n");
  ASSERT_NE(context.autoexec_changes, nullptr);
  // The rejected line takes no slot: the text of 127 characters, the longest accepted, lands at
  // index 0.
  EXPECT_EQ(std::string(context.autoexec_changes->verbatim[0]), std::string(127, 'y'));
  EXPECT_EQ(context.autoexec_changes->verbatim[1], nullptr);
}

}  // namespace
