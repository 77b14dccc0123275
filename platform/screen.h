// The PC text screen: a cell model of C columns by R rows (a CP437 byte and
// a PC attribute per cell; C is 80, or the width of a wider terminal), the current window, cursor and colours, and the
// keyboard, behind one backend interface with two implementations: the
// terminal (ncursesw, screen_terminal.cpp) and memory (screen_memory.cpp,
// keys from a queue, for tests).
//
// Coordinates given to and returned by Screen are relative to the current
// window ((1,1) is its top-left cell) except SetWindow's, which are screen
// coordinates. Output is written to the model; the backend shows the model
// before every key read and wait, on Present(), and while output goes on at
// most every kShowIntervalMs (so a progress bar moves during a long copy).
//
// Ctrl-Break (the DOS break flag, dos::BreakPending) is noticed at the next
// output or key read: the keyboard buffer is emptied, "^C" and a line end are
// written, and RAISE(255) ends the program.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

// The colours of the PC text palette by name. Above 15 a text colour
// blinks (SetTextColour); a background takes 0 to 7.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;

inline constexpr int kColumns = 80;
inline constexpr int kMinRows = 17;
inline constexpr int kShowIntervalMs = 40;
inline constexpr std::size_t kLineMax = 255;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // blink*128 + background*16 + text colour
  friend bool operator==(Cell, Cell) = default;
};

// A key as DOS reads it: a character, or 0 followed by a scan code.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;  // meaningful when ch == 0
};

inline constexpr std::uint8_t kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;
inline constexpr std::uint8_t kScanHome = 71, kScanEnd = 79, kScanPgUp = 73, kScanPgDn = 81;
inline constexpr std::uint8_t kScanIns = 82, kScanDel = 83, kScanF1 = 59, kScanF10 = 68;
// Not a key of the PC: the terminal's width changed (see Screen::SetResizeKeys).
inline constexpr std::uint8_t kScanResize = 0xFE;

// What a backend must do. The screen model owns the cells; the backend shows
// them and delivers keys.
class Backend {
 public:
  virtual ~Backend() = default;
  // Text rows of the screen (R); at least kMinRows.
  virtual int Rows() = 0;
  // Columns of the screen as it is now: kColumns, or more on a wider
  // terminal. A backend whose width changes gives the key
  // {0, kScanResize} from NextKey once it has.
  virtual int Columns() { return kColumns; }
  // The attribute of the screen's cells when the program starts; the
  // starting colours are taken from it, without its blink flag.
  virtual std::uint8_t InitialAttr() { return 0x07; }
  // Shows the model: rows*C cells, row-major (C = cells.size() / rows); cursor in screen coordinates
  // (1-based), drawn only when visible.
  virtual void Show(const std::vector<Cell>& cells, int rows, int cursorColumn, int cursorRow,
                    bool cursorVisible) = 0;
  // Waits for one key. A Ctrl-C typed here raises the DOS break flag and
  // gives the key 3.
  virtual Key NextKey() = 0;
  // True when a key is waiting (used to empty the keyboard buffer).
  virtual bool KeyWaiting() = 0;
  virtual void Bell() = 0;
  virtual void Sleep(int delayMs) = 0;
};

// The memory backend: keys from a queue, the model kept for inspection.
// When the queue is empty, NextKey ends the program as a Ctrl-Break would
// (RunError 255), so a test that runs out of keys stops instead of hanging.
class MemoryBackend : public Backend {
 public:
  explicit MemoryBackend(int rows = 25, std::uint8_t initialAttr = 0x07, int columns = kColumns)
      : rows_(rows), initialAttr_(initialAttr), columns_(columns) {}
  int Rows() override { return rows_; }
  int Columns() override { return columns_; }
  // The terminal made `columns` wide: the next key read is the resize.
  void Resize(int columns) {
    columns_ = columns;
    PushScan(kScanResize);
  }
  std::uint8_t InitialAttr() override { return initialAttr_; }
  void Show(const std::vector<Cell>& cells, int rows, int cursorColumn, int cursorRow,
            bool cursorVisible) override;
  Key NextKey() override;
  bool KeyWaiting() override { return !keys_.empty(); }
  void Bell() override { ++bells_; }
  void Sleep(int delayMs) override { sleptMs_ += delayMs; }

  // Key 3 stands for Ctrl-C: reading it raises the break flag.
  void PushKey(std::uint8_t ch) { keys_.push_back(Key{ch, 0}); }
  void PushScan(std::uint8_t scan) { keys_.push_back(Key{0, scan}); }
  void PushText(std::string_view text);  // each byte a key
  std::size_t KeysLeft() const { return keys_.size(); }
  int Bells() const { return bells_; }
  long SleptMs() const { return sleptMs_; }
  int Shows() const { return shows_; }
  // Whether the cursor was visible at the last Show.
  bool CursorShown() const { return cursorShown_; }

 private:
  int rows_;
  std::uint8_t initialAttr_;
  int columns_;
  int shows_ = 0;
  bool cursorShown_ = true;
  std::deque<Key> keys_;
  int bells_ = 0;
  long sleptMs_ = 0;
};

// The exit status of a program that found no terminal to run in.
inline constexpr int kExitNoTerminal = 1;

// The terminal backend (ncursesw). Made by MakeTerminalBackend(), which
// first checks that the screen can be had: when standard input or output is
// not a terminal, or TERM is unset, unknown or cannot draw the screen
// ("dumb"), it writes one line in both languages to standard error (what
// the program needs, what it found), sets endStatus to kExitNoTerminal and
// returns nothing, the terminal untouched. When the terminal is smaller
// than 80x17 it writes the notice (one line per language, Italian first)
// and returns nothing, endStatus 0. Otherwise endStatus is 0. The last screen stays readable after the
// program ends: the backend's destructor (or exit()) leaves it drawn on the
// terminal's normal screen, the cursor at the start of the model cursor's line (the next
// line when the cursor stands mid-line). R is the terminal's row count when
// the backend is made; a resize redraws the model as it is (the left 80
// columns of a wider terminal when it was made 80 wide). The model's width is the
// terminal's columns when the backend is made (at least 80), and follows
// a resize of them. Ctrl-C raises the DOS break flag, and so
// does a hang-up of the terminal (SIGHUP) or an end of its input met by a
// key read: the program then ends as on Ctrl-Break, and every later key
// read gives Ctrl-Break again. A Ctrl-Break ends a Wait at once.
std::unique_ptr<Backend> MakeTerminalBackend(int& endStatus);

// True when standard output is a terminal (help goes to a pipe as text).
bool OutputIsTerminal();
// True when standard error is a terminal (a progress line is then updated
// in place).
bool ErrorOutputIsTerminal();

// The screen layer's state and operations, one per program.
class Screen {
 public:
  explicit Screen(Backend& backend);
  // Shows the model one last time.
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Text rows minus one (24 on a 25-row screen).
  int RowsMinusOne() const { return rows_ - 1; }
  int Rows() const { return rows_; }
  // The model's columns: 80, or the width of a wider terminal.
  int Columns() const { return columns_; }

  void ClearWindow();
  void MoveCursor(int column, int row);  // ignored outside the window
  int CursorColumn() const { return cursorColumn_; }
  int CursorRow() const { return cursorRow_; }
  int WindowRows() const { return bottom_ - top_ + 1; }
  int WindowColumns() const { return right_ - left_ + 1; }
  // Screen coordinates, right at most Columns(). The window the screen
  // starts with is the left 80 columns, so that a wider terminal shows
  // everything at its place and only a window made wider uses the rest.
  void SetWindow(int left, int top, int right, int bottom);
  void SetTextColour(int colour);  // above 15: blinking, colour mod 16
  void SetBackground(int colour);  // colour mod 8
  int TextAttr() const { return attr_; }

  // Writes at the cursor in the current colours; 7 bell, 8 back, 10 down,
  // 13 to column 1 act instead of being written.
  void WriteText(std::string_view text);
  void WriteChar(char c);
  void WriteNumber(long value);
  void EndLine();

  // Waits for one key without echo: its character, or 0 and at the next call
  // its scan code. When the backend's width changes, the model takes it
  // (the cells kept where they are, new ones blank, a window past the new
  // edge cut to it), is shown, and with SetResizeKeys(true) the change
  // reads as the key 0, kScanResize; otherwise the read goes on.
  std::uint8_t ReadKey();
  void SetResizeKeys(bool on) { resizeKeys_ = on; }
  // Empties the keyboard buffer.
  void FlushKeys();
  void Wait(int delayMs);

  // Reads one line from the keyboard, echoed in the current colours:
  // Backspace edits, Enter ends (not echoed as a line end), at most 255
  // characters; other control keys and extended keys are ignored.
  std::string ReadLine();

  void CursorNormal();
  void CursorHidden();

  // Shows the model now (the programs call it before they end).
  void Present();

  // Hands every line of text, once it is ended, to `sink` (an empty one:
  // none): what WriteText, WriteChar and WriteNumber wrote since the line
  // began, as CP437 bytes, ended by EndLine or a line feed. A line that wraps
  // at the window's edge stays one line, and Backspace takes back its last
  // character. Text that a move of the cursor, a change of window or a
  // cleared window leaves unended is dropped, so that frames, bars and
  // whatever is written in place never reach the sink. Lines without a
  // character other than blanks are passed over.
  void SetLineSink(std::function<void(const std::string&)> sink);
  // The sink as it stands, taken off the screen (none afterwards): a caller
  // that writes lines nobody is to read gives it back when done.
  std::function<void(const std::string&)> TakeLineSink();

  // The model, for tests and the backends. Screen coordinates, 1-based.
  Cell At(int column, int row) const;
  // One screen row as text (CP437 bytes), Columns() characters.
  std::string RowText(int row) const;
  const std::vector<Cell>& Cells() const { return cells_; }
  // Puts back cells that Cells() gave when the model was `columns` wide (a
  // screen shown over another and taken away): as far as the model still
  // has their columns, the rest blank.
  void RestoreCells(const std::vector<Cell>& cells, int columns);

 private:
  void CheckBreak();
  void PutRaw(std::uint8_t ch);
  void LineFeed();
  void ScrollWindowUp();
  void Touched();  // output happened: show it when the last show is old
  void ShowNow();
  void EndSinkLine();
  void TakeWidth(int columns);
  std::size_t Index(int column, int row) const {
    return static_cast<std::size_t>((row - 1) * columns_ + column - 1);
  }

  Backend& backend_;
  std::function<void(const std::string&)> sink_;
  std::string sinkLine_;
  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_;
  int cursorColumn_ = 1, cursorRow_ = 1;
  std::uint8_t attr_ = 0x07;
  bool cursorVisible_ = true;
  bool resizeKeys_ = false;
  bool pendingScan_ = false;
  std::uint8_t scan_ = 0;
  long long lastShowMs_ = 0;
};

}  // namespace screen
