#include "eraser/places.h"

#include <algorithm>
#include <map>

#include "common/text.h"

namespace eraser {
namespace {

// The key of a path in path order.
std::string OrderKey(const std::string& path) {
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

}  // namespace

bool PathBefore(const std::string& a, const std::string& b) {
  return OrderKey(a) < OrderKey(b);
}

std::vector<PlaceGroup> GroupByPlace(const std::vector<Placed>& entries) {
  std::map<std::string, PlaceGroup> groups;
  for (const Placed& e : entries) {
    PlaceGroup& g = groups[OrderKey(e.place)];
    if (g.path.empty()) g.path = e.place;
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
  const std::size_t room = width > suffix.size() + 8 ? width - suffix.size() : 8;
  lines.push_back(ShortenLeft(group.path, room) + suffix);
  const std::size_t nameChars = width > kColumnChars + 2 + 8 ? width - kColumnChars - 2 : 8;
  for (const PlaceEntry& e : group.entries) {
    std::string name = ShortenLeft(e.name, nameChars);
    if (!e.column.empty()) name.resize(std::max(name.size(), nameChars), ' ');
    lines.push_back("  " + name + e.column);
  }
  return lines;
}

}  // namespace eraser
