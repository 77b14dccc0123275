#include <malloc.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "eraser/command.h"
#include "eraser/driver.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"

int main(int argc, char** argv) {
#ifdef M_MXFAST
  // A list of a large installation frees hundreds of thousands of small
  // strings at once (its plan, once its items are taken); kept in fast bins,
  // they are merged on every later large free, which costs the list of
  // 100,000 entries a tenth of its time. Freed, they are merged at once.
  mallopt(M_MXFAST, 0);
#endif
  dos::SetPrefix(dos::DefaultPrefix());
  const std::vector<std::string> given(argv + 1, argv + argc);
  if (common::IsCommandLineRun(given)) {
    dos::InstallBreakHandler();
    return eraser::EraserCommand(given);
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(cp437::FromUtf8(argv[i]).value_or(argv[i]));
  if (eraser::HelpAsked(args) && !screen::OutputIsTerminal()) return eraser::PrintEraserHelp();
  dos::InstallBreakHandler();
  int endStatus = 0;
  auto backend = screen::MakeTerminalBackend(endStatus);
  if (!backend) return endStatus;
  screen::Screen scr(*backend);
  eraser::EraserMain(scr, args);
  return 0;
}
