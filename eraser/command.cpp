/*
 * Runs the removal program's work from a command line: each command ends in an exit status, and
 * its result goes to standard output or a report file. EraserCommand sets up a State that answers
 * questions by itself, and Run starts up and picks the command. Those that work on a recorded
 * installation go through Choose, then a walk that fills State::Added and State::Registry, then a
 * result built from that State, so this order must hold. Helpers that can stop a command return
 * its exit status, or -1 to go on; callers test for zero or more.
 */
#include "eraser/command.h"

#include <filesystem>
#include <fstream>

#include "cli/command_run.h"
#include "cli/config_screen.h"
#include "common/copy.h"
#include "common/failure.h"
#include "common/messages.h"
#include "cli/options.h"
#include "formats/save_dir.h"
#include "common/save_lock.h"
#include "common/self_check.h"
#include "eraser/browser.h"
#include "eraser/driver.h"
#include "eraser/menu.h"
#include "eraser/put_back.h"
#include "eraser/records.h"
#include "eraser/registry.h"
#include "eraser/removal.h"
#include "eraser/report.h"
#include "eraser/report_page.h"
#include "eraser/went_where.h"
#include "eraser/uninstaller.h"
#include "platform/dos.h"
#include "platform/prefix_program.h"
#include "platform/wine.h"

namespace eraser {
namespace {

using common::Tell;

Str255 IndexPath(const State& st) { return common::IndexPath(st.sup.config.SaveDir); }

// Compares whole lines for exact equality, so an index line that differs by one character counts
// as gone. No index file means that the line is not held.
bool IndexHolds(const State& st, const Str255& line) {
  dos::DirEntry entry;
  if (!FindEntry(IndexPath(st), entry)) return false;
  dos::TextReader reader;
  if (reader.Open(IndexPath(st))) return true;  // unreadable: say it stayed
  bool found = false;
  while (!found && !reader.AtEnd()) {
    Str255 text;
    if (reader.ReadLine(text)) break;
    found = text == line;
  }
  reader.Close();
  return found;
}

// Separates trouble with the disk from other failures, so that a cut-short removal or putting back
// can end with kExitDiskette. The range takes in both of its ends; the write fault and an existing
// copy target are tested by themselves.
bool IsDisketteFailure(int code) {
  return code == dos::kDiskWriteFault.code || code == common::kCopyTargetExists ||
         (code >= dos::kWriteProtected.code && code <= dos::kGeneralFailure.code);
}

// The start of the screen's run, without its banner and prompt. False when
// a step refused (its report told).
bool StartUp(State& st) {
  common::Support& sup = st.sup;
  dos::SetVerify(true);
  common::FindProgramDirectory(sup);
  if (!common::SelfCheckPasses(sup)) {
    common::ShowSelfCheckWarning(sup);
    return false;
  }
  if (!common::RequireConfigFile(sup)) return false;
  common::LoadMessages(sup);
  // LoadMessages gives no result to test here; its failure shows only in ErrorStop, which must be
  // looked at before the next step.
  if (sup.ErrorStop) return false;
  if (!common::ReadSection(sup, "[SaveDir]")) return false;
  common::ReadWindowsDirQuietly(sup);  // the INI files' own place, for the results
  common::ClearLeftScratchFiles(sup);
  return true;
}

// Names the settings file and hands back the status, so that a caller can tell and return in one
// statement. It gives no cause.
int SettingsStop(State& st) {
  const Str255 path = common::ConfigPath(st.sup);
  Tell(st.sup, "(Impostazioni: " + path + ")", "(Settings: " + path + ")");
  return common::kExitUnreadable;
}

// The installation of base number `base`, chosen as the menu's Enter
// chooses it, and found again by FindInstallation. An exit status, or -1
// when chosen.
int Choose(State& st, int base) {
  common::Support& sup = st.sup;
  const bool indexThere = LoadInstallations(st) == MenuEnd::kGoOn;
  // Clears a stop left by the load: an index that cannot be loaded is answered below as an
  // installation not recorded, and must not halt later steps.
  sup.ErrorStop = false;
  const Str255* chosen = nullptr;
  for (const Str255& line : st.InstallationEntries) {
    // Without a loaded index no entry is accepted, whatever the vector holds. Where two lines
    // carry the same base number, the first one is taken.
    if (indexThere && BaseNumberOf(SplitIndexLine(line).number) == base) {
      chosen = &line;
      break;
    }
  }
  if (chosen == nullptr) {
    const std::string n = std::to_string(base);
    Tell(sup, "L'installazione " + n + " non \x8A registrata in " + IndexPath(st) + ".",
         "Installation " + n + " is not recorded in " + IndexPath(st) + ".");
    return common::kExitWrongUse;
  }
  // The whole line is kept beside the name because IndexHolds later looks for exactly this line to
  // learn whether the index still has it.
  st.ChosenLine = *chosen;
  st.ChosenName = SplitIndexLine(*chosen).name;
  if (FindInstallation(st) != MenuEnd::kGoOn) return SettingsStop(st);
  return -1;
}

int List(State& st, const common::Options& options) {
  common::Support& sup = st.sup;
  if (LoadInstallations(st) != MenuEnd::kGoOn)
    st.InstallationEntries.clear();  // no index: none recorded
  sup.ErrorStop = false;
  // A copy, because the loop hands the same State to FindInstallation and BuildFileList; a change
  // they made to st.InstallationEntries would otherwise pull the vector from under the iteration.
  const std::vector<Str255> entries = st.InstallationEntries;
  ListResult listed;
  listed.saveDir = sup.config.SaveDir;
  for (const Str255& line : entries) {
    if (common::IsBlankLine(line)) continue;
    const IndexLine parts = SplitIndexLine(line);
    // A line without a number is told and collected, and the walk goes on with the next one. One
    // such line is enough to turn the final status from kExitDone into kExitReported; blank lines
    // are passed over without a word.
    if (!BaseNumberOf(parts.number)) {
      Tell(sup, "Riga dell'indice senza numero di installazione: \"" + line + "\"",
           "Index line without an installation number: \"" + line + "\"");
      listed.refusedLines.push_back(line);
      continue;
    }
    st.ChosenLine = line;
    st.ChosenName = parts.name;
    // The walk adds to TotalBytes and does not start it afresh. Without this, installations of
    // 1000 and 500 bytes would leave 1500 after the second one instead of 500.
    st.TotalBytes = 0;
    // One installation that cannot be found again ends the whole command, and the ones already
    // collected are not printed, since printing comes after the loop.
    if (FindInstallation(st) != MenuEnd::kGoOn) return SettingsStop(st);
    BuildFileList(st);
    common::ListFree(st.List);
    listed.installations.push_back(ListedOf(st));
  }
  if (!common::PrintResult(Written(listed, options.json))) return common::kExitUnreadable;
  return listed.refusedLines.empty() ? common::kExitDone : common::kExitReported;
}

// The walk of a result on the chosen installation (Choose done): the
// removal, its dry run, or the list. -1 when it went on, else the exit
// status; indexKept: the index line stays.
int Walk(State& st, Report report, bool& indexKept) {
  indexKept = false;
  if (report == Report::kRemove) {
    // A refused removal is put down to Wine only when the installation has registry results and
    // the prefix's server is running now; otherwise it ends as unreadable.
    if (!RemoveChosen(st))
      return HasRegistryResults(st) && dos::WineServerRunning(dos::Prefix())
                 ? common::kExitWineRunning
                 : common::kExitUnreadable;
    // After a real removal the answer is read back from the index on disk.
    indexKept = IndexHolds(st, st.ChosenLine);
  } else if (report == Report::kDryRun) {
    ForetellRemoval(st);
    // A dry run leaves the index line where it is, so asking the disk would say nothing; the flags
    // set by the foretelling stand in for it.
    indexKept = st.RemovalCancelled || st.LeftInPlace;
  } else {
    BuildFileList(st);
  }
  common::ListFree(st.List);
  return -1;
}

// The exit status of a walk whose result was printed.
int WalkStatus(const State& st, Report report, bool indexKept) {
  bool reported = report != Report::kShow && indexKept;
  bool wineStopped = false;
  for (const RegistryResult& r : st.Registry) {
    // Registry faults, values changed since and kept ones count in each mode, the plain list
    // included.
    if (r.fault || !r.changedSince.empty() || !r.kept.empty()) reported = true;
    wineStopped = wineStopped || r.outcome == RegistryOutcome::kStopped;
  }
  for (const AddedItem& item : st.Added) {
    if (item.state == AddedState::kRefused) reported = true;
    // A list gives its items no removal outcome to judge, so from here on only removals and dry
    // runs are looked at. A refused item has already counted above.
    if (report == Report::kShow) continue;
    if (Stays(item) || (FolderToRemove(item) && item.outcome == AddedOutcome::kKept)) reported = true;
    // A record file that the walk never dealt with is worth reporting only if the walk ran to its
    // end. After a cancelled one it is expected, and the cancelling itself is reported below.
    if (item.kind == AddedKind::kRecord &&
        item.outcome == AddedOutcome::kNone && !st.RemovalCancelled)
      reported = true;
  }
  if (report != Report::kShow && (st.RemovalCancelled || st.IniLinesKept > 0)) reported = true;
  // The more telling statuses are tried first: the disk, then Wine, then the general
  // kExitReported. LastFailure is consulted only for a cancelled removal, so an earlier disk error
  // that did not stop the walk does not decide the status.
  if (report == Report::kRemove && st.RemovalCancelled && IsDisketteFailure(st.sup.LastFailure))
    return common::kExitDiskette;
  // A removal stopped at a registry file because Wine's server started.
  if (report == Report::kRemove && wineStopped && dos::WineServerRunning(dos::Prefix()))
    return common::kExitWineRunning;
  return reported ? common::kExitReported : common::kExitDone;
}

int Show(State& st, const common::Options& options, Report report) {
  const int chosen = Choose(st, options.base);
  if (chosen >= 0) return chosen;
  bool indexKept = false;
  if (const int stop = Walk(st, report, indexKept); stop >= 0) return stop;
  std::string result;
  bool setupUnread = false;
  if (report == Report::kShow) {
    const ShowResult shown = TakeShowOf(st);
    // A setup that is there but has no run to show lifts kExitDone to kExitReported at the end. A
    // status that already says more is left alone.
    setupUnread = shown.setup.there && !shown.setup.run;
    result = Written(shown, options.json);
  } else if (report == Report::kDryRun) {
    result = Written(DryRunOf(st, indexKept), options.json);
  } else {
    result = Written(RemovalOf(st, indexKept), options.json);
  }
  if (!common::PrintResult(result)) return common::kExitUnreadable;
  const int status = WalkStatus(st, report, indexKept);
  return setupUnread && status == common::kExitDone ? common::kExitReported : status;
}

// What of installation `base` is there now, from a fresh list's walk; -1
// when it went on, else the exit status.
int LookAtInstallation(common::Support& sup, int base, InstalledThere& there,
                       std::vector<UninstallEntry>* entries = nullptr) {
  // A State of its own keeps this look from disturbing the caller's, which has to choose the
  // installation for itself afterwards.
  State st(sup);
  // The pointer leads into this same object. A copy of the State would still point at the
  // fixedAnswers of the first one, so st must stay where it is.
  st.questions = &st.fixedAnswers;
  if (const int chosen = Choose(st, base); chosen >= 0) return chosen;
  BuildFileList(st);
  common::ListFree(st.List);
  std::vector<InstalledIniLine> iniLines;
  for (const IniLine& l : ShowOf(st).iniLines) iniLines.push_back({l.file, l.line});
  there = WhatIsThere(st, iniLines);
  // Only the look before the uninstaller runs asks for the entries; the look after it passes no
  // vector.
  if (entries) *entries = FindUninstallEntries(st);
  return -1;
}

// --uninstall: the own uninstaller that the installation's registry results
// name, run in the prefix and waited for with Wine; then the removal of
// what it left, with what it took and left counted. Its dry run names the
// uninstaller and foretells the removal as the disks stand before it.
int Uninstall(State& st, const common::Options& options) {
  common::Support& sup = st.sup;
  const std::string n = std::to_string(options.base);
  InstalledThere before;
  std::vector<UninstallEntry> entries;
  if (const int stop = LookAtInstallation(sup, options.base, before, &entries); stop >= 0)
    return stop;
  if (entries.empty()) {
    Tell(sup,
         "L'installazione " + n + " non ha lasciato nel registro una voce per disinstallarla: "
             "Purgr17 --remove " + n + " --yes la rimuove.",
         "Installation " + n + " left no uninstaller entry in the registry: Purgr17 --remove " +
             n + " --yes removes it.");
    return common::kExitWrongUse;
  }
  // The first entry found is the one that is run. The others are only named, so that the user
  // knows of them.
  const UninstallEntry& entry = entries.front();
  for (std::size_t i = 1; i < entries.size(); ++i)
    Tell(sup, "(Un'altra voce: " + entries[i].key + ")", "(Another entry: " + entries[i].key + ")");
  dos::WinePrograms wine;
  const bool haveWine = dos::FindWine(wine);
  UninstallResult result;
  result.uninstaller.key = entry.key;
  std::string why;
  // On false, the reason is in why and goes into both messages; nothing has been run or removed by
  // then.
  if (!UninstallerCommand(entry, options.program, wine, haveWine, result.uninstaller.command, why)) {
    Tell(sup,
         "La voce " + entry.key + " non si avvia (" + why + "): Purgr17 --remove " + n +
             " --yes rimuove l'installazione.",
         "The entry " + entry.key + " is not run (" + why + "): Purgr17 --remove " + n +
             " --yes removes the installation.");
    return common::kExitWrongUse;
  }

  bool ownFailed = false;
  if (!options.dryRun) {
    const dos::PrefixRun run = dos::RunInPrefix(result.uninstaller.command, options.timeoutSeconds);
    UninstallerPart& u = result.uninstaller;
    u.ran = true;
    u.outcome = dos::OutcomeWord(run);
    // The status is set only for a program that ended by itself; in the other cases it keeps its
    // initial value, as there is no exit status to give.
    if (run.run.end == dos::HostRunEnd::kEnded) u.status = run.run.status;
    u.timeMs = run.run.elapsedMs;
    u.wineMs = run.wineMs;
    u.wineStopped = run.wineStopped;
    if (run.run.end == dos::HostRunEnd::kNotStarted) {
      Tell(sup, "Il programma di disinstallazione non si avvia: " + u.command.front(),
           "The uninstaller does not start: " + u.command.front());
      return common::kExitUnreadable;
    }
    // The user's stop ends the command before the removal begins, and the installation stays
    // recorded so that --remove can still be used.
    if (run.run.end == dos::HostRunEnd::kStopped || run.run.end == dos::HostRunEnd::kBrokenTwice) {
      Tell(sup,
           "Interrotto: non \x8A stato rimosso nulla; Purgr17 --remove " + n +
               " --yes rimuove quello che ha lasciato.",
           "Stopped: nothing was removed; Purgr17 --remove " + n + " --yes removes what it left.");
      return common::kExitStopped;
    }
    // Any other word than "ended" is told but does not hold back the removal. It is remembered in
    // ownFailed, so that even a removal without remarks ends with kExitReported.
    ownFailed = u.outcome != "ended";
    if (ownFailed)
      Tell(sup, "Il programma di disinstallazione: " + u.outcome + "; quello che ha lasciato viene rimosso.",
           "The uninstaller: " + u.outcome + "; what it left is removed.");
    InstalledThere after;
    // This look must come between the uninstaller and the removal. Taken after the removal, it
    // would count the files moved to A: as taken by the uninstaller.
    if (const int stop = LookAtInstallation(sup, options.base, after); stop >= 0) return stop;
    TookAndLeft(before, after, result.took, result.left);
    if (const int chosen = Choose(st, options.base); chosen >= 0) return chosen;
    bool indexKept = false;
    if (const int stop = Walk(st, Report::kRemove, indexKept); stop >= 0) return stop;
    // Works on the State that the walk filled, with both looks at hand, so it belongs after Walk
    // and before RemovalOf and WalkStatus, which read that State.
    ForgetTakenByUninstaller(st, before, after);
    result.chosen = {st.ChosenBase, st.ChosenName, st.ChosenLine};
    result.removal = RemovalOf(st, indexKept);
    if (!common::PrintResult(Written(result, options.json))) return common::kExitUnreadable;
    const int status = WalkStatus(st, Report::kRemove, indexKept);
    return status == common::kExitDone && ownFailed ? common::kExitReported : status;
  }
  // The dry run comes straight here with nothing started: took and left stay as they were made,
  // and only the command and the foretold removal are filled in.
  if (const int chosen = Choose(st, options.base); chosen >= 0) return chosen;
  bool indexKept = false;
  if (const int stop = Walk(st, Report::kDryRun, indexKept); stop >= 0) return stop;
  result.chosen = {st.ChosenBase, st.ChosenName, st.ChosenLine};
  result.removal = DryRunOf(st, indexKept);
  if (!common::PrintResult(Written(result, options.json))) return common::kExitUnreadable;
  return WalkStatus(st, Report::kDryRun, indexKept);
}

// Writes a report's text to the file given or to standard output. The file
// is written whole next to its place and renamed over it. False when it
// cannot be written (told).
bool WriteReport(State& st, const common::Options& options, const std::string& text) {
  if (options.reportFile.empty()) return common::PrintResult(text);
  const std::filesystem::path target(options.reportFile);
  std::filesystem::path scratch = target;
  // The suffix goes after the whole name, so report.html is written as report.html.part. Being in
  // the same directory, it can be renamed without crossing file systems.
  scratch += ".part";
  std::error_code ec;
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed by hand, since the last buffered bytes are written only now; a full disk may show
    // itself here first. The test that follows also catches a file that never opened.
    out.close();
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }
  // Reached with the scratch file complete. After a failed write the rename is skipped, and an
  // earlier report under the target name stays as it was.
  if (!ec) std::filesystem::rename(scratch, target, ec);
  if (!ec) return true;
  // This overwrites the first error in ec, which is not needed any more: the message names only
  // the file.
  std::filesystem::remove(scratch, ec);
  Tell(st.sup, "Non si scrive " + options.reportFile + ".", "Cannot write " + options.reportFile + ".");
  return false;
}

// True when the index holds installation `base` (read quietly).
bool Recorded(State& st, int base) {
  const bool indexThere = LoadInstallations(st) == MenuEnd::kGoOn;
  st.sup.ErrorStop = false;
  if (!indexThere) return false;
  for (const Str255& line : st.InstallationEntries)
    if (BaseNumberOf(SplitIndexLine(line).number) == base) return true;
  return false;
}

// The removal of installation `base` kept on A:, where there is one.
std::optional<WentWhere> RemovalOnA(State& st, int base) {
  dos::SearchRec rec;
  const dos::DosError onA = dos::FindFirst("A:\\*.*", dos::kAttrAnyFile, rec);
  // Only the error matters, not the entry found. An invalid drive or a code from kWriteProtected
  // up means that A: cannot be read; lower codes pass, so a disk with no files is no failure.
  if (onA == dos::kInvalidDrive || onA.code >= dos::kWriteProtected.code) return std::nullopt;
  if (!ReadWatchedPlaces(st.sup)) {
    // What A: holds is an extra for the report, so unreadable watched places only leave it out,
    // and the stop is cleared to let the rest go on. PutBackCommand treats the same failure as the
    // end.
    st.sup.ErrorStop = false;
    return std::nullopt;
  }
  return WentWhereOf(st.sup.config, base);
}

// --report: the page (or the rows) of what --show reports, and after a
// removal kept on A: what went where; for an installation that the index
// no longer holds, what went where alone.
int ReportCommand(State& st, const common::Options& options) {
  // Looked up before Choose, which would refuse an installation that the index no longer holds. If
  // A: has nothing either, the code falls through to Choose and its message.
  const std::optional<WentWhere> went = RemovalOnA(st, options.base);
  if (went && !Recorded(st, options.base)) {
    std::string text;
    if (options.csv) {
      // The heading row is written here because CsvOf is not called on this path; below, the same
      // rows are appended to its text.
      CsvRow(text, "kind", "path", "host_path", "size", "state");
      WriteWentWhereRows(*went, text);
    } else {
      text = HtmlOfRemoval(*went);
    }
    return WriteReport(st, options, text) ? common::kExitDone : common::kExitUnreadable;
  }
  const int chosen = Choose(st, options.base);
  if (chosen >= 0) return chosen;
  BuildFileList(st);
  common::ListFree(st.List);
  const ShowResult shown = ShowOf(st);
  std::string more;
  if (went) {
    if (options.csv)
      WriteWentWhereRows(*went, more);
    else
      WriteWentWhere(*went, more);
  }
  // Rows can simply follow one another, but a page has to be closed, so the HTML form is given the
  // extra part to place inside.
  const std::string text = options.csv ? CsvOf(shown) + more : HtmlOf(shown, more);
  if (!WriteReport(st, options, text)) return common::kExitUnreadable;
  for (const AddedItem& item : st.Added)
    if (item.state == AddedState::kRefused) return common::kExitReported;
  for (const RegistryResult& r : st.Registry)
    if (r.fault) return common::kExitReported;
  return common::kExitDone;
}

// The removal on A: that the command names: its base number (the folder
// A:\INST<nnn>), or the installation's name as its manifest holds it.
int ChooseRemoval(State& st, const std::vector<Found>& found, const std::string& wanted,
                  const Found*& chosen) {
  common::Support& sup = st.sup;
  chosen = nullptr;
  // Only digits means a number: "12" is matched against the folder name, "Word 12" against the
  // manifests. A name made of digits alone therefore cannot be used as a name.
  const bool byNumber = wanted.find_first_not_of("0123456789") == std::string::npos;
  int matches = 0;
  for (const Found& f : found) {
    const bool match =
        byNumber ? common::SameText(f.folder, common::InstallationFolderOnA(std::stoi(wanted)))
                 : f.read.usable &&
                       common::SameText(SplitIndexLine(f.read.manifest.indexLine).name, wanted);
    if (!match) continue;
    if (chosen == nullptr) chosen = &f;
    // Counting goes on after the first match, so that an ambiguous name is refused instead of
    // quietly taking the first removal found.
    ++matches;
  }
  if (found.empty()) {
    Tell(sup, sup.messages[common::Msg::kNothingToPutBack],
         sup.messages[common::Msg::kNothingToPutBack]);
    return common::kExitWrongUse;
  }
  if (chosen == nullptr) {
    Tell(sup, "Nessuna rimozione di \"" + wanted + "\" su A:.", "No removal of \"" + wanted + "\" on A:.");
    return common::kExitWrongUse;
  }
  if (matches > 1) {
    Tell(sup, "Su A: ci sono pi\x97 rimozioni di \"" + wanted + "\": darne il numero.",
         "A: holds more than one removal of \"" + wanted + "\": give its number.");
    return common::kExitWrongUse;
  }
  return -1;
}

int PutBackCommand(State& st, const common::Options& options) {
  common::Support& sup = st.sup;
  dos::SearchRec rec;
  const dos::DosError onA = dos::FindFirst("A:\\*.*", dos::kAttrAnyFile, rec);
  // Tested before looking for manifests, so that a missing disk ends with kExitDiskette and not
  // with the message that there is nothing to put back.
  if (onA == dos::kInvalidDrive || onA.code >= dos::kWriteProtected.code) {
    common::ErrorReport(sup, onA.code);
    return common::kExitDiskette;
  }
  if (!ReadWatchedPlaces(sup)) return SettingsStop(st);
  const std::vector<Found> found = FindManifests(sup.config);
  // Will point into found, which must stay alive and unchanged until PutBackOf has read the
  // removal.
  const Found* chosen = nullptr;
  if (const int status = ChooseRemoval(st, found, options.putBack, chosen); status >= 0)
    return status;
  const PutBackEnd end = PutBack(st, *chosen);
  switch (end) {
    case PutBackEnd::kUnusable:
      return common::kExitUnreadable;
    case PutBackEnd::kRunPending:
      return common::kExitWrongUse;
    case PutBackEnd::kBusy:
    case PutBackEnd::kNotDone:
      return common::kExitUnreadable;
    case PutBackEnd::kDone:
      break;
  }
  const PutBackResult back = PutBackOf(st, *chosen);
  // Let go only once PutBackOf has been given the State; printing needs back alone.
  st.Journal.reset();
  if (!common::PrintResult(Written(back, options.json))) return common::kExitUnreadable;
  if (back.done && back.refusedLines.empty()) return common::kExitDone;
  // kDone from PutBack only means that there is a result to tell. Whether the work was completed
  // is in back.done, and LastFailure decides between the disk and the general status.
  if (!back.done && IsDisketteFailure(sup.LastFailure)) return common::kExitDiskette;
  return common::kExitReported;
}

int Run(State& st, const common::Options& options) {
  if (!StartUp(st)) return SettingsStop(st);
  switch (options.command) {
    case common::Command::kList:
      return List(st, options);
    case common::Command::kShow:
      return Show(st, options, Report::kShow);
    case common::Command::kDryRun:
      return Show(st, options, Report::kDryRun);
    case common::Command::kRemove:
      return Show(st, options, Report::kRemove);
    case common::Command::kUninstall:
      return Uninstall(st, options);
    case common::Command::kPutBack:
      return PutBackCommand(st, options);
    case common::Command::kReport:
      return ReportCommand(st, options);
    default:
      break;
  }
  Tell(st.sup, "Comando non disponibile.", "Command not available.");
  return common::kExitWrongUse;
}

}  // namespace

int EraserCommand(const std::vector<std::string>& args) {
  return common::RunCommand(common::Program::kEraser, args, PrintEraserHelp,
                            [](common::Support& sup, const common::Options& options) {
                              State st(sup);
                              // Questions are answered from fixedAnswers, with takeShared given by
                              // the options, so no step waits for a key.
                              st.questions = &st.fixedAnswers;
                              st.fixedAnswers.takeShared = options.takeShared;
                              // With this off, DrawPlan adds only the total and makes no lines, as
                              // the results are built from the State's items and not from the
                              // list.
                              st.ListLines = false;
                              return Run(st, options);
                            });
}

}  // namespace eraser
