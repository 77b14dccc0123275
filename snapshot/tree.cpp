#include "snapshot/tree.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/failure.h"
#include "common/messages.h"
#include "snapshot/listing.h"
#include "snapshot/records.h"

namespace snapshot {
namespace {

constexpr std::size_t kFixedBytes = 2 + 1 + 8 + 8 + 4;  // all but the path

template <typename T>
void Put(std::string& out, T value) {
  char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  out.append(raw, sizeof(T));
}

template <typename T>
T Get(const std::string& bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

using common::RecordName;

// The directories that are never part of the tree, and those whose own
// files a watched directory records; a shallow tree's walk goes into none
// of its folders unless the caller says which.
dos::TreeWalkOptions WalkOptions(const State& st, const common::WatchedDir& tree) {
  const common::Config& cfg = st.sup.config;
  dos::TreeWalkOptions options;
  options.excludedDirs = common::TreeExclusions(cfg, tree);
  options.shallow = tree.shallow;
  for (int i = 0; i < cfg.DirCount && i < common::kMaxListEntries; ++i)
    options.markedDirs.push_back(cfg.WatchedDirs[static_cast<std::size_t>(i)].path);
  return options;
}

// The names that the watched directories' own listings hold, to tell which
// new entries of a tree their results record already. A directory's names
// are searched once, when a new entry is first found in it, exactly as its
// listing searches them ("*.*", ordinary files: neither hidden, system nor
// directories; a symbolic link as what it leads to).
class WatchedDirNames {
 public:
  explicit WatchedDirNames(const common::WatchedDir& tree) : tree_(tree) {}

  // True when the new entry lies in a watched directory whose listing
  // holds its name.
  bool Hold(const dos::TreeEntry& entry) {
    if (!entry.inMarkedDir || entry.kind == dos::TreeKind::kDirectory) return false;
    const std::size_t cut = entry.path.rfind('\\');
    const std::string parent = cut == std::string::npos ? std::string() : entry.path.substr(0, cut);
    const std::string name = cut == std::string::npos ? entry.path : entry.path.substr(cut + 1);
    auto [at, added] = names_.try_emplace(parent);
    if (added) {
      const Str255& place = common::TreePlace(tree_);
      std::string dir = parent.empty() ? place : place + "\\" + parent;
      if (!dir.empty() && dir.back() != '\\') dir += '\\';
      dos::SearchRec rec;
      for (dos::DosError step = dos::FindFirst(common::Cut255(dir + "*.*"), dos::kAttrArchive, rec);
           step.ok(); step = dos::FindNext(rec))
        at->second.insert(rec.name);
    }
    return at->second.count(name) != 0;
  }

 private:
  const common::WatchedDir& tree_;
  std::unordered_map<std::string, std::unordered_set<std::string>> names_;
};

// A listing written in large pieces: the walk hands on the text of many
// lines at once.
class ListingFile {
 public:
  void Create(const Str255& path) {
    Check(dos::CreateFile(path, file_));
    pending_.reserve(kBufferBytes);
  }
  void Put(std::string_view text) {
    if (pending_.size() + text.size() > kBufferBytes) Flush();
    if (text.size() >= kBufferBytes) {
      Out(text.data(), text.size());
      return;
    }
    pending_.append(text);
  }
  void Close() {
    Flush();
    Check(file_.Close());
  }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
  void Flush() {
    Out(pending_.data(), pending_.size());
    pending_.clear();
  }
  void Out(const char* data, std::size_t size) {
    if (size == 0) return;
    std::size_t put = 0;
    Check(file_.Write(data, size, put));
  }
  dos::File file_;
  std::string pending_;
};

// A line of a listing or a result, with its end.
void AppendLine(std::string& out, common::TreeStatus status, const dos::TreeEntry& entry) {
  common::AppendTreeLine(out, status, entry);
  out += "\r\n";
}

// Walks the tree; a walk that fails ends the program with its code, the
// files written so far deleted first.
// A shallow tree's walk goes into the folders enterFolder accepts.
void Walk(const State& st, const common::WatchedDir& tree, const dos::TreeWalkText& text,
          const std::vector<Str255>& partial,
          std::function<bool(const dos::TreeEntry&)> enterFolder = {}) {
  dos::DosError e;
  try {
    dos::TreeWalkOptions options = WalkOptions(st, tree);
    options.enterFolder = std::move(enterFolder);
    e = dos::WalkTreeText(common::TreePlace(tree), options, text);
  } catch (...) {
    for (const Str255& path : partial) dos::DeleteFile(path);
    throw;
  }
  if (e) {
    for (const Str255& path : partial) dos::DeleteFile(path);
    RAISE(e.code);
  }
}

// Tells the count of entries listed so far, where someone follows it.
void Listed(const State& st, std::uint64_t entries, bool done) {
  if (st.sup.ListingProgress) st.sup.ListingProgress(entries, done);
}

// The root line that a tree reached through a link begins with.
void PutRootLine(ListingFile& file, const common::WatchedDir& tree) {
  if (!tree.linkTarget.empty()) file.Put(common::TreeRootLine(tree.linkTarget) + "\r\n");
}

void WriteBeforeListing(State& st, const common::WatchedDir& tree, const Str255& target) {
  ListingFile listing;
  listing.Create(target);
  PutRootLine(listing, tree);
  std::uint64_t listed = 0;
  dos::TreeWalkText text;
  text.format = [](const dos::TreeEntry& entry, std::string& out) {
    AppendLine(out, common::TreeStatus::kListed, entry);
    return false;
  };
  text.write = [&](std::string_view lines, std::uint64_t entries) {
    listing.Put(lines);
    Listed(st, listed += entries, false);
  };
  text.pick = [](const dos::TreeEntry&) {};
  Walk(st, tree, text, {target});
  Listed(st, listed, true);
  listing.Close();
}

// A piece of the before listing, read by the caller and parsed on a thread
// of its own: whole lines, each ended by LF but the file's last.
struct ListingPiece {
  std::string text;
  TreeComparison::Entries entries;
  int lines = 0;
  int damaged = 0;  // the piece's first line that is not a listing line (from 1), or 0
  bool first = false;      // the listing's first piece, which may begin with a root line
  std::string rootTarget;  // what that line names

  // Cut into lines as common::RecordReader cuts them (CR LF or LF ends a
  // line, a line past kMaxRecordLine is cut there, the last line may have
  // no end), each parsed as that reader's caller parses it.
  void Parse() {
    constexpr std::size_t kMax = common::RecordReader::kMaxRecordLine;
    common::TreeRecord record;
    const std::string_view all(text);
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t lf = all.find('\n', at);
      std::string_view line = all.substr(at, std::min((lf == std::string_view::npos ? all.size() : lf) - at,
                                                       kMax + 1));
      if (lf != std::string_view::npos) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMax) line = line.substr(0, kMax);
        at = lf + 1;
      } else {
        at = all.size();
      }
      ++lines;
      if (first && lines == 1) {
        if (auto target = common::ParseTreeRootLine(line)) {
          rootTarget = std::move(*target);
          continue;
        }
      }
      if (!common::ParseTreeLine(line, false, record)) {
        damaged = lines;
        break;
      }
      entries.Add(record.entry);
    }
    std::string().swap(text);
  }
};

// Runs work on this thread and on up to `wanted` helper threads beside it,
// and returns when all of them are done.
void RunWithHelpers(std::size_t wanted, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (std::size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one does the rest
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

// Parses the pieces on up to as many threads as there are pieces.
void ParsePieces(std::vector<ListingPiece>& pieces, std::size_t count) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) pieces[i].Parse();
  };
  RunWithHelpers(count > 0 ? count - 1 : 0, work);
}

// Reads the before listing into the comparison, and into rootTarget where
// its root's link led then (empty for a root that was no link). False, with
// its notice and ErrorStop, when it is missing or holds a line that is not a
// listing line.
// The file is read in pieces of whole lines, a round of them at a time (one
// a thread), parsed on the walk's threads and added in their order.
bool LoadBeforeListing(State& st, const Str255& stem, TreeComparison& comparison,
                       std::string& rootTarget) {
  const int before = st.InstallationNumber - 1;
  const Str255 path = SavePath(st, RecordName(stem, before));
  dos::File file;
  if (dos::OpenFile(path, dos::OpenMode::kRead, file)) {
    WriteLine(st.sup.screen,
              common::Cut255("(file " + RecordName(stem, before) +
                             (common::IsItalian(st.sup) ? " non presente)" : " is not there)")));
    st.sup.ErrorStop = true;
    return false;
  }
  if (dos::DirEntry listing; dos::EntryOf(path, listing).ok()) comparison.Reserve(listing.size);
  constexpr std::size_t kPieceBytes = std::size_t{1} << 19;
  const int threads = dos::TreeWalkThreadCount();
  std::vector<ListingPiece> pieces(static_cast<std::size_t>(threads));
  std::string carry;  // the start of a line whose end is not read yet
  dos::DosError failed;
  bool atEnd = false;
  int linesBefore = 0;
  bool first = true;
  while (!atEnd) {
    std::size_t filled = 0;
    while (filled < pieces.size() && !atEnd) {
      ListingPiece& piece = pieces[filled];
      piece.text.swap(carry);
      carry.clear();
      piece.first = first;
      first = false;
      for (;;) {
        const std::size_t had = piece.text.size();
        piece.text.resize(had + kPieceBytes);
        std::size_t got = 0;
        failed = file.Read(piece.text.data() + had, kPieceBytes, got);
        piece.text.resize(had + (failed ? 0 : got));
        if (failed || got == 0) {
          atEnd = true;
          // Lines read whole before a failing read count; a line the
          // failure cut off does not.
          if (failed) {
            const std::size_t lf = piece.text.rfind('\n');
            piece.text.resize(lf == std::string::npos ? 0 : lf + 1);
          }
          break;
        }
        if (piece.text.size() < kPieceBytes / 2) continue;
        const std::size_t lf = piece.text.rfind('\n');
        if (lf == std::string::npos) continue;  // a line longer than a piece
        carry.assign(piece.text, lf + 1);
        piece.text.resize(lf + 1);
        break;
      }
      if (!piece.text.empty()) ++filled;
    }
    ParsePieces(pieces, filled);
    for (std::size_t i = 0; i < filled; ++i) {
      ListingPiece& piece = pieces[i];
      if (piece.damaged != 0) {
        file.Close();
        const int lineNumber = linesBefore + piece.damaged;
        WriteLine(st.sup.screen,
                  common::Cut255("(file " + RecordName(stem, before) + " danneggiato, riga " +
                                 std::to_string(lineNumber) + " / damaged, line " +
                                 std::to_string(lineNumber) + ")"));
        st.sup.ErrorStop = true;
        return false;
      }
      linesBefore += piece.lines;
      if (piece.first) rootTarget = piece.rootTarget;
      comparison.AddUnindexed(std::move(piece.entries));
      piece = ListingPiece();
    }
  }
  Check(failed);
  Check(file.Close());
  comparison.Index(threads);
  return true;
}

// Where a link led, as the notice names it.
std::string LinkEnd(const State& st, const std::string& target) {
  if (!target.empty()) return target;
  return common::IsItalian(st.sup) ? "(nessun collegamento)" : "(no link)";
}

void TellRetargeted(State& st, const common::WatchedDir& tree, const std::string& beforeTarget) {
  st.RelinkedTrees.push_back({tree.path, beforeTarget, tree.linkTarget});
  auto& scr = st.sup.screen;
  const bool italian = common::IsItalian(st.sup);
  WriteLine(scr, common::Cut255(tree.path + (italian ? " portava a " : " led to ") +
                                LinkEnd(st, beforeTarget) +
                                (italian ? " al primo passaggio," : " at the before run,")));
  WriteLine(scr, common::Cut255((italian ? "ora porta a " : "now it leads to ") +
                                LinkEnd(st, tree.linkTarget) +
                                (italian ? ": nulla vi \x8A registrato." : ": nothing there is recorded.")));
}

void CompareTree(State& st, const common::WatchedDir& tree, const Str255& target) {
  auto& scr = st.sup.screen;
  const int n = st.InstallationNumber;
  TreeComparison comparison;
  std::string beforeTarget;
  const bool compare =
      !st.sup.ErrorStop && LoadBeforeListing(st, tree.stem, comparison, beforeTarget);
  // A root whose link leads elsewhere than at the before run: the two
  // listings are of two folders, and nothing of either is the installation's.
  const bool retargeted = compare && beforeTarget != tree.linkTarget;
  if (retargeted) TellRetargeted(st, tree, beforeTarget);
  const Str255 resultPath = SavePath(st, RecordName(tree.stem, n + 1));

  ListingFile after, result;
  after.Create(target);
  PutRootLine(after, tree);
  std::vector<Str255> partial{target};
  if (compare) {
    result.Create(resultPath);
    PutRootLine(result, tree);
    partial.push_back(resultPath);
  }
  bool newFound = false, changedFound = false;
  WatchedDirNames watchedNames(tree);
  std::string line;
  std::uint64_t listed = 0;
  dos::TreeWalkText text;
  // The after listing's lines and each entry's status are made on the
  // walk's threads (the comparison's table is only read meanwhile); the
  // entries that are not as they were come here in the walk's order.
  text.format = [&](const dos::TreeEntry& entry, std::string& out) {
    AppendLine(out, common::TreeStatus::kListed, entry);
    return compare && !retargeted && comparison.StatusOf(entry) != common::TreeStatus::kListed;
  };
  text.write = [&](std::string_view lines, std::uint64_t entries) {
    after.Put(lines);
    Listed(st, listed += entries, false);
  };
  text.pick = [&](const dos::TreeEntry& entry) {
    const common::TreeStatus status = comparison.StatusOf(entry);
    if (status == common::TreeStatus::kNew && watchedNames.Hold(entry)) return;
    (status == common::TreeStatus::kNew ? newFound : changedFound) = true;
    line.clear();
    AppendLine(line, status, entry);
    result.Put(line);
  };
  // A shallow tree: of its folders, those that are new are listed whole
  // (the before run listed none of what they hold).
  Walk(st, tree, text, partial, [&](const dos::TreeEntry& entry) {
    return compare && !retargeted && comparison.StatusOf(entry) == common::TreeStatus::kNew;
  });
  Listed(st, listed, true);
  after.Close();
  WriteLine(scr, st.sup.messages[common::Msg::kDone]);
  scr.EndLine();
  if (!compare) return;
  result.Close();

  scr.EndLine();
  WriteLine(scr, common::Cut255(st.sup.messages[common::Msg::kComparing] + " " +
                                RecordName(tree.stem, n - 1) + " - " + RecordName(tree.stem, n) +
                                "...."));
  if (newFound) st.SomethingNew = true;
  // Deleted once the run is recorded, as the directories' listings are.
  st.SpentFiles.push_back({SavePath(st, RecordName(tree.stem, n - 1)), true});
  st.SpentFiles.push_back({target, true});
  if (!newFound && !changedFound) st.SpentFiles.push_back({resultPath, true});
  WriteLine(scr, "OK.");
  scr.EndLine();
}

}  // namespace

std::uint64_t TreeComparison::Hash(std::string_view path) {
  return std::hash<std::string_view>{}(path);
}

std::string_view TreeComparison::PathAt(std::uint64_t offset) const {
  return std::string_view(bytes_).substr(offset + 2, Get<std::uint16_t>(bytes_, offset));
}

std::size_t TreeComparison::Find(std::string_view path, std::uint64_t hash) const {
  const std::size_t mask = table_.size() - 1;
  const std::uint64_t tag = hash & ~kOffsetMask;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = table_[slot];
    if (held == kEmpty) return slot;
    // The path is read only when the hash's top bits match: most probes
    // then cost no visit to the entries' bytes.
    if ((held & ~kOffsetMask) == tag && PathAt(held & kOffsetMask) == path) return slot;
  }
}

void TreeComparison::Grow() {
  std::vector<std::uint64_t> old(2 * table_.size(), kEmpty);
  old.swap(table_);
  const std::size_t mask = table_.size() - 1;
  // The entries in the order they were added, one after the other in the
  // bytes: read straight through rather than by the old table's order.
  for (std::uint64_t offset = 0; offset < bytes_.size();) {
    const std::string_view path = PathAt(offset);
    const std::uint64_t hash = Hash(path);
    std::size_t slot = hash & mask;
    while (table_[slot] != kEmpty) slot = (slot + 1) & mask;
    table_[slot] = (hash & ~kOffsetMask) | offset;
    offset += kFixedBytes + path.size();
  }
}

void TreeComparison::Reserve(std::uint64_t listingBytes) {
  // A line holds at least 19 characters besides its path (kind, size, time,
  // length, blanks, CR LF) and an entry here 23: a quarter more covers
  // lines of the shortest times and sizes.
  const std::uint64_t room = listingBytes + listingBytes / 4;
  if (room < bytes_.max_size() / 2) bytes_.reserve(static_cast<std::size_t>(room));
}

void TreeComparison::Store(const dos::TreeEntry& entry, std::string& bytes,
                           std::vector<std::uint64_t>& marks, std::size_t& stored) {
  if (entry.path.size() > 0xFFFF) return;  // no host path is that long
  if (stored++ % kMarkEvery == 0) marks.push_back(bytes.size());
  bytes.reserve(bytes.size() + kFixedBytes + entry.path.size());
  Put(bytes, static_cast<std::uint16_t>(entry.path.size()));
  bytes.append(entry.path);
  bytes.push_back(static_cast<char>(entry.kind));
  Put(bytes, entry.sizeBytes);
  Put(bytes, entry.mtimeSec);
  Put(bytes, entry.mtimeNsec);
}

void TreeComparison::AddBefore(const dos::TreeEntry& entry) {
  if (entry.path.size() > 0xFFFF || bytes_.size() >= kOffsetMask) return;
  const std::uint64_t hash = Hash(entry.path);
  const std::size_t slot = Find(entry.path, hash);
  if (table_[slot] != kEmpty) return;
  table_[slot] = (hash & ~kOffsetMask) | bytes_.size();
  Store(entry, bytes_, marks_, stored_);
  if (2 * ++count_ > table_.size()) Grow();
}

void TreeComparison::AddUnindexed(const dos::TreeEntry& entry) {
  if (bytes_.size() >= kOffsetMask) return;  // a terabyte of listing: never met
  Store(entry, bytes_, marks_, stored_);
}

void TreeComparison::Entries::Add(const dos::TreeEntry& entry) { Store(entry, bytes_, marks_, stored_); }

void TreeComparison::AddUnindexed(Entries&& entries) {
  if (bytes_.size() + entries.bytes_.size() >= kOffsetMask) return;
  const std::uint64_t base = bytes_.size();
  for (std::uint64_t mark : entries.marks_) marks_.push_back(base + mark);
  bytes_.append(entries.bytes_);
  stored_ += entries.stored_;
  entries = Entries();
}

std::size_t TreeComparison::IndexRange(std::uint64_t from, std::uint64_t to) {
  const std::size_t mask = table_.size() - 1;
  std::size_t taken = 0;
  for (std::uint64_t offset = from; offset < to;) {
    const std::string_view path = PathAt(offset);
    const std::uint64_t hash = Hash(path);
    const std::uint64_t mine = (hash & ~kOffsetMask) | offset;
    for (std::size_t slot = hash & mask;;) {
      std::atomic_ref<std::uint64_t> cell(table_[slot]);
      std::uint64_t held = cell.load(std::memory_order_relaxed);
      if (held == kEmpty) {
        if (cell.compare_exchange_weak(held, mine, std::memory_order_relaxed)) {
          ++taken;
          break;
        }
        continue;  // taken meanwhile: look at it again
      }
      if ((held & ~kOffsetMask) == (mine & ~kOffsetMask) && PathAt(held & kOffsetMask) == path) {
        // The same path twice: the slot keeps the first in the listing,
        // whichever thread came first.
        if ((held & kOffsetMask) < offset ||
            cell.compare_exchange_weak(held, mine, std::memory_order_relaxed))
          break;
        continue;
      }
      slot = (slot + 1) & mask;
    }
    offset += kFixedBytes + path.size();
  }
  return taken;
}

void TreeComparison::Index(int threads) {
  std::size_t slots = 1024;
  while (slots < 2 * stored_) slots *= 2;
  std::vector<std::uint64_t>(slots, kEmpty).swap(table_);
  // Pieces of some thousands of entries each, taken in turn by the threads.
  const std::size_t pieces = marks_.size();
  std::atomic<std::size_t> next{0}, taken{0};
  const auto work = [&] {
    std::size_t mine = 0;
    for (std::size_t piece; (piece = next.fetch_add(1)) < pieces;) {
      const std::uint64_t to = piece + 1 < pieces ? marks_[piece + 1] : bytes_.size();
      mine += IndexRange(marks_[piece], to);
    }
    taken += mine;
  };
  RunWithHelpers(std::min<std::size_t>(threads > 1 ? threads - 1 : 0, pieces / 4), work);
  count_ = taken;
}

common::TreeStatus TreeComparison::StatusOf(const dos::TreeEntry& entry) const {
  const std::uint64_t held = table_[Find(entry.path, Hash(entry.path))];
  if (held == kEmpty) return common::TreeStatus::kNew;
  const std::uint64_t offset = held & kOffsetMask;
  std::size_t at = offset + 2 + entry.path.size();
  if (static_cast<dos::TreeKind>(bytes_[at]) != entry.kind) return common::TreeStatus::kNew;
  if (entry.kind != dos::TreeKind::kFile) return common::TreeStatus::kListed;
  const bool same = Get<std::uint64_t>(bytes_, at + 1) == entry.sizeBytes &&
                    Get<std::int64_t>(bytes_, at + 9) == entry.mtimeSec &&
                    Get<std::uint32_t>(bytes_, at + 17) == entry.mtimeNsec;
  return same ? common::TreeStatus::kListed : common::TreeStatus::kChanged;
}

void TreesPass(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  if (st.TargetClash) return;  // a clash ends the pass of every watched place
  for (const common::WatchedDir& tree : sup.config.WatchedTrees) {
    WriteLine(scr, common::Cut255(sup.messages[common::Msg::kListing] + " " + tree.path + "..."));
    const Str255 target = SavePath(st, tree.stem + "." + st.ExtText);
    if (TargetRefused(st, target)) return;
    dos::DirEntry root;
    if (dos::DosError e = dos::EntryOf(common::TreePlace(tree), root)) RAISE(e.code);
    if (!(root.attr & dos::kAttrDirectory)) RAISE(dos::kPathNotFound.code);
    if (!sup.config.AfterRun) {
      WriteBeforeListing(st, tree, target);
      WriteLine(scr, sup.messages[common::Msg::kDone]);
      scr.EndLine();
      continue;
    }
    CompareTree(st, tree, target);
  }
}

void DropTreeResults(State& st) {
  for (const common::WatchedDir& tree : st.sup.config.WatchedTrees) {
    const Str255 result = SavePath(st, RecordName(tree.stem, st.InstallationNumber + 1));
    // An empty result is spent already; each goes once, with the listings.
    const bool spent = std::any_of(st.SpentFiles.begin(), st.SpentFiles.end(),
                                   [&](const State::SpentFile& f) { return f.path == result; });
    dos::DirEntry entry;
    if (!spent && dos::EntryOf(result, entry).ok()) st.SpentFiles.push_back({result, true});
  }
}

}  // namespace snapshot
