// The list's groups by place: a watched tree's entries under the folder
// each is in, a registry result's values under their key. Each folder (or
// key) is one heading line with its whole path, shortened from the left
// only when it cannot fit, its count and bytes (a key: its values), and
// "[new]" for a folder or key that the installation made; under it the
// names of what it holds, indented, each with its column (a size, a mark).
// Folders and keys come in path order, the names in each in name order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eraser {

// One entry to be grouped.
struct Placed {
  std::string place;       // the folder or key it is in; for a folder or key itself, its own path
  std::string name;        // its name there; empty: the folder or key itself (a heading)
  bool isNew = false;      // a folder or key that the installation made
  bool missing = false;    // a folder or key itself that is no longer there
  std::string column;      // the text after its name
  std::int64_t bytes = 0;  // what it adds to its group's bytes
};

struct PlaceEntry {
  std::string name;
  std::string column;
};

struct PlaceGroup {
  std::string path;
  bool isNew = false;
  bool missing = false;
  std::int64_t bytes = 0;
  std::vector<PlaceEntry> entries;
};

// The groups of entries: one per place, a place named by a folder's own
// entry or by what is in it; a place met with different letter case is one
// place, named as first met. In path order ("\" before every other
// character, letters without case).
std::vector<PlaceGroup> GroupByPlace(const std::vector<Placed>& entries);

// True when path a comes before path b in that order.
bool PathBefore(const std::string& a, const std::string& b);

// The path cut from the left to width characters: "...\" and the last parts
// that fit, or "..." and the end of the last part when not even that fits.
// A path that fits is given whole.
std::string ShortenLeft(const std::string& path, std::size_t width);

// What a heading counts: a folder's entries, or a key's values.
enum class PlaceUnit { kFiles, kValues };

// The lines of a group for a list width characters wide: its heading, then
// an entry per line (a registry key's heading that cannot fit names its
// root short, HKLM, HKCU, and keeps it), "  " and its name padded to width less 18 (shortened
// from the left past it), then its column. Width kWholePaths: nothing is
// shortened, the names padded to the longest of the group and two blanks.
inline constexpr std::size_t kWholePaths = 0;
std::vector<std::string> PlaceLines(const PlaceGroup& group, std::size_t width, PlaceUnit unit,
                                    bool italian);

}  // namespace eraser
