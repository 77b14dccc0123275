/*
 * Picks between three ways to run: the command line without a screen, the help text when output is
 * no terminal, and the interactive screen program.
 */
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/options.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "snapshot/command.h"
#include "snapshot/driver.h"

int main(int argc, char** argv) {
  dos::SetPrefix(dos::DefaultPrefix());
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  if (common::IsCommandLineRun(parameters)) {
    dos::InstallBreakHandler();
    return snapshot::SnapshotCommand(parameters);
  }
  if (!parameters.empty() && common::IsHelpSwitch(parameters.front()) && !screen::OutputIsTerminal())
    return snapshot::PrintHelp();
  dos::InstallBreakHandler();
  int endStatus = 0;
  std::unique_ptr<screen::Backend> backend = screen::MakeTerminalBackend(endStatus);
  // Without a backend, the status that MakeTerminalBackend left in endStatus becomes the exit
  // code.
  if (!backend) return endStatus;
  screen::Screen scr(*backend);
  return snapshot::SnapshotMain(scr, parameters);
}
