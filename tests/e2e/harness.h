// Runs a program in a pseudo-terminal of a given size and reads its screen
// through a terminal emulator (libvterm), as a user at an xterm would see it.
//
//   e2e::Pty p({SVELTIX_PATH}, 80, 25, {"WINEPREFIX=/tmp/x"}, "/tmp/x");
//   ASSERT_TRUE(p.WaitFor("ERASER 1.7")) << p.ScreenText();
//   p.SendKey(e2e::Pty::kDown);
//   p.SendText("s");
//   EXPECT_EQ(p.WaitExit(), 0);
//   EXPECT_EQ(p.AttrAt(2, 2), 0x1E);   // yellow on blue, as a PC attribute
//
// Columns and rows are 1-based. Text goes in and comes out as UTF-8 (the
// screen's glyphs: "╔", "▒", "é"). Every call that waits also reads what the
// program writes, so the screen is current when it returns; the waits take
// a timeout and report failure instead of hanging.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// One cell as the terminal shows it.
struct TermCell {
  char32_t ch = U' ';
  int fore = -1;  // palette index 0-255, -1 for the terminal's default
  int back = -1;
  bool bold = false, blink = false, reverse = false;
  // The cell's colours read back as a PC attribute (blink*128 + background*16
  // + text colour): terminal colours mapped to PC numbers (ANSI 1 red is PC
  // 4), bright from palette 8-15 or from bold; defaults as light grey on
  // black.
  std::uint8_t PcAttr() const;
};

class Pty {
 public:
  // argv[0] is the program's path. env entries "NAME=value" are set over
  // this process's environment (TERM=xterm-256color and LANG=C.UTF-8 unless
  // given; LINES and COLUMNS removed), an entry "NAME" without "=" unsets
  // NAME. An empty cwd keeps the current directory.
  Pty(std::vector<std::string> argv, int columns, int rows, std::vector<std::string> env = {},
      std::string cwd = {});
  ~Pty();  // kills the program if it still runs
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Keys as an xterm sends them (following the cursor-key mode that the
  // program set).
  enum Key {
    kEnter, kTab, kBackspace, kEscape, kUp, kDown, kLeft, kRight,
    kInsert, kDelete, kHome, kEnd, kPageUp, kPageDown,
  };
  void SendKey(Key key);
  void SendFunctionKey(int n);  // F1 to F12
  void SendText(std::string_view utf8);  // typed characters
  void CtrlC();
  void Send(std::string_view bytes);  // raw bytes to the terminal's input

  // Waits until `utf8` stands on one row of the screen. False on timeout.
  bool WaitFor(std::string_view utf8, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until `utf8` is nowhere on the screen.
  bool WaitGone(std::string_view utf8, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads output until the program has written nothing for `quiet`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));

  // Waits for the program's end (its output read to the last byte). The exit
  // status, 128 + signal number when killed, nullopt on timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool Running();

  // Changes the terminal size (the program gets SIGWINCH).
  void Resize(int columns, int rows);
  // Closes the terminal's master side, as a terminal window closed or an ssh
  // connection lost: the program gets SIGHUP and its terminal reads end.
  // The screen stays as it was last read.
  void Hangup();

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // The screen: rows with trailing blanks removed, joined by '\n'.
  std::string ScreenText() const;
  // One row, blanks kept (all columns).
  std::string RowText(int row) const;
  // `length` cells from (column, row), blanks kept.
  std::string TextAt(int column, int row, int length) const;
  TermCell CellAt(int column, int row) const;
  std::uint8_t AttrAt(int column, int row) const { return CellAt(column, row).PcAttr(); }
  // Where `utf8` first stands, as (column, row).
  std::optional<std::pair<int, int>> Find(std::string_view utf8) const;
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  // True while the program has the terminal's alternate screen up.
  bool InAltScreen() const { return inAltScreen_; }
  // Everything the program wrote, byte for byte.
  const std::string& Output() const { return output_; }

 private:
  bool Pump(int timeoutMs);  // reads what is there within timeoutMs; false at EOF
  void FlushTerminalOutput();

  int columns_, rows_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool eof_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool inAltScreen_ = false;
  std::string output_;
  friend struct PtyAccess;
};

// Where the programs under test were built (empty when not built).
std::string ProbePath();
std::string SveltixPath();
std::string EraserPath();

}  // namespace e2e
