// The eraser's list of screen lines and its key reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/support.h"
#include "platform/screen.h"

namespace common {

inline constexpr std::size_t kListLineChars = 80;

// A list of screen lines, each kept whole; ListShow cuts them to the
// window. ListStart gives one empty node
// and count 0; count is the number of lines added with more to come (the
// list's lines less its last one), the highest first line for scrolling.
struct LineList {
  std::vector<std::string> lines;  // the nodes, head first
  std::size_t cursor = 0;          // node that the next ListAdd fills; lines.size() = none
  std::int32_t count = 0;  // 32-bit: a list holds every added file
  bool started = false;
};

// Starts a new list: one empty node, cursor on it, count 0.
void ListStart(LineList& list);
// Stores text in the cursor node. last: the list ends
// with this node, cursor and count stay. Otherwise a new node follows, the
// cursor moves to it and count grows by 1. A list not started yet is started
// first. No memory: std::bad_alloc (failure 203 for the driver).
void ListAdd(LineList& list, const Str255& text, bool last);
// ListAdd("", false): an empty screen line.
void ListAddEmpty(LineList& list);
// Writes lines first, first+1, ... each followed by EndLine, each its
// characters from `from` (0: its start), at most `chars` of them: at most
// limit - 1 lines, every line to the end when limit <= 1, always at least
// one when first names a node. The list cursor is left on the node after the
// last line written. A first below 1 counts as 1; a first beyond the list
// writes nothing.
void ListShow(LineList& list, screen::Screen& scr, std::int32_t first, std::int32_t limit,
              std::size_t chars = kListLineChars, std::size_t from = 0);
// The characters of the list's longest line.
std::size_t ListLongest(const LineList& list);
// Releases every node unless the cursor is on the head (a list only started,
// or released already); afterwards the cursor is on the head, so a second
// ListFree does nothing. Linear in the number of nodes.
void ListFree(LineList& list);

// The classes of ReadNavKey.
enum : std::uint8_t {
  kNavUp = 0,
  kNavDown = 1,
  kNavRight = 2,
  kNavLeft = 3,
  kNavOther = 4,
  kNavEscape = 5,
  kNavHome = 6,
  kNavEnd = 7,
  kNavPageUp = 8,
  kNavPageDown = 9,
  kNavResize = 10  // the screen's width changed (Screen::SetResizeKeys)
};

struct NavState {
  std::uint8_t NavKey = kNavOther;
  char LastChar = 0;  // the character of the last key that had one
};

// Reads one key: arrows give kNavUp..kNavLeft, Home, End, PgUp and PgDn
// kNavHome..kNavPageDown, a change of the screen's width kNavResize, all
// leaving LastChar; a key with
// a character sets LastChar to it and gives kNavOther (kNavEscape for 27);
// other keys without a character give kNavOther.
void ReadNavKey(screen::Screen& scr, NavState& nav);

// The number (1-based) of the first line after line `after` that holds
// text, letters without case, going on from the first line past the last
// one and ending with line `after` itself; 0 when no line holds it or text
// is empty.
std::int32_t ListFind(const LineList& list, const std::string& text, std::int32_t after);

}  // namespace common
