// Removing an installation's files and records, and forgetting its records.
//
// Removal is BuildFileList in removal mode (browser.h): it moves each added
// file and each INI copy to A: (the root of A:, or A:\INST<b> with a
// manifest, journal.h; a tree's files a batch at a time, MoveBatch), takes
// the registry's changes out of the live files (registry.h) and disposes of
// the record files; RemoveChosen then calls DropFromIndex when the removal
// was not cancelled and left no recorded entry in place (a directory, a
// pipe or device, or a file whose path is too long to be moved). Forgetting
// (the third closing letter) deletes only the result files of the
// installation's directories, trees and registry files and drops the index
// line; the added files stay where they are.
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
// Escape gives false (cancelled), any other key tries the same move again.
// Unattended, nothing is asked (AskContinue): false at once.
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

// The removal of the chosen installation (FindInstallation done), as the
// removal letter and the yes letter start it: once no wineserver runs on the
// prefix (only when the installation changed Wine's registry,
// common/wine_server.h) and under the save directory's lock, BuildFileList
// in removal mode, then DropFromIndex unless the removal was cancelled or
// left recorded entries in place. False, RemovalCancelled set and nothing
// done, when the wait or the lock was given up.
bool RemoveChosen(State& st);

// What RemoveChosen would do, done with the dry run's mover (mover.h) and
// the command line's answers: the same walk, every decision the removal's
// own, and nothing changed on any disk. st.Added, st.Registry, the INI
// lines, RemovalCancelled, LeftInPlace and LastFailure then tell what the
// removal would come to; its lines are written nowhere. The lock and the
// wait for Wine's server are the removal's alone.
void ForetellRemoval(State& st);

// Rewrites SaveDir\NOMEINST.DAT without the chosen installation's line (its
// name under SameText and its base number ChosenBase): every other line is
// kept, in order, also one that carries the same name; blank lines at the
// end of the index are dropped. The new index is
// written to its own scratch file SaveDir\NOMEINST.$$$ (scratch.h), flushed
// and renamed over NOMEINST.DAT in one step; when no line remains, the index
// is deleted. The scratch file never remains, and TEMP.DAT (a pending
// installation name) is never touched. A failure leaves the index as it was
// and shows its error text; a missing index means there is nothing to drop.
void DropFromIndex(State& st);

// Message 50 in red and one of the YesNoKeys. Yes: every result file of the
// directories, trees and registry files (stem.ResultExt) that exists is
// named (message 29) and deleted, then DropFromIndex, under the save
// directory's lock (Escape at its notice: nothing changes). No: nothing
// changes. Other keys are ignored.
void ForgetRecords(State& st);

// The characters after the last backslash; the whole text without one.
Str255 FileNamePart(const Str255& path);

}  // namespace eraser
