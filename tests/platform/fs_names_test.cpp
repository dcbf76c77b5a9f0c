// 8.3 names and the DOS wildcard rule.
#include <gtest/gtest.h>

#include "platform/names.h"

// Checks which strings count as DOS file names or patterns and which names a pattern matches,
// using tables of plain strings without drives or files.
TEST(FsNames, ValidNames) {
  struct { const char* name; bool valid; } cases[] = {
      {"README.TXT", true}, {"readme.txt", true}, {"A", true}, {"ABCDEFGH.IJK", true},
      {"NAME.", true}, {"$$TMP~1.{}", true}, {"ABCDEFGHI", false}, {"A.TEXT", false},
      {"A.B.C", false}, {".PROFILE", false}, {".", false}, {"..", false}, {"", false},
      {"A B.TXT", false}, {"A+B", false}, {"A*.TXT", false}, {"CAF\xC3\xA9", false},
      {"NUL:", false}, {"A\\B", false},
  };
  for (auto& c : cases) EXPECT_EQ(dos_valid_name(c.name), c.valid) << c.name;
  EXPECT_TRUE(dos_valid_pattern("*.*"));
  EXPECT_TRUE(dos_valid_pattern("DISK?.ID"));
  EXPECT_FALSE(dos_valid_pattern("*.*.*"));
}

// Name and extension are matched separately, so * alone rejects README.TXT. A * takes the rest of
// its part and what follows it there is ignored: R*ME.TXT matches RXYZ.TXT. A ? may stand for
// nothing at the end of a part, as in FILE?.TXT with FILE.TXT, but A?C needs a character there.
TEST(FsNames, WildcardTable) {
  struct { const char* pattern; const char* name; bool match; } cases[] = {
      {"*.*", "README.TXT", true},   {"*.*", "README", true},
      {"*", "README", true},         {"*", "README.TXT", false},
      {"*.", "README", true},        {"*.", "README.TXT", false},
      {"*.TXT", "README.TXT", true}, {"*.TXT", "README.TX", false},
      {"*.TX?", "README.TX", true},  {"FILE?.TXT", "FILE.TXT", true},
      {"FILE?.TXT", "FILE1.TXT", true}, {"FILE?.TXT", "FILE12.TXT", false},
      {"R*ME.TXT", "README.TXT", true}, {"R*ME.TXT", "RXYZ.TXT", true},
      {"readme.txt", "README.TXT", true}, {"DISK.ID", "DISK.IDX", false},
      {"*.D*", "SETUP.DAT", true},   {"A?C", "ABC", true}, {"A?C", "AC", false},
  };
  for (auto& c : cases) EXPECT_EQ(dos_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}
