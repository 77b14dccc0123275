// The removal's steps on A: with their reports and questions: a move, a
// batch of moves made durable together, the folders of a target, a record
// file deleted. Every step goes through the state's mover (mover.h), so a
// dry run takes the very same steps with nothing done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "eraser/state.h"
#include "platform/tree_walk.h"

namespace eraser {

// Moves source to target with CopyFile (move, silent; with the verify flag on
// the copy is on the diskette before the source is deleted). A failure shows
// its error text (and kDisketteFull for 101, a full diskette), then kInsertDiskette:
// then the question whether to try again (st.questions, mover.h): false
// (cancelled) or the same move again.
// With makeFolders, the target's folders are made first, at every try (a
// diskette put in meanwhile has none). With held, the source is the entry
// held (tree_walk.h), read and deleted by descriptor; source only names it.
bool MoveToDiskette(State& st, const Str255& source, const Str255& target,
                    bool makeFolders = false, const dos::HeldEntry* held = nullptr);

// Makes every folder of the path but its last component, from the drive's
// root down; a folder that is there already is passed over. Gives the
// failure of the first folder that is not there afterwards (150 on a
// write-protected diskette), none when all are.
dos::DosError MakeFolders(const Str255& path, Mover& mover = DiskMover::Instance());

// A copy's result to a target on A:: "Path not found" becomes the reason
// the target's folders could not be made, when there is one.
std::int16_t WhyNotCopied(const Str255& target, std::int16_t result,
                          Mover& mover = DiskMover::Instance());

// Moves to A: made durable a batch at a time, with MoveToDiskette's reports
// and questions. Each file is copied at once under a scratch name of its own
// beside its target (scratch.h); finishing a batch waits until all its copies
// are on their medium (one flush of the drive), gives each its name, waits
// again until the names are there and only then deletes the sources. A kill
// or a power cut at any moment so leaves each file whole at its source or at
// its place on A:, at two waits for the medium per batch instead of one per
// file. A batch finishes by itself when it holds kFiles files or kBytes
// bytes, and before a failed copy's question (the user may put in another
// diskette); the owner calls Finish at the end.
class MoveBatch {
 public:
  static constexpr std::size_t kFiles = 1000;
  static constexpr std::uint64_t kBytes = std::uint64_t{64} << 20;

  explicit MoveBatch(State& st) : st_(st) {}
  ~MoveBatch();  // deletes the copies of an unfinished batch; the sources stay
  MoveBatch(const MoveBatch&) = delete;
  MoveBatch& operator=(const MoveBatch&) = delete;

  // As MoveToDiskette with its folders made, the source deleted when the
  // batch finishes; then st.Added[item] (when given) counts it as moved.
  // False when the user stops at a question. A held source is read and
  // deleted by descriptor; the batch keeps its folder open until it
  // finishes, and finishes by itself once it holds kFolders such folders.
  static constexpr std::size_t kNoItem = static_cast<std::size_t>(-1);
  static constexpr std::size_t kFolders = 200;
  bool Move(const Str255& source, const Str255& target, std::size_t item = kNoItem,
            const dos::HeldEntry* held = nullptr);
  // Makes the batch's moves whole. Moves whose copy cannot be flushed or
  // named are shown as a failed move is (error text, message 63) and tried
  // again; Escape gives false with their sources in place. A source that
  // cannot be deleted ends the program (RunError), as in CopyFile.
  bool Finish();

 private:
  struct Pending {
    Str255 source;
    Str255 scratch;  // the copy's name until the batch finishes
    Str255 target;
    std::size_t item;
    dos::HeldEntry held;  // the source by descriptor, when held
  };
  bool Copy(const Str255& source, const Str255& target, std::size_t item,
            const dos::HeldEntry* held);
  // Flushes, names and deletes; the moves that did not happen go to failed,
  // their copies deleted, and the result is the last error among them.
  std::int16_t Settle(std::vector<Pending>& failed);

  State& st_;
  std::vector<Pending> pending_;
  Str255 lastFolder_;  // the folders of the last target are there
  std::uint64_t bytes_ = 0;
  std::vector<std::size_t> folderOwners_;  // the pending moves whose folders are open
};

// Deletes a record file of the save directory; a file that cannot be deleted
// stays, with its error text shown, and the work goes on. True when deleted.
bool DeleteRecordFile(State& st, const Str255& path);

// The characters after the last backslash; the whole text without one.
Str255 FileNamePart(const Str255& path);

}  // namespace eraser
