// The screen model on the memory backend: window-relative cursor, wrapping
// and scrolling inside the window, colours, the acting control codes, key
// reads, line input and Ctrl-Break.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/run_error.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"

namespace {

using screen::MemoryBackend;
using screen::Screen;
using test::ColourRuns;
using test::TextAt;
using test::TextRow;

class ScreenModel : public ::testing::Test {
 protected:
  void SetUp() override { dos::TakeBreak(); }
  void TearDown() override { dos::TakeBreak(); }
  MemoryBackend keys{25};
  Screen scr{keys};
};

TEST_F(ScreenModel, StartsAsWholeScreenWithColoursOfCellUnderCursorWithoutBlink) {
  MemoryBackend b(30, 0x9E);  // blinking yellow on blue
  Screen s(b);
  EXPECT_EQ(s.Rows(), 30);
  EXPECT_EQ(s.RowsMinusOne(), 29);
  EXPECT_EQ(s.TextAttr(), 0x1E);
  s.WriteText("x");
  EXPECT_EQ(s.At(1, 1).attr, 0x1E);
  s.MoveCursor(80, 30);  // the whole screen is the window
  EXPECT_EQ(s.CursorColumn(), 80);
  EXPECT_EQ(s.CursorRow(), 30);
}

TEST_F(ScreenModel, CursorIsRelativeToWindowAndMovesOutsideItAreIgnored) {
  scr.SetWindow(11, 6, 20, 8);
  EXPECT_EQ(scr.CursorColumn(), 1);
  EXPECT_EQ(scr.CursorRow(), 1);
  scr.MoveCursor(3, 2);
  scr.WriteText("ab");
  EXPECT_EQ(TextAt(scr, 13, 7, 2), "ab");
  EXPECT_EQ(scr.CursorColumn(), 5);
  for (auto [col, row] : {std::pair{0, 1}, {11, 1}, {1, 0}, {1, 4}, {-1, -1}}) {
    scr.MoveCursor(col, row);
    EXPECT_EQ(scr.CursorColumn(), 5) << col << "," << row;
    EXPECT_EQ(scr.CursorRow(), 2) << col << "," << row;
  }
  scr.MoveCursor(10, 3);
  EXPECT_EQ(scr.CursorColumn(), 10);
  EXPECT_EQ(scr.CursorRow(), 3);
}

TEST_F(ScreenModel, SetWindowOffTheScreenIsIgnored) {
  scr.SetWindow(5, 5, 30, 10);
  scr.MoveCursor(2, 2);
  struct Case {
    int left, top, right, bottom;
  };
  for (Case c : {Case{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                 {10, 1, 9, 25}, {1, 10, 80, 9}}) {
    scr.SetWindow(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(scr.CursorColumn(), 2) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
  }
  scr.WriteText("z");  // still the old window: cell (6,6) of the screen
  EXPECT_EQ(TextAt(scr, 6, 6, 1), "z");
  scr.SetWindow(80, 25, 80, 25);  // one cell is a window
  EXPECT_EQ(scr.CursorColumn(), 1);
}

TEST_F(ScreenModel, TextWrapsAtWindowEdgeAndScrollsOnlyTheWindow) {
  scr.SetBackground(1);
  scr.SetTextColour(14);
  scr.MoveCursor(1, 1);
  scr.WriteText("outside");  // row 1 of the screen, outside the later window
  scr.SetWindow(3, 2, 6, 3);  // 4 columns, 2 rows
  scr.SetBackground(4);
  scr.SetTextColour(15);
  scr.WriteText("abcdefg");
  EXPECT_EQ(TextAt(scr, 3, 2, 4), "abcd");
  EXPECT_EQ(TextAt(scr, 3, 3, 4), "efg ");
  scr.WriteText("h");  // the bottom-right cell: the window scrolls at once
  EXPECT_EQ(TextAt(scr, 3, 2, 4), "efgh");
  EXPECT_EQ(TextAt(scr, 3, 3, 4), "    ");
  EXPECT_EQ(ColourRuns(scr, 3, 3, 6), "4Fx4");  // the new row is in the current colours
  EXPECT_EQ(scr.CursorColumn(), 1);
  EXPECT_EQ(scr.CursorRow(), 2);
  EXPECT_EQ(TextRow(scr, 1), "outside");
  EXPECT_EQ(TextAt(scr, 2, 2, 1), " ");  // cells beside the window untouched
  EXPECT_EQ(TextAt(scr, 7, 3, 1), " ");
}

TEST_F(ScreenModel, ControlCodesActInsteadOfBeingWritten) {
  scr.SetWindow(1, 1, 10, 2);
  scr.WriteText("abc\bX");  // backspace then overwrite
  EXPECT_EQ(TextRow(scr, 1), "abX");
  scr.WriteText("\rY");
  EXPECT_EQ(TextRow(scr, 1), "YbX");
  scr.MoveCursor(1, 1);
  scr.WriteText("\b\b");  // never past column 1
  EXPECT_EQ(scr.CursorColumn(), 1);
  scr.WriteText("\a");
  EXPECT_EQ(keys.Bells(), 1);
  EXPECT_EQ(TextRow(scr, 1), "YbX");
  scr.MoveCursor(4, 1);
  scr.WriteText("\n");  // line feed keeps the column
  EXPECT_EQ(scr.CursorColumn(), 4);
  EXPECT_EQ(scr.CursorRow(), 2);
  scr.WriteText("\n");  // at the bottom row: scrolls
  EXPECT_EQ(scr.CursorRow(), 2);
  EXPECT_EQ(TextRow(scr, 1), "");
  scr.WriteText("q");
  scr.EndLine();
  EXPECT_EQ(scr.CursorColumn(), 1);
  EXPECT_EQ(TextRow(scr, 1), "   q");
  // Other control bytes are written as characters (their glyphs).
  scr.WriteText(std::string("\x1b\x01\0", 3));
  EXPECT_EQ(scr.At(1, 2).ch, 0x1b);
  EXPECT_EQ(scr.At(2, 2).ch, 0x01);
  EXPECT_EQ(scr.At(3, 2).ch, 0x00);
}

TEST_F(ScreenModel, ColoursFormThePcAttribute) {
  struct Case {
    int text, back, attr;
  };
  for (Case c : {Case{14, 1, 0x1E}, {15, 7, 0x7F}, {0, 0, 0x00}, {20, 2, 0xA4}, {31, 9, 0x9F},
                 {16, 15, 0xF0}, {7, 8, 0x07}, {256 + 4, 0, 0x04}}) {
    scr.SetTextColour(c.text);
    scr.SetBackground(c.back);
    EXPECT_EQ(scr.TextAttr(), c.attr) << c.text << " on " << c.back;
  }
  scr.SetTextColour(20);  // blinking red
  scr.SetTextColour(3);   // a colour up to 15 drops the blink again
  EXPECT_EQ(scr.TextAttr() & 0x80, 0);
}

TEST_F(ScreenModel, ClearWindowFillsOnlyTheWindowInCurrentColours) {
  scr.WriteText(std::string(80 * 3, '#'));
  scr.SetWindow(5, 2, 9, 2);
  scr.SetBackground(2);
  scr.SetTextColour(15);
  scr.MoveCursor(3, 1);
  scr.ClearWindow();
  EXPECT_EQ(scr.CursorColumn(), 1);
  EXPECT_EQ(scr.CursorRow(), 1);
  EXPECT_EQ(TextAt(scr, 3, 2, 9), "##     ##");
  EXPECT_EQ(ColourRuns(scr, 2, 1, 12), "07x4 2Fx5 07x3");
  EXPECT_EQ(TextRow(scr, 1), std::string(80, '#'));
}

TEST_F(ScreenModel, WriteNumberIsDecimal) {
  scr.WriteNumber(0);
  scr.WriteChar(' ');
  scr.WriteNumber(-42);
  scr.WriteChar(' ');
  scr.WriteNumber(4294967296L);
  EXPECT_EQ(TextRow(scr, 1), "0 -42 4294967296");
}

TEST_F(ScreenModel, ExtendedKeyGivesZeroThenItsScanCode) {
  keys.PushKey('a');
  keys.PushScan(screen::kScanF10);
  keys.PushKey(13);
  EXPECT_EQ(scr.ReadKey(), 'a');
  EXPECT_EQ(scr.ReadKey(), 0);
  EXPECT_EQ(scr.ReadKey(), screen::kScanF10);
  EXPECT_EQ(scr.ReadKey(), 13);
  EXPECT_EQ(TextRow(scr, 1), "");  // no echo
}

TEST_F(ScreenModel, ReadLineEchoesEditsAndEndsOnEnter) {
  scr.SetTextColour(14);
  scr.SetBackground(1);
  keys.PushText("ab");
  keys.PushKey(8);
  keys.PushScan(screen::kScanLeft);  // extended keys are ignored
  keys.PushKey(27);                  // and so are control keys
  keys.PushText("cd\r");
  EXPECT_EQ(scr.ReadLine(), "acd");
  EXPECT_EQ(TextRow(scr, 1), "acd");
  EXPECT_EQ(ColourRuns(scr, 1, 1, 4), "1Ex3 07x1");
  EXPECT_EQ(scr.CursorColumn(), 4);
  EXPECT_EQ(scr.CursorRow(), 1);

  keys.PushKey(8);  // backspace on an empty line does nothing
  keys.PushText(std::string(300, 'x') + "\r");
  EXPECT_EQ(scr.ReadLine(), std::string(255, 'x'));
}

TEST_F(ScreenModel, CtrlBreakAtOutputEmptiesKeysWritesCaretCAndEndsWith255) {
  keys.PushText("xyz");
  scr.MoveCursor(5, 3);
  dos::RaiseBreak();
  try {
    scr.WriteText("never");
    FAIL() << "no RunError";
  } catch (const dos::RunError& e) {
    EXPECT_EQ(e.Code(), 255);
  }
  EXPECT_EQ(TextRow(scr, 3), "    ^C");
  EXPECT_EQ(scr.CursorColumn(), 1);
  EXPECT_EQ(scr.CursorRow(), 4);
  EXPECT_EQ(keys.KeysLeft(), 0u);
  EXPECT_FALSE(dos::BreakPending());
}

TEST_F(ScreenModel, CtrlCAtKeyReadAndRunningOutOfKeysEndLikeCtrlBreak) {
  for (bool typed : {true, false}) {
    MemoryBackend b;
    Screen s(b);
    if (typed) {
      b.PushKey(3);
      b.PushKey('a');
    }
    try {
      s.ReadKey();
      FAIL() << "no RunError";
    } catch (const dos::RunError& e) {
      EXPECT_EQ(e.Code(), 255);
    }
    EXPECT_EQ(TextRow(s, 1), "^C") << typed;
    EXPECT_EQ(b.KeysLeft(), 0u) << typed;
  }
}

TEST_F(ScreenModel, KeyReadsAndWaitsShowTheModelAndTheCursorShape) {
  const int before = keys.Shows();
  scr.CursorHidden();
  scr.Wait(3000);
  EXPECT_GT(keys.Shows(), before);
  EXPECT_FALSE(keys.CursorShown());
  EXPECT_EQ(keys.SleptMs(), 3000);
  scr.CursorNormal();
  keys.PushKey(' ');
  scr.ReadKey();
  EXPECT_TRUE(keys.CursorShown());
}

}  // namespace

// What a program without a screen shows on standard error: the lines of
// text it writes, never its frames or bars.
TEST(ScreenLineSink, PassesEndedLinesAndDropsTextLeftByCursorMovesAndClears) {
  dos::TakeBreak();
  MemoryBackend b{25};
  Screen s(b);
  std::vector<std::string> lines;
  s.SetLineSink([&](const std::string& line) { lines.push_back(line); });
  s.SetWindow(1, 1, 10, 5);
  s.WriteText("a line that wraps");  // wider than the window: still one line
  s.EndLine();
  s.WriteText("typo\b\bed\n");
  s.WriteChar('#');
  s.MoveCursor(1, 1);  // a frame's corner, then a bar drawn in place
  s.WriteText("[###   ]");
  s.MoveCursor(1, 2);
  s.WriteText("cleared");
  s.ClearWindow();
  s.WriteText("   ");
  s.EndLine();  // blank: passed over
  s.WriteNumber(42);
  s.EndLine();
  EXPECT_EQ(lines, (std::vector<std::string>{"a line that wraps", "tyed", "42"}));
}
