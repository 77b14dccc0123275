#include "snapshot/driver.h"

#include <new>

#include "cli/command_line.h"
#include "cli/config_screen.h"
#include "cli/prefix_setup.h"
#include "cli/version.h"
#include "common/messages.h"
#include "common/save_lock.h"
#include "common/self_check.h"
#include "common/window.h"
#include "common/wine_server.h"
#include "platform/process.h"
#include "snapshot/compare.h"
#include "snapshot/installer.h"
#include "snapshot/ini_pass.h"
#include "snapshot/listing.h"
#include "snapshot/records.h"
#include "snapshot/registry_pass.h"
#include "snapshot/tree.h"

namespace snapshot {
namespace {

constexpr int kClosingPauseMs = 3000;
constexpr std::uint8_t kEscape = 27;

// Takes the save directory's lock for the run whose dialog was answered. The
// run state is read again under the lock: when another program did a run
// meanwhile, this one is no longer the run the dialog was for, and it stops
// before it writes anything. False (ErrorStop set) when it stops, or when the
// user stopped at the lock notice.
bool TakeLockForRun(State& st) {
  auto& sup = st.sup;
  const bool afterRun = sup.config.AfterRun;
  if (!common::TakeSaveDirLock(sup, st.SaveDirLock)) {
    sup.ErrorStop = true;
    return false;
  }
  ReadRunState(st);
  if (sup.ErrorStop || sup.config.AfterRun == afterRun) return !sup.ErrorStop;
  st.SaveDirLock.Release();
  auto& scr = sup.screen;
  scr.SetTextColour(screen::kRed);
  WriteLine(scr, "Nel frattempo un altro programma ha usato la directory dei salvataggi:");
  WriteLine(scr, "avviare di nuovo il programma.");
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, "Another program has used the save directory meanwhile: start the program again.");
  scr.SetTextColour(screen::kWhite);
  sup.ErrorStop = true;
  return false;
}

// The run state asks for an after run, but TEMP.DAT is gone: says so in both
// languages and asks whether a fresh before run is to start. True for the
// yes letter; the no letter or Escape stop.
bool FreshBeforeRunWanted(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  const std::string yes(1, sup.messages.YesNoKeys[0]), no(1, sup.messages.YesNoKeys[1]);
  scr.SetTextColour(screen::kRed);
  WriteLine(scr, "Senza quel nome il passaggio dopo l'installazione non pu\x95 essere fatto:");
  WriteLine(scr, "il passaggio prima si \x8A interrotto, o i suoi file sono stati cancellati.");
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, "Without that name the after run cannot be done: its before run was");
  WriteLine(scr, "stopped, or its files were deleted.");
  scr.EndLine();
  scr.SetTextColour(screen::kWhite);
  WriteLine(scr, yes + " = nuovo passaggio prima dell'installazione; " + no + " o Esc = fine.");
  WriteLine(scr, yes + " = start a fresh before run; " + no + " or Esc = stop.");
  for (;;) {
    const char key = static_cast<char>(ReadKeyChar(scr));
    if (key == kEscape || common::KeyIs(key, sup.messages.YesNoKeys[1])) return false;
    if (common::KeyIs(key, sup.messages.YesNoKeys[0])) return true;
  }
}

std::vector<Str255> BuiltInHelp() {
  return {"Cannot find help file.", "Emergency short help:",
          "Run program before and after installing a new Windows application.", "",
          "File [Language].hel must be in program directory."};
}

// What the printed help adds to the built-in lines: the sections of the
// settings and the command line, which the screen's five lines leave out.
std::vector<Str255> BuiltInHelpForScripts() {
  return {"",
          "UNINSTAL.INI: [SaveDir] [Lingua] [WinDir] [NomiFile] [RichiestaNome]",
          "  [Alberi] [Registro] [IgnoraChiavi] [RigheIni] [Ripristino] [Installatore]",
          "Script: SVELTIX --before NOME/NAME | --after  [--json] [--config FILE]",
          "  [--prefix DIR]; passi/steps: stderr, risultato/result: stdout",
          "  Purgr17 --list | --show N | --dry-run N | --remove N --yes | --put-back N",
          "  Purgr17 --uninstall N --yes [-- ARGS]  (--uninstall N --dry-run)"};
}

}  // namespace

int SnapshotMain(screen::Screen& scr, const std::vector<std::string>& parameters) {
  common::Support sup(common::Program::kSnapshot, scr);
  State st(sup);
  st.Parameters = parameters;
  int exitCode = 0;
  common::FailureAddress address;
  try {
    if (StartUp(st)) exitCode = MainLoop(st);
  } catch (const dos::RunError& e) {
    exitCode = e.Code();
    address = common::AddressOf(e);
  } catch (const std::bad_alloc&) {
    exitCode = common::kFailureNoMemory;
  }
  ExitHandler(st, exitCode, address);
  scr.Present();
  return 0;
}

bool StartUp(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  st.SomethingNew = false;
  st.TargetClash = false;

  scr.ClearWindow();
  common::FINESTRA(scr, 2, 2, 79, scr.RowsMinusOne(), 1, screen::kWhite, screen::kGreen, screen::kWhite,
                   screen::kGreen, "");
  scr.SetTextColour(screen::kWhite);

  if (!LoadSettings(st)) return false;

  scr.SetBackground(screen::kGreen);
  scr.SetTextColour(screen::kWhite);
  scr.ClearWindow();
  scr.SetTextColour(screen::kBlack);
  sup.messages[common::Msg::kSnapshotTitle] = "SVELTIX: per ALLEGGERIRE Windows";
  sup.messages[common::Msg::kSnapshotAuthor] = "Disinstallatore by Ottavix.";
  sup.messages[common::Msg::kSnapshotVersion] = std::string("VERSIONE ") + common::kVersion;
  for (common::Msg m :
       {common::Msg::kSnapshotTitle, common::Msg::kSnapshotAuthor, common::Msg::kSnapshotVersion})
    common::CenterLine(scr, sup.messages[m]);
  scr.SetTextColour(screen::kWhite);
  scr.EndLine();

  if (!ReadRunSettings(st)) return false;

  CheckParameters(st);
  if (!st.Parameters.empty()) return false;
  common::ClearLeftScratchFiles(sup);
  return true;
}

bool LoadSettings(State& st) {
  auto& sup = st.sup;
  common::FindProgramDirectory(sup);
  if (!common::SelfCheckPasses(sup)) {
    common::ShowSelfCheckWarning(sup);
    sup.ErrorStop = true;
    return false;
  }
  common::OfferPrefixSetup(sup);
  if (!common::RequireConfigFile(sup)) return false;
  common::LoadMessages(sup);
  return !sup.ErrorStop;
}

bool ReadRunSettings(State& st) {
  auto& sup = st.sup;
  common::ReadWindowsDir(sup);
  return common::ReadSection(sup, "[SaveDir]") && common::ReadSection(sup, "[NomiFile]") &&
         common::ReadTrees(sup) && common::ReadRegistrySections(sup) &&
         common::ReadSetupChoice(sup);
}

void CheckParameters(State& st) {
  if (st.Parameters.empty()) return;
  const std::string& first = st.Parameters.front();
  if (common::IsHelpSwitch(first)) {
    ShowHelp(st);
    return;
  }
  auto& scr = st.sup.screen;
  scr.SetTextColour(screen::kRed);
  WriteLine(scr, "Errore. Parametri accettati: /?,/h");
  scr.EndLine();
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, "Error. Allowed parameters: /?,/h");
  scr.SetTextColour(screen::kWhite);
}

std::vector<Str255> HelpLines(State& st) {
  Str255 path = common::Cut255(common::DataDirOf(st.sup.config) + "\\" + st.sup.config.Language + ".hel");
  dos::SearchRec rec;
  if (!dos::FindFirst(path, dos::kAttrAnyFile, rec).ok()) return BuiltInHelp();
  std::vector<Str255> lines;
  dos::TextReader reader;
  Check(reader.Open(path));
  while (!reader.AtEnd()) {
    std::string line;
    Check(reader.ReadLine(line));
    lines.push_back(line);
  }
  Check(reader.Close());
  return lines;
}

void ShowHelp(State& st) {
  for (const Str255& line : HelpLines(st)) WriteLine(st.sup.screen, line);
}

int PrintHelp() {
  // The steps read the configuration as on the screen; what they would
  // show goes to a screen nobody sees.
  screen::MemoryBackend unseen;
  screen::Screen scr(unseen);
  common::Support sup(common::Program::kSnapshot, scr);
  State st(sup);
  std::vector<Str255> lines;
  try {
    common::FindProgramDirectory(sup);
    if (common::RequireConfigFile(sup)) common::ReadSection(sup, "[Lingua]");
    lines = HelpLines(st);
  } catch (const dos::RunError&) {
    lines = BuiltInHelp();
  }
  if (lines == BuiltInHelp())
    for (const Str255& line : BuiltInHelpForScripts()) lines.push_back(line);
  return common::PrintLines(lines);
}

int MainLoop(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  for (;;) {
    // The registry files are complete only once Wine's server has ended.
    if (!sup.config.RegistryFiles.empty() && !common::WaitForWineServer(sup)) {
      sup.ErrorStop = true;
      return 0;
    }
    st.InNameDialog = true;
    ReadRunState(st);
    if (sup.config.AfterRun && !TakePendingName(st)) {
      if (!FreshBeforeRunWanted(st)) {
        sup.ErrorStop = true;  // the run state stays: the next start asks again
        return 0;
      }
      StartFreshBeforeRun(st);
      continue;
    }
    NameDialog(st);
    if (sup.ErrorStop) return 0;
    const bool afterRun = sup.config.AfterRun;
    if (RecordRun(st) != RunEnd::kDone) return 0;

    if (!afterRun) {
      for (common::Msg m : {common::Msg::kBeforeRunComplete, common::Msg::kInstallNow,
                            common::Msg::kAfterRunWhenDone, common::Msg::kMayLeaveNow,
                            common::Msg::kMayLeaveNowRestart, common::Msg::kKeepSaveDirFiles})
        WriteLine(scr, sup.messages[m]);
      scr.Wait(kClosingPauseMs);
      if (sup.config.TypedSetup) {
        st.AfterRunByItself = RunTypedSetup(st);
        if (sup.ErrorStop) return 0;
        continue;
      }
      WriteLine(scr, sup.messages[common::Msg::kPressKey]);
      ReadKeyChar(scr);
      continue;
    }

    // The program path is one argument: blanks in the program directory never
    // split it. The layer's report of a failed start stays on the screen.
    dos::DosError started = dos::RunProgram(common::OwnDirOf(sup.config) + "\\Purgr17", {});
    if (started) common::ErrorReport(sup, started.code);
    return common::kExitBreak;
  }
}

// With [Installatore] "si": Enter alone goes on as a key does; a typed path
// starts that setup program in the prefix (snapshot/installer.h), its output
// kept off the screen, and waits for it and for Wine. True when it ran (or
// was stopped, or ran out): the after run then comes by itself.
bool RunTypedSetup(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  const bool italian = common::IsItalian(sup);
  scr.WriteText(italian ? "Invio per andare avanti, o il percorso del programma di installazione: "
                        : "Enter to go on, or the setup program's path: ");
  const std::string typed = scr.ReadLine();
  scr.EndLine();
  const std::vector<std::string> program = TypedSetupProgram(typed);
  if (program.empty()) return false;
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, common::Cut255(italian ? "Attesa del programma di installazione e di Wine: " + typed
                                        : "Waiting for the setup program and for Wine: " + typed));
  scr.SetTextColour(screen::kWhite);
  scr.Present();
  const InstallerRun run = RunInstaller(sup, program, 0, true);
  if (run.run.end == dos::HostRunEnd::kBrokenTwice) {
    // The installation waits for its after run at the next start.
    sup.ErrorStop = true;
    return false;
  }
  if (run.run.end == dos::HostRunEnd::kNotStarted) {
    scr.SetTextColour(screen::kLightRed);
    WriteLine(scr, italian ? "Il programma non si avvia: installarlo qui e premere un tasto."
                           : "The program does not start: install it now and press a key.");
    scr.SetTextColour(screen::kWhite);
    ReadKeyChar(scr);
    return false;
  }
  const std::string status = run.run.end == dos::HostRunEnd::kEnded ? std::to_string(run.run.status) : "-";
  WriteLine(scr, common::Cut255((italian ? "Il programma di installazione: " : "The setup program: ") +
                                OutcomeWord(run) + " (" + status + "), Wine " +
                                std::to_string(run.wineMs) + " ms."));
  return true;
}

void ReadRunState(State& st) { common::ReadSection(st.sup, "[RichiestaNome]"); }

bool TakePendingName(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  if (!TempNameExists(st)) {
    WriteLine(scr, sup.messages[common::Msg::kPendingNameMissing] + ": ");
    WriteLine(scr, sup.config.SaveDir);
    scr.EndLine();
    return false;
  }
  if (const auto damaged = DamagedTempBaseNumber(st)) {
    // Its numbers would be another installation's: the run is not done.
    scr.SetTextColour(screen::kRed);
    const std::string bases = common::BaseNumbersText();
    WriteLine(scr, common::Cut255(std::string(common::kTempName) + " non valido: \"" + *damaged +
                                  "\" non \x8A un numero di installazione (" + bases + ")."));
    WriteLine(scr, common::Cut255(std::string(common::kTempName) + " is damaged: \"" + *damaged +
                                  "\" is not an installation number (" + bases + ")."));
    scr.SetTextColour(screen::kWhite);
    return false;
  }
  st.InstallationName = ReadTempName(st);
  st.PendingBaseNumber = ReadTempBaseNumber(st);
  return true;
}

void StartFreshBeforeRun(State& st) {
  // The turn begins again, as a before run; what the lost run left of its
  // numbers is replaced by it (LeftoversAreOwn).
  common::WriteSectionValue(st.sup, "[RichiestaNome]", kNotAsked);
  st.sup.config.AfterRun = false;
  st.sup.screen.EndLine();
}

bool BeginRun(State& st) {
  if (!TakeLockForRun(st)) return false;
  if (!st.sup.config.AfterRun) WriteTempName(st, st.InstallationName);
  return true;
}

// The setup program's record (--install) goes in before the index line, so
// that the installation is never seen without it. One left by an unfinished
// --install of these numbers is deleted by an after run that has none.
// InstallationNumber is the result number here.
static void RecordSetupRun(State& st, bool recorded) {
  const Str255 path = common::RecordPath(st.sup.config.SaveDir, common::kSetupRecordStem,
                                         st.InstallationNumber);
  if (recorded && st.SetupRun) {
    Check(common::WriteSetupRecord(path, *st.SetupRun));
  } else if (st.LeftoversAreOwn) {
    dos::DirEntry entry;
    if (dos::EntryOf(path, entry).ok() && !(entry.attr & dos::kAttrDirectory))
      Check(dos::DeleteFile(path));
  }
}

RunEnd RecordRun(State& st) {
  auto& sup = st.sup;
  st.InNameDialog = false;
  ComputeInstallationNumber(st);
  if (sup.ErrorStop) return RunEnd::kStopped;
  CheckSaveDir(st);
  if (sup.ErrorStop) return RunEnd::kStopped;
  st.ExtText = ExtensionText(st.InstallationNumber);
  const bool afterRun = sup.config.AfterRun;
  // Record files of this run's numbers that no recorded installation owns
  // are what an unfinished run of this installation left (a before run
  // stopped part-way, an after run stopped before its end): they are
  // replaced. Those of a recorded installation still clash.
  if (afterRun) {
    const int base = st.InstallationNumber - 1;
    st.LeftoversAreOwn = !NumbersRecordedElsewhere(st, base, st.InstallationName);
  } else {
    st.LeftoversAreOwn = !NumbersRecordedElsewhere(st, st.InstallationNumber, std::nullopt);
    // The after run finds its numbers here, whatever the index holds then.
    WriteTempName(st, st.InstallationName, st.InstallationNumber);
  }

  ClearArchiveAttributes(st);  // before run only
  DirectoriesPass(st);
  if (sup.ErrorStop) return RunEnd::kStopped;
  TreesPass(st);
  if (sup.ErrorStop) return RunEnd::kStopped;
  IniFilesPass(st);
  if (sup.ErrorStop) return RunEnd::kStopped;
  RegistryPass(st);
  if (sup.ErrorStop) return RunEnd::kStopped;
  if (sup.config.AfterRun && !st.SomethingNew) DropTreeResults(st);

  if (afterRun) {
    ++st.InstallationNumber;
    st.NumberText = std::to_string(st.InstallationNumber);
  }
  // The after run is recorded in this order, so that one stopped at any
  // point can be run again: the index line (an existing one is kept), the
  // run state, TEMP.DAT, and only then the before files that the
  // comparisons no longer need. Until the run state is written, every
  // before file and TEMP.DAT are still there for another try; after it, the
  // installation is recorded and the eraser finds what is left of its
  // numbers. The name is the one read at the start of the turn.
  const bool recorded = st.SomethingNew && afterRun;
  if (afterRun) RecordSetupRun(st, recorded);
  if (recorded) {
    st.InstallationNumber = static_cast<std::int16_t>(st.InstallationNumber - 2);
    st.NumberText = std::to_string(st.InstallationNumber);
    AppendInstallationName(st);
  }
  common::WriteSectionValue(sup, "[RichiestaNome]",
                            (afterRun || st.TargetClash) ? kNotAsked : kAsked);
  if (recorded) DeleteTempName(st);
  if (afterRun) RemoveSpentFiles(st);
  // The run's writes are done: the eraser started next takes the lock.
  st.SaveDirLock.Release();
  return st.TargetClash ? RunEnd::kClash : RunEnd::kDone;
}

void NameDialog(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  WriteLine(scr, common::Cut255(sup.messages[common::Msg::kSaveDirLabel] + sup.config.SaveDir));
  ComputeInstallationNumber(st);
  if (sup.ErrorStop) return;
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, common::Cut255(sup.messages[common::Msg::kInstallationNumber] + " " +
                                std::to_string(st.InstallationNumber / 3 + 1)));
  ReadRunState(st);
  if (!sup.config.AfterRun) {
    scr.SetTextColour(screen::kBlack);
    WriteLine(scr, sup.messages[common::Msg::kBeforeRun]);
    scr.SetTextColour(screen::kWhite);
    if (ReadKeyChar(scr) == kEscape) {
      sup.ErrorStop = true;
      return;
    }
    // The name is typed after the prompt.
    scr.WriteText(sup.messages[common::Msg::kAskApplicationName]);
    st.InstallationName = scr.ReadLine();
    scr.EndLine();
    BeginRun(st);
    return;
  }
  scr.SetTextColour(screen::kBlack);
  WriteLine(scr, sup.messages[common::Msg::kAfterRun]);
  WriteLine(scr, common::Cut255("(" + sup.messages[common::Msg::kInstallationLabel] +
                                st.InstallationName + ")"));
  scr.SetTextColour(screen::kWhite);
  if (st.AfterRunByItself) {
    st.AfterRunByItself = false;
    return;
  }
  if (ReadKeyChar(scr) == kEscape) {
    sup.ErrorStop = true;
    return;
  }
  BeginRun(st);
}

void ExitHandler(State& st, int exitCode, common::FailureAddress address) {
  st.SaveDirLock.Release();
  if (exitCode == common::kExitBreak) return;
  auto& sup = st.sup;
  auto& scr = sup.screen;
  // A failure inside the handler (Ctrl-Break at its key wait, an unreadable
  // error-text file) ends the process at once, without a second report.
  try {
    scr.SetTextColour(screen::kWhite);
    if (exitCode != 0) {
      common::ErrorReport(sup, exitCode, address);
      return;
    }
    if (sup.ErrorStop) {
      WriteLine(scr, sup.messages[common::Msg::kStoppedPressKey]);
      scr.SetTextColour(screen::kWhite);
      WriteLine(scr, std::to_string(address.segment) + ":" + std::to_string(address.offset));
    } else {
      WriteLine(scr, sup.messages[st.TargetClash ? common::Msg::kStoppedPressKey
                                                 : common::Msg::kFinishedPressKey]);
    }
    ReadKeyChar(scr);
  } catch (const dos::RunError&) {
  }
}

}  // namespace snapshot
