#include "snapshot/compare.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "snapshot/records.h"

namespace snapshot {
namespace {

Str255 FileName(const Str255& name, int number) {
  return name + "." + ExtensionText(static_cast<std::int16_t>(number));
}

void NotPresent(State& st, const Str255& fileName) {
  WriteLine(st.sup.screen, common::Cut255("(file " + fileName + " non presente)"));
  st.sup.ErrorStop = true;
}

void Remove(State& st, const Str255& path) {
  dos::DosError e = dos::DeleteFile(path);
  if (e) common::ErrorReport(st.sup, e.code);
}

// The distinct lines of a before file, held once: their characters end to
// end in one buffer, found again through an open-addressing table of line
// numbers. A node per line (as a std::unordered_set keeps) would cost several
// times the file's size and a cache miss per look-up.
class LineSet {
 public:
  LineSet() : table_(kFirstSlots, kEmpty) { starts_.push_back(0); }

  void Add(std::string_view line) {
    const std::size_t hash = Hash(line);
    std::size_t slot = Find(line, hash);
    if (table_[slot] != kEmpty) return;  // already held
    if (bytes_.size() + line.size() > std::numeric_limits<std::uint32_t>::max()) RAISE(203);
    bytes_.append(line);
    starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    table_[slot] = static_cast<std::uint32_t>(starts_.size() - 2);
    if (2 * (starts_.size() - 1) > table_.size()) Grow();
  }

  bool Contains(std::string_view line) const { return table_[Find(line, Hash(line))] != kEmpty; }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::size_t kFirstSlots = 1024;  // a power of two

  static std::size_t Hash(std::string_view line) { return std::hash<std::string_view>{}(line); }

  std::string_view Line(std::uint32_t i) const {
    return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
  }

  // The slot that holds the line, or the empty slot where it would go.
  std::size_t Find(std::string_view line, std::size_t hash) const {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t i = table_[slot];
      if (i == kEmpty || Line(i) == line) return slot;
    }
  }

  void Grow() {
    std::vector<std::uint32_t> old(2 * table_.size(), kEmpty);
    old.swap(table_);
    const std::size_t mask = table_.size() - 1;
    for (std::uint32_t i : old) {
      if (i == kEmpty) continue;
      std::size_t slot = Hash(Line(i)) & mask;
      while (table_[slot] != kEmpty) slot = (slot + 1) & mask;
      table_[slot] = i;
    }
  }

  std::string bytes_;
  std::vector<std::uint32_t> starts_;  // line i is bytes_[starts_[i], starts_[i + 1])
  std::vector<std::uint32_t> table_;   // line numbers, kEmpty where free
};

}  // namespace

bool OpenComparisonFiles(State& st, const Str255& name, ComparisonFiles& files) {
  if (st.sup.ErrorStop) return false;
  int n = st.InstallationNumber;
  files.beforePath = SavePath(st, FileName(name, n - 1));
  files.afterPath = SavePath(st, FileName(name, n));
  files.resultPath = SavePath(st, FileName(name, n + 1));
  if (files.before.Open(files.beforePath)) {
    NotPresent(st, FileName(name, n - 1));
    return false;
  }
  if (files.after.Open(files.afterPath)) {
    files.before.Close();
    NotPresent(st, FileName(name, n));
    return false;
  }
  Check(files.result.Create(files.resultPath));
  return true;
}

void CompareSnapshot(State& st, const Str255& name, CompareMode mode) {
  auto& scr = st.sup.screen;
  scr.EndLine();
  ComparisonFiles files;
  if (!OpenComparisonFiles(st, name, files)) return;
  int n = st.InstallationNumber;
  WriteLine(scr, common::Cut255(st.sup.messages[24] + " " + FileName(name, n - 1) + " - " +
                                FileName(name, n) + "...."));

  // Every line the before file yields, read to its end: at least one, so an
  // empty before file holds the empty line.
  LineSet beforeLines;
  std::string line;
  do {
    Check(files.before.ReadLine(line));
    beforeLines.Add(line);
  } while (!files.before.AtEnd());

  bool newLineFound = false;
  int counter = 0;
  do {
    if (++counter > 30) {
      scr.WriteText(".");
      counter = 0;
    }
    Check(files.after.ReadLine(line));
    if (!beforeLines.Contains(line)) {
      newLineFound = true;
      st.SomethingNew = true;
      Check(files.result.WriteLine(mode == CompareMode::kIni ? common::Cut255("!" + line) : line));
    } else if (mode == CompareMode::kIni) {
      Check(files.result.WriteLine(line));
    }
  } while (!files.after.AtEnd());

  Check(files.before.Close());
  Check(files.after.Close());
  Check(files.result.Close());
  RemoveComparisonFiles(st, files, newLineFound, mode);
  WriteLine(scr, "OK.");
  scr.EndLine();
}

void RemoveComparisonFiles(State& st, const ComparisonFiles& files, bool newLineFound,
                           CompareMode mode) {
  if (!newLineFound) {
    Remove(st, files.beforePath);
    Remove(st, files.afterPath);
    Remove(st, files.resultPath);
  } else if (mode == CompareMode::kDirectory) {
    Remove(st, files.beforePath);
    Remove(st, files.afterPath);
  } else {
    Remove(st, files.afterPath);
  }
}

}  // namespace snapshot
