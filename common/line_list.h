// The eraser's list of screen lines and its key reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/support.h"
#include "platform/screen.h"

namespace common {

// A list of lines of at most 80 characters. Started by ListStart (one empty
// node, count 0); count is the number of lines added with more to come.
struct LineList {
  std::vector<std::string> lines;  // the nodes, head first
  std::size_t cursor = 0;          // node that the next ListAdd fills
  std::int16_t count = 0;
  bool started = false;
};

void ListStart(LineList& list);
void ListAdd(LineList& list, const Str255& text, bool last);
void ListAddEmpty(LineList& list);
// Writes lines first, first+1, ... (at most limit - 1 of them; every line to
// the end when limit <= 1), each followed by EndLine.
void ListShow(LineList& list, screen::Screen& scr, std::int16_t first, std::int16_t limit);
void ListFree(LineList& list);

// The classes of ReadNavKey.
enum : std::uint8_t { kNavUp = 0, kNavDown = 1, kNavRight = 2, kNavLeft = 3, kNavOther = 4, kNavEscape = 5 };

struct NavState {
  std::uint8_t NavKey = kNavOther;
  char LastChar = 0;
};

void ReadNavKey(screen::Screen& scr, NavState& nav);

}  // namespace common
