/*
 * Checks the wait for a wineserver by laying out what identifies one: a file in the prefix that
 * names a folder, and that folder under TMPDIR with the server's own directory in it. With no lock
 * held there, the wait succeeds and shows nothing. With the lock held, it shows its message and
 * reads keys until Escape makes it return false.
 */
#include "common/wine_server.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/common_fixture.h"
#include "tests/support/lock_holder.h"

namespace {
namespace fs = std::filesystem;

class WineServerWaitTest : public test::CommonTest {
 protected:
  WineServerWaitTest() {
    fs::create_directories(machine.Prefix());
    // The name written here must match the folder made under temp below.
    std::ofstream(machine.Prefix() / "wineserver") << "wine-Test01";
    const fs::path temp = machine.Top() / "tmp";
    serverDir = temp / "wine-Test01" / test::ServerDirName(machine.Prefix());
    fs::create_directories(serverDir);
    ::setenv("TMPDIR", temp.c_str(), 1);
  }
  ~WineServerWaitTest() override { ::unsetenv("TMPDIR"); }
  fs::path serverDir;
};

TEST_F(WineServerWaitTest, NoServerNoWord) {
  EXPECT_TRUE(common::WaitForWineServer(sup));
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(sup.ErrorStop);
}

TEST_F(WineServerWaitTest, ARunningServerIsNamedInBothLanguagesUntilEscape) {
  test::LockHolder server(serverDir / "lock");
  ASSERT_TRUE(server.Locked());
  backend.PushKey('x');
  backend.PushScan(59);  // a key without a character looks again too
  backend.PushKey(27);
  EXPECT_FALSE(common::WaitForWineServer(sup));
  const auto shown = Shown();
  // Four rows for each showing: the first one, then one more after each of the two other keys, 3 *
  // 4 = 12. Escape adds none.
  ASSERT_EQ(shown.size(), 12u);
  EXPECT_EQ(shown[0], "Wine è ancora in funzione su questo prefisso: chiudere i suoi programmi");
  EXPECT_EQ(shown[2], "(Wine is still running on this prefix: close its programs or wait for");
  EXPECT_EQ(shown[3], "\"wineserver -w\", then press a key (Esc: stop).)");
  EXPECT_EQ(test::ColourRuns(scr, 1, 1, 4), "04x4");
}

}  // namespace
