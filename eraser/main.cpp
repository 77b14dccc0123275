#include <string>
#include <vector>

#include "eraser/driver.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/screen.h"

int main(int argc, char** argv) {
  dos::SetPrefix(dos::DefaultPrefix());
  dos::InstallBreakHandler();
  auto backend = screen::MakeTerminalBackend();
  if (!backend) return 0;
  screen::Screen scr(*backend);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(cp437::FromUtf8(argv[i]).value_or(argv[i]));
  eraser::EraserMain(scr, args);
  return 0;
}
