// The plan of an installation: every thing that it added or changed, as the
// records, the configuration and the disk show it now, with what a removal
// does with each and why.
//
// BuildPlan reads and decides; it asks nothing, writes nothing on the
// screen and changes nothing on any disk. The list draws the plan
// (browser.h); the removal applies it item by item (browser.h, trees.h,
// registry.h, journal.h), looking at each entry again through the state's
// mover at the moment it acts on it and holding it there, so that a step
// before (a file named twice, a dry run's recorded steps) or a change on the
// disk meanwhile is met as it is then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/ini_lines.h"
#include "formats/records.h"
#include "eraser/shared.h"
#include "eraser/state.h"
#include "platform/dos.h"
#include "platform/tree_walk.h"

namespace eraser {

// What a removal does with an item.
enum class PlannedAction {
  kMove,             // to its target on A:
  kLeave,            // where it is (the reason says why)
  kRemoveOnceEmpty,  // a new folder: removed once the removal emptied it
  kTakeOut,          // a link removed itself; INI lines and registry changes taken out
  kKeep,             // kept where it is (the reason says why)
  kDelete,           // a record file deleted (no manifest on A:)
};
enum class PlanReason {
  kNone,
  kDirectory,       // a directory among a watched directory's files
  kSpecial,         // a pipe, a socket or a device
  kTooLong,         // its path, or its place on A:, passes 255 characters
  kRefused,         // a record line that is damaged or unsafe
  kMissing,         // recorded, no longer there
  kChanged,         // a tree's file that was there before and changed
  kHoldsWhatStays,  // a folder or a result file that holds what a removal leaves
  kDoesNotRead,     // a registry result that does not read
  kNotAskedFor,     // INI lines, while [RigheIni] does not say to take them out
  kChangedSince,    // a file it added in the home that changed since the installation:
                    // moved only once the user says so (Questions::TakeChangedFile)
  kShared,          // a file or folder other installations use too (eraser/shared.h): kept
};

// One thing of a result file or of the save directory.
struct PlanItem {
  AddedItem added;  // as the list reports it (State::Added)
  PlannedAction action = PlannedAction::kLeave;
  PlanReason reason = PlanReason::kNone;
  Str255 path;          // the DOS path acted on and shown: the whole path cut to 255
  std::string text;     // its line in its result file, as read
  dos::DirEntry entry;  // as found: size and attributes
  bool found = false;   // there as recorded (and short enough to be acted on)
  bool tooLong = false; // there, found by its whole path, never acted on
  std::int64_t countedBytes = 0;  // what it adds to the list's total

  // A watched directory's line.
  bool bare = false;   // a bare file name
  bool whole = false;  // its path and its place on A: fit in 255 characters
  bool link = false;
  bool special = false;
  bool directory = false;
  Str255 natural;      // its own place on A:; added.target is where it goes

  // A watched tree's line (formats/records.h).
  common::TreeStatus status = common::TreeStatus::kNew;
  dos::TreeKind treeKind = dos::TreeKind::kFile;
  std::string relative;     // as recorded
  bool usable = false;      // whole, safe and short enough to be acted on
  bool lineTooLong = false; // whole and safe, but past 255 characters
  bool otherPlace = false;  // a new file that goes to a place not its own
  bool elsewhere = false;   // its root's link leads elsewhere now than when recorded
  bool atHome = false;      // its tree's root is a link that leads outside the prefix
  dos::TreeEntry recorded;  // the entry as its line records it
  // A file or folder that other installations use too (eraser/shared.h): why, for
  // the screen and the results; empty for one that no other uses.
  std::string sharedWhy;
  bool usedByLater = false;  // a later installation's result lists it
  std::optional<HandOverLine> handOver;  // the later line is a changed one

  // A record file: whose it is (its place in Plan::dirs then Plan::trees;
  // kNoOwner for a registry file's or an INI copy), and whether it is the
  // result (b+2).
  static constexpr std::size_t kNoOwner = static_cast<std::size_t>(-1);
  std::size_t owner = kNoOwner;
  bool result = false;

  // The removal's progress, in removal mode: met (in State::Added), its line
  // in the list, and left on the disk, recorded.
  bool met = true;
  bool drawn = true;
  bool left = false;
  std::size_t addedAt = 0;  // once met: its place in State::Added
};

// One watched directory's or tree's result file (<stem>.<b+2>).
struct PlanResult {
  common::WatchedDir source;
  Str255 resultPath;
  bool there = false;  // the result file is in the save directory
  // A tree reached through a link: its result's first line, which says
  // where the link led (formats/records.h), kept before what a removal leaves.
  std::string rootLine;
  // A tree whose root's link leads outside the prefix, into the user's home
  // as a rule (formats/records.h, OutsidePrefix): its items are the user's
  // ground, listed in a group of their own.
  bool atHome = false;
  std::vector<PlanItem> items;  // in the order of its lines
};

// The lines that the installation added to one INI file, as its marked
// copy (b+2) records them.
struct PlanIniFile {
  Str255 marked;  // the marked copy in the save directory
  Str255 live;    // WindowsDir\<name>.ini
  std::vector<common::AddedIniLine> lines;
  PlannedAction action = PlannedAction::kKeep;  // kTakeOut with [RigheIni] "togli"
};

// Where a removal stopped, for the list drawn after it.
enum class PlanStop { kNone, kJournal, kFiles, kRegistry, kIniLines, kRecords };

struct Plan {
  std::vector<PlanResult> dirs;   // one per watched directory, in order
  std::vector<PlanResult> trees;  // one per watched tree, in order
  // One per registry file whose result is there, in [Registro]'s order; a
  // result that does not read has its fault. met: reached by a removal.
  std::vector<RegistryResult> registry;
  std::vector<bool> registryMet;
  std::vector<PlanIniFile> iniFiles;
  // The record files and INI copies of the numbers b, b+1, b+2, in that
  // order: for each number the directories' and trees' records, the
  // registry files' and then the INI copies; last the setup program's
  // record (formats/setup_record.h), where --install wrote one.
  std::vector<PlanItem> records;
  std::int64_t totalBytes = 0;  // the sizes of the files the list counts
  PlanStop stop = PlanStop::kNone;
};

// The plan of the chosen installation (ChosenBase, ChosenName) in the save
// directory. Claims the places on A: of its files in st.Places (cleared
// first), in the order of their records. A result file that exists but
// cannot be read raises a RunError.
Plan BuildPlan(State& st);

// The items of the plan in the list's order (State::Added): the
// directories', the trees', then the records.
std::vector<const PlanItem*> PlanItems(const Plan& plan);

// Looks at a watched directory's line (through st.mover): found, link,
// special, directory, tooLong, entry, and with held (the removal) the entry
// held by descriptor (tree_walk.h) when it is there; without (the plan's
// reading) the entry is looked at once, by dos::LookAtEntry, and its host
// path kept in added.hostPath. Then sets added, action, reason and
// countedBytes from what it found; a file to move that has no place on A:
// yet claims one (st.Places), a place claimed before stays.
void LookAtDirectoryLine(State& st, const common::WatchedDir& dir, PlanItem& item,
                         dos::HeldEntry* held);

// The same for a tree's line; held (when given) holds the entry by
// descriptor as the removal acts on it; without it, the entry's host path
// is kept in added.hostPath when the look-up names it. A new file of a tree at home
// (item.atHome) that is not as its line records it (size or time) changed
// since the installation: state kChangedSince, moved only once the user
// says so (PlanReason::kChangedSince).
// excludedDirs: the tree's exclusions (common::TreeExclusions) when the
// caller worked them out for many lines.
void LookAtTreeLine(const State& st, const common::WatchedDir& tree, PlanItem& item,
                    dos::HeldEntry* held, const std::vector<std::string>* excludedDirs = nullptr);

// The entry a usable tree line names, when it is there as recorded: of the
// same kind, inside the tree with no symbolic link on the way, and the one
// that its DOS path reaches. With held, the entry is held by descriptor
// too, so that a removal reads and deletes that very entry and never one
// that a link put on its way meanwhile leads to.
// found, when given, gets the entry as the tree's walk would list it, and
// hostOut its host path (empty when the look-up could not name it; see
// dos::LookUpTreeEntry). entry gives its size and the directory bit, from
// the look-up's own lstat; no other attribute is read.
// excludedDirs: as for LookAtTreeLine.
bool LookUpTreeItem(const State& st, const common::WatchedDir& tree, const PlanItem& item,
                    dos::DirEntry& entry, dos::HeldEntry* held = nullptr,
                    dos::TreeEntry* found = nullptr, std::string* hostOut = nullptr,
                    const std::vector<std::string>* excludedDirs = nullptr);

// A tree entry's full DOS path: the tree's path, "\" unless it ends with
// one, and the relative path.
Str255 TreeEntryPath(const common::WatchedDir& tree, const std::string& relative);

}  // namespace eraser
