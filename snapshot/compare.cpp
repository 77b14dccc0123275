#include "snapshot/compare.h"

#include <array>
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
  return common::RecordName(name, number);
}

void NotPresent(State& st, const Str255& fileName) {
  WriteLine(st.sup.screen, common::Cut255("(file " + fileName + " non presente)"));
  st.sup.ErrorStop = true;
}

void Remove(State& st, const Str255& path) {
  dos::DosError e = dos::DeleteFile(path);
  if (e) common::ErrorReport(st.sup, e.code);
}

// The distinct lines of a before file, held once: each as a length byte and
// its characters (lines hold at most 255), end to end in one buffer, found
// again through an open-addressing table. A slot holds where its line starts
// and 32 bits of the line's hash, so that a look-up reads the table and then
// the characters only of a line that very likely matches: two cache misses
// at most, where a node per line (as a std::unordered_set keeps) costs
// several, and several times the file's size in memory.
class LineSet {
 public:
  LineSet() : table_(kFirstSlots, kEmpty) {}

  // The hash that Add, Contains and Prefetch take.
  static std::uint64_t Hash(std::string_view line) {
    return std::hash<std::string_view>{}(line);
  }

  // Adds a line of at most 255 characters (as the text reader gives them).
  void Add(std::string_view line, std::uint64_t hash) {
    const std::size_t slot = Find(line, hash);
    if (table_[slot] != kEmpty) return;  // already held
    if (line.size() > dos::kMaxLine || bytes_.size() + 1 + line.size() >= kNoOffset)
      RAISE(common::kFailureNoMemory);
    table_[slot] = (hash & kTagBits) | bytes_.size();
    bytes_.push_back(static_cast<char>(line.size()));
    bytes_.append(line);
    if (2 * ++count_ > table_.size()) Grow();
  }

  bool Contains(std::string_view line, std::uint64_t hash) const {
    return table_[Find(line, hash)] != kEmpty;
  }

  // Starts loading the slot where a look-up of that hash begins, so that the
  // look-ups of a batch of lines wait for memory side by side, not in turn.
  void Prefetch(std::uint64_t hash) const { __builtin_prefetch(&table_[hash & (table_.size() - 1)]); }

 private:
  static constexpr std::uint64_t kTagBits = 0xFFFFFFFF00000000u;
  static constexpr std::uint64_t kNoOffset = 0xFFFFFFFFu;  // offsets are 32-bit
  static constexpr std::uint64_t kEmpty = kTagBits | kNoOffset;
  static constexpr std::size_t kFirstSlots = 1024;  // a power of two

  std::string_view Line(std::uint64_t entry) const {
    const std::size_t at = entry & kNoOffset;
    return std::string_view(bytes_).substr(at + 1, static_cast<unsigned char>(bytes_[at]));
  }

  // The slot that holds the line, or the empty slot where it would go.
  std::size_t Find(std::string_view line, std::uint64_t hash) const {
    const std::size_t mask = table_.size() - 1;
    const std::uint64_t tag = hash & kTagBits;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint64_t entry = table_[slot];
      if (entry == kEmpty) return slot;
      if ((entry & kTagBits) == tag && Line(entry) == line) return slot;
    }
  }

  void Grow() {
    std::vector<std::uint64_t> old(2 * table_.size(), kEmpty);
    old.swap(table_);
    const std::size_t mask = table_.size() - 1;
    for (std::uint64_t entry : old) {
      if (entry == kEmpty) continue;
      std::size_t slot = Hash(Line(entry)) & mask;
      while (table_[slot] != kEmpty) slot = (slot + 1) & mask;
      table_[slot] = entry;
    }
  }

  std::string bytes_;                 // per line: its length, then its characters
  std::vector<std::uint64_t> table_;  // hash tag and offset into bytes_, kEmpty where free
  std::size_t count_ = 0;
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
  WriteLine(scr, common::Cut255(st.sup.messages[common::Msg::kComparing] + " " +
                                FileName(name, n - 1) + " - " + FileName(name, n) + "...."));

  // Every line the before file yields, read to its end: at least one, so an
  // empty before file holds the empty line.
  // Lines are read in batches, and the table slots of a batch are fetched
  // together before the batch is looked up.
  constexpr std::size_t kBatch = 16;
  std::array<std::string, kBatch> lines;
  std::array<std::uint64_t, kBatch> hashes{};
  LineSet beforeLines;
  auto readBatch = [&](dos::TextReader& file, bool& more) {
    std::size_t filled = 0;
    do {
      Check(file.ReadLine(lines[filled]));
      hashes[filled] = LineSet::Hash(lines[filled]);
      beforeLines.Prefetch(hashes[filled]);
      more = !file.AtEnd();
    } while (more && ++filled < kBatch);
    return more ? filled : filled + 1;
  };

  // Every line the before file yields, read to its end: at least one, so an
  // empty before file holds the empty line.
  for (bool more = true; more;) {
    const std::size_t filled = readBatch(files.before, more);
    for (std::size_t i = 0; i < filled; ++i) beforeLines.Add(lines[i], hashes[i]);
  }

  bool newLineFound = false;
  int counter = 0;
  for (bool more = true; more;) {
    const std::size_t filled = readBatch(files.after, more);
    for (std::size_t i = 0; i < filled; ++i) {
      if (++counter > 30) {
        scr.WriteText(".");
        counter = 0;
      }
      const std::string& line = lines[i];
      if (!beforeLines.Contains(line, hashes[i])) {
        newLineFound = true;
        st.SomethingNew = true;
        Check(files.result.WriteLine(mode == CompareMode::kIni ? common::Cut255("!" + line) : line));
      } else if (mode == CompareMode::kIni) {
        Check(files.result.WriteLine(line));
      }
    }
  }

  Check(files.before.Close());
  Check(files.after.Close());
  Check(files.result.Close());
  RemoveComparisonFiles(st, files, newLineFound, mode);
  WriteLine(scr, "OK.");
  scr.EndLine();
}

void RemoveComparisonFiles(State& st, const ComparisonFiles& files, bool newLineFound,
                           CompareMode mode) {
  auto spend = [&](const Str255& path) { st.SpentFiles.push_back({path, true}); };
  if (!newLineFound) {
    spend(files.beforePath);
    spend(files.afterPath);
    spend(files.resultPath);
  } else if (mode == CompareMode::kDirectory) {
    spend(files.beforePath);
    spend(files.afterPath);
  } else {
    spend(files.afterPath);
  }
}

void RemoveSpentFiles(State& st) {
  for (const State::SpentFile& file : st.SpentFiles) {
    if (file.reportFailure) {
      Remove(st, file.path);
    } else {
      dos::DeleteFile(file.path);
    }
  }
  st.SpentFiles.clear();
}

}  // namespace snapshot
