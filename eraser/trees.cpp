#include "eraser/trees.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/messages.h"
#include "formats/records.h"
#include "formats/save_dir.h"
#include "eraser/list_lines.h"
#include "eraser/journal.h"
#include "eraser/records.h"
#include "eraser/moves.h"
#include "platform/run_error.h"
#include "platform/tree_walk.h"

namespace eraser {
namespace {

// Removes the tree's new directories, deepest first; those that still hold
// something are kept and named. Gives the kept ones.
std::vector<PlanItem*> RemoveNewDirectories(State& st, const common::WatchedDir& tree,
                                            std::vector<PlanItem*> directories) {
  std::stable_sort(directories.begin(), directories.end(),
                   [](const PlanItem* a, const PlanItem* b) {
                     return std::count(a->relative.begin(), a->relative.end(), '\\') >
                            std::count(b->relative.begin(), b->relative.end(), '\\');
                   });
  screen::Screen& scr = st.sup.screen;
  std::vector<PlanItem*> kept;
  for (PlanItem* line : directories) {
    dos::DirEntry entry;
    dos::HeldEntry held;
    if (!LookUpTreeItem(st, tree, *line, entry, &held)) continue;  // gone already, or no longer ours to touch
    AddedOutcome& outcome = st.Added[line->addedAt].outcome;
    if (RemoveRecordedDirectory(st, line->path, &held).ok()) {
      outcome = AddedOutcome::kRemoved;
      continue;
    }
    outcome = AddedOutcome::kKept;
    scr.SetTextColour(screen::kLightRed);
    scr.WriteText(common::IsItalian(st.sup) ? "Directory lasciata, contiene altri file:"
                                            : "Folder kept, it holds other files:");
    scr.EndLine();
    scr.SetTextColour(screen::kYellow);
    scr.WriteText(dos::ShownName(line->path));
    scr.EndLine();
    kept.push_back(line);
  }
  if (!kept.empty()) st.questions->Acknowledge();
  return kept;
}

// A kept directory stays recorded when it holds an entry that the removal
// left recorded: once that is gone, the next removal takes the directory.
// One that holds only what the installation did not add is forgotten.
void KeepRecordedFolders(const std::vector<PlanItem>& lines, const std::vector<PlanItem*>& kept) {
  for (PlanItem* dir : kept) {
    const std::string below = dir->relative + "\\";
    const bool holdsLeft = std::any_of(lines.begin(), lines.end(), [&](const PlanItem& l) {
      return l.left && l.relative.compare(0, below.size(), below) == 0;
    });
    if (holdsLeft) dir->left = true;
  }
}

// A file or folder that others use too stays, named with why; a later
// installation that changed it or adds to it gets it as its own.
void KeepSharedFile(State& st, const PlanItem& line) {
  screen::Screen& scr = st.sup.screen;
  const bool italian = common::IsItalian(st.sup);
  scr.SetTextColour(screen::kLightRed);
  if (line.treeKind == dos::TreeKind::kDirectory)
    scr.WriteText(italian ? "Directory lasciata al suo posto:" : "Folder kept in place:");
  else
    scr.WriteText(italian ? "File lasciato al suo posto:" : "File kept in place:");
  scr.EndLine();
  scr.SetTextColour(screen::kYellow);
  scr.WriteText(dos::ShownName(line.path));
  scr.EndLine();
  scr.WriteText(common::Cut255("(" + line.sharedWhy + ")"));
  scr.EndLine();
  if (line.handOver) HandOver(st, *line.handOver);
}

}  // namespace

bool TakeTreeAway(State& st, PlanResult& result) {
  const common::WatchedDir& tree = result.source;
  MoveBatch moves(st);
  // The scratch copies of a batch that a kill broke off are leftovers.
  if (!st.Journal)
    ClearFolderScratch(common::InstallationFolderOnA(st.ChosenBase) + "\\" + tree.stem, *st.mover);
  std::vector<PlanItem*> directories;
  for (PlanItem& line : result.items) {
    const Str255 shown = dos::ShownName(line.path);
    dos::HeldEntry held;
    LookAtTreeLine(st, tree, line, &held);
    line.addedAt = st.Added.size();
    st.Added.push_back(line.added);
    line.met = true;
    const std::size_t item = line.addedAt;
    const bool found = line.found;
    if (line.status == common::TreeStatus::kChanged) {
      line.drawn = true;
      continue;
    }
    if (line.elsewhere) {  // its root's link leads elsewhere now: stays recorded
      line.left = true;
      st.Added[item].outcome = AddedOutcome::kLeft;
      line.drawn = true;
      continue;
    }
    if (line.tooLong && (line.treeKind == dos::TreeKind::kDirectory || line.treeKind == dos::TreeKind::kFile)) {
      ShowTooLongEntry(st, shown);
      line.left = true;
      st.Added[item].outcome = AddedOutcome::kLeft;
      line.drawn = true;
      continue;
    }
    if (line.treeKind == dos::TreeKind::kDirectory) {
      line.drawn = true;
      if (found && line.reason == PlanReason::kShared &&
          !st.questions->TakeSharedFile(line.path, line.sharedWhy)) {
        KeepSharedFile(st, line);
        st.Added[item].outcome = AddedOutcome::kKept;
      } else if (found) {
        directories.push_back(&line);
      }
      continue;
    }
    if (line.treeKind == dos::TreeKind::kLink || line.treeKind == dos::TreeKind::kOther) {
      // A link goes itself, never what it leads to; a pipe, a socket or a
      // device stays, recorded.
      if (found && line.treeKind == dos::TreeKind::kLink) {
        if (!TakeLinkAway(st, line.path, held, item)) {
          st.RemovalCancelled = true;
          return false;
        }
        line.left = st.Added[item].outcome == AddedOutcome::kLeft;
      } else if (found) {
        ShowSpecialEntry(st, shown);
        line.left = true;
        st.Added[item].outcome = AddedOutcome::kLeft;
      }
      line.drawn = true;
      continue;
    }
    if (found && line.reason == PlanReason::kShared &&
        !(line.usedByLater && st.questions->TakeSharedFile(line.path, line.sharedWhy))) {
      KeepSharedFile(st, line);
      st.Added[item].outcome = AddedOutcome::kKept;
      line.drawn = true;
      continue;
    }
    if (found && line.reason == PlanReason::kChangedSince && !st.questions->TakeChangedFile(line.path)) {
      line.left = true;  // the user's now: stays where it is, recorded
      st.Added[item].outcome = AddedOutcome::kLeft;
      line.drawn = true;
      continue;
    }
    const bool file = found && line.treeKind == dos::TreeKind::kFile;
    const Str255& target = line.added.target;
    if (file && line.otherPlace) ShowOtherPlace(st, Str255(), target);
    if (file) {
      // The moves are made durable a batch at a time, and a file counts as
      // moved once its batch is finished; with a manifest, each file's line
      // is appended to it first.
      if (st.Journal) {
        if (!MoveAway(st, line.path, target, common::ManifestKind::kFile, &held, &moves, item)) {
          st.RemovalCancelled = true;
          return false;
        }
      } else if (!moves.Move(line.path, target, item, &held)) {
        st.RemovalCancelled = true;
        return false;
      }
    }
    line.drawn = true;
  }
  if (!moves.Finish()) {  // the sources go before their folders can
    st.RemovalCancelled = true;
    return false;
  }
  KeepRecordedFolders(result.items, RemoveNewDirectories(st, tree, std::move(directories)));
  return true;
}

}  // namespace eraser
