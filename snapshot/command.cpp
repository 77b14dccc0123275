#include "snapshot/command.h"

#include "cli/command_run.h"
#include "cli/config_screen.h"
#include "common/failure.h"
#include "cli/json.h"
#include "common/messages.h"
#include "cli/options.h"
#include "common/save_lock.h"
#include "common/wine_server.h"
#include "snapshot/driver.h"
#include "snapshot/records.h"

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

int Run(State& st, const common::Options& options) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  if (!LoadSettings(st) || !ReadRunSettings(st)) return SettingsStop(st);
  common::ClearLeftScratchFiles(sup);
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
  std::string result;
  if (options.json) {
    common::JsonWriter json;
    json.BeginObject().Text("run", afterRun ? "after" : "before");
    if (recorded)
      json.Number("base", base);
    else
      json.Null("base");
    json.Text("name", common::Utf8(st.InstallationName)).Bool("recorded", recorded).EndObject();
    result = json.Document();
  } else if (recorded) {
    result = std::to_string(base) + "\t" + common::Utf8(st.InstallationName) + "\n";
  }
  if (!common::PrintResult(result)) return common::kExitUnreadable;
  return recorded ? common::kExitDone : common::kExitReported;
}

}  // namespace

int SnapshotCommand(const std::vector<std::string>& args) {
  return common::RunCommand(common::Program::kSnapshot, args, PrintHelp,
                            [](common::Support& sup, const common::Options& options) {
                              State st(sup);
                              return Run(st, options);
                            });
}

}  // namespace snapshot
