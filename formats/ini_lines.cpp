#include "formats/ini_lines.h"

#include <algorithm>

namespace common {
namespace {

struct FileLine {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" (the last line of a file without a final line end)
};

std::vector<FileLine> SplitFile(std::string_view bytes) {
  std::vector<FileLine> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(bytes.substr(pos)), ""});
      break;
    }
    std::size_t contentEnd = lf;
    if (contentEnd > pos && bytes[contentEnd - 1] == '\r') --contentEnd;
    lines.push_back({std::string(bytes.substr(pos, contentEnd - pos)),
                     std::string(bytes.substr(contentEnd, lf + 1 - contentEnd))});
    pos = lf + 1;
  }
  return lines;
}

std::string JoinFile(const std::vector<FileLine>& lines) {
  std::string out;
  for (const FileLine& l : lines) out += l.text + l.end;
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Where each line of a file belongs.
struct Layout {
  std::vector<std::string> section;  // per line: its section's name
  std::vector<bool> header;
  std::vector<std::uint32_t> offset;  // per line: lines after its header
};

Layout LayoutOf(const std::vector<FileLine>& lines) {
  Layout l;
  std::string current;
  std::uint32_t offset = 0;
  for (const FileLine& line : lines) {
    std::string name;
    const bool header = IniHeaderName(line.text, name);
    if (header) {
      current = name;
      offset = 0;
    }
    l.section.push_back(current);
    l.header.push_back(header);
    l.offset.push_back(header ? 0 : offset++);
  }
  return l;
}

// The first header of a section, or -1 for the section before every header;
// lines.size() when there is no such header.
long HeaderOf(const std::vector<FileLine>& lines, const std::string& section) {
  if (section.empty()) return -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (IniHeaderName(lines[i].text, name) && SameName(name, section)) return static_cast<long>(i);
  }
  return static_cast<long>(lines.size());
}

// The line after a section's last line: the next header or the end.
std::size_t BlockEnd(const std::vector<FileLine>& lines, long header) {
  std::size_t i = static_cast<std::size_t>(header + 1);
  std::string name;
  while (i < lines.size() && !IniHeaderName(lines[i].text, name)) ++i;
  return i;
}

void InsertLine(std::vector<FileLine>& lines, std::size_t at, const std::string& text) {
  at = std::min(at, lines.size());
  std::string end = "\r\n";
  if (at > 0 && !lines[at - 1].end.empty())
    end = lines[at - 1].end;
  else if (at < lines.size() && !lines[at].end.empty())
    end = lines[at].end;
  if (at == lines.size() && at > 0 && lines[at - 1].end.empty()) {
    // The file ends without a line end: it still does after the new line.
    lines[at - 1].end = "\r\n";
    end.clear();
  }
  lines.insert(lines.begin() + static_cast<long>(at), FileLine{text, end});
}

}  // namespace

bool IsUtf16Text(std::string_view bytes) {
  return bytes.size() >= 2 && ((bytes[0] == '\xff' && bytes[1] == '\xfe') ||
                               (bytes[0] == '\xfe' && bytes[1] == '\xff'));
}

bool IniHeaderName(std::string_view line, std::string& name) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '[') return false;
  const std::size_t close = line.find(']', first);
  if (close == std::string_view::npos) return false;
  std::string_view inner = line.substr(first + 1, close - first - 1);
  // "[]" names no section: it would stand for the lines before the first
  // header, so it is an ordinary line.
  const std::size_t a = inner.find_first_not_of(" \t");
  if (a == std::string_view::npos) return false;
  inner = inner.substr(a, inner.find_last_not_of(" \t") - a + 1);
  name.assign(inner);
  return true;
}

std::vector<AddedIniLine> AddedLinesOf(const std::vector<std::string>& markedCopy) {
  std::vector<AddedIniLine> added;
  std::string section;
  for (const std::string& line : markedCopy) {
    const bool marked = !line.empty() && line.front() == '!';
    const std::string text = marked ? line.substr(1) : line;
    std::string name;
    const bool header = IniHeaderName(text, name);
    if (header) section = name;
    if (marked) added.push_back({section, header, text});
  }
  return added;
}

IniTakeOut TakeOutIniLines(std::string_view file, const std::vector<AddedIniLine>& added) {
  IniTakeOut out;
  const std::vector<FileLine> lines = SplitFile(file);
  const Layout layout = LayoutOf(lines);
  std::vector<bool> taken(lines.size(), false);

  for (const AddedIniLine& a : added) {
    if (a.header) continue;
    bool found = false;
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
      if (taken[i] || layout.header[i] || lines[i].text != a.text) continue;
      if (!SameName(layout.section[i], a.section)) continue;
      taken[i] = found = true;
    }
    if (!found) out.kept.push_back(a);
  }
  for (const AddedIniLine& a : added) {
    if (!a.header) continue;
    bool gone = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (taken[i] || !layout.header[i] || lines[i].text != a.text) continue;
      if (!SameName(layout.section[i], a.section)) continue;
      // A made header that still heads lines of someone else's stays.
      bool empty = true;
      for (std::size_t j = i + 1; j < lines.size() && !layout.header[j]; ++j)
        empty = empty && (taken[j] || IsBlank(lines[j].text));
      taken[i] = gone = empty;
      break;
    }
    if (!gone) out.kept.push_back(a);
  }

  std::vector<FileLine> rest;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!taken[i]) {
      rest.push_back(lines[i]);
      continue;
    }
    out.taken.push_back({layout.section[i], layout.header[i], layout.offset[i],
                         static_cast<std::uint32_t>(i), lines[i].text});
  }
  // An empty line without its line end would be no line at all: it keeps it.
  if (!lines.empty() && taken.back() && lines.back().end.empty() && !rest.empty() &&
      !rest.back().text.empty())
    rest.back().end.clear();
  out.bytes = JoinFile(rest);
  return out;
}

IniPutBack PutBackIniLines(std::string_view file, std::vector<PlacedIniLine> placed) {
  IniPutBack out;
  std::vector<FileLine> lines = SplitFile(file);
  std::stable_sort(placed.begin(), placed.end(),
                   [](const PlacedIniLine& a, const PlacedIniLine& b) { return a.line < b.line; });
  for (const PlacedIniLine& p : placed) {
    if (p.header) {
      if (HeaderOf(lines, p.section) < static_cast<long>(lines.size())) {
        out.already.push_back(p);
        continue;
      }
      // Never into the middle of another section's lines.
      std::size_t at = std::min<std::size_t>(p.line, lines.size());
      std::string name;
      while (at < lines.size() && !IniHeaderName(lines[at].text, name) && !IsBlank(lines[at].text))
        ++at;
      InsertLine(lines, at, p.text);
      out.placed.push_back(p);
      continue;
    }
    long header = HeaderOf(lines, p.section);
    if (header == static_cast<long>(lines.size())) {
      // Its section is gone: it comes back at the end, with its header.
      InsertLine(lines, lines.size(), "[" + p.section + "]");
      header = static_cast<long>(lines.size()) - 1;
    }
    const std::size_t end = BlockEnd(lines, header);
    const std::size_t at = static_cast<std::size_t>(header + 1) + p.offset;
    InsertLine(lines, std::min(at, end), p.text);
    out.placed.push_back(p);
  }
  out.bytes = JoinFile(lines);
  return out;
}

}  // namespace common
