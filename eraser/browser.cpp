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
#include "eraser/places.h"
#include "eraser/plan.h"
#include "eraser/records.h"
#include "eraser/registry.h"
#include "eraser/trees.h"
#include "eraser/uninstaller.h"
#include "platform/replace.h"
#include "platform/run_error.h"

namespace eraser {

namespace {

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

// The removal of one watched directory's result, line by line as planned:
// each entry looked at again and held as it is acted on. False when a move
// was cancelled.
bool TakeDirectoryAway(State& st, PlanResult& result) {
  for (PlanItem& item : result.items) {
    dos::HeldEntry held;
    LookAtDirectoryLine(st, result.source, item, &held);
    item.addedAt = st.Added.size();
    st.Added.push_back(item.added);
    item.met = true;
    AddedOutcome& outcome = st.Added.back().outcome;
    if (item.found || item.tooLong) {
      if (item.link) {
        if (!TakeLinkAway(st, item.path, held, item.addedAt)) {
          st.RemovalCancelled = true;
          return false;
        }
        item.left = st.Added[item.addedAt].outcome == AddedOutcome::kLeft;
      } else if (item.special) {
        ShowSpecialEntry(st, FirstWord(dos::ShownName(item.path)));
        item.left = true;
        outcome = AddedOutcome::kLeft;
      } else if (item.tooLong) {
        ShowTooLongEntry(st, FirstWord(dos::ShownName(item.path)));
        item.left = true;
        outcome = AddedOutcome::kLeft;
      } else if (item.directory) {
        ShowDirectoryEntry(st, item.path);
        item.left = true;
        outcome = AddedOutcome::kLeft;
      } else if (ShowOtherPlace(st, item.natural, item.added.target),
                 !MoveAway(st, item.path, item.added.target, common::ManifestKind::kFile,
                           held.IsHeld() ? &held : nullptr)) {
        st.RemovalCancelled = true;
        return false;
      } else {
        st.Added[item.addedAt].outcome = AddedOutcome::kMoved;
      }
    }
    item.drawn = true;
  }
  return true;
}

// The result lines, as read, of what a removal left on disk, recorded.
std::vector<Str255> LeftLines(const PlanResult& result) {
  std::vector<Str255> left;
  for (const PlanItem& item : result.items)
    if (item.left) left.push_back(item.text);
  if (!left.empty() && !result.rootLine.empty()) left.insert(left.begin(), result.rootLine);
  return left;
}

// A removal keeps the result file of a directory for the entries it left
// there, so that they stay recorded, holding just those lines.
bool KeepResultFile(State& st, const Str255& record, const std::vector<Str255>& left) {
  const dos::DosError err = st.mover->ReplaceLines(record, left);
  if (err) common::ErrorReport(st.sup, err.code);
  return err.ok();
}

// The record files and INI copies, as planned: each looked for again, then
// disposed of, kept or moved. False when a move was cancelled.
bool TakeRecordsAway(State& st, Plan& plan, const std::vector<Str255>& keptRegistryResults) {
  const common::Config& cfg = st.sup.config;
  std::vector<const PlanResult*> results;
  for (const PlanResult& r : plan.dirs) results.push_back(&r);
  for (const PlanResult& r : plan.trees) results.push_back(&r);
  for (PlanItem& record : plan.records) {
    dos::DirEntry entry;
    if (!st.mover->Find(record.path, entry)) continue;  // taken away by a step before
    record.met = true;
    record.addedAt = st.Added.size();
    AddedItem& item = st.Added.emplace_back();
    item.kind = record.added.kind;
    item.path = record.path;
    item.sizeBytes = entry.size;
    if (record.added.kind == AddedKind::kIniCopy) {
      record.drawn = true;
      item.target = RecordTarget(st, record.path);
      if (!MoveAway(st, record.path, RecordTarget(st, record.path), common::ManifestKind::kRecord)) {
        st.RemovalCancelled = true;
        return false;
      }
      st.Added.back().outcome = AddedOutcome::kMoved;
      continue;
    }
    std::vector<Str255> left;
    bool kept = false;
    if (record.owner != PlanItem::kNoOwner) {
      left = LeftLines(*results[record.owner]);
      kept = record.result && !left.empty();
    } else {
      // A registry file's result stays while what it names is still there.
      kept = std::find(keptRegistryResults.begin(), keptRegistryResults.end(), record.path) !=
             keptRegistryResults.end();
      if (kept) {
        item.outcome = AddedOutcome::kKept;
        continue;
      }
    }
    if (cfg.KeepManifest && !kept) item.target = RecordTarget(st, record.path);
    if (kept) {
      if (!KeepRecordCopy(st, record.path)) {
        st.RemovalCancelled = true;
        return false;
      }
      if (KeepResultFile(st, record.path, left)) st.Added[record.addedAt].outcome = AddedOutcome::kKept;
    } else if (!DisposeRecordFile(st, record.path)) {
      st.RemovalCancelled = true;
      return false;
    } else if (!st.mover->Find(record.path, entry)) {
      st.Added[record.addedAt].outcome =
          cfg.KeepManifest ? AddedOutcome::kMoved : AddedOutcome::kDeleted;
    }
  }
  return true;
}

// The removal: the plan applied in its order, each step through st.mover
// and each question through st.questions; plan.stop says where it stopped.
void ApplyPlan(State& st, Plan& plan) {
  // The results name what a removal met as they find it after it.
  for (auto* group : {&plan.dirs, &plan.trees})
    for (PlanResult& r : *group)
      for (PlanItem& item : r.items) {
        item.met = item.drawn = false;
        item.added.hostPath.clear();
      }
  for (PlanItem& item : plan.records) item.met = item.drawn = false;
  plan.registryMet.assign(plan.registry.size(), false);

  for (PlanResult& result : plan.dirs) {
    if (!result.there) continue;
    if (!TakeDirectoryAway(st, result)) {
      plan.stop = PlanStop::kFiles;
      return;
    }
    if (!LeftLines(result).empty()) st.LeftInPlace = true;
  }
  for (PlanResult& result : plan.trees) {
    if (!result.there) continue;
    if (!TakeTreeAway(st, result)) {
      plan.stop = PlanStop::kFiles;
      return;
    }
    if (!LeftLines(result).empty()) st.LeftInPlace = true;
  }
  std::vector<Str255> keptRegistryResults;
  for (std::size_t r = 0; r < plan.registry.size(); ++r) {
    plan.registryMet[r] = true;
    if (!TakeOutRegistryResult(st, st.Registry.emplace_back(plan.registry[r]), keptRegistryResults)) {
      plan.stop = PlanStop::kRegistry;
      return;
    }
  }
  if (!TakeIniLinesOut(st)) {
    st.RemovalCancelled = true;
    plan.stop = PlanStop::kIniLines;
    return;
  }
  if (!TakeRecordsAway(st, plan, keptRegistryResults)) plan.stop = PlanStop::kRecords;
}

// A watched directory's line in the list.
Str255 DirectoryItemLine(const State& st, const PlanItem& item) {
  if (item.tooLong) return TooLongLine(st.sup, item.path);
  if (item.link) return PathColumn(FirstWord(dos::ShownName(item.path))) + LinkColumn();
  return FileLine(item.path, item.found ? &item.entry : nullptr);
}

// A tree's line's column after its path or name (a changed file's, in the
// changed group).
Str255 TreeItemColumn(const State& st, const PlanItem& item) {
  const dos::DirEntry* entry = &item.entry;
  switch (item.status == common::TreeStatus::kChanged ? dos::TreeKind::kOther : item.treeKind) {
    case dos::TreeKind::kDirectory:
      if (item.tooLong) break;
      return item.found ? std::string(5, ' ') + "<DIR>" : " *";
    case dos::TreeKind::kLink:
    case dos::TreeKind::kOther:
      if (item.status == common::TreeStatus::kChanged)
        return SizeColumn(item.found || item.tooLong ? entry : nullptr);
      return !item.found                              ? Str255(" *")
             : item.treeKind == dos::TreeKind::kLink ? LinkColumn()
                                                      : SizeColumn(entry);
    case dos::TreeKind::kFile:
      break;
  }
  if (item.tooLong) return TooLongMark(st.sup);
  return SizeColumn(item.found ? entry : nullptr);
}

// A tree's line that names no place of its own (damaged or unsafe): its
// whole path in the path column, as the flat lines are.
Str255 TreeItemLine(const State& st, const PlanItem& item) {
  return PathColumn(dos::ShownName(item.path)) + TreeItemColumn(st, item);
}

// A tree's drawn items as entries of their places: a new folder is a place
// of its own, every other entry a name in its folder. Lines that name no
// place of their own go to loose.
void PlaceTreeItem(const State& st, const PlanItem& item, std::vector<Placed>& placed,
                   std::vector<Str255>& loose) {
  if (!item.usable && !item.lineTooLong) {
    loose.push_back(TreeItemLine(st, item));
    return;
  }
  const std::string shown = dos::ShownName(item.added.path);
  Placed& p = placed.emplace_back();
  const bool changed = item.status == common::TreeStatus::kChanged;
  if (!changed && item.treeKind == dos::TreeKind::kDirectory) {
    p.place = shown;
    p.isNew = true;
    p.missing = !item.found && !item.tooLong;
    return;
  }
  const std::size_t slash = shown.rfind('\\');
  p.place = slash == std::string::npos ? std::string() : shown.substr(0, slash);
  p.name = slash == std::string::npos ? shown : shown.substr(slash + 1);
  p.column = TreeItemColumn(st, item);
  p.bytes = changed ? (item.found ? static_cast<std::int64_t>(item.entry.size) : 0) : item.countedBytes;
}

// The title of the list's box: the keys it takes.
Str255 ListHelpLine(const State& st) {
  if (!st.ListFinds) return "Tasti cursore per scorrere la lista";
  return common::IsItalian(st.sup) ? "PgSu/Gi Home Fine  / cerca  n ancora  Tab tutto"
                                   : "PgUp/Dn Home End  / find  n next  Tab whole";
}

// The list box's frame (FINESTRA) at the list's width, its inside then the
// current window.
void DrawListBox(State& st) {
  screen::Screen& scr = st.sup.screen;
  st.ListBoxRight = ListBoxRight(scr);
  st.ListWidth = static_cast<std::size_t>(st.ListBoxRight - 28);
  scr.SetWindow(1, 1, scr.Columns(), scr.RowsMinusOne());
  common::FINESTRA(scr, 27, st.BannerHeight + 4, st.ListBoxRight,
                   st.BannerHeight + st.ListAreaHeight - 1, 3, screen::kYellow, screen::kGreen,
                   screen::kYellow, screen::kGreen, ListHelpLine(st));
}

// The list's lines drawn again from its plan, for the layout that the state
// says (its width, whole paths); the first line shown kept in the list.
void LayOutList(State& st) {
  if (!st.ListPlan) return;
  common::ListStart(st.List);
  st.TotalBytes = st.ListBaseBytes;
  DrawPlan(st, *st.ListPlan);
  common::ListAdd(st.List, "", true);
  st.FirstShownLine = std::clamp(st.FirstShownLine, 1, std::max(st.List.count, 1));
}

// The whole-list view's line of keys, and where the view stands sideways.
Str255 WholeListHelpLine(const State& st, std::size_t from, std::size_t shown, std::size_t longest) {
  const bool italian = common::IsItalian(st.sup);
  const std::size_t last = std::min(from + shown, std::max(longest, shown));
  return Str255(italian ? " Tab/Esc indietro  frecce PgSu/Gi Home Fine  colonne "
                        : " Tab/Esc back  arrows PgUp/Dn Home End  columns ") +
         std::to_string(from + 1) + "-" + std::to_string(last) + (italian ? " di " : " of ") +
         std::to_string(std::max(longest, shown));
}

// The lines that a page of the list shows.
std::int32_t ListPageLines(const State& st) { return std::max(1, st.ListAreaHeight - 10); }

// Moves the list to the next line holding FindText, or says that none does.
void FindNext(State& st) {
  const std::int32_t found = common::ListFind(st.List, st.FindText, st.FirstShownLine);
  if (found == 0) {
    st.ListNotice = (common::IsItalian(st.sup) ? "Non trovato: " : "Not found: ") + st.FindText;
    return;
  }
  st.FirstShownLine = std::min(found, std::max(st.List.count, 1));
}

// The find keys of a list that takes them: "/" asks for a text and finds
// it, "n" finds it again. True when the key was one of them.
bool FindKey(State& st, char pressed) {
  if (!st.ListFinds) return false;
  screen::Screen& scr = st.sup.screen;
  if (pressed == '/') {
    scr.WriteText(common::IsItalian(st.sup) ? "Cerca: " : "Find: ");
    scr.CursorNormal();
    const Str255 text = common::Cut255(scr.ReadLine());
    scr.CursorHidden();
    if (text.empty()) return true;
    st.FindText = text;
    FindNext(st);
    return true;
  }
  // A language whose key letters hold "n" keeps it for the removal's question.
  const std::string& keys = st.sup.messages.RemovalKeys;
  const bool removalLetter = std::any_of(keys.begin(), keys.end(),
                                         [&](char letter) { return common::KeyIs(pressed, letter); });
  if ((pressed == 'n' || pressed == 'N') && !removalLetter && !st.FindText.empty()) {
    FindNext(st);
    return true;
  }
  return false;
}

void AddPlaceLines(State& st, const std::vector<Placed>& placed) {
  for (const PlaceGroup& group : GroupByPlace(placed))
    for (const std::string& line :
         PlaceLines(group, ListLineChars(st), PlaceUnit::kFiles, common::IsItalian(st.sup)))
      AddLine(st, line);
}

}  // namespace

void DrawPlan(State& st, const Plan& plan) {
  if (!st.ListLines) {
    // The total alone, as the lines below count it.
    if (plan.stop == PlanStop::kJournal) return;
    for (const auto* group : {&plan.dirs, &plan.trees})
      for (const PlanResult& result : *group)
        for (const PlanItem& item : result.items)
          if (item.met) st.TotalBytes += item.countedBytes;
    return;
  }
  const common::Messages& msg = st.sup.messages;
  AddLine(st, msg[common::Msg::kRecordsHeading]);
  AddLine(st, st.ResultExt);
  if (plan.stop == PlanStop::kJournal) return;
  AddLine(st, msg[common::Msg::kInstallationHeading] + " ");
  AddLine(st, st.ChosenName);
  common::ListAddEmpty(st.List);
  AddLine(st, msg[common::Msg::kAddedFilesHeading]);
  common::ListAddEmpty(st.List);

  std::int64_t total = 0;
  for (const PlanResult& result : plan.dirs)
    for (const PlanItem& item : result.items) {
      if (item.met) total += item.countedBytes;
      if (item.drawn) AddLine(st, DirectoryItemLine(st, item));
    }
  // What was added in the user's home is shown apart, and of it what the
  // user changed since apart again; what others use too is kept, apart.
  std::vector<Placed> changed, home, changedSince, shared;
  std::vector<Str255> changedLoose, homeLoose, changedSinceLoose, sharedLoose;
  for (const PlanResult& result : plan.trees) {
    std::vector<Placed> placed;
    std::vector<Str255> loose;
    for (const PlanItem& item : result.items) {
      if (item.met) total += item.countedBytes;
      if (!item.drawn) continue;
      if (item.status == common::TreeStatus::kChanged)
        PlaceTreeItem(st, item, changed, changedLoose);
      else if (item.reason == PlanReason::kShared &&
               !(st.RemovalMode && (st.Added[item.addedAt].outcome == AddedOutcome::kMoved ||
                                    st.Added[item.addedAt].outcome == AddedOutcome::kRemoved)))
        PlaceTreeItem(st, item, shared, sharedLoose);
      else if (item.reason == PlanReason::kChangedSince)
        PlaceTreeItem(st, item, changedSince, changedSinceLoose);
      else if (result.atHome)
        PlaceTreeItem(st, item, home, homeLoose);
      else
        PlaceTreeItem(st, item, placed, loose);
    }
    AddPlaceLines(st, placed);
    for (const Str255& line : loose) AddLine(st, line);
  }
  const bool italian = common::IsItalian(st.sup);
  const auto group = [&](const char* heading, const std::vector<Placed>& placed,
                         const std::vector<Str255>& loose) {
    AddLine(st, heading);
    AddPlaceLines(st, placed);
    for (const Str255& line : loose) AddLine(st, line);
  };
  if (!home.empty() || !homeLoose.empty() || !changedSince.empty() || !changedSinceLoose.empty()) {
    common::ListAddEmpty(st.List);
    group(italian ? "Nella tua cartella home, fuori dal prefisso:"
                  : "In your home folder, outside the prefix:",
          home, homeLoose);
  }
  if (!changedSince.empty() || !changedSinceLoose.empty())
    group(italian ? "Modificati dopo l'installazione:" : "Changed since the installation:",
          changedSince, changedSinceLoose);
  if (!shared.empty() || !sharedLoose.empty()) {
    common::ListAddEmpty(st.List);
    group(italian ? "Lasciati, li usano anche altre installazioni:"
                  : "Kept, other installations use them too:",
          shared, sharedLoose);
  }
  st.TotalBytes += total;
  if (plan.stop == PlanStop::kFiles) return;

  common::ListAddEmpty(st.List);
  AddLine(st, "TOT: " + common::GroupedNumber(st.TotalBytes, 11) + " bytes.");
  if (!changed.empty() || !changedLoose.empty()) {
    common::ListAddEmpty(st.List);
    AddLine(st, italian ? "Modificati dall'installazione (lasciati al loro posto):"
                        : "Changed by the installation (left in place):");
    AddPlaceLines(st, changed);
    for (const Str255& line : changedLoose) AddLine(st, line);
  }
  for (std::size_t r = 0; r < plan.registry.size(); ++r) {
    if (!plan.registryMet[r]) continue;
    common::ListAddEmpty(st.List);
    for (const Str255& line : RegistryLines(st, plan.registry[r])) AddLine(st, line);
  }
  if (plan.stop == PlanStop::kRegistry) return;
  common::ListAddEmpty(st.List);
  AddLine(st, msg[common::Msg::kIniCopiesHeading]);
  if (plan.stop == PlanStop::kIniLines) return;
  for (const PlanItem& item : plan.records)
    if (item.drawn && item.added.kind == AddedKind::kIniCopy) AddLine(st, item.path);
  if (plan.stop == PlanStop::kRecords) return;
  AddLine(st, std::string(39, '-'));
}

void BuildFileList(State& st) {
  common::Support& sup = st.sup;
  screen::Screen& scr = sup.screen;
  st.RemovalCancelled = false;
  st.LeftInPlace = false;
  st.Added.clear();
  st.Places.Clear();
  st.Registry.clear();
  st.IniLinesTaken = 0;
  st.IniLinesKept = 0;
  st.IniTaken.clear();
  common::ListStart(st.List);
  st.ListFinds = !sup.config.WatchedTrees.empty() || !sup.config.RegistryFiles.empty();
  st.FindText.clear();
  st.ListNotice.clear();
  st.ListPlan.reset();
  st.ListWholePaths = false;
  st.UnderListBox = scr.Cells();
  st.UnderListBoxColumns = scr.Columns();
  DrawListBox(st);
  if (st.RemovalMode) {
    scr.WriteText(sup.messages[common::Msg::kMovingToA]);
    scr.EndLine();
    if (!BeginJournal(st)) {
      st.RemovalCancelled = true;
      Plan none;
      none.stop = PlanStop::kJournal;
      DrawPlan(st, none);
      return;
    }
  }
  Plan plan = BuildPlan(st);
  if (st.RemovalMode)
    ApplyPlan(st, plan);
  else
    st.Registry = plan.registry;
  st.ListBaseBytes = st.TotalBytes;
  DrawPlan(st, plan);
  if (!st.RemovalMode) {
    // The plan's items, in the list's order (PlanItems), once drawn. The
    // screen keeps its plan to lay the list out again (a resize, the whole
    // list), so only a command's list takes the items over.
    const bool keepPlan = st.ListLines;
    auto take = [&](PlanItem& item) {
      if (keepPlan)
        st.Added.push_back(item.added);
      else
        st.Added.push_back(std::move(item.added));
    };
    st.Added.reserve(PlanItems(plan).size());
    for (auto* group : {&plan.dirs, &plan.trees})
      for (PlanResult& result : *group)
        for (PlanItem& item : result.items) take(item);
    for (PlanItem& item : plan.records) take(item);
    if (keepPlan) st.ListPlan = std::make_shared<Plan>(std::move(plan));
  }
  if (st.RemovalMode && !st.RemovalCancelled && st.LeftInPlace) {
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

int ListBoxRight(const screen::Screen& scr) {
  return scr.Columns() > screen::kColumns ? scr.Columns() - 3 : 77;
}

std::size_t ListShownChars(const State& st) {
  return std::max(common::kListLineChars, ListLineChars(st));
}

void FitListToScreen(State& st) {
  screen::Screen& scr = st.sup.screen;
  if (st.ListBoxRight == ListBoxRight(scr)) return;
  scr.RestoreCells(st.UnderListBox, st.UnderListBoxColumns);
  DrawListBox(st);
  LayOutList(st);
}

namespace {

// The list's own moves (a line, a page, to either end), the same in the box
// and in the whole-list view; false for any other key.
bool MoveInList(State& st, std::int32_t page) {
  const std::int32_t last = std::max(st.List.count, 1);
  switch (st.Nav.NavKey) {
    case common::kNavDown:
      common::IncClamp(st.FirstShownLine, st.List.count);
      return true;
    case common::kNavUp:
      common::DecClamp(st.FirstShownLine, 1);
      return true;
    case common::kNavHome:
      st.FirstShownLine = 1;
      return true;
    case common::kNavEnd:
      st.FirstShownLine = last;
      return true;
    case common::kNavPageUp:
      st.FirstShownLine = std::max(st.FirstShownLine - page, 1);
      return true;
    case common::kNavPageDown:
      st.FirstShownLine = std::min(st.FirstShownLine + page, last);
      return true;
    default:
      return false;
  }
}

}  // namespace

void ShowWholeList(State& st) {
  screen::Screen& scr = st.sup.screen;
  const std::vector<screen::Cell> under = scr.Cells();
  const int underColumns = scr.Columns();
  st.ListWholePaths = true;
  LayOutList(st);
  const std::size_t longest = common::ListLongest(st.List);
  constexpr std::size_t kSideStep = 10;
  std::size_t from = 0;
  for (bool going = true; going;) {
    const int rows = scr.RowsMinusOne();
    const auto shown = static_cast<std::size_t>(scr.Columns() - 1);
    from = std::min(from, longest > shown ? longest - shown : 0);
    scr.SetWindow(1, 1, scr.Columns(), rows);
    scr.SetBackground(screen::kGreen);
    scr.SetTextColour(screen::kYellow);
    scr.ClearWindow();
    scr.SetBackground(screen::kCyan);
    scr.SetTextColour(screen::kBlack);
    Str255 help = WholeListHelpLine(st, from, shown, longest);
    help.resize(shown, ' ');
    scr.WriteText(help);
    scr.SetBackground(screen::kGreen);
    scr.SetTextColour(screen::kYellow);
    const std::int32_t page = rows - 1;
    for (std::int32_t i = 0; i < page; ++i) {
      const auto line = static_cast<std::size_t>(st.FirstShownLine - 1 + i);
      if (line >= st.List.lines.size()) break;
      scr.MoveCursor(1, i + 2);
      const std::string& text = st.List.lines[line];
      if (from < text.size()) scr.WriteText(std::string_view(text).substr(from, shown));
    }
    st.Nav.LastChar = 0;
    scr.SetResizeKeys(true);
    common::ReadNavKey(scr, st.Nav);
    scr.SetResizeKeys(false);
    if (MoveInList(st, page)) {
      if (st.Nav.NavKey == common::kNavHome) from = 0;
      continue;
    }
    switch (st.Nav.NavKey) {
      case common::kNavRight:
        from += kSideStep;
        break;
      case common::kNavLeft:
        from -= std::min(from, kSideStep);
        break;
      case common::kNavEscape:
        going = false;
        break;
      case common::kNavOther:
        going = st.Nav.LastChar != '\t';
        break;
      default:
        break;
    }
  }
  st.Nav.LastChar = 0;
  st.ListWholePaths = false;
  scr.RestoreCells(under, underColumns);
  if (st.ListBoxRight != ListBoxRight(scr)) {
    FitListToScreen(st);
    return;
  }
  LayOutList(st);
  scr.SetWindow(28, st.BannerHeight + 5, st.ListBoxRight - 1, st.BannerHeight + st.ListAreaHeight - 2);
  scr.SetBackground(screen::kGreen);
  scr.SetTextColour(screen::kYellow);
}

bool AskContinue(State& st) {
  st.RemovalMode = true;
  return st.questions->TryAgain();
}

void BrowsePrompt(State& st) {
  screen::Screen& scr = st.sup.screen;
  const common::Messages& msg = st.sup.messages;
  st.RemovalMode = false;
  scr.EndLine();
  if (!st.ListNotice.empty()) {
    scr.WriteText(st.ListNotice);
    scr.EndLine();
    st.ListNotice.clear();
  }
  scr.WriteText(msg[common::Msg::kKeepOrRemove]);
  scr.EndLine();
  const bool italian = common::IsItalian(st.sup);
  // The page keeps a free row under the prompt for this line.
  if (!st.OwnUninstaller.empty()) {
    scr.WriteText(italian ? "U = il suo disinstallatore, poi la rimozione"
                          : "U = its own uninstaller first, then the removal");
    scr.EndLine();
  }
  scr.SetResizeKeys(true);
  common::ReadNavKey(scr, st.Nav);
  scr.SetResizeKeys(false);
  if (st.Nav.NavKey == common::kNavResize)
    FitListToScreen(st);
  else
    MoveInList(st, ListPageLines(st));
  const char pressed = st.Nav.LastChar;
  if (pressed == 0) return;
  if (FindKey(st, pressed)) {
    st.Nav.LastChar = 0;
    return;
  }
  if (st.ListFinds && pressed == '\t') {
    ShowWholeList(st);
    return;
  }
  if (common::KeyIs(pressed, msg.RemovalKeys[1])) {
    scr.SetTextColour(screen::kRed);
    scr.WriteText(msg[common::Msg::kAskMoveToA]);
    scr.EndLine();
    scr.SetTextColour(screen::kYellow);
    const char answer = static_cast<char>(ReadAnswerKey(scr));
    if (answer != 0 && common::KeyIs(answer, msg.YesNoKeys[0]) && !AskContinue(st))
      st.RemovalCancelled = true;
  } else if (!st.OwnUninstaller.empty() && common::KeyIs(pressed, kOwnUninstallerKey)) {
    // The flag is the user's alone: a wrong one can keep an uninstaller
    // waiting for ever.
    scr.WriteText(italian ? "Opzione silenziosa (Invio: nessuna): "
                          : "Silent flag (Enter for none): ");
    const std::string typed = scr.ReadLine();
    scr.EndLine();
    std::vector<std::string> words = CommandWords("x " + typed);
    words.erase(words.begin());
    scr.SetTextColour(screen::kRed);
    scr.WriteText(msg[common::Msg::kAskMoveToA]);
    scr.EndLine();
    scr.SetTextColour(screen::kYellow);
    const char answer = static_cast<char>(ReadAnswerKey(scr));
    if (answer != 0 && common::KeyIs(answer, msg.YesNoKeys[0])) {
      if (AskContinue(st)) {
        st.OwnUninstallerChosen = true;
        st.OwnUninstallerWords = words;
      } else {
        st.RemovalCancelled = true;
      }
    }
  } else if (common::KeyIs(pressed, msg.RemovalKeys[0])) {
    st.RemovalMode = false;
  }
}

}  // namespace eraser
