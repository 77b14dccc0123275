#include "platform/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <utility>

#include <curses.h>

#include "platform/cp437.h"

// term.h defines its capability names as macros (lines, columns, bell...):
// included last; capabilities are looked up by name with tigetstr.
#include <term.h>
#undef columns
#undef lines

namespace terminal {
namespace {

constexpr int kMinColumns = 80, kMinRows = 17;
constexpr int kEscDelayMs = 25;

// PC colour numbers 0-7 as curses colours: the PC's order is blue, green,
// cyan, red..., the terminal's red, green, yellow, blue...
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Drawn {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
};

struct State {
  SCREEN* term = nullptr;
  std::vector<std::vector<Drawn>> drawn;  // what was last drawn, by row
  bool colours = false;
  bool sixteen = false;
  std::map<std::pair<short, short>, short> pairs;
  int nextPair = 1;
};
State gState;

bool UsesUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// Glyphs reach the terminal as UTF-8 whatever the user's locale says.
void ChooseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (UsesUtf8()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && UsesUtf8()) return;
  }
}

short PairFor(short fore, short back) {
  const auto key = std::make_pair(fore, back);
  if (const auto it = gState.pairs.find(key); it != gState.pairs.end()) return it->second;
  // Pairs are made as colours are used: an 8-colour terminal has fewer
  // pairs than the PC has combinations; the programs use a handful.
  if (gState.nextPair >= COLOR_PAIRS || gState.nextPair > 255) return 0;
  const auto pair = static_cast<short>(gState.nextPair++);
  init_pair(pair, fore, back);
  gState.pairs.emplace(key, pair);
  return pair;
}

bool Usable(const char* cap) { return cap != nullptr && cap != reinterpret_cast<char*>(-1); }

// A terminfo string when the terminal has it, else the ANSI one.
void Emit(const char* cap, const char* ansi) {
  if (Usable(cap)) {
    putp(cap);
  } else {
    std::fputs(ansi, stdout);
  }
}

void GoTo(int row) {
  const char* cup = tigetstr("cup");
  if (Usable(cup)) {
    putp(tiparm(cup, row, 0));
  } else {
    std::printf("\033[%d;1H", row + 1);
  }
}

// The PC attribute in terminal colours, as Put shows it.
void SetColours(std::uint8_t attr) {
  Emit(tigetstr("sgr0"), "\033[m");
  const int fore = attr & 0x0F;
  if (gState.colours) {
    int colour = kCursesColour[fore & 7];
    if ((fore & 8) != 0 && gState.sixteen) colour += 8;
    const char* setaf = tigetstr("setaf");
    const char* setab = tigetstr("setab");
    if (Usable(setaf) && Usable(setab)) {
      putp(tiparm(setaf, colour));
      putp(tiparm(setab, kCursesColour[(attr >> 4) & 7]));
    }
  }
  if ((fore & 8) != 0 && !(gState.colours && gState.sixteen)) Emit(tigetstr("bold"), "\033[1m");
  if ((attr & 0x80) != 0) Emit(tigetstr("blink"), "\033[5m");
}

std::string Utf8(char32_t cp) {
  std::string out;
  cp437::AppendUtf8(out, cp);
  return out;
}

Input Scan(std::uint8_t scan) { return Input{Input::kScan, scan}; }
Input Char(std::uint8_t ch) { return Input{Input::kChar, ch}; }

Input FunctionKey(int code) {
  static const std::map<int, std::uint8_t> kScans = {
      {KEY_UP, 72},   {KEY_DOWN, 80},  {KEY_LEFT, 75}, {KEY_RIGHT, 77}, {KEY_HOME, 71},
      {KEY_END, 79},  {KEY_PPAGE, 73}, {KEY_NPAGE, 81}, {KEY_IC, 82},   {KEY_DC, 83},
      {KEY_A1, 71},   {KEY_C1, 79},    {KEY_A3, 73},   {KEY_C3, 81},    {KEY_FIND, 71},
      {KEY_SELECT, 79},
  };
  if (code == KEY_RESIZE) return Input{Input::kResize, 0};
  if (code == KEY_BACKSPACE) return Char(8);
  if (code == KEY_ENTER) return Char(13);
  if (code >= KEY_F(1) && code <= KEY_F(10)) return Scan(static_cast<std::uint8_t>(59 + code - KEY_F(1)));
  if (const auto it = kScans.find(code); it != kScans.end()) return Scan(it->second);
  return Input{};
}

Input Key(int kind, wint_t wch) {
  if (kind == KEY_CODE_YES) return FunctionKey(static_cast<int>(wch));
  switch (wch) {
    case L'\r':
    case L'\n':
      return Char(13);
    case 127:
    case 8:
      return Char(8);
    default:
      break;
  }
  if (wch < 0x80) return Char(static_cast<std::uint8_t>(wch));
  if (const auto b = cp437::FromCodePoint(static_cast<char32_t>(wch)); b && *b != 0) return Char(*b);
  return Input{};
}

// Whether standard input can still deliver: false once it has hung up, been
// closed or failed, or reads as readable with nothing in it (end of file).
// Nothing waiting within timeoutMs is not an end.
bool InputAlive(int timeoutMs, bool& ready) {
  ready = false;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  const int rc = ::poll(&pfd, 1, timeoutMs);
  if (rc < 0) return errno == EINTR;  // a signal (Ctrl-C, a resize): no key yet
  if (rc == 0) return true;
  if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  int waiting = 0;
  if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0) return false;
  ready = true;
  return true;
}

bool gEnded = false;

}  // namespace

Unusable CheckUsable() {
  if (::isatty(STDIN_FILENO) == 0) return Unusable::kInputNotTerminal;
  if (::isatty(STDOUT_FILENO) == 0) return Unusable::kOutputNotTerminal;
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') return Unusable::kNoType;
  if (std::strcmp(type, "dumb") == 0) return Unusable::kCannotDraw;
  int status = 0;
  if (setupterm(type, STDOUT_FILENO, &status) != OK) return Unusable::kUnknownType;
  const bool draws = Usable(tigetstr("cup")) && Usable(tigetstr("clear")) && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  return draws ? Unusable::kNone : Unusable::kCannotDraw;
}

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

bool ErrorOutputIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

Opened Open() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      (size.ws_col < kMinColumns || size.ws_row < kMinRows))
    return Opened::kTooSmall;
  ChooseUtf8Locale();
  SCREEN* term = newterm(nullptr, stdout, stdin);
  if (term == nullptr) return Opened::kUnknownTerminal;
  set_term(term);
  if (COLS < kMinColumns || LINES < kMinRows) {
    endwin();
    delscreen(term);
    return Opened::kTooSmall;
  }
  gState = State{};
  gState.term = term;
  cbreak();  // Ctrl-C stays a signal: the break handler raises the flag
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  if (has_colors() && start_color() == OK) {
    gState.colours = true;
    gState.sixteen = COLORS >= 16;
  }
  return Opened::kOk;
}

void Close(int shellRow) {
  if (gState.term == nullptr) return;
  const int last = LINES;
  const int columns = COLS;
  endwin();
  // endwin has put the shell's screen back (curses draws on the alternate
  // screen where the terminal has one): the last screen is drawn again
  // there, so that it stays readable after the program, as on the PC.
  Emit(tigetstr("clear"), "\033[H\033[2J");
  const int rows = std::min(last, static_cast<int>(gState.drawn.size()));
  int shown = -1;
  for (int row = 0; row < rows; ++row) {
    GoTo(row);
    const std::vector<Drawn>& drawn = gState.drawn[static_cast<std::size_t>(row)];
    const int width = std::min(columns, static_cast<int>(drawn.size()));
    for (int col = 0; col < width; ++col) {
      const Drawn cell = drawn[static_cast<std::size_t>(col)];
      if (cell.attr != shown) {
        SetColours(cell.attr);
        shown = cell.attr;
      }
      std::fputs(Utf8(cp437::Glyph(cell.ch)).c_str(), stdout);
    }
  }
  Emit(tigetstr("sgr0"), "\033[m");
  GoTo(shellRow < last ? shellRow : last - 1);
  if (shellRow >= last) std::fputs("\r\n", stdout);
  std::fflush(stdout);
  delscreen(gState.term);
  gState = State{};
}

int Lines() { return LINES; }
int Columns() { return COLS; }

void Put(int row, int column, std::uint8_t ch, std::uint8_t attr) {
  if (row >= 0 && column >= 0) {
    const auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(column);
    if (r >= gState.drawn.size()) gState.drawn.resize(r + 1);
    std::vector<Drawn>& drawn = gState.drawn[r];
    if (c >= drawn.size()) drawn.resize(c + 1);
    drawn[c] = Drawn{ch, attr};
  }
  const int fore = attr & 0x0F;
  const int back = (attr >> 4) & 0x07;
  attr_t attrs = A_NORMAL;
  short pair = 0;
  if (gState.colours) {
    auto curses = kCursesColour[fore & 7];
    if ((fore & 8) != 0) {
      if (gState.sixteen) {
        curses = static_cast<short>(curses + 8);
      } else {
        attrs |= A_BOLD;
      }
    }
    pair = PairFor(curses, kCursesColour[back]);
  } else if ((fore & 8) != 0) {
    attrs |= A_BOLD;
  }
  if ((attr & 0x80) != 0) attrs |= A_BLINK;
  const wchar_t text[2] = {static_cast<wchar_t>(cp437::Glyph(ch)), L'\0'};
  cchar_t cell{};
  setcchar(&cell, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row, column, &cell);
}

void Clear() {
  werase(stdscr);
  gState.drawn.clear();
}

void Refresh(bool cursorVisible, int row, int column) {
  if (cursorVisible) {
    curs_set(1);
    wmove(stdscr, row, column);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
}

void Bell() { beep(); }

Input Read(int timeoutMs) {
  if (gEnded) return Input{Input::kEnd, 0};
  // Keys curses holds already come first; then the wait is poll's, so that an
  // input at its end is told from one where nothing was typed.
  wtimeout(stdscr, 0);
  wint_t wch = 0;
  int kind = wget_wch(stdscr, &wch);
  if (kind == ERR) {
    bool ready = false;
    if (!InputAlive(timeoutMs, ready)) {
      gEnded = true;
      return Input{Input::kEnd, 0};
    }
    if (!ready) return Input{};
    kind = wget_wch(stdscr, &wch);
    if (kind == ERR) return Input{};
  }
  return Key(kind, wch);
}

}  // namespace terminal
