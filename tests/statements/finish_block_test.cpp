// The finish block: it runs only after @FINISH, reads on where the pass stopped, jumps
// only inside itself, waits at @PAUSE and goes on when @EXECUTE cannot start a program.
#include "common/run_end.h"
#include "compile_fixture.h"

#include "screen/prompt.h"
#include "statements/finish.h"
#include "statements/state.h"

namespace {

class FinishTest : public CompileTest {
 protected:
  void TearDown() override {
    if (statements.finish.handle >= 0) dos_close(statements.finish.handle);
    CompileTest::TearDown();
  }
  void finish(const std::string& block) {
    run(project() + "vorher:\n@FINISH\n" + block);
    run_finish(&context);
  }
};
using FinishEnd = FinishTest;

TEST_F(FinishTest, NothingRunsWithoutFinish) {
  run(project());
  run_finish(&context);
  EXPECT_FALSE(statements.finish.done);
}

TEST_F(FinishTest, LocalGotoSkipsAndPauseWaits) {
  keys("{Enter}{F1}");  // an extended key at the second pause is read whole
  finish("Text @NAME\n@PAUSE\n@GOTO Weiter\n@UNBEKANNT\nweiter:\n@PAUSE\n@ENDFINISH\n");
  EXPECT_EQ(key_available(), 0);
  EXPECT_EQ(statements.finish.handle, -1);
  ASSERT_NE(var("LABEL_WEITER"), nullptr);
  EXPECT_EQ(var("LABEL_WEITER")->small, TOK_FINISH);
  run_finish(&context);  // at most once
}

TEST_F(FinishTest, ExecuteThatCannotStartGoesOn) {
  keys("{Enter}{Enter}");
  finish("@EXECUTE(\"C:\\\\NICHTDA.COM TEXT.TXT\")\n@EXECUTE \"C:\\\\NICHTDA.COM\", \"X\"\n@ENDFINISH\n");
  EXPECT_EQ(key_available(), 0);  // each failure waited for a key
}

TEST_F(FinishEnd, ErrorsInTheBlock) {
  const struct {
    const char* block;
    const char* report;
  } cases[] = {
      {"@GOTO vorher\n@ENDFINISH\n", "Cannot use @Goto to exit the @Finish block"},
      {"@GOTO nirgends\n@ENDFINISH\nnirgends:\n", "No destination for local @Goto inside @Finish block"},
      {"@GOTO Nirgends\n", "@Goto\\(\\) label \"Nirgends\" not found"},
      {"Text ohne Ende\n", "\"Dateiende\"\n\nwar unerwartet"},
      {"@EXECUTE 42\n@ENDFINISH\n", "\"Ein Betriebssystem Kommando\"\n\nwar erwartet"},
      {"@ENDPROJECT\n@ENDFINISH\n", "\"@ENDPROJECT\"\n\nwar unerwartet"},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_RUN_END(finish(c.block), 1, c.report) << c.block;
  }
  fresh();
  keys("{Esc}x");  // Esc at @PAUSE ends the installation
  EXPECT_RUN_END(finish("@PAUSE\n@ENDFINISH\n"), 3, "");
}

}  // namespace
