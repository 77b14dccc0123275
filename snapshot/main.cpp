#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/screen.h"
#include "snapshot/driver.h"

int main(int argc, char** argv) {
  dos::SetPrefix(dos::DefaultPrefix());
  dos::InstallBreakHandler();
  std::unique_ptr<screen::Backend> backend = screen::MakeTerminalBackend();
  if (!backend) return 0;
  screen::Screen scr(*backend);
  return snapshot::SnapshotMain(scr, std::vector<std::string>(argv + 1, argv + argc));
}
