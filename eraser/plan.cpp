#include "eraser/plan.h"

#include <algorithm>

#include "formats/save_dir.h"
#include "formats/setup_record.h"
#include "common/text.h"
#include "eraser/journal.h"
#include "eraser/records.h"
#include "eraser/registry.h"
#include "platform/run_error.h"

namespace eraser {
namespace {

void Check(dos::DosError err) {
  if (err) RAISE(err.code);
}

void Decide(PlanItem& item, PlannedAction action, PlanReason reason = PlanReason::kNone) {
  item.action = action;
  item.reason = reason;
}

// A watched directory's line as a plan item, before it is looked at.
PlanItem DirectoryLine(const common::WatchedDir& dir, Str255 text) {
  PlanItem item;
  item.text = std::move(text);
  const Str255& line = item.text;
  item.added.path.reserve(dir.path.size() + 1 + line.size());
  item.added.path.append(dir.path).append(1, '\\').append(line);
  item.path = common::Cut255(item.added.path);
  // A path or target that its cut to 255 characters would shorten names
  // another file than the line: such a line is never moved. The file is
  // still looked up by its whole path, so that the list says it is there.
  item.whole = item.added.path.size() <= common::kStr255 && 3 + line.size() <= common::kStr255;
  item.bare = IsBareFileName(line);
  return item;
}

// A tree's result line as a plan item, its place on A: claimed.
PlanItem TreeLine(State& st, const common::WatchedDir& tree, std::string line) {
  PlanItem item;
  item.text = std::move(line);
  const std::string& text = item.text;
  const auto record = common::ParseTreeLine(text, true);
  if (!record) {
    // A damaged line: shown for what it is, never acted on.
    const std::size_t lastBlank = text.rfind(' ');
    item.relative = lastBlank == std::string::npos ? text : text.substr(lastBlank + 1);
    item.added.path = TreeEntryPath(tree, item.relative);
    item.path = common::Cut255(item.added.path);
    return item;
  }
  item.status = record->status;
  item.recorded = record->entry;
  item.treeKind = record->entry.kind;
  item.relative = record->entry.path;
  item.added.path = TreeEntryPath(tree, item.relative);
  std::string target =
      common::InstallationFolderOnA(st.ChosenBase) + "\\" + tree.stem + "\\" + item.relative;
  item.path = common::Cut255(item.added.path);
  const bool safe = common::IsSafeTreePath(item.relative);
  const bool newFile = item.treeKind == dos::TreeKind::kFile && item.status == common::TreeStatus::kNew;
  if (safe && newFile) {
    const std::string place = st.Places.Claim(target);
    item.otherPlace = place != target;
    target = place;
  }
  const bool fits = item.added.path.size() <= common::kStr255 && target.size() <= common::kStr255;
  item.usable = safe && fits;
  item.lineTooLong = safe && !fits;
  if (item.usable && newFile) item.added.target = common::Cut255(target);
  return item;
}

AddedKind TreeKindOf(const PlanItem& item) {
  if (item.status == common::TreeStatus::kChanged) return AddedKind::kChanged;
  switch (item.treeKind) {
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

// The entry of a tree line whose path is too long to be acted on, when it
// is there as recorded: looked up below the tree's root by its whole path.
bool LookUpTooLong(const std::vector<std::string>& excluded, const common::WatchedDir& tree,
                   const PlanItem& item, dos::DirEntry& entry) {
  if (!item.lineTooLong) return false;
  dos::TreeEntry found;
  if (!dos::LookUpTreeEntry(common::TreePlace(tree), item.relative, excluded, found)
           .ok() ||
      found.kind != item.treeKind)
    return false;
  entry = dos::DirEntry{};
  entry.size = found.sizeBytes;
  entry.attr = found.kind == dos::TreeKind::kDirectory ? dos::kAttrDirectory : dos::kAttrArchive;
  return true;
}

// What a removal would leave recorded of a tree's items: those too long, the
// special entries, and the new folders that hold one of them.
void KeepFoldersOfWhatStays(std::vector<PlanItem>& items) {
  // The paths of what stays, sorted: those below a folder lie together,
  // from the first one not before the folder's own path and a "\\".
  std::vector<const std::string*> staying;
  for (const PlanItem& i : items)
    if (i.added.keepsRecord) staying.push_back(&i.relative);
  if (staying.empty()) return;
  std::sort(staying.begin(), staying.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  for (PlanItem& dir : items) {
    if (dir.action != PlannedAction::kRemoveOnceEmpty) continue;
    const std::string below = dir.relative + "\\";
    const auto first = std::lower_bound(staying.begin(), staying.end(), below,
                                        [](const std::string* a, const std::string& b) { return *a < b; });
    if (first != staying.end() && (*first)->compare(0, below.size(), below) == 0)
      Decide(dir, PlannedAction::kKeep, PlanReason::kHoldsWhatStays);
  }
}

bool LeavesSome(const PlanResult& result) {
  return std::any_of(result.items.begin(), result.items.end(), [](const PlanItem& i) {
    return i.added.keepsRecord || (i.action == PlannedAction::kKeep &&
                                   i.reason == PlanReason::kHoldsWhatStays);
  });
}

PlanItem RecordItem(AddedKind kind, const Str255& path, const dos::DirEntry& entry) {
  PlanItem item;
  item.added.kind = kind;
  item.added.path = path;
  item.added.sizeBytes = entry.size;
  item.path = path;
  item.entry = entry;
  item.found = true;
  return item;
}

// A record file goes to A: with a manifest and is deleted without one.
void Dispose(const State& st, PlanItem& item) {
  Decide(item, st.sup.config.KeepManifest ? PlannedAction::kMove : PlannedAction::kDelete);
}

PlanResult ReadDirectoryResult(State& st, const common::WatchedDir& dir) {
  PlanResult result;
  result.source = dir;
  result.resultPath = RecordPath(st.sup, dir.stem, st.ChosenBase + 2);
  dos::DirEntry entry;
  if (!FindEntry(result.resultPath, entry) || (entry.attr & dos::kAttrDirectory)) return result;
  result.there = true;
  dos::TextReader reader;
  Check(reader.Open(result.resultPath));
  std::vector<Str255> lines;
  while (!reader.AtEnd()) {
    Str255 line;
    Check(reader.ReadLine(line));
    lines.push_back(std::move(line));
  }
  Check(reader.Close());
  // Made in place, once: an item is large, and a result long.
  result.items.reserve(lines.size());
  st.Places.Reserve(lines.size());
  dos::FolderReading reading;
  for (Str255& line : lines) {
    PlanItem& item = result.items.emplace_back(DirectoryLine(dir, std::move(line)));
    reading.In(dir.path);
    LookAtDirectoryLine(st, dir, item, nullptr);
  }
  return result;
}

PlanResult ReadTreeResult(State& st, const common::WatchedDir& tree) {
  PlanResult result;
  result.source = tree;
  result.resultPath = RecordPath(st.sup, tree.stem, st.ChosenBase + 2);
  dos::DirEntry entry;
  if (!FindEntry(result.resultPath, entry) || (entry.attr & dos::kAttrDirectory)) return result;
  result.there = true;
  result.atHome = common::OutsidePrefix(tree);
  common::RecordReader reader;
  Check(reader.Open(result.resultPath));
  std::string text, recordedTarget;
  std::vector<std::string> lines;
  for (bool first = true; reader.Next(text); first = false) {
    if (first) {
      if (auto target = common::ParseTreeRootLine(text)) {
        recordedTarget = std::move(*target);
        result.rootLine = text;
        continue;
      }
    }
    lines.push_back(std::move(text));
  }
  Check(reader.Error());
  Check(reader.Close());
  // Made in place, once: an item is large, and a tree's result long.
  result.items.reserve(lines.size());
  st.Places.Reserve(lines.size());
  for (std::string& line : lines) {
    result.items.push_back(TreeLine(st, tree, std::move(line)));
    result.items.back().atHome = result.atHome;
  }
  // A root whose link leads elsewhere now than when the installation was
  // recorded: its lines name entries of another folder, never acted on.
  if (recordedTarget != tree.linkTarget)
    for (PlanItem& item : result.items) {
      item.usable = item.lineTooLong = false;
      item.elsewhere = true;
      item.added.target.clear();
    }
  {
    dos::FolderReading reading;
    const std::vector<std::string> excluded = common::TreeExclusions(st.sup.config, tree);
    for (PlanItem& item : result.items) {
      const std::size_t slash = item.relative.rfind('\\');
      reading.In(slash == std::string::npos ? std::string() : item.relative.substr(0, slash));
      LookAtTreeLine(st, tree, item, nullptr, &excluded);
    }
  }
  KeepFoldersOfWhatStays(result.items);
  return result;
}

// The lines of one INI name's marked copy, read quietly: a copy that cannot
// be read names none.
void ReadIniFile(State& st, const Str255& name, Plan& plan) {
  const common::Config& cfg = st.sup.config;
  PlanIniFile file;
  file.marked = RecordPath(st.sup, name, st.ChosenBase + 2);
  dos::DirEntry entry;
  if (!FindEntry(file.marked, entry) || (entry.attr & dos::kAttrDirectory)) return;
  file.live = common::Cut255(cfg.WindowsDir + "\\" + name + ".ini");
  std::vector<std::string> copy;
  dos::TextReader reader;
  if (reader.Open(file.marked)) return;
  while (!reader.AtEnd()) {
    std::string line;
    if (reader.ReadLine(line)) break;
    copy.push_back(line);
  }
  reader.Close();
  file.lines = common::AddedLinesOf(copy);
  file.action = cfg.TakeIniLinesOut ? PlannedAction::kTakeOut : PlannedAction::kKeep;
  plan.iniFiles.push_back(std::move(file));
}

void PlanRecords(State& st, Plan& plan, int iniCount) {
  const common::Config& cfg = st.sup.config;
  std::vector<const PlanResult*> results;
  for (const PlanResult& r : plan.dirs) results.push_back(&r);
  for (const PlanResult& r : plan.trees) results.push_back(&r);
  for (int k = st.ChosenBase; k <= st.ChosenBase + 2; ++k) {
    for (std::size_t n = 0; n < results.size(); ++n) {
      const PlanResult* result = results[n];
      const Str255 record = RecordPath(st.sup, result->source.stem, k);
      dos::DirEntry entry;
      if (!st.mover->Find(record, entry)) continue;
      PlanItem& item = plan.records.emplace_back(RecordItem(AddedKind::kRecord, record, entry));
      item.owner = n;
      item.result = k == st.ChosenBase + 2;
      // The list knows of nothing left yet: it names every record's place.
      if (cfg.KeepManifest) item.added.target = RecordTarget(st, record);
      if (k == st.ChosenBase + 2 && LeavesSome(*result))
        Decide(item, PlannedAction::kKeep, PlanReason::kHoldsWhatStays);
      else
        Dispose(st, item);
    }
    // A registry file's result stays while what it names is still there (a
    // list knows only of a result that does not read).
    for (const common::WatchedDir& file : cfg.RegistryFiles) {
      const Str255 record = RecordPath(st.sup, file.stem, k);
      dos::DirEntry entry;
      if (!st.mover->Find(record, entry)) continue;
      PlanItem& item = plan.records.emplace_back(RecordItem(AddedKind::kRecord, record, entry));
      item.result = k == st.ChosenBase + 2;
      const bool kept = std::any_of(plan.registry.begin(), plan.registry.end(),
                                    [&](const RegistryResult& r) { return r.fault && r.resultPath == record; });
      if (kept) {
        item.added.outcome = AddedOutcome::kKept;
        Decide(item, PlannedAction::kKeep, PlanReason::kDoesNotRead);
        continue;
      }
      if (cfg.KeepManifest) item.added.target = RecordTarget(st, record);
      Dispose(st, item);
    }
    for (int j = 0; j < iniCount; ++j) {
      const Str255 copy = RecordPath(st.sup, cfg.IniNames[static_cast<std::size_t>(j)], k);
      dos::DirEntry entry;
      if (!st.mover->Find(copy, entry)) continue;
      PlanItem& item = plan.records.emplace_back(RecordItem(AddedKind::kIniCopy, copy, entry));
      item.added.target = RecordTarget(st, copy);
      Decide(item, PlannedAction::kMove);
    }
  }
  // The setup program's record (--install) goes with the results.
  const Str255 setup = common::SetupRecordPath(cfg.SaveDir, st.ChosenBase);
  dos::DirEntry entry;
  if (!st.mover->Find(setup, entry)) return;
  PlanItem& item = plan.records.emplace_back(RecordItem(AddedKind::kRecord, setup, entry));
  item.result = true;
  if (cfg.KeepManifest) item.added.target = RecordTarget(st, setup);
  Dispose(st, item);
}

// The new files and folders that other installations use too are kept
// (shared.h).
void MarkSharedFiles(State& st, Plan& plan) {
  const SharedFiles shared = SharedFiles::Read(st, plan.registry);
  for (PlanResult& result : plan.trees)
    for (PlanItem& item : result.items) {
      const bool file = item.treeKind == dos::TreeKind::kFile;
      if (item.status != common::TreeStatus::kNew ||
          (!file && item.treeKind != dos::TreeKind::kDirectory) || !item.usable || !item.found)
        continue;
      auto mark = file ? shared.MarkOf(st, result.source.stem, item.relative, item.added.path, item.text)
                       : shared.FolderMarkOf(st, result.source.stem, item.relative, item.text);
      if (!mark) continue;
      item.sharedWhy = item.added.sharedWhy = mark->why;
      item.usedByLater = mark->usedByLater;
      item.handOver = std::move(mark->handOver);
      item.countedBytes = 0;
      Decide(item, PlannedAction::kKeep, PlanReason::kShared);
    }
}

}  // namespace

Str255 TreeEntryPath(const common::WatchedDir& tree, const std::string& relative) {
  const Str255& place = common::TreePlace(tree);
  if (!place.empty() && place.back() == '\\') return place + relative;
  return place + "\\" + relative;
}

void LookAtDirectoryLine(State& st, const common::WatchedDir& dir, PlanItem& item,
                         dos::HeldEntry* held) {
  const Str255& path = item.path;
  const bool named = item.bare && item.whole;
  dos::DirEntry entry;
  // The entry itself, as it stands: a link is a link here too, never
  // followed. The removal holds it; the plan's reading looks at it once.
  dos::EntryLook look;
  bool looked = false;
  if (held != nullptr) {
    *held = dos::HeldEntry{};
    looked = named && !st.mover->Gone(path) && dos::HoldEntry(path, *held).ok();
    look.kind = held->Kind();
    look.entry.size = held->Size();
  } else {
    looked = named && !st.mover->Gone(path) && dos::LookAtEntry(path, look).ok();
  }
  item.link = looked && look.kind == dos::TreeKind::kLink;
  item.special = looked && look.kind == dos::TreeKind::kOther;
  if (held == nullptr && looked) {
    item.found = true;
    entry = look.entry;
  } else {
    item.found = named && (item.link || st.mover->Find(path, entry));
  }
  if (item.link) entry.size = look.entry.size;
  item.tooLong = item.bare && !item.whole && st.mover->Find(item.added.path, entry);
  if (held != nullptr && !looked) *held = dos::HeldEntry{};
  // A link's host path is left to the result's own look-up, which names
  // none for a link that leaves the drive.
  item.added.hostPath = held == nullptr && looked && !item.link ? std::move(look.host) : std::string();
  const bool there = item.found || item.tooLong;
  item.entry = entry;
  item.countedBytes = there && !item.link && !item.special ? static_cast<std::int64_t>(entry.size) : 0;
  item.directory = there && !item.link && (entry.attr & dos::kAttrDirectory);
  AddedItem& added = item.added;
  added.kind = item.link      ? AddedKind::kLink
               : item.special ? AddedKind::kOther
               : item.directory ? AddedKind::kFolder
                                : AddedKind::kFile;
  added.state = !item.bare     ? AddedState::kRefused
                : item.tooLong ? AddedState::kTooLong
                : item.found   ? AddedState::kPresent
                               : AddedState::kMissing;
  added.sizeBytes = there ? entry.size : 0;
  added.keepsRecord = item.tooLong || item.directory || (item.found && item.special);
  const bool movable = item.bare && item.whole && !item.directory && !item.link && !item.special;
  if (!movable) {
    item.natural.clear();
    added.target.clear();
  } else if (added.target.empty()) {
    item.natural = FlatTarget(st, dir, item.text);
    added.target = common::Cut255(st.Places.Claim(item.natural));
  }
  if (!item.bare) return Decide(item, PlannedAction::kLeave, PlanReason::kRefused);
  if (item.tooLong) return Decide(item, PlannedAction::kLeave, PlanReason::kTooLong);
  if (!item.found) return Decide(item, PlannedAction::kLeave, PlanReason::kMissing);
  if (item.link) return Decide(item, PlannedAction::kTakeOut);
  if (item.special) return Decide(item, PlannedAction::kLeave, PlanReason::kSpecial);
  if (item.directory) return Decide(item, PlannedAction::kLeave, PlanReason::kDirectory);
  Decide(item, PlannedAction::kMove);
}

void LookAtTreeLine(const State& st, const common::WatchedDir& tree, PlanItem& item,
                    dos::HeldEntry* held, const std::vector<std::string>* excludedDirs) {
  const std::vector<std::string> own =
      excludedDirs != nullptr ? std::vector<std::string>() : common::TreeExclusions(st.sup.config, tree);
  const std::vector<std::string>& excluded = excludedDirs != nullptr ? *excludedDirs : own;
  dos::DirEntry entry;
  dos::TreeEntry now;
  std::string host;
  item.found = LookUpTreeItem(st, tree, item, entry, held, &now, held == nullptr ? &host : nullptr, &excluded);
  item.added.hostPath = item.found ? std::move(host) : std::string();
  item.tooLong = LookUpTooLong(excluded, tree, item, entry);
  item.entry = entry;
  const bool there = item.found || item.tooLong;
  const bool changed = item.status == common::TreeStatus::kChanged;
  // The user's ground: a file the installation added there that is not as
  // it was recorded is the user's work now as much as the installation's.
  const bool changedSince = item.atHome && item.found && !changed &&
                            item.treeKind == dos::TreeKind::kFile &&
                            (now.sizeBytes != item.recorded.sizeBytes ||
                             now.mtimeSec != item.recorded.mtimeSec ||
                             now.mtimeNsec != item.recorded.mtimeNsec);
  AddedItem& added = item.added;
  added.kind = TreeKindOf(item);
  added.state = item.tooLong   ? AddedState::kTooLong
                : !item.usable ? AddedState::kRefused
                : changedSince ? AddedState::kChangedSince
                : item.found   ? AddedState::kPresent
                               : AddedState::kMissing;
  added.sizeBytes = there && item.treeKind != dos::TreeKind::kDirectory ? entry.size : 0;
  // A line of a root that leads elsewhere now is kept, for a removal once
  // the link leads there again.
  added.keepsRecord = !changed && (item.tooLong || item.elsewhere ||
                                   (item.found && item.treeKind == dos::TreeKind::kOther));
  item.countedBytes = !changed && there && item.treeKind == dos::TreeKind::kFile
                          ? static_cast<std::int64_t>(entry.size)
                          : 0;
  if (changed) return Decide(item, PlannedAction::kKeep, PlanReason::kChanged);
  if (item.tooLong) return Decide(item, PlannedAction::kLeave, PlanReason::kTooLong);
  if (!item.usable) return Decide(item, PlannedAction::kLeave, PlanReason::kRefused);
  if (!item.found) return Decide(item, PlannedAction::kLeave, PlanReason::kMissing);
  switch (item.treeKind) {
    case dos::TreeKind::kDirectory:
      if (!item.sharedWhy.empty()) return Decide(item, PlannedAction::kKeep, PlanReason::kShared);
      return Decide(item, PlannedAction::kRemoveOnceEmpty);
    case dos::TreeKind::kLink:
      return Decide(item, PlannedAction::kTakeOut);
    case dos::TreeKind::kOther:
      return Decide(item, PlannedAction::kLeave, PlanReason::kSpecial);
    case dos::TreeKind::kFile:
      break;
  }
  if (!item.sharedWhy.empty()) {  // other installations use it too (shared.h)
    item.countedBytes = 0;
    return Decide(item, PlannedAction::kKeep, PlanReason::kShared);
  }
  Decide(item, PlannedAction::kMove, changedSince ? PlanReason::kChangedSince : PlanReason::kNone);
}

namespace {

// LookUpTreeItem as the removal acts on the entry: the look-up is the hold
// itself, made by descriptors (tree_walk.h) with the results of the tree's
// look-up. The walk by the line's exact names, no link on the way, reaches
// the entry its DOS path names (a look-up takes the name as spelled first),
// so that look is not made again; the entry's size and kind are the held
// one's.
bool HoldTreeItem(const common::WatchedDir& tree, const PlanItem& item,
                  const std::vector<std::string>& excluded, dos::DirEntry& entry,
                  dos::HeldEntry& held, dos::TreeEntry& found) {
  if (!dos::HoldTreeEntry(common::TreePlace(tree), item.relative, excluded, held, &found)
           .ok() ||
      found.kind != item.treeKind) {
    held = dos::HeldEntry{};
    return false;
  }
  entry = dos::DirEntry{};
  entry.size = found.sizeBytes;
  entry.attr = item.treeKind == dos::TreeKind::kDirectory ? dos::kAttrDirectory : dos::kAttrArchive;
  return true;
}

}  // namespace

bool LookUpTreeItem(const State& st, const common::WatchedDir& tree, const PlanItem& item,
                    dos::DirEntry& entry, dos::HeldEntry* held, dos::TreeEntry* foundOut,
                    std::string* hostOut, const std::vector<std::string>* excludedDirs) {
  if (hostOut != nullptr) hostOut->clear();
  if (!item.usable || st.mover->Gone(item.path)) return false;
  dos::TreeEntry own;
  dos::TreeEntry& found = foundOut != nullptr ? *foundOut : own;
  const std::vector<std::string> ownExcluded =
      excludedDirs != nullptr ? std::vector<std::string>() : common::TreeExclusions(st.sup.config, tree);
  const std::vector<std::string>& excluded = excludedDirs != nullptr ? *excludedDirs : ownExcluded;
  if (held != nullptr) return HoldTreeItem(tree, item, excluded, entry, *held, found);
  if (!dos::LookUpTreeEntry(common::TreePlace(tree), item.relative, excluded, found, hostOut)
           .ok() ||
      found.kind != item.treeKind)
    return false;
  // Found below the root, the entry is the one its DOS path names
  // (tree_walk.h): its lstat there says all the list shows of it, a link
  // looked at itself (what it leads to, if anything, is not ours).
  entry = dos::DirEntry{};
  entry.size = found.sizeBytes;
  entry.attr = item.treeKind == dos::TreeKind::kDirectory ? dos::kAttrDirectory : dos::kAttrArchive;
  return true;
}

Plan BuildPlan(State& st) {
  const common::Config& cfg = st.sup.config;
  Plan plan;
  st.Places.Clear();
  const int dirCount = std::clamp<int>(cfg.DirCount, 0, common::kMaxListEntries);
  const int iniCount = std::clamp<int>(cfg.IniCount, 0, common::kMaxListEntries);
  for (int i = 0; i < dirCount; ++i)
    plan.dirs.push_back(ReadDirectoryResult(st, cfg.WatchedDirs[static_cast<std::size_t>(i)]));
  for (const common::WatchedDir& tree : cfg.WatchedTrees) plan.trees.push_back(ReadTreeResult(st, tree));
  for (const common::WatchedDir& file : cfg.RegistryFiles) {
    const Str255 resultPath = RecordPath(st.sup, file.stem, st.ChosenBase + 2);
    dos::DirEntry entry;
    if (!FindEntry(resultPath, entry) || (entry.attr & dos::kAttrDirectory)) continue;
    plan.registry.push_back(ReadRegistryResult(st, file, resultPath));
    plan.registryMet.push_back(true);
  }
  MarkSharedFiles(st, plan);
  for (int j = 0; j < iniCount; ++j) ReadIniFile(st, cfg.IniNames[static_cast<std::size_t>(j)], plan);
  PlanRecords(st, plan, iniCount);
  for (const PlanItem* item : PlanItems(plan)) plan.totalBytes += item->countedBytes;
  return plan;
}

std::vector<const PlanItem*> PlanItems(const Plan& plan) {
  std::vector<const PlanItem*> items;
  for (const auto* group : {&plan.dirs, &plan.trees})
    for (const PlanResult& r : *group)
      for (const PlanItem& i : r.items) items.push_back(&i);
  for (const PlanItem& i : plan.records) items.push_back(&i);
  return items;
}

}  // namespace eraser
