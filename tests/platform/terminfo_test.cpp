// Whether a terminal kind can place the cursor, from compiled terminfo entries made here
// in both formats (16- and 32-bit numbers), with and without cursor_address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs_fixture.h"
#include "platform/terminfo.h"

namespace {

void put16(std::string* b, int v) {
  b->push_back(char(v & 0xFF));
  b->push_back(char((v >> 8) & 0xFF));
}

// A compiled entry: its names, one boolean (an odd count, so that the numbers need their
// pad byte), one number, and `strings` string offsets of which cursor_address (index 10)
// is present or absent.
std::string entry(bool extended, int strings, bool cup) {
  std::string names = "test|a test terminal";
  std::string b;
  put16(&b, extended ? 01036 : 0432);
  put16(&b, int(names.size()) + 1);
  put16(&b, 1);
  put16(&b, 1);
  put16(&b, strings);
  put16(&b, 8);
  b += names;
  b.push_back('\0');
  b.push_back('\1');                          // am
  if (b.size() & 1) b.push_back('\0');        // the pad byte
  b.append(extended ? 4 : 2, '\0');           // cols
  b[b.size() - (extended ? 4 : 2)] = char(80);
  for (int i = 0; i < strings; ++i) put16(&b, i == 10 && cup ? 0 : -1);
  b += "\033[%d;\0";
  b.resize(b.size() + 2);
  return b;
}

TEST(Terminfo, CursorAddressOfCompiledEntries) {
  struct Case {
    bool extended;
    int strings;
    bool cup;
    int expected;
  } cases[] = {
      {false, 20, true, 1}, {false, 20, false, 0}, {true, 20, true, 1}, {true, 20, false, 0},
      {false, 5, false, 0},  // too few strings to hold it
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminfo_has_cursor_address(entry(c.extended, c.strings, c.cup)), c.expected)
        << c.extended << " " << c.strings << " " << c.cup;
  // Bytes that are no entry, or one cut short before its string offsets.
  EXPECT_EQ(terminfo_has_cursor_address("not a terminfo entry"), -1);
  EXPECT_EQ(terminfo_has_cursor_address(entry(false, 20, true).substr(0, 40)), -1);
}

TEST(Terminfo, KindsAreLookedUpWhereTerminfoKeepsThem) {
  ScratchDir tree;
  tree.sub("ti/n");
  tree.sub("ti/77");  // 'w' by its hex code
  tree.write("ti/n/nocup", entry(false, 20, false));
  tree.write("ti/77/withcup", entry(true, 20, true));
  setenv("TERMINFO", (tree.path + "/ti").c_str(), 1);
  EXPECT_FALSE(terminal_addresses_cursor("nocup"));
  EXPECT_TRUE(terminal_addresses_cursor("withcup"));
  EXPECT_FALSE(terminal_addresses_cursor("dumb"));
  // No TERM, or a kind without an entry: an ANSI terminal is assumed.
  EXPECT_TRUE(terminal_addresses_cursor(nullptr));
  EXPECT_TRUE(terminal_addresses_cursor(""));
  EXPECT_TRUE(terminal_addresses_cursor("no-such-terminal-kind"));
  EXPECT_TRUE(terminal_addresses_cursor("../ti/n/nocup"));  // never a path
  unsetenv("TERMINFO");
}

}  // namespace
