#include "eraser/own_uninstaller.h"

#include "common/messages.h"
#include "eraser/uninstaller.h"
#include "platform/prefix_program.h"

namespace eraser {

namespace {

void WriteLine(screen::Screen& scr, const std::string& text) {
  scr.WriteText(common::Cut255(text));
  scr.EndLine();
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

}  // namespace

void FindOwnUninstaller(State& st) {
  st.OwnUninstaller.clear();
  st.OwnUninstallerChosen = false;
  st.OwnUninstallerWords.clear();
  const std::vector<UninstallEntry> entries = FindUninstallEntries(st);
  if (entries.empty()) return;
  dos::WinePrograms wine;
  const bool haveWine = dos::FindWine(wine);
  std::string why;
  if (!UninstallerCommand(entries.front(), {}, wine, haveWine, st.OwnUninstaller, why))
    st.OwnUninstaller.clear();
}

bool RunOwnUninstaller(State& st) {
  screen::Screen& scr = st.sup.screen;
  const bool italian = common::IsItalian(st.sup);
  std::vector<std::string> command = st.OwnUninstaller;
  command.insert(command.end(), st.OwnUninstallerWords.begin(), st.OwnUninstallerWords.end());
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, italian ? "Attesa del disinstallatore e di Wine:"
                         : "Waiting for the uninstaller and for Wine:");
  WriteLine(scr, Joined(command));
  scr.Present();
  const dos::PrefixRun run = dos::RunInPrefix(command, 0, true);
  const dos::HostRunEnd end = run.run.end;
  if (end == dos::HostRunEnd::kNotStarted) {
    scr.SetTextColour(screen::kLightRed);
    WriteLine(scr, italian ? "Il disinstallatore non si avvia:" : "The uninstaller does not start:");
    WriteLine(scr, italian ? "non si rimuove nulla." : "nothing is removed.");
  } else if (end == dos::HostRunEnd::kStopped || end == dos::HostRunEnd::kBrokenTwice) {
    scr.SetTextColour(screen::kLightRed);
    WriteLine(scr, italian ? "Interrotto: non si rimuove nulla." : "Stopped: nothing is removed.");
  } else {
    const std::string status = end == dos::HostRunEnd::kEnded ? std::to_string(run.run.status) : "-";
    WriteLine(scr, (italian ? "Il disinstallatore: " : "The uninstaller: ") + dos::OutcomeWord(run) +
                       " (" + status + "), Wine " + std::to_string(run.wineMs) + " ms.");
    WriteLine(scr, italian ? "Si rimuove quello che ha lasciato." : "What it left is removed.");
  }
  scr.SetTextColour(screen::kYellow);
  WriteLine(scr, st.sup.messages[common::Msg::kPressKey]);
  ReadAnswerKey(scr);
  return end != dos::HostRunEnd::kNotStarted && end != dos::HostRunEnd::kStopped &&
         end != dos::HostRunEnd::kBrokenTwice;
}

}  // namespace eraser
