// Snapshots of the watched trees ([Alberi]): the recursive listing of each
// tree into the save directory and, in an after run, its comparison with the
// before listing. The line format is that of formats/records.h.
//
// For a tree with stem S and the run's InstallationNumber N (the before
// run's base number b, or b + 1 in an after run):
//   before run: S.ext(b), the listing;
//   after run:  S.ext(b + 1), the listing again, compared with S.ext(b)
//               into the result S.ext(b + 2): every entry that is new and,
//               with status C, every file that was there before and whose
//               size or time changed. Both listings are deleted once the
//               run is recorded (SpentFiles); the result is kept when it
//               holds a line, deleted with them otherwise.
// The save directory, the program directory and A:'s target are never part
// of a tree. A new entry that a watched directory's own listing holds (an
// ordinary file, or a symbolic link that leads to one) is left out of the
// tree's result: the directory's own result records it. Nothing inside a
// tree is written.
#pragma once

#include <string_view>
#include <vector>

#include "formats/records.h"
#include "snapshot/state.h"

namespace snapshot {

// For each watched tree in order: the message 18 line, the clash check of
// its listing's target (a clash ends the pass), the listing (its count of
// entries told to ListingProgress as it grows), message 19 and, in an after
// run, the comparison. A new entry sets SomethingNew. A tree
// that cannot be walked ends the program with the DOS code; a before
// listing that is missing or damaged gives its notice and ErrorStop, and the
// later comparisons of the pass are skipped.
void TreesPass(State& st);

// After an after run that found nothing new anywhere: the trees' results
// (those that hold only changed files, too) go with the spent files once the
// run is done, so that nothing is recorded.
void DropTreeResults(State& st);

// The after listing compared with the before listing, line by line as the
// walk gives them: the table holds the before entries by path.
class TreeComparison {
 public:
  // Makes room at once for the entries of a before listing of that many
  // bytes (each entry takes fewer bytes here than its line), so that the
  // table's bytes are never copied to a larger buffer while it fills: a
  // copy would hold both for a moment. Room never used costs no memory.
  void Reserve(std::uint64_t listingBytes);
  // Adds a before entry; a path given twice keeps its first entry.
  void AddBefore(const dos::TreeEntry& entry);
  // Adds a before entry that StatusOf finds only once Index has run: for a
  // whole listing, whose table is then made at once on several threads (a
  // comparison filled this way takes no AddBefore).
  void AddUnindexed(const dos::TreeEntry& entry);
  // Before entries gathered on any thread, for AddUnindexed in their order.
  class Entries {
   public:
    void Add(const dos::TreeEntry& entry);

   private:
    friend class TreeComparison;
    std::string bytes_;
    std::vector<std::uint64_t> marks_;
    std::size_t stored_ = 0;
  };
  // Adds them all as AddUnindexed would one by one.
  void AddUnindexed(Entries&& entries);
  // Makes the table anew for every entry added, on up to that many threads;
  // a path given twice keeps its first entry as with AddBefore.
  void Index(int threads);
  // The status of an after entry: kNew when its path was not listed before
  // with the same kind, kChanged for a file whose size or time differs,
  // kListed when it is as it was.
  common::TreeStatus StatusOf(const dos::TreeEntry& entry) const;
  std::size_t BeforeCount() const { return count_; }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  // A slot of the table: the entry's offset in bytes_ in its low 40 bits,
  // the top 24 bits of its path's hash above them.
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 40) - 1;
  static std::uint64_t Hash(std::string_view path);
  std::string_view PathAt(std::uint64_t offset) const;
  std::size_t Find(std::string_view path, std::uint64_t hash) const;
  void Grow();
  // Appends an entry to bytes, marking every kMarkEvery-th.
  static void Store(const dos::TreeEntry& entry, std::string& bytes,
                    std::vector<std::uint64_t>& marks, std::size_t& stored);
  // Puts the entries from offset `from` to `to` into the table (shared with
  // other threads doing the same): how many took a slot of their own.
  std::size_t IndexRange(std::uint64_t from, std::uint64_t to);

  // Per entry: 2 bytes of path length, the path, the kind, 8 bytes of size,
  // 8 of seconds and 4 of nanoseconds.
  std::string bytes_;
  std::vector<std::uint64_t> table_ = std::vector<std::uint64_t>(1024, kEmpty);
  std::size_t count_ = 0;
  std::size_t stored_ = 0;  // entries in bytes_, a path given twice included
  // The offset of every kMarkEvery-th entry stored: where threads may begin.
  static constexpr std::size_t kMarkEvery = 4096;
  std::vector<std::uint64_t> marks_;
};

}  // namespace snapshot
