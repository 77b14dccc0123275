#include "eraser/moves.h"

#include <algorithm>
#include <vector>

#include "common/copy.h"
#include "common/failure.h"
#include "common/messages.h"
#include "common/scratch.h"
#include "common/text.h"
#include "eraser/records.h"
#include "platform/run_error.h"

namespace eraser {

dos::DosError MakeFolders(const Str255& path, Mover& mover) {
  dos::DosError first;
  for (std::size_t cut = path.find('\\', 3); cut != std::string::npos;
       cut = path.find('\\', cut + 1)) {
    const Str255 folder = path.substr(0, cut);
    const dos::DosError made = mover.MakeDirectory(folder);
    dos::DirEntry entry;
    if (made && first.ok() && !(mover.Find(folder, entry) && (entry.attr & dos::kAttrDirectory)))
      first = made;
  }
  return first;
}

std::int16_t WhyNotCopied(const Str255& target, std::int16_t result, Mover& mover) {
  if (result != dos::kPathNotFound.code) return result;
  const dos::DosError made = MakeFolders(target, mover);
  return made ? static_cast<std::int16_t>(made.code) : result;
}

namespace {

// The folder of a path, as a DOS path ("A:\\" for a file in the root).
Str255 FolderOf(const Str255& path) {
  const std::size_t cut = path.find_last_of('\\');
  if (cut == std::string::npos) return path.substr(0, 2);
  return path.substr(0, cut <= 2 ? cut + 1 : cut);
}

// A move's failure told: its error text, message 75 for a full diskette.
void ReportMoveFailure(State& st, std::int16_t result) {
  common::ErrorReport(st.sup, result);
  if (result == dos::kDiskWriteFault.code) {
    st.sup.screen.WriteText(st.sup.messages[common::Msg::kDisketteFull]);
    st.sup.screen.EndLine();
  }
}

}  // namespace

bool MoveToDiskette(State& st, const Str255& source, const Str255& target, bool makeFolders,
                    const dos::HeldEntry* held) {
  screen::Screen& scr = st.sup.screen;
  for (;;) {
    if (makeFolders) MakeFolders(target, *st.mover);
    scr.SetTextColour(screen::kYellow);
    const std::int16_t result =
        WhyNotCopied(target, st.mover->Copy(st.sup, source, target, true, held), *st.mover);
    if (result == common::kCopyOk) return true;
    ReportMoveFailure(st, result);
    if (!st.questions->TryAgain()) return false;
  }
}

MoveBatch::~MoveBatch() {
  // Left by a break or a run-time failure: the sources are all there still,
  // the copies are only leftovers.
  for (const Pending& p : pending_)
    if (p.scratch != p.target) st_.mover->Delete(p.scratch);
}

bool MoveBatch::Move(const Str255& source, const Str255& target, std::size_t item,
                     const dos::HeldEntry* held) {
  if (!Copy(source, target, item, held)) return false;
  if (pending_.size() >= kFiles || bytes_ >= kBytes || folderOwners_.size() >= kFolders)
    return Finish();
  return true;
}

bool MoveBatch::Copy(const Str255& source, const Str255& target, std::size_t item,
                     const dos::HeldEntry* held) {
  screen::Screen& scr = st_.sup.screen;
  const Str255 folder = FolderOf(target);
  for (;;) {
    if (folder != lastFolder_) MakeFolders(target, *st_.mover);
    lastFolder_ = folder;
    scr.SetTextColour(screen::kYellow);
    Str255 written = common::Cut255((folder.back() == '\\' ? folder : folder + "\\") +
                                    common::BatchCopyScratchName(pending_.size()));
    std::uint64_t copied = 0;
    const std::int16_t result = WhyNotCopied(
        target, st_.mover->CopyToScratch(st_.sup, source, target, written, copied, held), *st_.mover);
    if (result == common::kCopyOk) {
      pending_.push_back({source, written, target, item, held != nullptr ? *held : dos::HeldEntry{}});
      if (held != nullptr) {
        // The files of one folder share its descriptor.
        Pending& added = pending_.back();
        const auto owner = std::find_if(folderOwners_.begin(), folderOwners_.end(), [&](std::size_t i) {
          return added.held.SameFolder(pending_[i].held);
        });
        if (owner != folderOwners_.end())
          added.held.ShareFolder(pending_[*owner].held);
        else
          folderOwners_.push_back(pending_.size() - 1);
      }
      bytes_ += copied;
      return true;
    }
    // What is copied so far is made whole before the question: the answer
    // may come with another diskette in A:, which has none of the folders.
    if (!Finish()) return false;
    lastFolder_.clear();
    ReportMoveFailure(st_, result);
    if (!st_.questions->TryAgain()) return false;
  }
}

bool MoveBatch::Finish() {
  while (!pending_.empty()) {
    std::vector<Pending> failed;
    const std::int16_t error = Settle(failed);
    if (failed.empty()) return true;
    // As for a move that failed at once: the error, then message 63; the
    // moves that did not happen are tried again (Escape leaves their
    // sources where they are).
    lastFolder_.clear();
    ReportMoveFailure(st_, error);
    if (!st_.questions->TryAgain()) return false;
    for (const Pending& p : failed)
      if (!Copy(p.source, p.target, p.item, p.held.IsHeld() ? &p.held : nullptr)) return false;
  }
  return true;
}

std::int16_t MoveBatch::Settle(std::vector<Pending>& failed) {
  std::vector<Pending> batch;
  batch.swap(pending_);
  bytes_ = 0;
  folderOwners_.clear();
  // The targets' drives (one, as a rule: A:), each flushed once per step.
  std::vector<Str255> drives;
  for (const Pending& p : batch) {
    const Str255 drive = p.target.substr(0, 3);
    if (std::find(drives.begin(), drives.end(), drive) == drives.end()) drives.push_back(drive);
  }
  auto flush = [&]() -> dos::DosError {
    for (const Str255& drive : drives)
      if (dos::DosError e = st_.mover->FlushDrive(drive)) return e;
    return {};
  };
  // 1. Every copy on its medium; if that cannot be made sure, none counts.
  if (dos::DosError e = flush()) {
    for (const Pending& p : batch)
      if (p.scratch != p.target) st_.mover->Delete(p.scratch);
    failed = std::move(batch);
    return static_cast<std::int16_t>(e.code);
  }
  // 2. Each copy under its name; one that cannot take it goes, its source stays.
  std::int16_t error = 0;
  std::vector<const Pending*> named;
  for (const Pending& p : batch) {
    if (p.scratch != p.target) {
      if (dos::DosError e = st_.mover->Rename(p.scratch, p.target)) {
        st_.mover->Delete(p.scratch);
        failed.push_back(p);
        error = static_cast<std::int16_t>(e.code);
        continue;
      }
    }
    named.push_back(&p);
  }
  if (named.empty()) return error;
  // 3. The names on the medium. Should that fail, a power cut might still
  // take them: the copies go again and the sources stay.
  if (dos::DosError e = flush()) {
    for (const Pending* p : named) {
      st_.mover->Delete(p->target);
      failed.push_back(*p);
    }
    return static_cast<std::int16_t>(e.code);
  }
  // 4. Only now the sources go.
  for (const Pending* p : named) {
    const dos::DosError e =
        st_.mover->RemoveEntry(p->source, p->held.IsHeld() ? &p->held : nullptr);
    if (e) RAISE(e.code);
    if (p->item < st_.Added.size()) st_.Added[p->item].outcome = AddedOutcome::kMoved;
  }
  return error;
}

bool DeleteRecordFile(State& st, const Str255& path) {
  const dos::DosError err = st.mover->Delete(path);
  if (err) common::ErrorReport(st.sup, err.code);
  return err.ok();
}

Str255 FileNamePart(const Str255& path) {
  const auto slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace eraser
