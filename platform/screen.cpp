/*
 * Turns text output into changes of a cell grid and hands that grid to a backend, which also
 * supplies the keys. The write calls check for a break, pass their bytes to PutRaw, which moves
 * the cursor, wraps and scrolls inside the window, and end in Touched, which shows the grid only
 * if the last show is old enough. ReadKey and Wait show it first, so the user sees pending output
 * before the program stops. Text also gathers in sinkLine_ while a sink is set, and a line feed
 * delivers it.
 */
#include "platform/screen.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/dos.h"
#include "platform/run_error.h"

namespace screen {
namespace {

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr std::uint8_t kBell = 7, kBack = 8, kLineFeed = 10, kReturn = 13;

}  // namespace

// rows_ and columns_ are declared before cells_, so they are already set when they size it. The
// mask 0x7F drops the blink bit from the starting colours, while the blank cells keep the full
// attribute.
Screen::Screen(Backend& backend)
    : backend_(backend),
      rows_(std::max(backend.Rows(), 1)),
      columns_(std::max(backend.Columns(), kColumns)),
      cells_(static_cast<std::size_t>(columns_ * rows_), Cell{' ', backend.InitialAttr()}),
      bottom_(rows_),
      attr_(static_cast<std::uint8_t>(backend.InitialAttr() & 0x7F)) {}

Screen::~Screen() { ShowNow(); }

void Screen::ClearWindow() {
  CheckBreak();
  for (int row = top_; row <= bottom_; ++row)
    for (int col = left_; col <= right_; ++col)
      cells_[Index(col, row)] = Cell{' ', attr_};
  cursorColumn_ = 1;
  cursorRow_ = 1;
  sinkLine_.clear();
  Touched();
}

void Screen::MoveCursor(int column, int row) {
  // The unfinished sink line is dropped even when the move itself is then ignored as out of range.
  sinkLine_.clear();
  if (column < 1 || row < 1 || column > right_ - left_ + 1 || row > bottom_ - top_ + 1) return;
  cursorColumn_ = column;
  cursorRow_ = row;
}

void Screen::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > columns_ || top < 1 || top > bottom || bottom > rows_)
    return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursorColumn_ = 1;
  cursorRow_ = 1;
  sinkLine_.clear();
}

// Keeps the background bits (0x70) and replaces blink and text colour: 20 is above 15, so it gives
// 0x80 | 4, blinking red.
void Screen::SetTextColour(int colour) {
  const int c = colour & 0xFF;
  const int blink = c > 15 ? 0x80 : 0;
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | blink | (c & 0x0F));
}

void Screen::SetBackground(int colour) {
  const int c = (colour & 0xFF) % 8;
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | (c << 4));
}

void Screen::WriteText(std::string_view text) {
  CheckBreak();
  for (char c : text) PutRaw(static_cast<std::uint8_t>(c));
  Touched();
}

void Screen::WriteChar(char c) {
  CheckBreak();
  PutRaw(static_cast<std::uint8_t>(c));
  Touched();
}

void Screen::WriteNumber(long value) { WriteText(std::to_string(value)); }

void Screen::EndLine() {
  CheckBreak();
  PutRaw(kReturn);
  PutRaw(kLineFeed);
  Touched();
}

std::uint8_t Screen::ReadKey() {
  CheckBreak();
  if (pendingScan_) {
    pendingScan_ = false;
    return scan_;
  }
  ShowNow();
  Key key = backend_.NextKey();
  // The break may have been raised while NextKey waited, so it is tested again before the key is
  // used.
  CheckBreak();
  while (key.ch == 0 && key.scan == kScanResize) {
    TakeWidth(backend_.Columns());
    if (resizeKeys_) break;
    key = backend_.NextKey();
    CheckBreak();
  }
  if (key.ch == 0) {
    // The scan code is held for the next call, which returns it without asking the backend.
    pendingScan_ = true;
    scan_ = key.scan;
  }
  return key.ch;
}

void Screen::FlushKeys() {
  while (backend_.KeyWaiting()) backend_.NextKey();
  // A held scan code belongs to a key now thrown away; left set, the next ReadKey would return it
  // as a character.
  pendingScan_ = false;
}

void Screen::Wait(int delayMs) {
  ShowNow();
  if (delayMs > 0) backend_.Sleep(delayMs);
}

std::string Screen::ReadLine() {
  std::string line;
  for (;;) {
    const std::uint8_t ch = ReadKey();
    if (ch == 0) {
      ReadKey();  // the scan code of an extended key: ignored
    } else if (ch == kReturn) {
      return line;
    } else if (ch == kBack) {
      if (!line.empty()) {
        line.pop_back();
        // Steps back, blanks the cell and steps back again. In the sink line the first backspace
        // removes the character and the second removes the blank just added.
        WriteText("\b \b");
      }
    } else if (ch >= 32 && line.size() < kLineMax) {
      line.push_back(static_cast<char>(ch));
      WriteChar(static_cast<char>(ch));
    }
  }
}

void Screen::CursorNormal() {
  cursorVisible_ = true;
}

void Screen::CursorHidden() {
  cursorVisible_ = false;
}

void Screen::Present() { ShowNow(); }

void Screen::SetLineSink(std::function<void(const std::string&)> sink) {
  sink_ = std::move(sink);
  sinkLine_.clear();
}

std::function<void(const std::string&)> Screen::TakeLineSink() {
  std::function<void(const std::string&)> sink = std::move(sink_);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly.
  sink_ = nullptr;
  sinkLine_.clear();
  return sink;
}

void Screen::EndSinkLine() {
  if (sink_ && sinkLine_.find_first_not_of(' ') != std::string::npos) sink_(sinkLine_);
  sinkLine_.clear();
}

Cell Screen::At(int column, int row) const {
  if (column < 1 || column > columns_ || row < 1 || row > rows_) return Cell{};
  return cells_[Index(column, row)];
}

std::string Screen::RowText(int row) const {
  std::string text;
  text.reserve(static_cast<std::size_t>(columns_));
  for (int col = 1; col <= columns_; ++col) text.push_back(static_cast<char>(At(col, row).ch));
  return text;
}

void Screen::RestoreCells(const std::vector<Cell>& cells, int columns) {
  // The old width must match the cell count, since it is the stride used to read the old rows.
  if (columns < 1 || cells.size() != static_cast<std::size_t>(columns * rows_)) return;
  const int kept = std::min(columns, columns_);
  for (int row = 1; row <= rows_; ++row)
    for (int col = 1; col <= columns_; ++col)
      cells_[Index(col, row)] = col <= kept ? cells[static_cast<std::size_t>((row - 1) * columns + col - 1)]
                                            : Cell{' ', backend_.InitialAttr()};
  Touched();
}

void Screen::TakeWidth(int columns) {
  columns = std::max(columns, kColumns);
  if (columns != columns_) {
    const std::vector<Cell> old = std::move(cells_);
    const int oldColumns = columns_;
    cells_.assign(static_cast<std::size_t>(columns * rows_), Cell{' ', backend_.InitialAttr()});
    // Set before RestoreCells, which writes through Index and so needs the new stride. Going from
    // 100 to 80 columns, the window's right edge is cut to 80, then left edge and cursor are
    // pulled inside it; widening leaves the window alone.
    columns_ = columns;
    RestoreCells(old, oldColumns);
    right_ = std::min(right_, columns_);
    left_ = std::min(left_, right_);
    cursorColumn_ = std::min(cursorColumn_, right_ - left_ + 1);
  }
  ShowNow();
}

void Screen::CheckBreak() {
  if (!dos::TakeBreak()) return;
  FlushKeys();
  // PutRaw is used because WriteText would check for a break again.
  PutRaw('^');
  PutRaw('C');
  PutRaw(kReturn);
  PutRaw(kLineFeed);
  ShowNow();
  RAISE(dos::kBreakFailure);
}

void Screen::PutRaw(std::uint8_t ch) {
  switch (ch) {
    case kBell:
      backend_.Bell();
      return;
    case kBack:
      if (cursorColumn_ > 1) --cursorColumn_;
      if (!sinkLine_.empty()) sinkLine_.pop_back();
      return;
    case kReturn:
      cursorColumn_ = 1;
      return;
    case kLineFeed:
      EndSinkLine();
      LineFeed();
      return;
    default:
      break;
  }
  if (sink_) sinkLine_.push_back(static_cast<char>(ch));
  const int column = left_ + cursorColumn_ - 1;
  const int row = top_ + cursorRow_ - 1;
  cells_[Index(column, row)] = Cell{ch, attr_};
  // The wrap comes at once: a character in the window's last cell scrolls the window.
  if (++cursorColumn_ > right_ - left_ + 1) {
    cursorColumn_ = 1;
    LineFeed();
  }
}

void Screen::LineFeed() {
  if (cursorRow_ < bottom_ - top_ + 1) {
    ++cursorRow_;
  } else {
    ScrollWindowUp();
  }
}

void Screen::ScrollWindowUp() {
  // Rows are copied from the top down, so each is read before it is overwritten.
  for (int row = top_; row < bottom_; ++row)
    for (int col = left_; col <= right_; ++col) cells_[Index(col, row)] = cells_[Index(col, row + 1)];
  for (int col = left_; col <= right_; ++col) cells_[Index(col, bottom_)] = Cell{' ', attr_};
}

void Screen::Touched() {
  const long long now = NowMs();
  if (now - lastShowMs_ >= kShowIntervalMs) ShowNow();
}

void Screen::ShowNow() {
  backend_.Show(cells_, rows_, left_ + cursorColumn_ - 1, top_ + cursorRow_ - 1, cursorVisible_);
  lastShowMs_ = NowMs();
}

}  // namespace screen
