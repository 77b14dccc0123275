#include "eraser/trees.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/messages.h"
#include "common/records.h"
#include "common/save_dir.h"
#include "eraser/list_lines.h"
#include "eraser/journal.h"
#include "eraser/records.h"
#include "eraser/moves.h"
#include "platform/run_error.h"
#include "platform/tree_walk.h"

namespace eraser {
namespace {

void AddLine(State& st, const Str255& text) {
  common::ListAdd(st.List, text, false);
}

// One line of a tree's result file as the eraser takes it.
struct TreeLine {
  std::string text;  // the line as read
  common::TreeStatus status = common::TreeStatus::kNew;
  dos::TreeKind kind = dos::TreeKind::kFile;
  std::string relative;  // as recorded
  Str255 path;           // its full DOS path (cut to 255 only for the screen)
  bool usable = false;   // whole, safe, and short enough to be acted on
  bool tooLong = false;  // whole and safe, but its path or its target on A:
                         // passes 255 characters: looked up, never acted on
  bool left = false;     // a removal leaves its entry on disk, recorded
  std::size_t item = 0;  // its entry in State::Added
  std::string place;     // a new file's: where on A: it goes (State::Places)
  bool otherPlace = false;  // not its own place: that one is another file's
};

AddedKind KindOf(const TreeLine& line) {
  if (line.status == common::TreeStatus::kChanged) return AddedKind::kChanged;
  switch (line.kind) {
    case dos::TreeKind::kFile:
      return AddedKind::kFile;
    case dos::TreeKind::kDirectory:
      return AddedKind::kFolder;
    case dos::TreeKind::kLink:
      return AddedKind::kLink;
    case dos::TreeKind::kOther:
      break;
  }
  return AddedKind::kOther;
}

TreeLine TakeLine(State& st, const common::WatchedDir& tree, const std::string& text) {
  TreeLine line;
  line.text = text;
  const auto record = common::ParseTreeLine(text, true);
  if (!record) {
    // A damaged line: shown for what it is, never acted on.
    const std::size_t lastBlank = text.rfind(' ');
    line.relative = lastBlank == std::string::npos ? text : text.substr(lastBlank + 1);
    line.path = common::Cut255(TreeEntryPath(tree, line.relative));
    return line;
  }
  line.status = record->status;
  line.kind = record->entry.kind;
  line.relative = record->entry.path;
  const std::string full = TreeEntryPath(tree, line.relative);
  std::string target =
      common::InstallationFolderOnA(st.ChosenBase) + "\\" + tree.stem + "\\" + line.relative;
  line.path = common::Cut255(full);
  const bool safe = common::IsSafeTreePath(line.relative);
  if (safe && line.kind == dos::TreeKind::kFile && line.status == common::TreeStatus::kNew) {
    line.place = st.Places.Claim(target);
    line.otherPlace = line.place != target;
    target = line.place;
  }
  const bool fits = full.size() <= common::kStr255 && target.size() <= common::kStr255;
  line.usable = safe && fits;
  line.tooLong = safe && !fits;
  return line;
}

// The entry a usable line names, when it is there as recorded: of the same
// kind, inside the tree with no symbolic link on the way, and the one that
// its DOS path reaches. With held, the entry is held by descriptor too, so
// that a removal reads and deletes that very entry and never one that a
// link put on its way meanwhile leads to.
bool LookUp(const State& st, const common::WatchedDir& tree, const TreeLine& line,
            dos::DirEntry& entry, dos::HeldEntry* held = nullptr) {
  if (!line.usable || st.mover->Gone(line.path)) return false;
  dos::TreeEntry found;
  if (!dos::LookUpTreeEntry(tree.path, line.relative, common::NeverInTrees(st.sup.config), found)
           .ok() ||
      found.kind != line.kind)
    return false;
  if (line.kind == dos::TreeKind::kLink) {
    // A link is looked at itself: what it leads to (if anything) is not ours.
    entry = dos::DirEntry{};
    entry.size = found.sizeBytes;
    entry.attr = dos::kAttrArchive;
  } else if (!FindEntry(line.path, entry)) {
    return false;
  }
  const bool same = line.kind == dos::TreeKind::kLink ||
                    (line.kind == dos::TreeKind::kDirectory
                         ? (entry.attr & dos::kAttrDirectory) != 0
                         : (entry.attr & dos::kAttrDirectory) == 0);
  if (!same || held == nullptr) return same;
  return dos::HoldTreeEntry(tree.path, line.relative, common::NeverInTrees(st.sup.config), *held)
             .ok() &&
         held->Kind() == line.kind;
}

// The entry of a line whose path is too long to be acted on, when it is
// there as recorded: looked up below the tree's root by its whole path.
bool LookUpTooLong(const State& st, const common::WatchedDir& tree, const TreeLine& line,
                   dos::DirEntry& entry) {
  if (!line.tooLong) return false;
  dos::TreeEntry found;
  if (!dos::LookUpTreeEntry(tree.path, line.relative, common::NeverInTrees(st.sup.config), found)
           .ok() ||
      found.kind != line.kind)
    return false;
  entry = dos::DirEntry{};
  entry.size = found.sizeBytes;
  entry.attr = found.kind == dos::TreeKind::kDirectory ? dos::kAttrDirectory : dos::kAttrArchive;
  return true;
}

Str255 DirectoryLine(const Str255& shownPath, bool found) {
  return PathColumn(shownPath) + (found ? std::string(5, ' ') + "<DIR>" : " *");
}

// Removes the tree's new directories, deepest first; those that still hold
// something are kept and named. Gives the kept ones.
std::vector<TreeLine*> RemoveNewDirectories(State& st, const common::WatchedDir& tree,
                                            std::vector<TreeLine*> directories) {
  std::stable_sort(directories.begin(), directories.end(),
                   [](const TreeLine* a, const TreeLine* b) {
                     return std::count(a->relative.begin(), a->relative.end(), '\\') >
                            std::count(b->relative.begin(), b->relative.end(), '\\');
                   });
  screen::Screen& scr = st.sup.screen;
  std::vector<TreeLine*> kept;
  for (TreeLine* line : directories) {
    dos::DirEntry entry;
    dos::HeldEntry held;
    if (!LookUp(st, tree, *line, entry, &held)) continue;  // gone already, or no longer ours to touch
    AddedOutcome& outcome = st.Added[line->item].outcome;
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
void KeepRecordedFolders(const std::vector<TreeLine>& lines, const std::vector<TreeLine*>& kept) {
  for (TreeLine* dir : kept) {
    const std::string below = dir->relative + "\\";
    const bool holdsLeft = std::any_of(lines.begin(), lines.end(), [&](const TreeLine& l) {
      return l.left && l.relative.compare(0, below.size(), below) == 0;
    });
    if (holdsLeft) dir->left = true;
  }
}

// The lines of one tree's result file; in removal mode the lines of what it
// leaves on disk go to `left`. False when a move was cancelled.
bool WalkTreeResult(State& st, const common::WatchedDir& tree, const Str255& resultPath,
                    std::vector<Str255>& changedLines, std::vector<std::string>& left) {
  common::RecordReader reader;
  if (dos::DosError e = reader.Open(resultPath)) RAISE(e.code);
  std::vector<TreeLine> lines;
  std::string text;
  while (reader.Next(text)) lines.push_back(TakeLine(st, tree, text));
  if (dos::DosError e = reader.Error()) RAISE(e.code);
  if (dos::DosError e = reader.Close()) RAISE(e.code);

  MoveBatch moves(st);
  // The scratch copies of a batch that a kill broke off are leftovers.
  if (st.RemovalMode && !st.Journal)
    ClearFolderScratch(common::InstallationFolderOnA(st.ChosenBase) + "\\" + tree.stem, *st.mover);
  std::vector<TreeLine*> directories;
  for (TreeLine& line : lines) {
    const Str255 shown = dos::ShownName(line.path);
    dos::DirEntry entry;
    dos::HeldEntry held;
    const bool found = LookUp(st, tree, line, entry, st.RemovalMode ? &held : nullptr);
    const bool tooLong = LookUpTooLong(st, tree, line, entry);
    line.item = st.Added.size();
    AddedItem& item = st.Added.emplace_back();
    item.kind = KindOf(line);
    item.state = tooLong        ? AddedState::kTooLong
                 : !line.usable ? AddedState::kRefused
                 : found        ? AddedState::kPresent
                                : AddedState::kMissing;
    item.path = TreeEntryPath(tree, line.relative);
    if ((found || tooLong) && line.kind != dos::TreeKind::kDirectory) item.sizeBytes = entry.size;
    item.keepsRecord = line.status != common::TreeStatus::kChanged &&
                       (tooLong || (found && line.kind == dos::TreeKind::kOther));
    if (line.status == common::TreeStatus::kChanged) {
      changedLines.push_back(PathColumn(shown) + SizeColumn(found || tooLong ? &entry : nullptr));
      continue;
    }
    if (tooLong && (line.kind == dos::TreeKind::kDirectory || line.kind == dos::TreeKind::kFile)) {
      if (line.kind == dos::TreeKind::kFile) st.TotalBytes += static_cast<std::int64_t>(entry.size);
      if (st.RemovalMode) {
        ShowTooLongEntry(st, shown);
        line.left = true;
        st.Added[line.item].outcome = AddedOutcome::kLeft;
      }
      AddLine(st, PathColumn(shown) + TooLongMark(st.sup));
      continue;
    }
    if (line.kind == dos::TreeKind::kDirectory) {
      AddLine(st, DirectoryLine(shown, found));
      if (found) directories.push_back(&line);
      continue;
    }
    if (line.kind == dos::TreeKind::kLink || line.kind == dos::TreeKind::kOther) {
      // A link goes itself, never what it leads to; a pipe, a socket or a
      // device stays, recorded.
      if (found && st.RemovalMode && line.kind == dos::TreeKind::kLink) {
        if (!TakeLinkAway(st, line.path, held, line.item)) {
          st.RemovalCancelled = true;
          return false;
        }
        line.left = st.Added[line.item].outcome == AddedOutcome::kLeft;
      } else if (found && st.RemovalMode) {
        ShowSpecialEntry(st, shown);
        line.left = true;
        st.Added[line.item].outcome = AddedOutcome::kLeft;
      }
      AddLine(st, PathColumn(shown) + (!found                               ? Str255(" *")
                                       : line.kind == dos::TreeKind::kLink ? LinkColumn()
                                                                           : SizeColumn(&entry)));
      continue;
    }
    const bool file = found && line.kind == dos::TreeKind::kFile;
    const Str255 target = common::Cut255(line.place);
    if (line.usable && line.kind == dos::TreeKind::kFile) st.Added[line.item].target = target;
    if (file && st.RemovalMode && line.otherPlace) ShowOtherPlace(st, Str255(), target);
    if (file) {
      st.TotalBytes += static_cast<std::int64_t>(entry.size);
      // The moves are made durable a batch at a time, and a file counts as
      // moved once its batch is finished; with a manifest, each file's line
      // is appended to it first.
      if (st.RemovalMode && st.Journal) {
        if (!MoveAway(st, line.path, target, common::ManifestKind::kFile, &held, &moves, line.item)) {
          st.RemovalCancelled = true;
          return false;
        }
      } else if (st.RemovalMode && !moves.Move(line.path, target, line.item, &held)) {
        st.RemovalCancelled = true;
        return false;
      }
    }
    AddLine(st, PathColumn(shown) + SizeColumn(file ? &entry : nullptr));
  }
  if (!st.RemovalMode) return true;
  if (!moves.Finish()) {  // the sources go before their folders can
    st.RemovalCancelled = true;
    return false;
  }
  KeepRecordedFolders(lines, RemoveNewDirectories(st, tree, std::move(directories)));
  for (const TreeLine& line : lines)
    if (line.left) left.push_back(line.text);
  return true;
}

}  // namespace

Str255 TreeEntryPath(const common::WatchedDir& tree, const std::string& relative) {
  if (!tree.path.empty() && tree.path.back() == '\\') return tree.path + relative;
  return tree.path + "\\" + relative;
}

bool WalkTreeResults(State& st, std::vector<Str255>& changedLines,
                     std::vector<std::vector<std::string>>& left) {
  const auto& trees = st.sup.config.WatchedTrees;
  left.assign(trees.size(), {});
  for (std::size_t t = 0; t < trees.size(); ++t) {
    const Str255 resultPath = RecordPath(st.sup, trees[t].stem, st.ChosenBase + 2);
    dos::DirEntry entry;
    if (!FindEntry(resultPath, entry) || (entry.attr & dos::kAttrDirectory)) continue;
    if (!WalkTreeResult(st, trees[t], resultPath, changedLines, left[t])) return false;
  }
  return true;
}

void AddChangedGroup(State& st, const std::vector<Str255>& changedLines) {
  if (changedLines.empty()) return;
  common::ListAddEmpty(st.List);
  AddLine(st, common::IsItalian(st.sup) ? "Modificati dall'installazione (lasciati al loro posto):"
                                        : "Changed by the installation (left in place):");
  for (const Str255& line : changedLines) AddLine(st, line);
}

}  // namespace eraser
