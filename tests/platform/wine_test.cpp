/*
 * Checks how dos::WineServerRunning tells whether a prefix has a live Wine server: a held lock on
 * the file in the prefix's server directory counts, the file alone does not. The fixture points
 * TMPDIR into the temporary machine, so the lookup sees only directories built here. The tests
 * create a server directory, hold its lock through test::LockHolder, and compare the answers.
 */
#include "platform/wine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/lock_holder.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

class WineServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) savedTmp = old;
    temp = m.Top() / "tmp";
    fs::create_directories(temp);
    ::setenv("TMPDIR", temp.c_str(), 1);
    fs::create_directories(m.Prefix());
  }
  // An optional keeps an unset TMPDIR apart from an empty one, so the variable is removed again if
  // it was not there before.
  void TearDown() override {
    if (savedTmp)
      ::setenv("TMPDIR", savedTmp->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::string ServerName() const { return test::ServerDirName(m.Prefix()); }
  test::TempMachine m;
  fs::path temp;
  std::optional<std::string> savedTmp;
};

TEST_F(WineServer, ALockHeldOnThePrefixsServerDirectoryIsARunningServer) {
  // Debian's layout: the per-user directory's name kept in the prefix.
  std::ofstream(m.Prefix() / "wineserver") << "wine-Ab12Cd";
  const fs::path debian = temp / "wine-Ab12Cd" / ServerName();
  fs::create_directories(debian);
  EXPECT_FALSE(dos::WineServerRunning(m.Prefix())) << "no lock file";
  std::ofstream(debian / "lock").flush();
  EXPECT_FALSE(dos::WineServerRunning(m.Prefix())) << "a lock file left by a server that ended";
  {
    test::LockHolder server(debian / "lock");
    ASSERT_TRUE(server.Locked());
    EXPECT_TRUE(dos::WineServerRunning(m.Prefix()));
    // Another prefix's server is not this one's.
    const fs::path other = m.Top() / "other";
    fs::create_directories(other);
    // With the same wineserver file both prefixes lead to wine-Ab12Cd, so only the server
    // directory name made from the prefix can tell them apart.
    fs::copy_file(m.Prefix() / "wineserver", other / "wineserver");
    EXPECT_FALSE(dos::WineServerRunning(other));
    server.Release();
    EXPECT_FALSE(dos::WineServerRunning(m.Prefix()));
  }

  // Upstream's layout: .wine-<uid>.
  const fs::path upstream = temp / (".wine-" + std::to_string(::getuid())) / ServerName();
  // The prefix's file still names wine-Ab12Cd, whose lock is now released, so the lookup has to go
  // on to this directory as well.
  fs::create_directories(upstream);
  test::LockHolder server(upstream / "lock");
  ASSERT_TRUE(server.Locked());
  EXPECT_TRUE(dos::WineServerRunning(m.Prefix()));
}

TEST_F(WineServer, ANameInThePrefixLeadsNowhereElse) {
  // A directory named by the prefix's file must be one name under the
  // temporary directory.
  const fs::path elsewhere = m.Top() / "elsewhere" / ServerName();
  fs::create_directories(elsewhere);
  test::LockHolder server(elsewhere / "lock");
  // Without a lock really held here, the refusals below would pass for the wrong reason.
  ASSERT_TRUE(server.Locked());
  fs::create_directories(temp / "wine-x");
  // Joined to the temporary directory, all three spellings reach the locked directory; the third
  // needs wine-x to exist before its ".." parts can resolve.
  for (const std::string& name : std::vector<std::string>{
           "../elsewhere", (m.Top() / "elsewhere").string(), "wine-x/../../elsewhere"}) {
    std::ofstream(m.Prefix() / "wineserver", std::ios::trunc) << name;
    EXPECT_FALSE(dos::WineServerRunning(m.Prefix())) << name;
  }
  EXPECT_FALSE(dos::WineServerRunning(m.Top() / "no such prefix"));
}

}  // namespace
