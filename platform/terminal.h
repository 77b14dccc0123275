// The host terminal through ncursesw, as the terminal screen backend uses
// it: cells drawn as CP437 glyphs in PC colours, keys read as DOS keys.
// Kept apart from screen.h because curses declares its own `screen`.
// Rows and columns here are 0-based terminal positions.
#pragma once

#include <cstdint>

namespace terminal {

enum class Opened { kOk, kTooSmall, kUnknownTerminal };

// Why the screen cannot be had, found before the terminal is touched:
// standard input or output is not a terminal, TERM is unset or empty, names
// a type the terminal database does not know, or one that cannot place the
// cursor and clear the screen (dumb, hard-copy terminals).
enum class Unusable { kNone, kInputNotTerminal, kOutputNotTerminal, kNoType, kUnknownType, kCannotDraw };
Unusable CheckUsable();
bool OutputIsTerminal();
bool ErrorOutputIsTerminal();

// Takes the terminal over (normal screen, no alternate screen; Ctrl-C a
// signal). kTooSmall when it has fewer than 80 columns or 17 rows: the
// terminal is left untouched then.
Opened Open();
// Gives the terminal back: the last drawn screen stays, the cursor goes to
// the start of terminal row `shellRow` (scrolling one line when it is past
// the bottom).
void Close(int shellRow);

int Lines();
int Columns();

// Draws CP437 byte `ch` with PC attribute `attr` (blink, background, text).
void Put(int row, int column, std::uint8_t ch, std::uint8_t attr);
// Clears the terminal, and what Close would draw again.
void Clear();
// Places (or hides) the cursor and sends the drawing to the terminal.
void Refresh(bool cursorVisible, int row, int column);
void Bell();

struct Input {
  // kEnd: the input has ended (end of file, the terminal hung up, a read
  // error); every later read gives kEnd again.
  enum Kind { kNone, kChar, kScan, kResize, kEnd } kind = kNone;
  std::uint8_t value = 0;
};
// One key within timeoutMs (0: only what is waiting). Waits in poll(), so
// an input that gives nothing never makes a caller's loop spin.
Input Read(int timeoutMs);

}  // namespace terminal
