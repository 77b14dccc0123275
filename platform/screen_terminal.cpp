#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace screen {
namespace {

constexpr int kKeyPollMs = 100;

constexpr char kTooSmallItalian[] = "il terminale deve avere almeno 80 colonne e 17 righe";
constexpr char kTooSmallEnglish[] = "the terminal must be at least 80 columns by 17 rows";

// TERM as it may be shown: printable ASCII only, at most 40 characters.
std::string ShownType() {
  const char* type = std::getenv("TERM");
  std::string shown;
  for (const char* c = type; c != nullptr && *c != '\0' && shown.size() < 40; ++c)
    shown.push_back(*c >= 0x20 && *c < 0x7F ? *c : '?');
  return shown;
}

// The one line that says why the program cannot run here, Italian first.
std::string UnusableLine(terminal::Unusable why) {
  std::string italian, english;
  switch (why) {
    case terminal::Unusable::kInputNotTerminal:
      italian = "l'input standard non viene da un terminale";
      english = "standard input is not a terminal";
      break;
    case terminal::Unusable::kOutputNotTerminal:
      italian = "l'output standard non va a un terminale";
      english = "standard output is not a terminal";
      break;
    case terminal::Unusable::kNoType:
      italian = "TERM non impostato";
      english = "TERM is not set";
      break;
    case terminal::Unusable::kUnknownType:
      italian = "tipo di terminale sconosciuto: TERM=" + ShownType();
      english = "unknown terminal type: TERM=" + ShownType();
      break;
    case terminal::Unusable::kCannotDraw:
      italian = "il terminale TERM=" + ShownType() + " non sa disegnare lo schermo";
      english = "terminal TERM=" + ShownType() + " cannot draw the screen";
      break;
    case terminal::Unusable::kNone:
      break;
  }
  return std::string(program_invocation_short_name) +
         ": serve un terminale a colori di almeno 80x17 (" + italian +
         ") / needs a colour terminal of at least 80x17 (" + english + ")";
}

long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

class TerminalBackend;
TerminalBackend* gActive = nullptr;

class TerminalBackend : public Backend {
 public:
  TerminalBackend(int rows, int columns) : rows_(rows), columns_(columns) { gActive = this; }
  ~TerminalBackend() override { Finish(); }

  // Gives the terminal back with the last screen on it; the shell goes on
  // below everything the screen shows (a frame included), and never above
  // the cursor's line (the next one when the cursor is mid-line).
  void Finish() {
    if (finished_) return;
    finished_ = true;
    if (gActive == this) gActive = nullptr;
    int shellRow = cursorColumn_ > 1 ? cursorRow_ : cursorRow_ - 1;
    for (int row = shownRows_; row > shellRow; --row) {
      if (RowUsed(row)) {
        shellRow = row;
        break;
      }
    }
    terminal::Close(shellRow);
  }

  // True when screen row `row` (1-based) shows a character or a background.
  bool RowUsed(int row) const {
    const std::size_t width = ModelColumns();
    const std::size_t start = static_cast<std::size_t>(row - 1) * width;
    if (start + width > cells_.size()) return false;
    for (std::size_t i = start; i < start + width; ++i) {
      if (cells_[i].ch != ' ' || (cells_[i].attr & 0x70) != 0) return true;
    }
    return false;
  }

  int Rows() override { return rows_; }
  int Columns() override { return columns_; }

  void Show(const std::vector<Cell>& cells, int rows, int cursorColumn, int cursorRow,
            bool cursorVisible) override {
    cells_ = cells;
    shownRows_ = rows;
    cursorColumn_ = cursorColumn;
    cursorRow_ = cursorRow;
    cursorVisible_ = cursorVisible;
    Draw();
  }

  Key NextKey() override {
    for (;;) {
      if (!pending_.empty()) {
        const Key key = pending_.front();
        pending_.pop_front();
        return key;
      }
      if (dos::BreakPending()) return Key{3, 0};
      // An input at its end reads as Ctrl-Break at every key read, so that
      // a key wait in the exit handler ends too.
      if (ended_) {
        dos::RaiseBreak();
        return Key{3, 0};
      }
      ReadInput(kKeyPollMs);
    }
  }

  bool KeyWaiting() override {
    if (pending_.empty() && !ended_) ReadInput(0);
    return !pending_.empty();
  }

  void Bell() override { terminal::Bell(); }

  void Sleep(int delayMs) override {
    // Keys typed meanwhile are kept, as the PC's keyboard buffer keeps them.
    // A Ctrl-Break ends the wait: the program ends at its next output.
    const long end = NowMs() + delayMs;
    for (long now = NowMs(); now < end && !dos::BreakPending() && !ended_; now = NowMs())
      ReadInput(static_cast<int>(std::min<long>(end - now, kKeyPollMs)));
  }

 private:
  void ReadInput(int timeoutMs) {
    const terminal::Input in = terminal::Read(timeoutMs);
    switch (in.kind) {
      case terminal::Input::kNone:
        return;
      case terminal::Input::kEnd:
        // The terminal went away or the input ended: a Ctrl-Break.
        if (!ended_) dos::RaiseBreak();
        ended_ = true;
        return;
      case terminal::Input::kResize: {
        terminal::Clear();
        Draw();
        const int columns = std::max(kColumns, terminal::Columns());
        if (columns != columns_) {
          columns_ = columns;
          pending_.push_back(Key{0, kScanResize});
        }
        return;
      }
      case terminal::Input::kScan:
        pending_.push_back(Key{0, in.value});
        return;
      case terminal::Input::kChar:
        // A terminal in raw mode delivers Ctrl-C as a character.
        if (in.value == 3) dos::RaiseBreak();
        pending_.push_back(Key{in.value, 0});
        return;
    }
  }

  std::size_t ModelColumns() const {
    return shownRows_ > 0 ? cells_.size() / static_cast<std::size_t>(shownRows_) : kColumns;
  }

  // The model's columns as far as the terminal has them.
  void Draw() {
    const int rows = std::min(shownRows_, terminal::Lines());
    const auto width = static_cast<int>(ModelColumns());
    const int columns = std::min(width, terminal::Columns());
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < columns; ++col) {
        const Cell cell = cells_[static_cast<std::size_t>(row * width + col)];
        terminal::Put(row, col, cell.ch, cell.attr);
      }
    terminal::Refresh(cursorVisible_, std::min(cursorRow_, terminal::Lines()) - 1,
                      std::min(cursorColumn_, terminal::Columns()) - 1);
  }

  int rows_;
  int columns_;
  bool finished_ = false;
  bool ended_ = false;
  std::deque<Key> pending_;
  std::vector<Cell> cells_;
  int shownRows_ = 0;
  int cursorColumn_ = 1, cursorRow_ = 1;
  bool cursorVisible_ = true;
};

// A program that ends through exit() still gives the terminal back.
void FinishAtExit() {
  if (gActive != nullptr) gActive->Finish();
}

}  // namespace

bool OutputIsTerminal() { return terminal::OutputIsTerminal(); }

bool ErrorOutputIsTerminal() { return terminal::ErrorOutputIsTerminal(); }

std::unique_ptr<Backend> MakeTerminalBackend(int& endStatus) {
  endStatus = 0;
  if (const terminal::Unusable why = terminal::CheckUsable(); why != terminal::Unusable::kNone) {
    std::fprintf(stderr, "%s\n", UnusableLine(why).c_str());
    endStatus = kExitNoTerminal;
    return nullptr;
  }
  switch (terminal::Open()) {
    case terminal::Opened::kTooSmall:
      std::printf("%s\n%s\n", kTooSmallItalian, kTooSmallEnglish);
      std::fflush(stdout);
      return nullptr;
    case terminal::Opened::kUnknownTerminal:
      std::fprintf(stderr, "%s\n", UnusableLine(terminal::Unusable::kUnknownType).c_str());
      endStatus = kExitNoTerminal;
      return nullptr;
    case terminal::Opened::kOk:
      break;
  }
  dos::InstallBreakHandler();
  static const bool registered = std::atexit(FinishAtExit) == 0;
  (void)registered;
  return std::make_unique<TerminalBackend>(terminal::Lines(),
                                           std::max(kColumns, terminal::Columns()));
}

}  // namespace screen
