// The plan as JSON: one key per line in a fixed order, records in plan order with
// their resolved output paths, code page texts as UTF-8, and the per-drive counts.
#include <string>

#include "statements/plan_fixture.h"
#include "statements/planjson.h"

namespace {

using PlanJson = PlanTest;

// Each wanted line appears in the text, in this order, as a whole line (indentation
// included).
void expect_lines(const std::string& text, const std::vector<std::string>& wanted) {
  size_t pos = 0;
  for (const std::string& w : wanted) {
    // The newline put in front lets the first line match like any other. The last line matches
    // only if the text ends in a newline. Lines between two wanted ones are skipped.
    size_t at = ("\n" + text).find("\n" + w + "\n", pos);
    ASSERT_NE(at, std::string::npos) << "missing after offset " << pos << ": " << w << "\n" << text;
    // Steps past the leading newline only, because the trailing one also starts the next line. In
    // "{\n}\n" the brace "{" matches at 0 and "}" at 2; continuing behind the whole match, at 3,
    // would miss it.
    pos = at + 1;
  }
}

TEST_F(PlanJson, RecordsInPlanOrder) {
  host_file("c/PROD/OLD.TXT", 700);
  machine({"--size", "A=1440K"});
  // The label is written in code page bytes, 0x94 and 0xE1, and expected below as UTF-8. The
  // literal is split because the "e" would otherwise be read as part of the hex escape.
  disks("@DEFINEDISK @LABEL = \"Gr\x94\xE1" "e \\\"1\\\"\"\n"
        "@FILE OLD.TXT @SIZE 1000 @CRC 4660 @NOOVERWRITE\n"
        "@BEGINLIB DATA @FILE *.HLP @ENDLIB\n"
        "@FILE X @SIZE 5 @OUT \"Erste\":A:\\X\n"
        "@ENDDISK");
  std::string text = plan_json(&context);
  // C: needs 1000 bytes from OLD.TXT alone, as the library member has no @SIZE, and the 700 are
  // the existing host file. The 5 bytes of X count for the floppy labelled "Erste", so
  // bytes_needed of A: stays 0.
  expect_lines(text, {
      "{",
      "  \"project\": {",
      "    \"name\": \"Produkt\",",
      "    \"outdrive\": \"C\",",
      "    \"subdir\": \"\\\\PROD\\\\\",",
      "    \"groups\": null",
      "  \"disks\": [",
      "      \"label\": \"Gr\xC3\xB6\xC3\x9F" "e \\\"1\\\"\",",
      "          \"kind\": \"file\",",
      "          \"name\": \"OLD.TXT\",",
      "          \"output\": \"C:\\\\PROD\\\\OLD.TXT\",",
      "          \"absolute\": false,",
      "          \"out_disk_label\": null,",
      "          \"orig_size\": 1000,",
      "          \"crc\": 4660,",
      "          \"verify_crc\": true,",
      "          \"overwrite\": \"@NOOVERWRITE\"",
      "          \"kind\": \"library\",",
      "          \"name\": \"DATA.RED\",",
      "          \"members\": [",
      "              \"kind\": \"member\",",
      "              \"name\": \"*.HLP\",",
      "              \"output\": \"C:\\\\PROD\\\\*.HLP\",",
      "              \"wildcard\": true,",
      "          \"name\": \"X\",",
      "          \"output\": \"A:\\\\X\",",
      "          \"absolute\": true,",
      "          \"out_disk_label\": \"Erste\",",
      "  \"drives\": [",
      "      \"drive\": \"A\",",
      "      \"removable\": true,",
      "      \"bytes_needed\": 0,",
      "          \"label\": \"Erste\",",
      "          \"needed\": 5,",
      "          \"current\": true",
      "      \"drive\": \"C\",",
      "      \"bytes_needed\": 1000,",
      "      \"bytes_overwritten\": 700,",
      "      \"out_disks\": [",
      "}",
  });
}

// Without a disks() call the plan is as machine() reset it. Both arrays must still open and close
// on separate lines.
TEST_F(PlanJson, EmptyPlan) {
  machine();
  std::string text = plan_json(&context);
  expect_lines(text, {"  \"disks\": [", "  ],", "  \"drives\": [", "  ],", "  \"autoexec\": null,",
                      "  \"config\": null", "}"});
}

// Comparing with a second plan_json call also requires that producing the plan twice gives the
// same text.
TEST_F(PlanJson, WrittenToAHostFile) {
  machine();
  disks("@DEFINEDISK @LABEL = \"D\" @FILE ONE @ENDDISK");
  std::string path = root + "/plan.json";
  write_plan(&context, path);
  EXPECT_EQ(script_env::read_file(path), plan_json(&context));
}

}  // namespace
