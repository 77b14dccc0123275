// Framed windows, the centred line and the progress bar, read back from the
// memory screen as text and colours.

#include <gtest/gtest.h>

#include <string>

#include "common/window.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"

namespace {

using common::CenterLine;
using common::FINESTRA;
using common::ProgressBar;
using test::ColourRuns;
using test::TextAt;
using test::TextRow;

// Fifty characters long, the number of cells whose colour the test of too small boxes checks.
constexpr char kTooSmall[] = "ERRORE IN PROCEDURA \"FINESTRA\": E' TROPPO PICCOLA!";

// Takes a string, not a char, because the frame and bar characters are several bytes each in
// UTF-8.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// keys has to stand before scr: members are built in the order they are declared, and scr is built
// from keys.
class Window : public ::testing::Test {
 protected:
  void SetUp() override { dos::TakeBreak(); }
  screen::MemoryBackend keys{25};
  screen::Screen scr{keys};
};

TEST_F(Window, EachStyleDrawsItsCharactersInFrameColours) {
  struct Case {
    int style;
    std::string top, middle, bottom;
  };
  const Case cases[] = {
      {0, "        ", "        ", "        "},
      {1, "╔══════╗", "║      ║", "╚══════╝"},
      {2, "╒══════╕", "│      │", "╘══════╛"},
      {3, "╓──────╖", "║      ║", "╙──────╜"},
      {4, "┌──────┐", "│      │", "└──────┘"},
  };
  for (const Case& c : cases) {
    // FINESTRA leaves its inside as the current window, so each case needs a fresh screen for its
    // coordinates to count from the corner.
    screen::MemoryBackend b;
    screen::Screen s(b);
    // After the corners and the style come the frame's text and background colours, then those of
    // the inside. An attribute is background * 16 + text: the frame's 14 on 1 reads back as 1E,
    // the inside's 15 on 2 as 2F, and 07 is the untouched screen around the box.
    FINESTRA(s, 2, 3, 9, 5, c.style, 14, 1, 15, 2, "");
    EXPECT_EQ(TextAt(s, 2, 3, 8), c.top) << "style " << c.style;
    EXPECT_EQ(TextAt(s, 2, 4, 8), c.middle) << "style " << c.style;
    EXPECT_EQ(TextAt(s, 2, 5, 8), c.bottom) << "style " << c.style;
    EXPECT_EQ(ColourRuns(s, 3, 1, 10), "07x1 1Ex8 07x1") << "style " << c.style;
    EXPECT_EQ(ColourRuns(s, 4, 1, 10), "07x1 1Ex1 2Fx6 1Ex1 07x1") << "style " << c.style;
    EXPECT_EQ(ColourRuns(s, 5, 1, 10), "07x1 1Ex8 07x1") << "style " << c.style;
  }
}

// The substitute "errore" is centred like a title: in the last case the inner width is 8, so 8 - 6
// leaves one horizontal character on each side. Its six letters just fit the smallest inner width
// that FINESTRA draws.
TEST_F(Window, TitleIsCentredWithTheSpareColumnOnTheRight) {
  struct Case {
    int left, right;
    std::string title;
    std::string top;  // row top from column left to column right
  };
  const Case cases[] = {
      // inner width 7, title 2: pad 2, spare column after the title
      {2, 10, "ab", "╔══ab═══╗"},
      // inner width 8, title 2: pad 3 each side
      {2, 11, "ab", "╔═══ab═══╗"},
      // as long as the inner width: no horizontal character on row top
      {2, 9, "abcdef", "╔abcdef╗"},
      // one shorter: the one horizontal character stands at right - 1
      {2, 9, "abcde", "╔abcde═╗"},
      // longer than the inner width: "errore" fills the top side
      {2, 9, "abcdefg", "╔errore╗"},
      {2, 11, "a title far too long", "╔═errore═╗"},
  };
  for (const Case& c : cases) {
    screen::MemoryBackend b;
    screen::Screen s(b);
    FINESTRA(s, c.left, 2, c.right, 4, 1, 14, 1, 14, 1, c.title);
    EXPECT_EQ(TextAt(s, c.left, 2, c.right - c.left + 1), c.top) << c.title;
  }
}

TEST_F(Window, TheListFrameOfTheEraser) {
  // Columns 27 to 77 make 51 cells, 49 of them inside the corners; the title's 35 leave 14, so 7
  // on each side.
  FINESTRA(scr, 27, 9, 77, 23, 3, 14, 2, 14, 2, "Tasti cursore per scorrere la lista");
  EXPECT_EQ(TextAt(scr, 27, 9, 51),
            "╓" + Repeat("─", 7) + "Tasti cursore per scorrere la lista" + Repeat("─", 7) + "╖");
  EXPECT_EQ(TextAt(scr, 27, 23, 51), "╙" + Repeat("─", 49) + "╜");
  EXPECT_EQ(ColourRuns(scr, 9), "07x26 2Ex51 07x3");
}

TEST_F(Window, InsideBecomesTheClearedWindowWithCursorAtItsTopLeft) {
  // One character short of the full 2000 cells: filling the last cell would scroll the screen.
  scr.WriteText(std::string(80 * 25 - 1, '#'));
  FINESTRA(scr, 2, 2, 79, scr.RowsMinusOne(), 1, 15, 2, 14, 1, "");
  EXPECT_EQ(TextAt(scr, 2, 2, 78), "╔" + Repeat("═", 76) + "╗");
  EXPECT_EQ(TextAt(scr, 2, 24, 78), "╚" + Repeat("═", 76) + "╝");
  EXPECT_EQ(TextAt(scr, 1, 12, 80), "#║" + std::string(76, ' ') + "║#");
  EXPECT_EQ(ColourRuns(scr, 12), "07x1 2Fx1 1Ex76 2Fx1 07x1");
  EXPECT_EQ(TextRow(scr, 25), std::string(79, '#'));  // the last row stays outside
  EXPECT_EQ(scr.TextAttr(), 0x1E);

  scr.WriteText("in");
  EXPECT_EQ(TextAt(scr, 3, 3, 2), "in");
  // Positions now count from the inside's corner at screen column 3, row 3, so 76,21 is screen
  // column 78, row 23. Writing there scrolls the inside up by one, which is why the z is then
  // found on row 22.
  scr.MoveCursor(76, 21);
  scr.WriteText("z");  // bottom-right inner cell: only the inside scrolls
  EXPECT_EQ(TextAt(scr, 78, 22, 3), "z║#");
  EXPECT_EQ(TextAt(scr, 2, 23, 78), "║" + std::string(76, ' ') + "║");
  EXPECT_EQ(TextAt(scr, 2, 24, 78), "╚" + Repeat("═", 76) + "╝");
  scr.ClearWindow();
  EXPECT_EQ(TextAt(scr, 2, 2, 78), "╔" + Repeat("═", 76) + "╗");
  EXPECT_EQ(TextAt(scr, 3, 3, 2), "  ");
}

// The inner width is right - left - 1 and must be at least 6; the inner rows are bottom - top - 1
// and must be at least 1. Swapped corners 9 and 2 give a width of -8 and are refused as well.
TEST_F(Window, BoxTooSmallWritesTheMessageAndDrawsNothing) {
  struct Case {
    int left, top, right, bottom;
    bool drawn;
  };
  const Case cases[] = {
      {2, 2, 8, 5, false},  // inner width 5
      {2, 2, 9, 5, true},   // inner width 6
      {2, 2, 9, 3, false},  // no inner row
      {2, 2, 9, 4, true},   // one inner row
      {9, 2, 2, 5, false},  // corners swapped
  };
  for (const Case& c : cases) {
    screen::MemoryBackend b;
    screen::Screen s(b);
    // A colour and a cursor place of the caller's own, to show that a refusal writes its message
    // there, in that colour, and moves on to the next line.
    s.SetTextColour(12);
    s.MoveCursor(1, 10);
    FINESTRA(s, c.left, c.top, c.right, c.bottom, 1, 14, 1, 15, 2, "t");
    if (c.drawn) {
      EXPECT_EQ(TextAt(s, c.left, c.top, 1), "╔") << c.right << "," << c.bottom;
      EXPECT_EQ(s.TextAttr(), 0x2F);
    } else {
      EXPECT_EQ(TextRow(s, 10), kTooSmall) << c.right << "," << c.bottom;
      EXPECT_EQ(ColourRuns(s, 10, 1, 50), "0Cx50");
      EXPECT_EQ(TextRow(s, c.top), "");
      EXPECT_EQ(s.TextAttr(), 0x0C);  // colours and window as they were
      EXPECT_EQ(s.CursorColumn(), 1);
      EXPECT_EQ(s.CursorRow(), 11);
    }
  }
}

TEST_F(Window, TitleIsPassedByValue) {
  // Longer than the inner width of 6, so the box shows "errore" instead; the caller's string must
  // keep its text.
  std::string title = "a much too long title";
  FINESTRA(scr, 2, 2, 9, 4, 1, 14, 1, 14, 1, title);
  EXPECT_EQ(title, "a much too long title");
}

TEST_F(Window, CenterLineWorksOutTheColumnFor80Columns) {
  struct Case {
    std::size_t length;
    int column;  // where the text starts; 0: where the cursor stood
  };
  // The column is (80 - length) / 2 rounded down: 12 characters start at 34, one at 39, 78 at 1.
  // From 79 on this gives no column of the screen, so the text starts where the cursor stood.
  for (Case c : {Case{12, 34}, {0, 40}, {1, 39}, {78, 1}, {79, 0}, {80, 0}, {81, 0}, {120, 0},
                 {200, 0}, {255, 0}}) {
    screen::MemoryBackend b;
    screen::Screen s(b);
    s.MoveCursor(5, 3);
    const std::string text(c.length, 'v');
    CenterLine(s, text);
    const int start = c.column == 0 ? 5 : c.column;
    if (c.length > 0) {
      EXPECT_EQ(TextAt(s, start, 3, 1), "v") << c.length;
      // A blank just before it proves that the v found is the first one.
      EXPECT_EQ(TextAt(s, start - 1, 3, 1), " ") << c.length;
    }
    EXPECT_EQ(s.CursorColumn(), 1) << c.length;
    // Long texts run past column 80 onto further rows, so the exact row depends on the length.
    EXPECT_GT(s.CursorRow(), 3) << c.length;
  }
  // The column is for 80 columns even inside a narrower window.
  FINESTRA(scr, 2, 2, 79, 24, 1, 15, 2, 15, 2, "");
  CenterLine(scr, "VERSIONE 1.7");
  EXPECT_EQ(TextAt(scr, 36, 3, 12), "VERSIONE 1.7");  // window column 34
  EXPECT_EQ(scr.CursorRow(), 2);
}

TEST_F(Window, ProgressBarFromColumnOne) {
  struct Case {
    int percent;
    std::string row;   // columns 1 to 40
    std::string runs;  // colours of columns 1 to 40
  };
  // One block stands for 100 / 30 = 3 percent in whole numbers: 50 / 3 gives 16 blocks, and 90 / 3
  // already fills all 30. A percentage outside 0 to 100 leaves the bar shaded, with no number
  // after it.
  const std::string shade = "▒", block = "█";
  const Case cases[] = {
      {0, Repeat(shade, 30) + "0%" + std::string(8, ' '), "02x30 07x2 1Fx8"},
      {50, Repeat(block, 16) + Repeat(shade, 14) + "50%" + std::string(7, ' '),
       "0Ex16 02x14 07x3 1Fx7"},
      {90, Repeat(block, 30) + "90%" + std::string(7, ' '), "0Ex30 07x3 1Fx7"},
      // 33 blocks: the percentage covers the three beyond the bar
      {100, Repeat(block, 30) + "100%" + std::string(6, ' '), "0Ex30 07x4 1Fx6"},
      {101, Repeat(shade, 30) + std::string(10, ' '), "02x30 1Fx10"},
      {-1, Repeat(shade, 30) + std::string(10, ' '), "02x30 1Fx10"},
  };
  for (const Case& c : cases) {
    screen::MemoryBackend b;
    screen::Screen s(b);
    s.SetBackground(1);
    s.SetTextColour(15);
    s.ClearWindow();
    s.MoveCursor(1, 5);
    // The screen was cleared in 15 on 1, so cells the bar does not touch read 1F, while the bar's
    // own cells take this background 0 and read 02, 0E or 07.
    s.SetBackground(0);
    ProgressBar(s, c.percent, 30);
    EXPECT_EQ(TextAt(s, 1, 5, 40), c.row) << c.percent;
    EXPECT_EQ(ColourRuns(s, 5, 1, 40), c.runs) << c.percent;
    // The cursor returns to the start of the bar, so a next call would draw over it.
    EXPECT_EQ(s.CursorColumn(), 1) << c.percent;
    EXPECT_EQ(s.CursorRow(), 5) << c.percent;
    const bool inRange = c.percent >= 0 && c.percent <= 100;
    // The text colour is not restored: 7 stays from the percentage, or 14 when none is written.
    // Callers that need another colour must set it again.
    EXPECT_EQ(s.TextAttr() & 0x0F, inRange ? 7 : 14) << c.percent;
  }
}

TEST_F(Window, ProgressBarWithoutAStepDrawsNothing) {
  // Width 101 makes the step 100 / 101 = 0 percent, and width 0 has no step at all, as it would
  // mean dividing by zero.
  for (int width : {0, -5, 101}) {
    screen::MemoryBackend b;
    screen::Screen s(b);
    ProgressBar(s, 50, static_cast<std::int16_t>(width));
    EXPECT_EQ(TextRow(s, 1), "") << width;
  }
}

}  // namespace
