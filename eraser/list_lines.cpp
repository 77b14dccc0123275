/*
 * Builds the text of the list's lines and writes the notices for entries that the removal leaves
 * in place. A file's line is two columns joined: the shown path, cut at its first blank, goes
 * through PathColumn, and a size or too-long text follows it. PathColumn hands paths wider than
 * the column to ShortenPath. The builders only return text; the notices write to the screen at
 * once.
 */
#include "eraser/list_lines.h"

#include <algorithm>

#include "common/messages.h"
#include "common/text.h"

namespace eraser {
namespace {

// The removal's notice of an entry that stays where it is: why, then its
// path as the screen shows it, in the path column.
void ShowStayingEntry(State& st, const char* italian, const char* english, const Str255& shownPath) {
  screen::Screen& scr = st.sup.screen;
  scr.EndLine();
  scr.WriteText(common::IsItalian(st.sup) ? italian : english);
  scr.EndLine();
  // Yellow stays the text colour after the notice.
  scr.SetTextColour(screen::kYellow);
  scr.WriteText(PathColumn(shownPath));
  scr.EndLine();
}

}  // namespace

void ShowTooLongEntry(State& st, const Str255& shownPath) {
  ShowStayingEntry(st, "Percorso troppo lungo, il file resta:", "Path too long, the file stays:", shownPath);
}

Str255 LinkColumn() { return "    <LINK>"; }

void ShowSpecialEntry(State& st, const Str255& shownPath) {
  // \x8A is the e with a grave accent in code page 437. The blank after it ends the escape; a
  // letter from a to f there would be read as part of it.
  ShowStayingEntry(st, "Non \x8A un file, una directory o un collegamento: resta",
                   "Not a file, a folder or a link: it stays", shownPath);
}

Str255 FirstWord(const Str255& text) { return text.substr(0, text.find(' ')); }

Str255 ShortenPath(const Str255& path, std::int16_t width) {
  Str255 head;
  int d = 0;
  if (path.size() >= 2 && path[1] == ':') {
    head = path.substr(0, 2);
    d = 2;
  }
  const auto slash = path.find_last_of('\\');
  const Str255 name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int pathLen = static_cast<int>(path.size());
  const int nameLen = static_cast<int>(name.size());
  // The 4 is for "...\". For C:\WINDOWS\SYSTEM\SUBDIR\FILENAME.EXT and width 30, m is 30 - 2 - 12
  // - 4 = 12, which gives C:\WINDOWS\SYS...\FILENAME.EXT.
  int m = width - d - nameLen - 4;
  m = std::max(m, 1);
  // Comes after the raise to 1, so that a path without a backslash, whose name is the whole path,
  // takes no directory characters. A long name leaves m at 1 and the result wider than width;
  // PathColumn cuts it.
  m = std::min(m, pathLen - nameLen);
  m = std::max(m, 0);
  return common::Cut255(head + path.substr(static_cast<std::size_t>(d), static_cast<std::size_t>(m)) +
                        "...\\" + name);
}

Str255 PathColumn(Str255 path) {
  constexpr auto width = static_cast<std::size_t>(kPathColumnChars);
  Str255 column = path.size() > width ? ShortenPath(path, kPathColumnChars) : std::move(path);
  // Up to 24 blanks after it, the whole cut to the column's width.
  if (column.size() >= width)
    column.resize(width);
  else
    column.append(std::min<std::size_t>(24, width - column.size()), ' ');
  return column;
}

Str255 SizeColumn(const dos::DirEntry* entry) {
  if (entry == nullptr) return " *";
  return common::GroupedNumber(static_cast<std::int64_t>(entry->size), 10) + " bytes";
}

Str255 FileLine(const Str255& path, const dos::DirEntry* entry) {
  return PathColumn(FirstWord(dos::ShownName(path))) + SizeColumn(entry);
}

Str255 TooLongMark(const common::Support& sup) {
  return common::IsItalian(sup) ? " ! troppo lungo" : " ! path too long";
}

Str255 TooLongLine(const common::Support& sup, const Str255& path) {
  return PathColumn(FirstWord(dos::ShownName(path))) + TooLongMark(sup);
}

}  // namespace eraser
