// The name index behind the look-ups without case: whatever the host does to
// a directory between two look-ups (an entry created, renamed or deleted
// behind the layer's back, in the same timestamp tick as the layer's own
// change, or the whole directory replaced), the next look-up answers as a
// reading of the directory would. Run with inotify watches and without
// (where the directory's times alone decide).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_host.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

class DosIndex : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dos::host::SetIndexWatches(GetParam());
    m.WriteFile("Dir/Alpha.txt", "a");
    for (int i = 0; i < 200; ++i) m.WriteFile("Dir/f" + std::to_string(i) + ".dat", "");
  }
  void TearDown() override { dos::host::SetIndexWatches(true); }

  // The host entry a DOS path names, relative to C:'s root.
  std::string Found(const std::string& dosPath) {
    fs::path host;
    EXPECT_EQ(dos::HostPath(dosPath, host), dos::kOk) << dosPath;
    return host.lexically_relative(fs::canonical(m.DriveRoot())).string();
  }
  void HostRename(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(m.Host(from).c_str(), m.Host(to).c_str()), 0);
  }

  test::TempMachine m;
};

TEST_P(DosIndex, LookUpsFollowChangesMadeBehindTheLayersBack) {
  EXPECT_EQ(Found("C:\\DIR\\ALPHA.TXT"), "Dir/Alpha.txt");
  EXPECT_EQ(Found("C:\\DIR\\BETA.TXT"), "Dir/BETA.TXT");  // not there: the name as given

  HostRename("Dir/Alpha.txt", "Dir/beta.TXT");
  EXPECT_EQ(Found("C:\\DIR\\ALPHA.TXT"), "Dir/ALPHA.TXT");
  EXPECT_EQ(Found("C:\\DIR\\BETA.TXT"), "Dir/beta.TXT");

  m.WriteFile("Dir/gamma.txt", "g");
  EXPECT_EQ(Found("C:\\DIR\\GAMMA.TXT"), "Dir/gamma.txt");

  fs::remove(m.Host("Dir/beta.TXT"));
  EXPECT_EQ(Found("C:\\DIR\\BETA.TXT"), "Dir/BETA.TXT");

  // The layer's own change, and the host's right after it in the same tick.
  dos::File f;
  ASSERT_EQ(dos::CreateFile("C:\\DIR\\Delta.txt", f), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  m.WriteFile("Dir/epsilon.TXT", "e");
  EXPECT_EQ(Found("C:\\DIR\\DELTA.TXT"), "Dir/Delta.txt");
  EXPECT_EQ(Found("C:\\DIR\\EPSILON.TXT"), "Dir/epsilon.TXT");
  ASSERT_EQ(dos::RenameFile("C:\\DIR\\DELTA.TXT", "C:\\DIR\\Zeta.txt"), dos::kOk);
  HostRename("Dir/epsilon.TXT", "Dir/eta.txt");
  EXPECT_EQ(Found("C:\\DIR\\DELTA.TXT"), "Dir/DELTA.TXT");
  EXPECT_EQ(Found("C:\\DIR\\ZETA.TXT"), "Dir/Zeta.txt");
  EXPECT_EQ(Found("C:\\DIR\\EPSILON.TXT"), "Dir/EPSILON.TXT");
  EXPECT_EQ(Found("C:\\DIR\\ETA.TXT"), "Dir/eta.txt");
  ASSERT_EQ(dos::DeleteFile("C:\\DIR\\ZETA.TXT"), dos::kOk);
  m.WriteFile("Dir/ZETA.txt", "z");
  EXPECT_EQ(Found("C:\\DIR\\zeta.TXT"), "Dir/ZETA.txt");
}

TEST_P(DosIndex, AnIdleDirectoryChangedLaterIsReadAgain) {
  EXPECT_EQ(Found("C:\\DIR\\THETA.TXT"), "Dir/THETA.TXT");
  // Long past the tick of the last change: an index read now is trusted
  // until the directory's times move.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(Found("C:\\DIR\\THETA.TXT"), "Dir/THETA.TXT");
  EXPECT_EQ(Found("C:\\DIR\\THETA.TXT"), "Dir/THETA.TXT");
  m.WriteFile("Dir/theta.txt", "t");
  EXPECT_EQ(Found("C:\\DIR\\THETA.TXT"), "Dir/theta.txt");
}

TEST_P(DosIndex, AReplacedDirectoryIsANewDirectory) {
  EXPECT_EQ(Found("C:\\DIR\\ALPHA.TXT"), "Dir/Alpha.txt");
  fs::remove_all(m.Host("Dir"));
  m.WriteFile("dir/iota.txt", "i");
  EXPECT_EQ(Found("C:\\DIR\\ALPHA.TXT"), "dir/ALPHA.TXT");
  EXPECT_EQ(Found("C:\\DIR\\IOTA.TXT"), "dir/iota.txt");
}

INSTANTIATE_TEST_SUITE_P(Watches, DosIndex, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "Watched" : "TimesOnly"; });

}  // namespace
