// How each kind of setup program is started in the prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshot/installer.h"

namespace {

// The ending is matched in any case, and only in the file name: "/d.exe/setup" is started
// directly. An .exe goes to the loader as it is, while host paths handed to msiexec or cmd become
// Z: paths, as "/d/app.Msi" becomes "Z:\d\app.Msi". Anything else runs without Wine.
TEST(SetupCommand, EachKindByItsEndingWithTheUsersArgumentsLast) {
  const dos::WinePrograms wine{"/w/wine64", "/w/wine", "/w/wineserver"};
  const struct {
    std::vector<std::string> program;
    bool is32Bit;
    std::vector<std::string> command;
  } cases[] = {
      {{"/d/Setup.EXE", "/S"}, false, {"/w/wine64", "/d/Setup.EXE", "/S"}},
      {{"C:\\setup.exe"}, true, {"/w/wine", "C:\\setup.exe"}},
      {{"/d/app.Msi", "/qn"}, false, {"/w/wine64", "msiexec", "/i", "Z:\\d\\app.Msi", "/qn"}},
      {{"d:\\x\\go.bat"}, false, {"/w/wine64", "cmd", "/c", "d:\\x\\go.bat"}},
      {{"/d/go.cmd", "a b"}, false, {"/w/wine64", "cmd", "/c", "Z:\\d\\go.cmd", "a b"}},
      {{"./setup.sh", "x.exe"}, false, {"./setup.sh", "x.exe"}},
      {{"/d.exe/setup"}, false, {"/d.exe/setup"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(snapshot::SetupCommand(c.program, wine, c.is32Bit), c.command) << c.program.front();
  }
  // A 32-bit program where `wine` is missing gets the loader there is.
  dos::WinePrograms only64 = wine;
  // An empty path stands for a loader that is not installed; is32Bit stays true below, so
  // /w/wine64 can only come from the fallback.
  only64.loader32.clear();
  EXPECT_EQ(snapshot::SetupCommand({"C:\\setup.exe"}, only64, true),
            (std::vector<std::string>{"/w/wine64", "C:\\setup.exe"}));
}

}  // namespace
