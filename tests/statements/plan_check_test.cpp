// The plan check before installing: output paths of planned records, the recount of
// bytes the plan overwrites, and the free-space check per drive or against the
// project's stated requirement.
#include <string>

#include "common/run_end.h"
#include "engine/plancheck.h"
#include "statements/plan_fixture.h"

namespace {

using PlanCheck = PlanTest;
using PlanCheckEnd = PlanTest;

TEST_F(PlanCheck, OutputPaths) {
  machine({"--drive", "D=" + root + "/c"});
  disks("@DEFINEDISK @LABEL = \"D\"\n"
        "@FILE ONE\n"
        "@FILE TWO @OUT SUB\\2.EXE\n"
        "@FILE THREE @OUT D:\\X\\3.EXE\n"
        "@ENDDISK");
  const char* expected[] = {"C:\\PROD\\ONE", "C:\\PROD\\SUB\\2.EXE", "D:\\X\\3.EXE"};
  char path[260];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(build_output_path(&context, file(i), path, sizeof path));
    EXPECT_STREQ(path, expected[i]);
  }
  EXPECT_FALSE(build_output_path(&context, file(2), path, 5));
  EXPECT_STREQ(path, "");
  // The terminator must fit too.
  EXPECT_TRUE(build_output_path(&context, file(1), path, 18));
  EXPECT_STREQ(path, "C:\\PROD\\SUB\\2.EXE");
  EXPECT_FALSE(build_output_path(&context, file(1), path, 17));
}

TEST_F(PlanCheck, RecountFindsExistingFiles) {
  host_file("c/PROD/OLD.EXE", 5000);
  host_file("c/PROD/HELP.DLL", 100);
  host_file("a/X.EXE", 300);
  machine({"--size", "A=1440K"});
  disks("@DEFINEDISK @LABEL = \"D\"\n"
        "@FILE OLD.EXE @SIZE 6000\n"
        "@BEGINLIB DATA @FILE HELP.DLL @FILE NEW.DLL @ENDLIB\n"
        "@FILE X.EXE @OUT A:\\X.EXE\n"
        "@ENDDISK");
  recount(&context, -1);
  EXPECT_EQ(drive_table(2).bytes_overwritten, 5100u);
  // All drives at once: the floppy's files only count for its current label, which a
  // recount of all drives does not follow.
  EXPECT_EQ(drive_table(0).current_out_disk->overwritten, 0u);
  recount(&context, 0);
  EXPECT_EQ(drive_table(0).current_out_disk->overwritten, 300u);
  EXPECT_EQ(drive_table(2).bytes_overwritten, 5100u);  // other drives untouched
}

// C: holds OLD.EXE (5000 bytes) that the plan overwrites; the plan needs the free
// bytes plus those 5000, and one byte more.
std::string needing(uint32_t bytes) {
  return "@DEFINEDISK @LABEL = \"D\" @FILE OLD.EXE @SIZE 6000 @FILE NEW.EXE @SIZE " +
         std::to_string(bytes - 6000) + " @ENDDISK";
}

TEST_F(PlanCheck, ExactlyEnoughRoomPasses) {
  host_file("c/PROD/OLD.EXE", 5000);
  machine({"--size", "C=20000"});
  uint32_t free_bytes = static_cast<uint32_t>(drive_table(2).free_size);
  disks(needing(free_bytes + 5000));
  plan_check(&context);
  EXPECT_EQ(drive_table(2).bytes_overwritten, 5000u);
}

TEST_F(PlanCheckEnd, NotEnoughRoomEndsTheInstallation) {
  host_file("c/PROD/OLD.EXE", 5000);
  machine({"--size", "C=20000"});
  uint32_t free_bytes = static_cast<uint32_t>(drive_table(2).free_size);
  EXPECT_RUN_END(
      {
        machine({"--size", "C=20000"}, "{Esc}{Enter}");
        disks(needing(free_bytes + 5001));
        plan_check(&context);
      }, 1, "");
  std::string t = trace();
  EXPECT_NE(t.find("Das Laufwerk C: hat nicht gen\xC3\xBCgend freien Platz."), std::string::npos) << t;
  EXPECT_NE(t.find("Es mu\xC3\x9F mindestens " + std::to_string(free_bytes + 5001) +
                   " Bytes freien Speicher haben."),
            std::string::npos);
  EXPECT_NE(t.find("Das Laufwerk C: hat zur Zeit nur " + std::to_string(free_bytes) + " Bytes frei,"),
            std::string::npos);
  EXPECT_NE(t.find("plus 5000 Bytes der Dateien, die \xC3\xBC" "berschrieben werden."), std::string::npos);
}

// A stated requirement is checked on the output drive only; files elsewhere and
// floppies (unless a hard disk is required) are left to the install phase.
TEST_F(PlanCheck, WhatIsChecked) {
  machine({"--drive", "D=" + root + "/a", "--size", "D=1000", "--size", "C=100K"});
  context.required_space = 50000;
  disks("@DEFINEDISK @LABEL = \"D\" @FILE BIG @OUT D:\\BIG @ENDDISK");
  plan_check(&context);

  machine({"--size", "A=1000"});
  disks("@DEFINEDISK @LABEL = \"D\" @FILE BIG @SIZE 5000 @OUT A:\\BIG @ENDDISK");
  plan_check(&context);
}

TEST_F(PlanCheckEnd, ChecksThatFail) {
  // The stated requirement against the output drive.
  EXPECT_RUN_END(
      {
        machine({"--size", "C=100K"}, "{Esc}{Enter}");
        context.required_space = 200000;
        disks("@DEFINEDISK @LABEL = \"D\" @FILE ONE @ENDDISK");
        plan_check(&context);
      }, 1, "");
  EXPECT_NE(trace().find("mindestens 200000 Bytes"), std::string::npos) << trace();
  // A floppy output drive when a hard disk is required.
  EXPECT_RUN_END(
      {
        machine({"--size", "A=1000"}, "{Esc}{Enter}");
        set_int("REQUIRES_HARDDISK", 1);
        disks("@DEFINEDISK @LABEL = \"D\" @FILE BIG @SIZE 5000 @OUT A:\\BIG @ENDDISK");
        plan_check(&context);
      }, 1, "");
  EXPECT_NE(trace().find("Das Laufwerk A: hat nicht gen\xC3\xBCgend freien Platz."), std::string::npos);
}

}  // namespace
