// The project block: its settings and the checks at @ENDPROJECT (the errors are in
// compile_pass_test.cpp).
#include "compile_fixture.h"

namespace {

TEST_F(CompileTest, ProjectSettings) {
  run(project(" @GROUP = \"x\"\n @VERIFY\n @GROUP = \"ab\"\n @REQUIRES 2M\n @IF (0) @TERSE @ENDIF\n"));
  ASSERT_NE(context.selected_groups, nullptr);
  EXPECT_STREQ(context.selected_groups, "AB");  // flushed, then each letter upper-cased
  EXPECT_EQ(context.flags, PROJECT_VERIFY);
  EXPECT_EQ(context.required_space, 2048000u);
  EXPECT_EQ(text("@NAME"), "Produkt");
  EXPECT_EQ(text("@SUBDIR"), "\\PROG\\");
  EXPECT_EQ(integer("REQUIRES_HARDDISK"), 0);
}

TEST_F(CompileTest, ProjectRequiresHardDiskAndTerse) {
  run(project(" @TERSE\n @REQUIRES @HardDisk\n"));
  EXPECT_EQ(context.flags, PROJECT_TERSE);
  EXPECT_EQ(context.required_space, 0u);
  EXPECT_EQ(context.selected_groups, nullptr);
  EXPECT_EQ(integer("REQUIRES_HARDDISK"), 1);
  EXPECT_EQ(integer("@ASSUMEHARDDISK"), 1);
}

TEST_F(CompileTest, ProjectLeftByGotoSkipsItsChecks) {
  run("@DEFINEPROJECT\n@OUTDRIVE = C\n@GOTO weiter\n@ENDPROJECT\nweiter:\n");
  EXPECT_EQ(context.outdrive_var->small, 'C');
}

}  // namespace
