// The name index behind the look-ups without case: whatever the host does to
// a directory between two look-ups (an entry created, renamed or deleted
// behind the layer's back, in the same timestamp tick as the layer's own
// change, a case twin coming or going, the whole directory replaced or
// renamed), the next look-up answers as a reading of the directory would.
// Run with inotify watches and without (where the directory's times alone
// decide), and with a budget small enough that indexes are dropped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_host.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

class IndexFixture {
 protected:
  void Fill() {
    m.WriteFile("Dir/Alpha.txt", "a");
    for (int i = 0; i < 200; ++i) m.WriteFile("Dir/f" + std::to_string(i) + ".dat", "");
  }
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

class DosIndex : public IndexFixture, public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dos::host::SetIndexWatches(GetParam());
    Fill();
  }
  void TearDown() override {
    dos::host::SetIndexBudget(0, 0);
    dos::host::SetIndexWatches(true);
  }
};

// What only a watch can get wrong: events lost or taken by another process.
class DosIndexWatched : public IndexFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    dos::host::SetIndexWatches(true);
    Fill();
  }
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

TEST_P(DosIndex, CaseTwinsComeAndGoOneByOne) {
  m.WriteFile("Dir/Twin.txt", "1");
  m.WriteFile("Dir/TWIN.TXT", "2");
  // Among spellings other than the one asked for, the first in byte order.
  EXPECT_EQ(Found("C:\\DIR\\twin.TXT"), "Dir/TWIN.TXT");
  fs::remove(m.Host("Dir/TWIN.TXT"));
  EXPECT_EQ(Found("C:\\DIR\\twin.TXT"), "Dir/Twin.txt");
  m.WriteFile("Dir/tWIN.txt", "3");
  EXPECT_EQ(Found("C:\\DIR\\twin.TXT"), "Dir/Twin.txt");
  HostRename("Dir/Twin.txt", "Dir/other.txt");
  EXPECT_EQ(Found("C:\\DIR\\twin.TXT"), "Dir/tWIN.txt");
  ASSERT_EQ(dos::DeleteFile("C:\\DIR\\TWIN.TXT"), dos::kOk);
  EXPECT_EQ(Found("C:\\DIR\\twin.TXT"), "Dir/twin.TXT");
}

TEST_P(DosIndex, DirectoriesRenamedIntoEachOthersPlace) {
  m.WriteFile("Other/kappa.txt", "k");
  EXPECT_EQ(Found("C:\\DIR\\ALPHA.TXT"), "Dir/Alpha.txt");
  EXPECT_EQ(Found("C:\\OTHER\\KAPPA.TXT"), "Other/kappa.txt");
  HostRename("Dir", "Old");
  HostRename("Other", "Dir");
  EXPECT_EQ(Found("C:\\DIR\\ALPHA.TXT"), "Dir/ALPHA.TXT");
  EXPECT_EQ(Found("C:\\DIR\\KAPPA.TXT"), "Dir/kappa.txt");
  EXPECT_EQ(Found("C:\\OLD\\ALPHA.TXT"), "Old/Alpha.txt");
  EXPECT_EQ(Found("C:\\OLD\\KAPPA.TXT"), "Old/KAPPA.TXT");
  // The moved directory is still followed where it went.
  m.WriteFile("Old/lambda.txt", "l");
  HostRename("Dir/kappa.txt", "Dir/mu.txt");
  EXPECT_EQ(Found("C:\\OLD\\LAMBDA.TXT"), "Old/lambda.txt");
  EXPECT_EQ(Found("C:\\DIR\\KAPPA.TXT"), "Dir/KAPPA.TXT");
  EXPECT_EQ(Found("C:\\DIR\\MU.TXT"), "Dir/mu.txt");
}

TEST_P(DosIndex, IndexesBeyondTheBudgetAreDroppedAndReadAgain) {
  dos::host::SetIndexBudget(3, 100);
  for (int d = 0; d < 6; ++d) {
    for (int i = 0; i < 20; ++i)
      m.WriteFile("D" + std::to_string(d) + "/n" + std::to_string(i) + ".txt", "");
  }
  for (int i = 0; i < 150; ++i) m.WriteFile("Big/b" + std::to_string(i) + ".txt", "");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // trusted without watches too

  for (int d = 0; d < 6; ++d) {
    const std::string dir = "D" + std::to_string(d);
    EXPECT_EQ(Found("C:\\" + dir + "\\NU.TXT"), dir + "/NU.TXT");
  }
  EXPECT_EQ(Found("C:\\BIG\\B7.TXT"), "Big/b7.txt");  // larger than the budget
  const auto held = dos::host::IndexedSoFar();
  EXPECT_LE(held.directories, 3u);
  EXPECT_LE(held.names, 100u);
  EXPECT_GE(held.directories, 1u);  // the budget is used, not wasted

  // Whichever were dropped, every directory answers as it holds now.
  for (int d = 0; d < 6; ++d) m.WriteFile("D" + std::to_string(d) + "/nu.txt", "");
  m.WriteFile("Big/nu.txt", "");
  for (int d = 0; d < 6; ++d) {
    const std::string dir = "D" + std::to_string(d);
    EXPECT_EQ(Found("C:\\" + dir + "\\NU.TXT"), dir + "/nu.txt");
  }
  EXPECT_EQ(Found("C:\\BIG\\NU.TXT"), "Big/nu.txt");
}

INSTANTIATE_TEST_SUITE_P(Watches, DosIndex, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "Watched" : "TimesOnly"; });

// More changes at once than the event queue holds: the events past its end
// are lost, so the index must not be trusted.
TEST_F(DosIndexWatched, AnOverflowedEventQueueDropsTheIndex) {
  long queued = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued <= 0 || queued > 200000)
    GTEST_SKIP() << "the inotify queue limit (" << queued << ") is not one a test can fill";
  EXPECT_EQ(Found("C:\\DIR\\LAST.TXT"), "Dir/LAST.TXT");
  const fs::path dir = m.Host("Dir");
  for (long i = 0; i < queued + 100; ++i) {
    const std::string name = (dir / ("bulk" + std::to_string(i))).string();
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  m.WriteFile("Dir/Last.txt", "z");
  EXPECT_EQ(Found("C:\\DIR\\LAST.TXT"), "Dir/Last.txt");
  EXPECT_EQ(Found("C:\\DIR\\BULK7"), "Dir/bulk7");
}

// A child of fork shares the inotify instance: what it reads there must not
// be taken from the parent.
TEST_F(DosIndexWatched, AForkedChildLeavesTheParentsEventsAlone) {
  EXPECT_EQ(Found("C:\\DIR\\BETA.TXT"), "Dir/BETA.TXT");
  const std::string beta = m.Host("Dir/beta.txt").string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = ::open(beta.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    dos::DirEntry entry;
    dos::EntryOf("C:\\DIR\\NOTHERE.TXT", entry);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  m.WriteFile("Dir/gamma.txt", "g");  // an event the parent does see
  EXPECT_EQ(Found("C:\\DIR\\BETA.TXT"), "Dir/beta.txt");
}

}  // namespace
