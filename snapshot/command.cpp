#include "snapshot/command.h"

#include "cli/command_run.h"
#include "cli/config_screen.h"
#include "common/failure.h"
#include "cli/json.h"
#include "common/messages.h"
#include "cli/options.h"
#include "common/save_lock.h"
#include "common/wine_server.h"
#include "platform/host_program.h"
#include "snapshot/driver.h"
#include "snapshot/installer.h"
#include "snapshot/records.h"
#include "snapshot/setup.h"

namespace snapshot {
namespace {

using common::Tell;

// A start-up step refused: its report is told; the settings file is named,
// since a report names UNINSTAL.INI whatever --config gave.
int SettingsStop(State& st) {
  const Str255 path = common::ConfigPath(st.sup);
  Tell(st.sup, "(Impostazioni: " + path + ")", "(Settings: " + path + ")");
  return common::kExitUnreadable;
}

// One run, before or after by the command. settingsRead: an earlier run of
// the same command line read them. print: the result goes to standard output.
int Run(State& st, const common::Options& options, bool settingsRead = false, bool print = true) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  if (!settingsRead) {
    if (!LoadSettings(st) || !ReadRunSettings(st)) return SettingsStop(st);
    common::ClearLeftScratchFiles(sup);
  }
  // The registry files are complete only once Wine's server has ended.
  if (!sup.config.RegistryFiles.empty() && !common::WaitForWineServer(sup))
    return common::kExitWineRunning;

  ReadRunState(st);
  if (sup.ErrorStop) return SettingsStop(st);
  const bool afterRun = options.command == common::Command::kAfter;
  if (afterRun && !sup.config.AfterRun) {
    Tell(sup, "Nessun passaggio prima dell'installazione attende il suo passaggio dopo: prima sveltix --before NOME.",
         "No before run waits for its after run: sveltix --before NAME comes first.");
    return common::kExitWrongUse;
  }
  if (!afterRun && sup.config.AfterRun) {
    // An after run is due. Without its pending name it cannot be done, and
    // the screen offers a fresh before run: --before is that answer.
    if (TempNameExists(st) && !DamagedTempBaseNumber(st)) {
      Tell(sup, "Un passaggio prima dell'installazione attende il suo passaggio dopo: sveltix --after lo registra.",
           "A before run waits for its after run: sveltix --after records it.");
      return common::kExitWrongUse;
    }
    StartFreshBeforeRun(st);
  }
  if (afterRun) {
    if (!TakePendingName(st)) {
      Tell(sup, "Senza quel nome il passaggio dopo non pu\x95 essere fatto: sveltix --before NOME ne comincia uno nuovo.",
           "Without that name the after run cannot be done: sveltix --before NAME starts a fresh one.");
      return common::kExitUnreadable;
    }
  } else {
    st.InstallationName = options.name;
  }

  // The name dialog's steps, answered by the command line.
  WriteLine(scr, common::Cut255(sup.messages[common::Msg::kSaveDirLabel] + sup.config.SaveDir));
  st.InNameDialog = false;  // a save directory without records: go on with it
  ComputeInstallationNumber(st);
  if (sup.ErrorStop) return common::kExitUnreadable;
  WriteLine(scr, common::Cut255(sup.messages[common::Msg::kInstallationNumber] + " " +
                                std::to_string(st.InstallationNumber / 3 + 1)));
  WriteLine(scr, common::Cut255("(" + sup.messages[common::Msg::kInstallationLabel] +
                                st.InstallationName + ")"));
  if (!BeginRun(st)) return common::kExitUnreadable;

  const RunEnd end = RecordRun(st);
  if (end != RunEnd::kDone) return common::kExitUnreadable;

  // After an after run that recorded, InstallationNumber is the base number;
  // in a before run it is the number the after run will record under.
  const bool recorded = !afterRun || st.SomethingNew;
  const int base = afterRun && !recorded ? 0 : st.InstallationNumber;
  if (!afterRun) {
    WriteLine(scr, sup.messages[common::Msg::kBeforeRunComplete]);
    WriteLine(scr, sup.messages[common::Msg::kInstallNow]);
  } else if (!recorded) {
    WriteLine(scr, sup.messages[common::Msg::kNothingNew]);
  }
  if (!print) return recorded ? common::kExitDone : common::kExitReported;
  std::string result;
  if (options.json) {
    result = RunJson(st, afterRun, recorded, base);
  } else if (recorded) {
    result = std::to_string(base) + "\t" + common::Utf8(st.InstallationName) + "\n";
  }
  if (!common::PrintResult(result)) return common::kExitUnreadable;
  return recorded ? common::kExitDone : common::kExitReported;
}

// --install: the before run, the setup program and the wait for Wine, the
// after run, then the installation as Purgr17 --show gives it, with what
// became of the setup program.
int Install(common::Support& sup, const common::Options& options) {
  common::Options before = options;
  before.command = common::Command::kBefore;
  int base = 0;
  {
    State st(sup);
    const int status = Run(st, before, false, false);
    if (status != common::kExitDone) return status;
    base = st.InstallationNumber;
  }
  const InstallerRun installer = RunInstaller(sup, options.program, options.timeoutSeconds);
  const std::string outcome = OutcomeWord(installer);
  if (installer.run.end == dos::HostRunEnd::kBrokenTwice) {
    Tell(sup, "Interrotto: sveltix --after registra l'installazione.",
         "Stopped: sveltix --after records the installation.");
    return common::kExitStopped;
  }
  if (outcome != "ended")
    Tell(sup, "Il programma di installazione: " + outcome + "; quello che ha lasciato viene registrato.",
         "The setup program: " + outcome + "; what it left is recorded.");

  common::Options after = options;
  after.command = common::Command::kAfter;
  State st(sup);
  st.SetupRun = SetupRunOf(installer);
  const int status = Run(st, after, true, false);
  if (status != common::kExitDone) return status;

  // The installation as the eraser shows it.
  std::string shown;
  dos::HostRunLimits limits;
  limits.output = &shown;
  std::vector<std::string> show{common::HostPathBytes(common::OwnDirOf(sup.config) + "\\Purgr17"),
                                "--show", std::to_string(base), "--prefix",
                                dos::Prefix().string(), "--config",
                                common::Utf8(common::ConfigPath(sup))};
  if (options.json) show.push_back("--json");
  const dos::HostRunResult shownRun = dos::RunHostProgram(show, limits);
  if (shownRun.end != dos::HostRunEnd::kEnded || shownRun.status != 0) {
    Tell(sup, "Purgr17 --show " + std::to_string(base) + " non ha dato l'installazione.",
         "Purgr17 --show " + std::to_string(base) + " did not give the installation.");
    return common::kExitUnreadable;
  }
  // The setup program's run is the installation's record now: the show has it.
  if (!common::PrintResult(shown)) return common::kExitUnreadable;
  return common::kExitDone;
}

}  // namespace

std::string RunJson(const State& st, bool afterRun, bool recorded, int base) {
  common::JsonWriter json;
  json.BeginObject().Text("run", afterRun ? "after" : "before");
  if (recorded)
    json.Number("base", base);
  else
    json.Null("base");
  json.Text("name", common::Utf8(st.InstallationName)).Bool("recorded", recorded);
  if (afterRun) {
    const auto place = [&json](const char* key, const std::string& target) {
      if (target.empty())
        json.Null(key);
      else
        json.Text(key, common::Utf8(target));
    };
    json.BeginArray("relinked");
    for (const State::RelinkedTree& r : st.RelinkedTrees) {
      json.BeginObject().Text("tree", common::Utf8(r.tree));
      place("before", r.before);
      place("now", r.now);
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
  return json.Document();
}

int SnapshotCommand(const std::vector<std::string>& args) {
  return common::RunCommand(common::Program::kSnapshot, args, PrintHelp,
                            [](common::Support& sup, const common::Options& options) {
                              if (options.command == common::Command::kInstall)
                                return Install(sup, options);
                              if (options.command == common::Command::kSetup)
                                return SetUpPrefix(sup, options);
                              State st(sup);
                              return Run(st, options);
                            });
}

}  // namespace snapshot
