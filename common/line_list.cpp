/*
 * Keeps text lines for display on the screen, finds text in them and sorts key presses into
 * navigation classes. ListStart lays down one empty node, ListAdd fills the node under the cursor
 * and opens the next, and ListShow writes a run of them. Adding and showing share that one cursor,
 * so a list is filled before it is shown: an add after a show overwrites the node where the show
 * stopped and drops all behind it.
 */
#include "common/line_list.h"

#include <algorithm>

namespace common {

void ListStart(LineList& list) {
  list.lines.assign(1, std::string());
  list.cursor = 0;
  list.count = 0;
  list.started = true;
}

void ListAdd(LineList& list, const Str255& text, bool last) {
  if (!list.started || list.cursor >= list.lines.size()) {
    // The browser always starts its list; a list used without a start (or
    // after its cursor ran off the end) begins afresh rather than writing
    // past its nodes.
    if (!list.started) ListStart(list);
    // A show that reached the end leaves the cursor one past the last node: with 5 nodes, 5
    // becomes 4. A started list has at least one node, so the subtraction cannot wrap.
    if (list.cursor >= list.lines.size()) list.cursor = list.lines.size() - 1;
  }
  list.lines[list.cursor] = text;
  // The node after the cursor is linked anew: whatever followed it is gone.
  list.lines.resize(list.cursor + 1);
  if (last) return;
  list.lines.emplace_back();
  ++list.cursor;
  ++list.count;
}

void ListAddEmpty(LineList& list) {
  ListAdd(list, Str255(), false);
}

void ListShow(LineList& list, screen::Screen& scr, std::int32_t first, std::int32_t limit,
              std::size_t chars, std::size_t from) {
  const std::size_t start = first < 1 ? 0 : static_cast<std::size_t>(first - 1);
  list.cursor = start;
  if (list.cursor >= list.lines.size()) {
    list.cursor = list.lines.size();
    return;
  }
  // The count rises before the test: limit 25 stops after 24 lines, while limit 1 sets a target of
  // 0 that is already passed, so the list runs to its end.
  int written = 0;
  do {
    const std::string& line = list.lines[list.cursor];
    // substr throws when its start is past the end; a line too short for `from` still takes its
    // row, blank.
    if (from < line.size()) scr.WriteText(std::string_view(line).substr(from, chars));
    scr.EndLine();
    ++list.cursor;
    ++written;
  } while (list.cursor < list.lines.size() && written != limit - 1);
}

std::size_t ListLongest(const LineList& list) {
  std::size_t longest = 0;
  for (const std::string& line : list.lines) longest = std::max(longest, line.size());
  return longest;
}

void ListFree(LineList& list) {
  if (list.cursor == 0) return;
  list.lines.clear();
  list.lines.shrink_to_fit();
  list.cursor = 0;
  list.count = 0;
  list.started = false;
}

void ReadNavKey(screen::Screen& scr, NavState& nav) {
  nav.NavKey = kNavOther;
  const std::uint8_t ch = scr.ReadKey();
  // A zero announces a key without a character; its scan code is a second read.
  if (ch == 0) {
    switch (scr.ReadKey()) {
      case screen::kScanUp:
        nav.NavKey = kNavUp;
        break;
      case screen::kScanDown:
        nav.NavKey = kNavDown;
        break;
      case screen::kScanRight:
        nav.NavKey = kNavRight;
        break;
      case screen::kScanLeft:
        nav.NavKey = kNavLeft;
        break;
      case screen::kScanHome:
        nav.NavKey = kNavHome;
        break;
      case screen::kScanEnd:
        nav.NavKey = kNavEnd;
        break;
      case screen::kScanPgUp:
        nav.NavKey = kNavPageUp;
        break;
      case screen::kScanPgDn:
        nav.NavKey = kNavPageDown;
        break;
      case screen::kScanResize:
        nav.NavKey = kNavResize;
        break;
      default:
        break;
    }
    return;
  }
  nav.LastChar = static_cast<char>(ch);
  if (ch == 27) nav.NavKey = kNavEscape;
}

namespace {

std::string Upper(std::string text) {
  // Only a to z are folded; accented letters must match exactly.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::int32_t ListFind(const LineList& list, const std::string& text, std::int32_t after) {
  const auto n = static_cast<std::int32_t>(list.lines.size());
  if (text.empty() || n == 0) return 0;
  const std::string wanted = Upper(text);
  const std::int32_t start = std::clamp(after, 0, n);
  for (std::int32_t step = 1; step <= n; ++step) {
    // Wraps round the list: with 5 lines and after = 3 the order is 4, 5, 1, 2, 3.
    const std::int32_t line = (start + step - 1) % n + 1;
    if (Upper(list.lines[static_cast<std::size_t>(line - 1)]).find(wanted) != std::string::npos)
      return line;
  }
  return 0;
}

}  // namespace common
