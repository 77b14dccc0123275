/*
 * Takes a line list through its whole life: ListStart opens it, ListAdd fills it, ListShow and
 * ListFind read it and ListFree empties it. The lines sit in list.lines, and list.count runs one
 * behind their number. Line numbers given to ListShow and ListFind start at 1. What is shown is
 * read back from a memory screen, whose backend also queues the keys for ReadNavKey.
 */
#include "common/line_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/screen_text.h"

namespace {

using common::LineList;

class LineListTest : public ::testing::Test {
 protected:
  // Four lines: three added with more to come, the last one closing.
  void BuildFour() {
    common::ListStart(list);
    common::ListAdd(list, "one", false);
    common::ListAdd(list, "two", false);
    common::ListAdd(list, "three", false);
    common::ListAdd(list, "four", true);
  }
  std::vector<std::string> Rows(int count) { return test::TextRows(scr, 1, count); }

  screen::MemoryBackend backend{25};
  // The screen is built on the backend, so backend has to be declared before it: members are built
  // in this order and destroyed in reverse.
  screen::Screen scr{backend};
  LineList list;
};

// A started list has one open line. ListAdd fills it and opens another unless its last argument is
// true, so four lines end with a count of 3.
TEST_F(LineListTest, CountIsTheLinesLessTheLast) {
  BuildFour();
  EXPECT_EQ(list.lines, (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(list.count, 3);
}

// A line is kept whole and cut where it is shown: by default its first 80
// characters, or a part of it from a column on (a list scrolled sideways).
TEST_F(LineListTest, LinesAreKeptWholeAndCutWhereShown) {
  common::ListStart(list);
  common::ListAdd(list, std::string(80, 'a') + "bcdef", false);
  common::ListAdd(list, "short", true);
  EXPECT_EQ(list.lines.at(0), std::string(80, 'a') + "bcdef");
  EXPECT_EQ(common::ListLongest(list), 85u);
  scr.SetWindow(1, 1, 40, 25);
  // The fifth argument is the width and the sixth the number of characters skipped: after 78 of
  // the 80 a's come two more, then bcde, six in all. The second line is shorter than 78, so its
  // row stays blank.
  common::ListShow(list, scr, 1, 0, 6, 78);
  EXPECT_EQ(Rows(3), (std::vector<std::string>{"aabcde", "", ""}));
  scr.SetWindow(1, 1, 80, 25);
  scr.ClearWindow();
  common::ListShow(list, scr, 1, 2);
  EXPECT_EQ(test::TextRow(scr, 1), std::string(80, 'a'));
}

// An empty line counts like any other, so the lines after it keep their numbers.
TEST_F(LineListTest, EmptyLinesKeepTheirPlace) {
  common::ListStart(list);
  common::ListAdd(list, "top", false);
  common::ListAddEmpty(list);
  common::ListAdd(list, "end", true);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"top", "", "end"}));
  EXPECT_EQ(list.count, 2);
}

// One row of the limit stays free: a limit of 3 writes two lines and leaves the cursor on row 3.
TEST_F(LineListTest, ShowWritesAtMostLimitLessOneLines) {
  BuildFour();
  common::ListShow(list, scr, 1, 3);
  EXPECT_EQ(Rows(3), (std::vector<std::string>{"one", "two", ""}));
  EXPECT_EQ(scr.CursorRow(), 3);
}

// A limit of 1 would leave no line at all by the less-one rule, yet it acts as 0 does and shows
// everything from the given line on.
TEST_F(LineListTest, ShowWithoutLimitWritesToTheEnd) {
  BuildFour();
  common::ListShow(list, scr, 3, 0);
  EXPECT_EQ(Rows(3), (std::vector<std::string>{"three", "four", ""}));
  scr.ClearWindow();
  common::ListShow(list, scr, 2, 1);
  EXPECT_EQ(Rows(4), (std::vector<std::string>{"two", "three", "four", ""}));
}

TEST_F(LineListTest, ShowOutsideTheListWritesNothing) {
  BuildFour();
  common::ListShow(list, scr, 9, 0);
  EXPECT_EQ(scr.CursorRow(), 1);
  EXPECT_EQ(test::TextRow(scr, 1), "");
}

// Freeing also sets the cursor back to 0, and a second call finds nothing to do.
TEST_F(LineListTest, FreeTwiceReleasesOnce) {
  BuildFour();
  common::ListShow(list, scr, 1, 0);
  common::ListFree(list);
  EXPECT_TRUE(list.lines.empty());
  EXPECT_EQ(list.cursor, 0u);
  common::ListFree(list);
  EXPECT_TRUE(list.lines.empty());
  // The next list starts afresh.
  common::ListStart(list);
  common::ListAdd(list, "again", true);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"again"}));
  EXPECT_EQ(list.count, 0);
}

// With a count of 0 the open line stays in place, whereas a filled list is emptied.
TEST_F(LineListTest, FreeOfAListOnlyStartedReleasesNothing) {
  common::ListStart(list);
  common::ListFree(list);
  EXPECT_EQ(list.lines.size(), 1u);
}

// One nav goes through the cases in order, so the extended keys have to come first: they must
// leave the x alone, and the character keys after them overwrite it. Escape is the one character
// key here with a class of its own.
TEST_F(LineListTest, ReadNavKeyClassesAndLastChar) {
  common::NavState nav;
  nav.LastChar = 'x';
  const struct {
    bool extended;
    std::uint8_t code;
    std::uint8_t navKey;
    char lastChar;
  } cases[] = {
      {true, screen::kScanLeft, common::kNavLeft, 'x'},  // no character: LastChar stays
      {true, screen::kScanUp, common::kNavUp, 'x'},
      {true, screen::kScanDown, common::kNavDown, 'x'},
      {true, screen::kScanRight, common::kNavRight, 'x'},
      {true, screen::kScanHome, common::kNavHome, 'x'},
      {true, screen::kScanEnd, common::kNavEnd, 'x'},
      {true, screen::kScanPgUp, common::kNavPageUp, 'x'},
      {true, screen::kScanPgDn, common::kNavPageDown, 'x'},
      {true, screen::kScanF1, common::kNavOther, 'x'},
      {false, 13, common::kNavOther, 13},
      {false, 'r', common::kNavOther, 'r'},
      {false, 27, common::kNavEscape, 27},
  };
  for (const auto& c : cases) {
    if (c.extended)
      backend.PushScan(c.code);
    else
      backend.PushKey(c.code);
    common::ReadNavKey(scr, nav);
    EXPECT_EQ(nav.NavKey, c.navKey) << int(c.code);
    EXPECT_EQ(nav.LastChar, c.lastChar) << int(c.code);
  }
  // Each call takes exactly one key, extended or not.
  EXPECT_EQ(backend.KeysLeft(), 0u);
}

TEST_F(LineListTest, FindGoesToTheNextLineHoldingTheTextAndRoundToTheTop) {
  common::ListStart(list);
  for (const char* line : {"C:\\APP", "  demo.EXE", "C:\\LIB", "  Demo.dll", ""})
    common::ListAdd(list, line, false);
  const struct {
    const char* text;
    std::int32_t after;
    std::int32_t found;
  } cases[] = {
      {"demo", 0, 2},     // letters without case
      {"DEMO", 2, 4},     // the line after the one given
      {"demo", 4, 2},     // past the last line, on from the top
      {"app", 1, 1},      // round to the line given itself
      {"demo", 99, 2},    // after beyond the list: from the top
      {"missing", 1, 0},
      {"", 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::ListFind(list, c.text, c.after), c.found) << c.text << " after " << c.after;
}

}  // namespace
