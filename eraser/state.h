// The eraser's process-wide state: one instance per run, owned by EraserMain
// and passed by reference to every step.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "formats/ini_lines.h"
#include "common/line_list.h"
#include "formats/manifest.h"
#include "formats/registry.h"
#include "common/support.h"
#include "eraser/mover.h"
#include "platform/screen.h"

namespace eraser {

struct Plan;

using common::Str255;

// One thing of the chosen installation's list as the walk met it: what the
// command line reports (eraser/report.h), beside the screen's lines.
enum class AddedKind {
  kFile,     // an added file (a watched directory's, or a tree's)
  kFolder,   // an added directory (a tree's; or a directory that a flat
             // directory's result names, which is never moved)
  kLink,     // a tree's symbolic link, listed and never followed or moved
  kOther,    // a tree's device, pipe or socket, listed only
  kChanged,  // a tree's file that was there before and changed: kept
  kIniCopy,  // an INI copy of the save directory, moved to A:
  kRecord,   // a listing or result file of the save directory
};
enum class AddedState {
  kPresent,  // there as recorded
  kMissing,  // recorded, no longer there
  kRefused,  // a record line that is damaged or unsafe: never acted on
  kTooLong,  // there, but its path or its place on A: passes 255 characters
  kChangedSince,  // a file added in the home, there but changed since the installation
};
enum class AddedOutcome {
  kNone,     // nothing done (a list, or a removal that stopped before it)
  kMoved,    // moved to its target on A:
  kLeft,     // a removal left it in place (a directory entry, a path too long)
  kRemoved,  // a folder removed once empty
  kKept,     // a folder kept since it holds more; a result file kept for what stays
  kDeleted,  // a record file deleted
};
struct AddedItem {
  AddedKind kind = AddedKind::kFile;
  AddedState state = AddedState::kPresent;
  AddedOutcome outcome = AddedOutcome::kNone;
  std::string path;      // its DOS path, whole (it may pass 255 characters)
  std::string target;    // where a removal moves it; empty for what never moves
  std::uint64_t sizeBytes = 0;  // present and too-long files: their size
  // A removal leaves it where it is and keeps its record line (a directory
  // that a directory's result names, a path too long to be moved).
  bool keepsRecord = false;
  // A file that other installations use too (eraser/shared.h): why it is
  // kept; empty for any other.
  std::string sharedWhy;
  // Its host path as the list's look-up found it (the host path HostPath
  // gives for path); empty where the results ask for it themselves.
  std::string hostPath;
};

// One registry file's result (<stem>.<b+2>) as the walk met it
// (eraser/registry.h): what the list's registry group shows and what the
// command line reports.
enum class RegistryOutcome {
  kNone,         // nothing done (a list, or a removal that did not reach it)
  kTaken,        // taken out of the live file, what was taken kept on A:
  kNothingLeft,  // the live file held nothing of it any more
  kLeft,         // the live file (or the result) could not be used: left as it was
  kStopped,      // the removal stopped at it (Escape, Wine's server, A:)
};
struct RegistryResult {
  common::WatchedDir file;  // path: the file's name in the prefix's root; its stem
  Str255 resultPath;        // the result in the save directory
  std::optional<common::RegistryFault> fault;  // the result does not read: never acted on
  common::RegistryChanges changes;             // what the result names
  // A removal's part.
  RegistryOutcome outcome = RegistryOutcome::kNone;
  Str255 target;                   // where what was taken goes on A:
  common::RegistryChanges taken;   // what was taken, as it stood
  std::vector<std::u16string> changedSince;  // "key" or "key\name", no longer as installed
  // Below or in an added key, not the installation's (the result does not
  // list it): kept, with the keys above it. "key" or "key\name".
  std::vector<std::u16string> kept;
  // kLeft: why, as a word ("missing", "unreadable", "does_not_parse",
  // "other_root", "not_rewritten", "not_replaced", "result_does_not_read"), and the line of
  // the fault where there is one.
  std::string leftReason;
  std::size_t leftLine = 0;
  // Shared counts (eraser/shared.h) that others still hold: set to these
  // values (each with the live value as its before) rather than taken out.
  common::RegistryChanges lowered;
};

// The places on A: that one removal (or its list) gives the files it moves.
// Names on A: go without case, so two names that differ only in letter case
// (a host folder can hold both) or two files of one name that go to A:'s
// root would meet at one place: the first to come keeps it, a further one
// takes "~1", "~2", ... before its extension, the first that no file of the
// removal took. The files come in the order of their records, so every try
// of a removal gives each file the same place.
class PlacesOnA {
 public:
  // The place for a file whose own place would be natural.
  std::string Claim(const std::string& natural);
  void Clear() { taken_.clear(); }
  // Room for more places to come, claimed without growing the set on the way.
  void Reserve(std::size_t more) { taken_.reserve(taken_.size() + more); }

 private:
  std::unordered_set<std::string> taken_;  // the places given, in upper case
};

struct State {
  explicit State(common::Support& s) : sup(s) {}
  common::Support& sup;

  // What a removal's steps do to the disk, and who answers its questions
  // (eraser/mover.h): the disk and the screen, unless a dry run or the
  // command line says otherwise.
  Mover* mover = &DiskMover::Instance();
  ScreenQuestions screenQuestions{sup};
  FixedAnswers fixedAnswers;
  Questions* questions = &screenQuestions;

  std::int16_t ScreenRows = 25;      // R
  std::int16_t BannerHeight = 5;     // lines written by ShowBanner
  std::int16_t ListAreaHeight = 19;  // H = R - BannerHeight - 1
  bool SaveDirFromCommandLine = false;

  // The installation chosen in the current pass.
  Str255 ChosenName;
  Str255 ChosenLine;  // its whole index line, as the menu offered it
  std::int16_t ChosenBase = 0;
  Str255 ResultExt;  // ExtensionText(ChosenBase + 2)

  // The removal's manifest on A: (eraser/journal.h), kept while a removal
  // with [Ripristino] "si" runs; none otherwise.
  std::optional<common::Manifest> Journal;
  Str255 JournalFolder;  // A:\INST<ext(ChosenBase)>

  bool PutBackRun = false;  // /R: the put-back instead of the menu of the index

  bool RemovalMode = false;
  // The list's lines are made (BuildFileList): false for a command's run,
  // whose results are made of Added and TotalBytes alone.
  bool ListLines = true;
  bool RemovalCancelled = false;
  bool LeftInPlace = false;  // the removal left recorded entries on disk
  std::int64_t TotalBytes = 0;  // 64-bit: a total past 2 GiB must not wrap
  // Every thing of the list, in the list's order (BuildFileList).
  std::vector<AddedItem> Added;
  PlacesOnA Places;  // the places on A: of the list's files
  // Every registry file's result, in [Registro]'s order (BuildFileList).
  std::vector<RegistryResult> Registry;
  // A removal with [RigheIni] "togli": the INI lines it took out of the live
  // files, and those it kept since they were changed or gone.
  int IniLinesTaken = 0;
  int IniLinesKept = 0;
  // Those taken out, each with its live file, in the order taken.
  struct IniLineTaken {
    Str255 file;
    common::AddedIniLine line;
  };
  std::vector<IniLineTaken> IniTaken;

  // The installation menu: every line of the index, whole (cut to 255).
  std::vector<Str255> InstallationEntries;
  int EntryCount = 0;
  int SelectedEntry = 1;  // kept from pass to pass
  int MenuTop = 0;        // entries scrolled off above the first one shown

  // The list's own-uninstaller key: the words that run the installation's
  // own uninstaller, without the user's (empty: no entry that may run, no
  // key), and, once the key is confirmed, the user's silent flag's words.
  std::vector<std::string> OwnUninstaller;
  bool OwnUninstallerChosen = false;
  std::vector<std::string> OwnUninstallerWords;

  // The browser's list of screen lines and its key reader.
  common::LineList List;
  common::NavState Nav;
  std::int32_t FirstShownLine = 1;
  // A list with watched trees or registry files takes the keys that find a
  // text in it (BrowsePrompt); the original list leaves every letter to the
  // removal's question.
  bool ListFinds = false;
  Str255 FindText;    // the last text looked for
  Str255 ListNotice;  // a line shown once above the prompt
  // The list window's width in characters. A line fills one column less:
  // a line that reaches the window's edge runs on to the next row.
  std::size_t ListWidth = 49;
  int ListBoxRight = 77;  // the list box's right edge: 77, or 3 from a wider screen's edge
  // The list's lines laid out with whole paths (the whole-list view).
  bool ListWholePaths = false;
  // What the list was drawn from, to lay it out again for another width;
  // TotalBytes before it was drawn.
  std::shared_ptr<Plan> ListPlan;
  std::int64_t ListBaseBytes = 0;
  // The screen under the list box, as it was before the box was drawn, and
  // the columns it had: a box drawn again for another width starts on it.
  std::vector<screen::Cell> UnderListBox;
  int UnderListBoxColumns = 0;
};

// The characters of a list line laid out for the list window; 0 (no
// width: whole paths) in the whole-list view.
inline std::size_t ListLineChars(const State& st) { return st.ListWholePaths ? 0 : st.ListWidth - 1; }

}  // namespace eraser
