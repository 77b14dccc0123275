// The results of Purgr17's commands (eraser/command.h). Each command's
// result is one value, built from the walk's state by one function (ListedOf,
// ShowOf, DryRunOf, RemovalOf, PutBackOf; --uninstall's from the removal's
// and the own uninstaller's), and written by two writers of that
// value: TextOf, the lines with a tab between their fields, and JsonOf, one
// JSON document (cli/json.h). docs/command-line.md gives the fields of each.
//
// Both writers walk a value's fields in the order its struct gives them, and
// the writers of one result stand side by side: a field added to a result
// goes into its struct and into both writers. Where a field is written by one
// of them only, the writer says so.
//
// A value holds DOS paths; the JSON writer adds the host path of each as it
// writes it (common::HostPathBytes), the text gives none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/ini_lines.h"
#include "formats/manifest.h"
#include "formats/registry.h"
#include "formats/setup_record.h"
#include "eraser/put_back.h"
#include "eraser/state.h"
#include "eraser/uninstaller.h"

namespace eraser {

// What a result reports: what an installation added (--show), what its
// removal would do (--dry-run), what the removal did (--remove).
enum class Report { kShow, kDryRun, kRemove };

// The installation a result is about (st.ChosenBase, ChosenName, ChosenLine).
struct ChosenInstallation {
  int base = 0;
  Str255 name;
  Str255 indexLine;  // its whole line of the index (JSON only)
};

// A line that the installation added to an INI file, as its marked copy
// (b + 2) records it, with the live file it belongs to.
struct IniLine {
  Str255 file;
  common::AddedIniLine line;
};

// One registry file's part of a result, from st.Registry.
struct RegistryPart {
  Str255 file;                                 // the live file's name in the prefix's root
  Str255 stem;                                 // its stem (JSON only)
  Str255 resultPath;                           // its result in the save directory
  std::optional<common::RegistryFault> fault;  // the result does not read
  // A dry run's and a removal's (without a fault): where what is taken goes
  // on A:.
  Str255 target;
  // What the removal did with the file (RegistryResult), or would do.
  RegistryOutcome outcome = RegistryOutcome::kNone;
  std::string reason;    // kLeft: why, as a word (RegistryResult::leftReason)
  std::size_t line = 0;  // kLeft: the line of the fault; 0 for none
  common::RegistryRoot root = common::RegistryRoot::kLocalMachine;  // the result's
  // What the result names (--show), what was taken, as it stood (--remove)
  // or would be (--dry-run).
  common::RegistryChanges changes;
  // "key" or "key\name" no longer as installed, and those kept for what
  // others put in them.
  std::vector<std::u16string> changedSince;
  std::vector<std::u16string> kept;
};

// --list: every recorded installation, one walk each.
struct ListedInstallation {
  int base = 0;
  Str255 name;
  Str255 indexLine;      // JSON only
  int files = 0;         // added files that are there
  int missingFiles = 0;  // added files no longer there (JSON only)
  std::int64_t totalBytes = 0;
};
struct ListResult {
  Str255 saveDir;  // JSON only
  std::vector<ListedInstallation> installations;
  std::vector<Str255> refusedLines;  // index lines without a base number (JSON only)
};

// --show: what the installation added, each group in the list's order.
struct ShowResult {
  ChosenInstallation chosen;
  Str255 saveDir;  // JSON only
  std::vector<AddedItem> files;
  std::vector<AddedItem> folders;
  std::vector<AddedItem> otherEntries;  // links and other entries, in the list's order
  std::vector<AddedItem> changedFiles;
  std::vector<AddedItem> iniCopies;
  std::vector<AddedItem> records;  // the record files (JSON only)
  std::vector<IniLine> iniLines;
  std::vector<RegistryPart> registry;
  std::int64_t totalBytes = 0;
  // The setup program that --install ran, from its record
  // (formats/setup_record.h): nothing there for an installation recorded
  // by a before and an after run. Written last: the text's lines
  //   installer  the command's words, outcome, own status ("-": none), time in ms
  //   wine       ms that Wine ran on after it, and "stopped" when it was stopped
  // or, for a record that does not read, installer-unreadable with the
  // record's path and the line at fault.
  Str255 setupRecord;
  common::SetupRecordRead setup;
};

// --dry-run and --remove: the same fields, each item carrying what the
// removal did with it (AddedItem::outcome), or a dry run's would do.
struct RemovalResult {
  ChosenInstallation chosen;
  bool done = false;               // a removal's result; false: a dry run's
  std::vector<AddedItem> moved;    // kMoved: to their targets on A:
  std::vector<AddedItem> folders;  // the trees' new folders: kRemoved, or kKept holding more
  std::vector<AddedItem> links;    // kRemoved: the links themselves
  std::vector<AddedItem> records;  // record files not moved: kDeleted, or kKept / kNone (kept)
  std::vector<AddedItem> left;     // left in place, recorded or never acted on
  std::vector<AddedItem> shared;   // kKept: files and folders that other installations use too (with why)
  // Files and folders that a later installation uses too, taken all the
  // same (with why; they are among the moved or the removed folders too).
  std::vector<AddedItem> sharedTaken;
  bool iniLinesOut = false;        // [RigheIni] "togli"
  std::vector<IniLine> iniLines;   // the INI lines taken out (or to be)
  int iniLinesTaken = 0;           // their number,
  int iniLinesKept = 0;            // and those kept since they changed or went
  std::vector<RegistryPart> registry;
  std::uint64_t totalBytes = 0;  // of the moved files
  int diskettes = 0;             // the 1.44 MB diskettes the moves fill
  bool indexDropped = false;     // the installation's index line is gone
  bool stopped = false;          // the removal stopped (or would stop) before its end
  std::optional<int> failure;    // and the failure code that stopped it
};

// --uninstall: the own uninstaller (eraser/uninstaller.h), what it took and
// what it left, item by item, then the removal of what it left. A dry run's:
// the uninstaller that would run, nothing taken or left, and the removal's
// dry run on the disks as they are before it.
struct UninstallerPart {
  std::string key;                   // the entry's key, with its root key's name
  std::vector<std::string> command;  // the words as run, or as they would be
  bool ran = false;
  std::string outcome;        // ran: dos::OutcomeWord
  std::optional<int> status;  // ran: its own exit status, none when it did not end by itself
  std::int64_t timeMs = 0;
  std::int64_t wineMs = 0;    // how long Wine ran on after it
  bool wineStopped = false;
};
struct UninstallResult {
  ChosenInstallation chosen;
  UninstallerPart uninstaller;
  std::vector<UninstalledItem> took;  // there before it ran, gone after
  std::vector<UninstalledItem> left;  // there before and after
  RemovalResult removal;
};

// --put-back: what came back from A:, compared with the manifest as it was.
struct RefusedManifestLine {
  int line = 0;
  std::string text;
  std::string reason;  // in the configuration's language (JSON only)
};
struct PutBackResult {
  std::optional<int> base;  // the base number it came back under
  Str255 name;
  std::string removedIndexLine;             // JSON only
  Str255 folder;                            // A:\INSTnnn (JSON only)
  std::vector<common::ManifestEntry> back;  // files and records back in place
  std::vector<common::ManifestEntry> left;  // files and records still on A:
  int iniLinesBack = 0;
  std::vector<common::ManifestEntry> registryBack;  // registry files put back
  std::vector<common::ManifestEntry> registryLeft;
  std::vector<RefusedManifestLine> refusedLines;
  bool done = false;  // nothing is left on A: (JSON only)
};

// The builders, each reading one walk's state as the command left it.
// ListedOf: the installation that st's last walk (BuildFileList) listed.
// ShowOf: the list of st.Added, st.Registry and the INI lines of the marked
// copies (a marked copy that cannot be read raises). DryRunOf: what
// ForetellRemoval foretold; RemovalOf: what RemoveChosen did; indexKept: the
// index line stays. PutBackOf: the manifest of `chosen` against what
// st.Journal holds after the put-back.
ListedInstallation ListedOf(const State& st);
ShowResult ShowOf(const State& st);
// ShowOf for a walk whose items are read no more: they move out of st.Added,
// which keeps each item's kind, state and outcome, its strings left empty.
ShowResult TakeShowOf(State& st);
RemovalResult DryRunOf(const State& st, bool indexKept);
RemovalResult RemovalOf(const State& st, bool indexKept);
PutBackResult PutBackOf(const State& st, const Found& chosen);

std::string TextOf(const ListResult& result);
std::string JsonOf(const ListResult& result);
std::string TextOf(const ShowResult& result);
std::string JsonOf(const ShowResult& result);
std::string TextOf(const RemovalResult& result);
std::string JsonOf(const RemovalResult& result);
std::string TextOf(const PutBackResult& result);
std::string JsonOf(const PutBackResult& result);
std::string TextOf(const UninstallResult& result);
std::string JsonOf(const UninstallResult& result);

// The result as the command line gives it: JSON with --json, lines otherwise.
template <typename Result>
std::string Written(const Result& result, bool json) {
  return json ? JsonOf(result) : TextOf(result);
}

// The registry's lines of a text result, from st.Registry (one
// installation's walk, BuildFileList; a dry run's is ForetellRemoval's):
// per registry file a heading line (--show: registry-file, the file's name
// in the prefix's root, its result in the save directory and "unreadable"
// when that does not read; --remove: registry-taken with the name and the
// file on A:, registry-nothing-left, registry-left with the name, the reason
// and the result, or registry-stopped; --dry-run the same outcomes foretold:
// registry-take, registry-nothing-left, registry-leave, registry-stop), then
// the changes that it names, that would be taken or that were taken as they
// stood:
//   registry-key      number of values, key (root key's name in front)
//   registry-value    key, value name ("@": the default value), data
//   registry-changed  key, value name, data, the before value's data
// (data as a regedit file writes it), and registry-changed-since
// lines (a key, or key\name, no longer as the installation left it) and
// registry-kept lines (a key or key\name below or in an added key that the
// result does not list: kept, with the keys above it).
std::string RegistryText(const State& st, Report report);

// The words of an item's kind and state, as the JSON writes them.
const char* KindName(AddedKind kind);
const char* StateName(AddedState state);

// What a removal leaves where it is, and keeps recorded or never acts on.
bool Stays(const AddedItem& item);

// A tree's new folder, which a removal takes away once it is empty.
bool FolderToRemove(const AddedItem& item);

// A 1.44 MB diskette: 2847 clusters of 512 bytes for files.
inline constexpr std::uint64_t kDisketteClusterBytes = 512;
inline constexpr std::uint64_t kDisketteBytes = 2847 * kDisketteClusterBytes;

// How many diskettes the files of these sizes fill when they are moved in
// this order, each taking whole clusters, a file going to the next diskette
// when it does not fit on the current one (a file larger than a diskette
// counts for as many as it would fill). 0 for no file.
int DiskettesFor(const std::vector<std::uint64_t>& sizes);

}  // namespace eraser
