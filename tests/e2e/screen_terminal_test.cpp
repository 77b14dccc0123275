// The terminal backend for real: the screen probe in a pseudo-terminal,
// read back through a terminal emulator. Glyphs, colours, keys, the size
// check, the screen left after the end, Ctrl-C, resizing.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Pty;

std::string Utf8(char32_t cp) {
  std::string out;
  cp437::AppendUtf8(out, cp);
  return out;
}

// Reads the program's output until `done` or the time is up.
template <typename Done>
bool WaitUntil(Pty& p, Done done, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    p.Settle(20ms);
  }
  return true;
}

class ScreenTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::ProbePath().empty()) GTEST_SKIP() << "screen_probe is not built";
  }
  std::unique_ptr<Pty> Start(int columns = 80, int rows = 25, std::vector<std::string> env = {},
                             std::vector<std::string> args = {}) {
    std::vector<std::string> argv = {e2e::ProbePath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Pty>(argv, columns, rows, env);
  }
};

// The probe's pattern as each terminal type shows it: box glyphs, the
// glyphs of the control codes (an ESC byte never starts a sequence), the
// sixteen text colours and eight backgrounds arriving as the PC's, blink.
class PatternOnTerminal : public ScreenTerminal, public ::testing::WithParamInterface<const char*> {};

TEST_P(PatternOnTerminal, GlyphsAndColoursAsThePcShowsThem) {
  auto p = Start(80, 25, {std::string("TERM=") + GetParam()});
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  p->Settle();

  // The frame: style 1 in yellow on blue, title centred (pad 35 of 76).
  EXPECT_EQ(p->TextAt(2, 2, 3), "╔══");
  EXPECT_EQ(p->TextAt(37, 2, 7), "═probe═");
  EXPECT_EQ(p->TextAt(79, 2, 1), "╗");
  EXPECT_EQ(p->TextAt(2, 24, 1), "╚");
  EXPECT_EQ(p->TextAt(79, 24, 1), "╝");
  EXPECT_EQ(p->TextAt(2, 10, 1), "║");
  EXPECT_EQ(p->AttrAt(2, 2), 0x1E);
  EXPECT_EQ(p->AttrAt(79, 24), 0x1E);

  // Text colours 0-15 on black, then backgrounds 0-7 under white.
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(p->TextAt(3 + colour, 3, 1), std::string(1, static_cast<char>('A' + colour)));
    EXPECT_EQ(p->AttrAt(3 + colour, 3), colour) << "text colour " << colour;
  }
  for (int colour = 0; colour < 8; ++colour)
    EXPECT_EQ(p->AttrAt(23 + colour, 3), 0x0F | (colour << 4)) << "background " << colour;

  // The glyphs of the written control codes and of 127.
  std::string glyphs;
  for (int b = 1; b < 32; ++b)
    if (b != 7 && b != 8 && b != 10 && b != 13) glyphs += Utf8(cp437::Glyph(static_cast<std::uint8_t>(b)));
  glyphs += Utf8(cp437::Glyph(127));
  EXPECT_EQ(p->TextAt(3, 4, 28), glyphs);
  EXPECT_EQ(p->TextAt(25, 4, 1), "←");  // byte 27 (ESC) is the left arrow
  EXPECT_EQ(p->AttrAt(25, 4), 0x1F);

  // The progress bar at 50% and the blinking line.
  EXPECT_EQ(p->TextAt(3, 5, 33), std::string() + [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "█";
    for (int i = 0; i < 14; ++i) s += "▒";
    return s + "50%";
  }());
  EXPECT_EQ(p->AttrAt(3, 5), 0x1E);
  EXPECT_EQ(p->AttrAt(20, 5), 0x12);
  EXPECT_EQ(p->AttrAt(33, 5), 0x17);
  EXPECT_EQ(p->TextAt(3, 6, 5), "BLINK");
  EXPECT_EQ(p->AttrAt(3, 6), 0x9E);
  EXPECT_EQ(p->AttrAt(3, 7), 0x1F);

  // The model's last row lies outside the frame, the 80th column too.
  EXPECT_EQ(p->TextAt(80, 2, 1), " ");
  EXPECT_EQ(p->RowText(25), std::string(80, ' '));

  p->SendText("q");
  EXPECT_EQ(p->WaitExit(), 0);
  EXPECT_FALSE(p->InAltScreen());
}

INSTANTIATE_TEST_SUITE_P(Terms, PatternOnTerminal,
                         ::testing::Values("xterm-256color", "xterm", "screen", "linux"),
                         [](const auto& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST_F(ScreenTerminal, KeysArriveAsDosKeyCodes) {
  auto p = Start(80, 50);
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  struct Case {
    std::function<void(Pty&)> send;
    std::string echo;
  };
  std::vector<Case> cases = {
      {[](Pty& t) { t.SendKey(Pty::kUp); }, "key 0 72"},
      {[](Pty& t) { t.SendKey(Pty::kDown); }, "key 0 80"},
      {[](Pty& t) { t.SendKey(Pty::kLeft); }, "key 0 75"},
      {[](Pty& t) { t.SendKey(Pty::kRight); }, "key 0 77"},
      {[](Pty& t) { t.SendKey(Pty::kHome); }, "key 0 71"},
      {[](Pty& t) { t.SendKey(Pty::kEnd); }, "key 0 79"},
      {[](Pty& t) { t.SendKey(Pty::kPageUp); }, "key 0 73"},
      {[](Pty& t) { t.SendKey(Pty::kPageDown); }, "key 0 81"},
      {[](Pty& t) { t.SendKey(Pty::kInsert); }, "key 0 82"},
      {[](Pty& t) { t.SendKey(Pty::kDelete); }, "key 0 83"},
      {[](Pty& t) { t.SendKey(Pty::kEnter); }, "key 13"},
      {[](Pty& t) { t.SendKey(Pty::kBackspace); }, "key 8"},
      {[](Pty& t) { t.SendKey(Pty::kEscape); }, "key 27"},
      {[](Pty& t) { t.SendText("a"); }, "key 97"},
      {[](Pty& t) { t.SendText("é"); }, "key 130"},   // CP437 130
      {[](Pty& t) { t.SendText("ü"); }, "key 129"},
  };
  for (int n = 1; n <= 10; ++n)
    cases.push_back({[n](Pty& t) { t.SendFunctionKey(n); }, "key 0 " + std::to_string(58 + n)});
  for (const Case& c : cases) {
    c.send(*p);
    EXPECT_TRUE(p->WaitFor(c.echo, 5s)) << c.echo << "\n" << p->ScreenText();
  }
  p->SendText("q");
  EXPECT_EQ(p->WaitExit(), 0);
}

TEST_F(ScreenTerminal, EscapeIsAnsweredAtOnce) {
  // ESCDELAY in the environment asks curses to wait 10 s for the rest of a
  // sequence; the backend's own short delay must win.
  auto p = Start(80, 25, {"ESCDELAY=10000"});
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  p->SendKey(Pty::kEscape);
  EXPECT_TRUE(p->WaitFor("key 27", 3s)) << p->ScreenText();
}

TEST_F(ScreenTerminal, LineInputEchoesEditsAndTakesUtf8AsCp437) {
  auto p = Start(80, 25, {}, {"line"});
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  p->SendText("ab");
  p->SendKey(Pty::kBackspace);
  p->SendText("caffè");
  ASSERT_TRUE(p->WaitFor("acaffè")) << p->ScreenText();
  p->SendKey(Pty::kEnter);
  EXPECT_TRUE(p->WaitFor("line acaffè")) << p->ScreenText();
  EXPECT_EQ(p->WaitExit(), 0);
}

TEST_F(ScreenTerminal, TooSmallTerminalGetsTheNoticeAndANormalEnd) {
  for (auto [columns, rows] : {std::pair{79, 25}, {80, 16}}) {
    auto p = Start(columns, rows);
    EXPECT_EQ(p->WaitExit(), 0) << columns << "x" << rows;
    EXPECT_TRUE(p->Find("the terminal must be at least 80 columns by 17 rows"))
        << columns << "x" << rows << "\n" << p->ScreenText();
    EXPECT_TRUE(p->Find("il terminale deve avere almeno 80 colonne e 17 righe"));
    EXPECT_FALSE(p->Find("READY"));
  }
  auto p = Start(80, 17);  // the smallest that will do
  EXPECT_TRUE(p->WaitFor("READY")) << p->ScreenText();
}

TEST_F(ScreenTerminal, LastScreenStaysAfterTheEnd) {
  auto p = Start();
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  p->SendText("q");
  ASSERT_EQ(p->WaitExit(), 0);
  EXPECT_EQ(p->TextAt(2, 2, 3), "╔══");
  EXPECT_EQ(p->AttrAt(2, 2), 0x1E);
  const auto bye = p->Find("BYE");
  ASSERT_TRUE(bye) << p->ScreenText();
  EXPECT_TRUE(p->Find("key 113"));
  // The shell goes on at the start of a line below the last output, and
  // below the frame, which it must not overwrite.
  EXPECT_GT(p->CursorRow(), bye->second);
  const auto corner = p->Find("╝");
  ASSERT_TRUE(corner) << p->ScreenText();
  EXPECT_GT(p->CursorRow(), corner->second);
  EXPECT_EQ(p->CursorColumn(), 1);
  EXPECT_FALSE(p->InAltScreen());
}

TEST_F(ScreenTerminal, CtrlCWritesCaretCAndEndsWith255) {
  auto p = Start();
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  p->CtrlC();
  EXPECT_EQ(p->WaitExit(), 255) << p->ScreenText();
  const auto caret = p->Find("^C");
  ASSERT_TRUE(caret) << p->ScreenText();
  EXPECT_EQ(caret->first, 3);  // at the cursor, inside the window
  EXPECT_FALSE(p->Find("key 3"));
}

TEST_F(ScreenTerminal, HiddenCursorIsHiddenUntilTheEnd) {
  auto p = Start(80, 25, {}, {"hidden"});
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  p->Settle();
  EXPECT_FALSE(p->CursorVisible());
  p->SendText("q");
  ASSERT_EQ(p->WaitExit(), 0);
  EXPECT_TRUE(p->CursorVisible());
}

TEST_F(ScreenTerminal, WiderTerminalUsesTheLeft80ColumnsAndAResizeRedraws) {
  auto p = Start(100, 30);
  ASSERT_TRUE(p->WaitFor("READY")) << p->ScreenText();
  p->Settle();
  EXPECT_EQ(p->TextAt(79, 2, 1), "╗");
  EXPECT_EQ(p->TextAt(80, 2, 21), std::string(21, ' '));
  EXPECT_EQ(p->TextAt(2, 29, 1), "╚");  // RowsMinusOne is 29

  p->Resize(100, 20);  // the emulator drops what no longer fits
  p->Settle();
  p->Resize(100, 30);
  EXPECT_TRUE(WaitUntil(*p, [&] { return p->TextAt(2, 29, 1) == "╚"; })) << p->ScreenText();
  EXPECT_EQ(p->TextAt(2, 2, 3), "╔══");
  EXPECT_TRUE(p->Find("READY"));
  p->SendText("q");
  EXPECT_EQ(p->WaitExit(), 0);
}

}  // namespace
