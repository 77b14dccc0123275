#include "eraser/browser.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/failure.h"
#include "common/messages.h"
#include "common/text.h"
#include "common/window.h"
#include "eraser/journal.h"
#include "eraser/list_lines.h"
#include "eraser/records.h"
#include "eraser/registry.h"
#include "eraser/trees.h"
#include "platform/replace.h"
#include "platform/run_error.h"

namespace eraser {

namespace {

void Check(dos::DosError err) {
  if (err) RAISE(err.code);
}

void AddLine(State& st, const Str255& text) { common::ListAdd(st.List, text, false); }

// A directory among the added files is shown and left where it is.
void ShowDirectoryEntry(State& st, const Str255& path) {
  screen::Screen& scr = st.sup.screen;
  scr.EndLine();
  scr.WriteText(st.sup.messages[common::Msg::kEntryIsDirectory] + " ");
  scr.EndLine();
  scr.SetTextColour(screen::kYellow);
  scr.WriteText(dos::ShownName(path));
  scr.EndLine();
  for (common::Msg m : {common::Msg::kDirectoryLeft, common::Msg::kDirectoryByHand}) {
    scr.WriteText(st.sup.messages[m]);
    scr.EndLine();
  }
  st.questions->Acknowledge(true);
}

// The files named in one result file; the lines of those that a removal
// leaves where they are go to `left`. False when a move was cancelled.
bool WalkResultFile(State& st, const common::WatchedDir& dir, const Str255& resultPath,
                    std::vector<Str255>& left) {
  dos::TextReader reader;
  Check(reader.Open(resultPath));
  while (!reader.AtEnd()) {
    Str255 line;
    Check(reader.ReadLine(line));
    const std::string joined = dir.path + "\\" + line;
    const Str255 path = common::Cut255(joined);
    // A path or target that its cut to 255 characters would shorten names
    // another file than the line: such a line is never moved. The file is
    // still looked up by its whole path, so that the list says it is there.
    const bool whole = joined.size() <= common::kStr255 && 3 + line.size() <= common::kStr255;
    const bool bare = IsBareFileName(line);
    // The entry itself, held: a link is a link here too, never followed.
    dos::HeldEntry held;
    const bool isHeld = bare && whole && !st.mover->Gone(path) && dos::HoldEntry(path, held).ok();
    const bool link = isHeld && held.Kind() == dos::TreeKind::kLink;
    const bool special = isHeld && held.Kind() == dos::TreeKind::kOther;
    dos::DirEntry entry;
    const bool found = bare && whole && (link || st.mover->Find(path, entry));
    if (link) entry.size = held.Size();
    const bool tooLong = bare && !whole && st.mover->Find(joined, entry);
    if ((found || tooLong) && !link && !special) st.TotalBytes += static_cast<std::int64_t>(entry.size);
    const bool directory = (found || tooLong) && !link && (entry.attr & dos::kAttrDirectory);
    AddedItem& item = st.Added.emplace_back();
    item.kind = link      ? AddedKind::kLink
                : special ? AddedKind::kOther
                : directory ? AddedKind::kFolder
                            : AddedKind::kFile;
    item.state = !bare     ? AddedState::kRefused
                 : tooLong ? AddedState::kTooLong
                 : found   ? AddedState::kPresent
                           : AddedState::kMissing;
    item.path = joined;
    const Str255 natural =
        bare && whole && !directory && !link && !special ? FlatTarget(st, dir, line) : Str255();
    const Str255 target = natural.empty() ? natural : common::Cut255(st.Places.Claim(natural));
    item.target = target;
    if (found || tooLong) item.sizeBytes = entry.size;
    item.keepsRecord = tooLong || directory || (found && special);
    if (st.RemovalMode && (found || tooLong)) {
      if (link) {
        if (!TakeLinkAway(st, path, held, st.Added.size() - 1)) {
          st.RemovalCancelled = true;
          Check(reader.Close());
          return false;
        }
        if (st.Added.back().outcome == AddedOutcome::kLeft) left.push_back(line);
      } else if (special) {
        ShowSpecialEntry(st, FirstWord(dos::ShownName(path)));
        left.push_back(line);
        st.Added.back().outcome = AddedOutcome::kLeft;
      } else if (tooLong) {
        ShowTooLongEntry(st, FirstWord(dos::ShownName(path)));
        left.push_back(line);
        st.Added.back().outcome = AddedOutcome::kLeft;
      } else if (directory) {
        ShowDirectoryEntry(st, path);
        left.push_back(line);
        st.Added.back().outcome = AddedOutcome::kLeft;
      } else if (ShowOtherPlace(st, natural, target),
                 !MoveAway(st, path, target, common::ManifestKind::kFile, isHeld ? &held : nullptr)) {
        st.RemovalCancelled = true;
        Check(reader.Close());
        return false;
      } else {
        st.Added.back().outcome = AddedOutcome::kMoved;
      }
    }
    AddLine(st, tooLong ? TooLongLine(st.sup, path)
                : link  ? PathColumn(FirstWord(dos::ShownName(path))) + LinkColumn()
                        : FileLine(path, found ? &entry : nullptr));
  }
  Check(reader.Close());
  return true;
}

// A removal keeps the result file of a directory for the entries it left
// there, so that they stay recorded, holding just those lines.
bool KeepResultFile(State& st, const Str255& record, const std::vector<Str255>& left) {
  const dos::DosError err = st.mover->ReplaceLines(record, left);
  if (err) common::ErrorReport(st.sup, err.code);
  return err.ok();
}

AddedItem& AddRecordItem(State& st, AddedKind kind, const Str255& path,
                         const dos::DirEntry& entry) {
  AddedItem& item = st.Added.emplace_back();
  item.kind = kind;
  item.path = path;
  item.sizeBytes = entry.size;
  return item;
}


}  // namespace


void BuildFileList(State& st) {
  common::Support& sup = st.sup;
  screen::Screen& scr = sup.screen;
  const common::Messages& msg = sup.messages;
  st.RemovalCancelled = false;
  st.LeftInPlace = false;
  st.Added.clear();
  st.Places.Clear();
  st.Registry.clear();
  st.IniLinesTaken = 0;
  st.IniLinesKept = 0;
  st.IniTaken.clear();
  common::ListStart(st.List);
  scr.SetWindow(1, 1, 80, scr.RowsMinusOne());
  common::FINESTRA(scr, 27, st.BannerHeight + 4, 77, st.BannerHeight + st.ListAreaHeight - 1, 3,
                   screen::kYellow, screen::kGreen, screen::kYellow, screen::kGreen,
                   "Tasti cursore per scorrere la lista");
  AddLine(st, msg[common::Msg::kRecordsHeading]);
  AddLine(st, st.ResultExt);
  if (st.RemovalMode) {
    scr.WriteText(msg[common::Msg::kMovingToA]);
    scr.EndLine();
    if (!BeginJournal(st)) {
      st.RemovalCancelled = true;
      return;
    }
  }
  AddLine(st, msg[common::Msg::kInstallationHeading] + " ");
  AddLine(st, st.ChosenName);
  common::ListAddEmpty(st.List);
  AddLine(st, msg[common::Msg::kAddedFilesHeading]);
  common::ListAddEmpty(st.List);

  const auto& cfg = sup.config;
  const int dirCount = std::clamp<int>(cfg.DirCount, 0, common::kMaxListEntries);
  const int iniCount = std::clamp<int>(cfg.IniCount, 0, common::kMaxListEntries);
  std::array<std::vector<Str255>, common::kMaxListEntries> left;
  for (int i = 0; i < dirCount; ++i) {
    const auto& dir = cfg.WatchedDirs[static_cast<std::size_t>(i)];
    const Str255 resultPath = RecordPath(sup, dir.stem, st.ChosenBase + 2);
    dos::DirEntry entry;
    if (!FindEntry(resultPath, entry) || (entry.attr & dos::kAttrDirectory)) continue;
    auto& leftHere = left[static_cast<std::size_t>(i)];
    if (!WalkResultFile(st, dir, resultPath, leftHere)) return;
    if (!leftHere.empty()) st.LeftInPlace = true;
  }
  std::vector<Str255> changedLines;
  std::vector<std::vector<std::string>> treeLeft;
  if (!WalkTreeResults(st, changedLines, treeLeft)) return;
  for (const auto& leftHere : treeLeft)
    if (!leftHere.empty()) st.LeftInPlace = true;

  common::ListAddEmpty(st.List);
  AddLine(st, "TOT: " + common::GroupedNumber(st.TotalBytes, 11) + " bytes.");
  AddChangedGroup(st, changedLines);
  std::vector<Str255> keptRegistryResults;
  if (!WalkRegistryResults(st, keptRegistryResults)) return;
  common::ListAddEmpty(st.List);
  AddLine(st, msg[common::Msg::kIniCopiesHeading]);
  if (st.RemovalMode && !TakeIniLinesOut(st)) {
    st.RemovalCancelled = true;
    return;
  }

  std::vector<Str255> stems;
  for (int i = 0; i < dirCount; ++i) stems.push_back(cfg.WatchedDirs[static_cast<std::size_t>(i)].stem);
  for (const common::WatchedDir& tree : cfg.WatchedTrees) stems.push_back(tree.stem);
  for (int k = st.ChosenBase; k <= st.ChosenBase + 2; ++k) {
    for (std::size_t s = 0; s < stems.size(); ++s) {
      const Str255 record = RecordPath(sup, stems[s], k);
      dos::DirEntry entry;
      if (!st.mover->Find(record, entry)) continue;
      const std::size_t dirs = static_cast<std::size_t>(dirCount);
      const std::vector<Str255>& leftHere = s < dirs ? left[s] : treeLeft[s - dirs];
      const bool kept = k == st.ChosenBase + 2 && !leftHere.empty();
      AddedItem& item = AddRecordItem(st, AddedKind::kRecord, record, entry);
      if (cfg.KeepManifest && !kept) item.target = RecordTarget(st, record);
      if (!st.RemovalMode) continue;
      if (kept) {
        if (!KeepRecordCopy(st, record)) {
          st.RemovalCancelled = true;
          return;
        }
        if (KeepResultFile(st, record, leftHere)) st.Added.back().outcome = AddedOutcome::kKept;
      } else if (!DisposeRecordFile(st, record)) {
        st.RemovalCancelled = true;
        return;
      } else if (!st.mover->Find(record, entry)) {
        st.Added.back().outcome =
            cfg.KeepManifest ? AddedOutcome::kMoved : AddedOutcome::kDeleted;
      }
    }
    // A registry file's result stays while what it names is still there (a
    // list knows only of a result that does not read).
    for (const common::WatchedDir& file : cfg.RegistryFiles) {
      const Str255 record = RecordPath(sup, file.stem, k);
      dos::DirEntry entry;
      if (!st.mover->Find(record, entry)) continue;
      const bool kept =
          st.RemovalMode
              ? std::find(keptRegistryResults.begin(), keptRegistryResults.end(), record) !=
                    keptRegistryResults.end()
              : std::any_of(st.Registry.begin(), st.Registry.end(), [&](const RegistryResult& r) {
                  return r.fault && r.resultPath == record;
                });
      AddedItem& item = AddRecordItem(st, AddedKind::kRecord, record, entry);
      if (kept) {
        item.outcome = AddedOutcome::kKept;
        continue;
      }
      if (cfg.KeepManifest) item.target = RecordTarget(st, record);
      if (!st.RemovalMode) continue;
      if (!DisposeRecordFile(st, record)) {
        st.RemovalCancelled = true;
        return;
      }
      if (!st.mover->Find(record, entry))
        st.Added.back().outcome = cfg.KeepManifest ? AddedOutcome::kMoved : AddedOutcome::kDeleted;
    }
    for (int j = 0; j < iniCount; ++j) {
      const Str255 copy = RecordPath(sup, cfg.IniNames[static_cast<std::size_t>(j)], k);
      dos::DirEntry entry;
      if (!st.mover->Find(copy, entry)) continue;
      AddLine(st, copy);
      AddRecordItem(st, AddedKind::kIniCopy, copy, entry).target = RecordTarget(st, copy);
      if (!st.RemovalMode) continue;
      if (!MoveAway(st, copy, RecordTarget(st, copy), common::ManifestKind::kRecord)) {
        st.RemovalCancelled = true;
        return;
      }
      st.Added.back().outcome = AddedOutcome::kMoved;
    }
  }
  AddLine(st, std::string(39, '-'));
  if (st.RemovalMode && st.LeftInPlace) {
    scr.SetTextColour(screen::kYellow);
    const bool italian = common::IsItalian(sup);
    scr.WriteText(italian ? "Ci\x95 che resta al suo posto resta registrato:"
                          : "What stays in place stays recorded:");
    scr.EndLine();
    scr.WriteText(italian ? "l'installazione resta nell'elenco."
                          : "the installation stays in the menu.");
    scr.EndLine();
  }
}

bool AskContinue(State& st) {
  screen::Screen& scr = st.sup.screen;
  st.RemovalMode = true;
  if (st.sup.Unattended) return false;
  scr.SetTextColour(screen::kYellow);
  scr.WriteText(st.sup.messages[common::Msg::kInsertDiskette]);
  scr.EndLine();
  return ReadAnswerKey(scr) != 27;
}

void BrowsePrompt(State& st) {
  screen::Screen& scr = st.sup.screen;
  const common::Messages& msg = st.sup.messages;
  st.RemovalMode = false;
  scr.EndLine();
  scr.WriteText(msg[common::Msg::kKeepOrRemove]);
  scr.EndLine();
  common::ReadNavKey(scr, st.Nav);
  if (st.Nav.NavKey == common::kNavDown) common::IncClamp(st.FirstShownLine, st.List.count);
  if (st.Nav.NavKey == common::kNavUp) common::DecClamp(st.FirstShownLine, 1);
  const char pressed = st.Nav.LastChar;
  if (pressed == 0) return;
  if (common::KeyIs(pressed, msg.RemovalKeys[1])) {
    scr.SetTextColour(screen::kRed);
    scr.WriteText(msg[common::Msg::kAskMoveToA]);
    scr.EndLine();
    scr.SetTextColour(screen::kYellow);
    const char answer = static_cast<char>(ReadAnswerKey(scr));
    if (answer != 0 && common::KeyIs(answer, msg.YesNoKeys[0]) && !AskContinue(st))
      st.RemovalCancelled = true;
  } else if (common::KeyIs(pressed, msg.RemovalKeys[0])) {
    st.RemovalMode = false;
  }
}

}  // namespace eraser
