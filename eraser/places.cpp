/*
 * Turns a flat run of entries into headed groups, and each group into lines of text for a given
 * width. GroupByPlace gathers and sorts by a case-folded key, and PathBefore compares the same
 * key, so both give one order. PlaceLines then writes a group, cutting its heading and names
 * through ShortenLeft. It does not sort: its lines follow the order that the group's entries
 * already have.
 */
#include "eraser/places.h"

#include <algorithm>
#include <map>
#include <utility>

#include "common/text.h"

namespace eraser {
namespace {

// The key of a path in path order.
std::string OrderKey(const std::string& path) {
  // With \x01 for the backslash, C:\A\B sorts before C:\A-B, so what lies below a folder follows
  // it directly. Only ASCII letters are folded.
  std::string key = path;
  for (char& c : key) {
    if (c == '\\')
      c = '\x01';
    else if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

constexpr std::size_t kColumnChars = 16;  // the size column's width

// The short name of a registry root that a key's path starts with ("HKLM"
// for HKEY_LOCAL_MACHINE), and the root's length; none for other paths.
std::pair<std::string, std::size_t> ShortRoot(const std::string& path) {
  static const std::pair<const char*, const char*> kRoots[] = {
      {"HKEY_LOCAL_MACHINE", "HKLM"}, {"HKEY_CURRENT_USER", "HKCU"}, {"HKEY_CLASSES_ROOT", "HKCR"},
      {"HKEY_USERS", "HKU"},          {"HKEY_CURRENT_CONFIG", "HKCC"}};
  for (const auto& [root, shortName] : kRoots) {
    // The backslash is part of the match, so a longer name that merely begins like a root is not
    // taken for it.
    const std::string head = std::string(root) + "\\";
    if (path.compare(0, head.size(), head) == 0) return {shortName, head.size() - 1};
  }
  return {std::string(), 0};
}

// A heading's path for room characters: a key that does not fit names its
// root short and keeps it before the parts that fit, so that the same key
// under two roots never reads the same.
std::string ShortenHeading(const std::string& path, std::size_t room) {
  if (path.size() <= room) return path;
  const auto [shortRoot, rootChars] = ShortRoot(path);
  if (shortRoot.empty()) return ShortenLeft(path, room);
  const std::string rest = path.substr(rootChars + 1);
  if (shortRoot.size() + 1 + rest.size() <= room) return shortRoot + "\\" + rest;
  // At least 8 characters must remain after the short root and its backslash: for HKLM, a room
  // below 13 drops the root.
  if (room < shortRoot.size() + 1 + 8) return ShortenLeft(path, room);
  return shortRoot + "\\" + ShortenLeft(rest, room - shortRoot.size() - 1);
}

}  // namespace

bool PathBefore(const std::string& a, const std::string& b) {
  return OrderKey(a) < OrderKey(b);
}

std::vector<PlaceGroup> GroupByPlace(const std::vector<Placed>& entries) {
  std::map<std::string, PlaceGroup> groups;
  for (const Placed& e : entries) {
    PlaceGroup& g = groups[OrderKey(e.place)];
    if (g.path.empty()) g.path = e.place;
    // A heading entry adds only its marks, which may come before or after the entries it holds;
    // its bytes and column are not used.
    if (e.name.empty()) {
      g.isNew = g.isNew || e.isNew;
      g.missing = g.missing || e.missing;
      continue;
    }
    g.bytes += e.bytes;
    g.entries.push_back({e.name, e.column});
  }
  std::vector<PlaceGroup> out;
  out.reserve(groups.size());
  for (auto& [key, g] : groups) {
    // Stable, so names that differ only in letter case keep the order they came in.
    std::stable_sort(g.entries.begin(), g.entries.end(),
                     [](const PlaceEntry& a, const PlaceEntry& b) {
                       return OrderKey(a.name) < OrderKey(b.name);
                     });
    out.push_back(std::move(g));
  }
  return out;
}

std::string ShortenLeft(const std::string& path, std::size_t width) {
  if (path.size() <= width) return path;
  if (width <= 3) return path.substr(path.size() - width);
  // The tail after a "\" that fits behind "...".
  std::size_t from = path.size() - (width - 3);
  const std::size_t slash = path.find('\\', from);
  // For C:\WINDOWS\SYSTEM\FOO.DLL, width 16 gives ...\FOO.DLL and width 10 gives ...FOO.DLL. A
  // backslash at the very end is passed over, as nothing would follow it.
  if (slash != std::string::npos && slash + 1 < path.size()) return "..." + path.substr(slash);
  return "..." + path.substr(from);
}

std::vector<std::string> PlaceLines(const PlaceGroup& group, std::size_t width, PlaceUnit unit,
                                    bool italian) {
  std::string suffix;
  if (group.isNew) suffix += italian ? " [nuovo]" : " [new]";
  const std::size_t n = group.entries.size();
  if (unit == PlaceUnit::kValues) {
    suffix += " " + std::to_string(n) + (italian ? " valori" : n == 1 ? " value" : " values");
  } else {
    suffix += " " + std::to_string(n) +
              (italian  ? " file, "
               : n == 1 ? " file, "
                        : " files, ") +
              common::GroupedNumber(group.bytes, 1) + (italian ? " byte" : " bytes");
  }
  if (group.missing) suffix += " *";
  std::vector<std::string> lines;
  const bool whole = width == kWholePaths;
  // The suffix is built first because the path gets only what it leaves, though never less than 8,
  // so a very narrow list can be overrun.
  const std::size_t room = width > suffix.size() + 8 ? width - suffix.size() : 8;
  lines.push_back((whole ? group.path : ShortenHeading(group.path, room)) + suffix);
  // At width 80 a name gets 62: 80 less the column's 16 and the indent's 2.
  std::size_t nameChars = width > kColumnChars + 2 + 8 ? width - kColumnChars - 2 : 8;
  if (whole) {
    nameChars = 0;
    for (const PlaceEntry& e : group.entries) nameChars = std::max(nameChars, e.name.size() + 2);
  }
  for (const PlaceEntry& e : group.entries) {
    std::string name = whole ? e.name : ShortenLeft(e.name, nameChars);
    // Padded only when a column follows, so that lines without one carry no trailing blanks.
    if (!e.column.empty()) name.resize(std::max(name.size(), nameChars), ' ');
    lines.push_back("  " + name + e.column);
  }
  return lines;
}

}  // namespace eraser
