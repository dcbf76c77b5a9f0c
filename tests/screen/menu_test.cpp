// The selection menu: movement, clamping, the letter twins of the cursor keys and the
// check marks.
#include <cstring>
#include <string>
#include <vector>

#include "common/run_end.h"
#include "screen/menu.h"
#include "screen_fixture.h"

namespace {

// Holds the list a menu call works on and runs select_menu over it with scripted keys. make has to
// come before run, which passes the pointers in items and derives the last index from their count.
// Tests either compare the returned index or let the keys run out, so that the run ends with the
// menu still drawn and a probe can inspect it.
class MenuTest : public ScreenTest {
 protected:
  void make(int n) {
    // Each item gets 80 bytes because the menu pads the strings in place when it adds check marks.
    // Assigning store can free the old buffers, so items is rebuilt from the new ones.
    store.assign(n, std::vector<char>(80, 0));
    items.clear();
    for (int i = 0; i < n; i++) {
      std::snprintf(store[i].data(), 80, "Punkt %d", i);
      items.push_back(store[i].data());
    }
  }
  // A list at rows 5..17 (13 rows shown), columns 10..40.
  int run(const char* key_text, int start, bool checkbox = false) {
    keys(key_text);
    return select_menu(items.data(), 5, 10, 17, 40, static_cast<int>(items.size()) - 1, start,
                       checkbox);
  }
  std::vector<std::vector<char>> store;
  std::vector<char*> items;
};
using MenuEndTest = MenuTest;

}  // namespace

TEST_F(MenuTest, MovesAndClamps) {
  make(20);
  struct Case {
    const char* keys;
    int start, result;
  };
  // A page is 12 steps, one less than the 13 rows shown: {PgDn} goes from 0 to 12, a second one
  // stops at 19, and 9 goes from 15 to 3. Each of the five keys in "2 +-*" moves down one, and a
  // start of 30 is pulled back to 19.
  const Case cases[] = {
      {"{PgDn}{Enter}", 0, 12},      {"{PgDn}{PgDn}{Enter}", 0, 19},
      {"{Up}{Enter}", 0, 0},          {"{Down}{Enter}", 19, 19},
      {"{Down}{Down}{Enter}", 0, 2},  {"{End}{Enter}", 3, 19},
      {"{Home}{Enter}", 15, 0},       {"g{Enter}", 10, 0},
      {"q{Enter}", 0, 12},            {"o{Up}{Enter}", 0, 18},
      {"2 +-*{Enter}", 0, 5},         {"9{Enter}", 15, 3},
      {"{Ctrl+E}{Ctrl+D}{Ctrl+D}{Enter}", 4, 5},  {"{F1}xtnys{Enter}", 7, 7},
      {"{PgDn}{PgUp}{Enter}", 0, 0},  {"{Esc}", 4, -1},
      {"{Enter}", 30, 19},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.keys, c.start), c.result) << c.keys;
  EXPECT_EQ(scr_depth(), 0);
}

TEST_F(MenuTest, EmptyListReturnsWithoutDrawing) {
  pattern();
  std::string before = snapshot();
  keys("");
  // A last index of -1 means an empty list; no key may be read here, as the queue is empty.
  EXPECT_EQ(select_menu(nullptr, 5, 10, 17, 40, -1, 0, false), -1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MenuTest, ChecksAreKeptAndMarksRemoved) {
  make(5);
  check_clear_all();
  pattern();
  std::string before = snapshot();
  // Space marks and steps on, so items 0 and 1 are marked and the minus meets item 2. Esc returns
  // -1 without undoing the marks.
  EXPECT_EQ(run("{Space}{Space}-{Esc}", 0, true), -1);
  EXPECT_EQ(check_get(0), 1);
  EXPECT_EQ(check_get(1), 1);
  EXPECT_EQ(check_get(2), 0);
  for (int i = 0; i < 5; i++) EXPECT_EQ(std::string(items[i]), "Punkt " + std::to_string(i));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(run("t{Enter}", 2, true), 2);
  for (int i = 0; i < 5; i++) EXPECT_EQ(check_get(i), 1);
  run("s{Down}+{Enter}", 0, true);
  EXPECT_EQ(check_get(0), 0);
  EXPECT_EQ(check_get(1), 1);
  run("u{Enter}", 0, true);
  for (int i = 0; i < 5; i++) EXPECT_EQ(check_get(i), 0);
  // Without checkboxes the mark keys only move.
  EXPECT_EQ(run("y {Enter}", 0, false), 1);
  EXPECT_EQ(check_get(0), 0);
  EXPECT_EQ(check_set(3999, true), 1);
  EXPECT_EQ(check_get(3999), 1);
  EXPECT_EQ(check_get(4000), 0);
}

TEST_F(MenuEndTest, PageDownShowsTheLastPage) {
  EXPECT_RUN_END(
      {
        make(20);
        probe = [] {
          // The last page starts at item 20 - 13 = 7, while the selection is item 12, so the
          // highlight is on screen row 10.
          for (int r = 0; r <= 12; r++) {
            std::string want = "  Punkt " + std::to_string(7 + r);
            if (text(5 + r, 10, static_cast<int>(want.size())) != want) return "row " + row(5 + r);
            uint8_t attr = 7 + r == 12 ? 0xF0 : 0x0F;
            if (at(5 + r, 20).attr != attr) return "attribute of row " + std::to_string(r);
          }
          if (at(4, 9).ch != 0xDC || at(18, 41).ch != 0xDF) return std::string("frame");
          return std::string();
        };
        run("{PgDn}", 0);
      }, 125, "");
  EXPECT_EQ(probe_ended(), "");
}

TEST_F(MenuEndTest, CheckMarksAreWrittenIntoTheItems) {
  EXPECT_RUN_END(
      {
        make(3);
        check_clear_all();
        check_set(1, true);
        probe = [this] {
          // Each string is padded to the line width (30) and its mark ends two
          // characters before that: on screen, one column before the list's right edge.
          std::string no = "Punkt 0" + std::string(15, ' ') + " NEIN   ";
          std::string yes = "Punkt 1" + std::string(15, ' ') + " JA     ";
          // The text starts at column 12, so offset 22 of the padded string, where the mark field
          // begins, lands on column 34.
          if (items[0] != no) return "item 0 [" + std::string(items[0]) + "]";
          if (items[1] != yes) return "item 1 [" + std::string(items[1]) + "]";
          if (text(5, 34, 6) != " NEIN " || text(6, 34, 6) != " JA   ") return row(5);
          if (at(5, 39).attr != 0xF0 || at(6, 39).attr != 0x0F) return std::string("attributes");
          return std::string();
        };
        run("", 0, true);
      }, 125, "");
  EXPECT_EQ(probe_ended(), "");
}
