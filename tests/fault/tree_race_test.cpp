// A tree's removal raced by another process: while `Purgr17 --remove` moves
// a few hundred files of a new folder, a thread of the test exchanges that
// folder with a symbolic link to a folder outside the tree, over and over
// (renameat2 RENAME_EXCHANGE). Whatever the moment of each exchange, nothing
// of the outside folder may be read, moved or deleted, and every file of the
// installation must stay whole at its place or at its place on A:.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/fault/fault_machine.h"
#include "tests/fault/scenario.h"

extern char** environ;

namespace fault {
namespace {

constexpr int kFiles = 300;
constexpr int kRuns = 12;

std::string FileName(int i) { return "f" + std::to_string(1000 + i) + ".dat"; }
std::string InstalledBytes(int i) { return Payload(100 + static_cast<std::size_t>(i), static_cast<unsigned>(i)); }
std::string OutsideBytes(int i) { return "outside " + std::to_string(i); }

// Beta added Program Files\Beta\data with kFiles files; C:\OUTSIDE holds
// files of the same names (other bytes), and Program Files\Beta\swap is a
// link to it, which the racing thread exchanges with Beta\data.
std::unique_ptr<Machine> RaceMachine(bool manifest) {
  auto m = std::make_unique<Machine>(true);
  std::string config = *m->Read(m->C("PROG/UNINSTAL.INI"));
  config += Crlf({"[Alberi]", "PROGF=C:\\Program Files"});
  if (manifest) config += Crlf({"[Ripristino]", "si"});
  m->Write("PROG/UNINSTAL.INI", config);
  m->Write("SAVE/NOMEINST.DAT", kRemovalIndexOld);
  const std::string t = " 1767178800.000000000 ";
  std::vector<std::string> lines{"N D 0" + t + "4 Beta", "N D 0" + t + "9 Beta\\data"};
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = InstalledBytes(i);
    const std::string rel = "Beta\\data\\" + FileName(i);
    lines.push_back("N F " + std::to_string(bytes.size()) + t + std::to_string(rel.size()) + " " + rel);
    m->Write("Program Files/Beta/data/" + FileName(i), bytes);
    m->Write("OUTSIDE/" + FileName(i), OutsideBytes(i));
  }
  m->Write("SAVE/PROGF.006", Crlf(lines));
  m->Write("SAVE/PROGF.004", "D 0" + t + "6 Common\r\n");
  fs::create_directory_symlink("../../OUTSIDE", m->C("Program Files/Beta/swap"));
  return m;
}

// `Purgr17 --remove 4 --yes`, its output thrown away; its exit status.
int RunRemoval(const Machine& m) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("TERM=", 0) != 0 && entry.rfind("WINEPREFIX=", 0) != 0) env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + m.Prefix().string());
  std::vector<std::string> argv{m.C("PROG/Purgr17").string(), "--remove", "4", "--yes"};
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(s.data());
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Tally {
  int outsideTouched = 0;  // files of C:\OUTSIDE changed or gone, and files added there
  int lost = 0;            // installation files whole neither at their place nor on A:
  int moved = 0;           // installation files whole on A:
  int exchanges = 0;
};

// One removal under the racing thread.
void RaceOnce(bool manifest, Tally& tally) {
  auto m = RaceMachine(manifest);
  const fs::path parent = m->C("Program Files/Beta");
  std::atomic<bool> stop{false};
  std::atomic<int> exchanges{0};
  std::thread racer([&] {
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    bool swapped = false;
    while (!stop.load()) {
      if (::renameat2(dir, "data", dir, "swap", RENAME_EXCHANGE) == 0) {
        swapped = !swapped;
        ++exchanges;
      }
    }
    // The tree as it was: the folder under its own name.
    if (swapped) ::renameat2(dir, "data", dir, "swap", RENAME_EXCHANGE);
    ::close(dir);
  });
  const int status = RunRemoval(*m);
  stop = true;
  racer.join();
  tally.exchanges += exchanges.load();
  EXPECT_NE(status, -1);

  const auto outside = Machine::Files(m->C("OUTSIDE"));
  int whole = 0;
  for (int i = 0; i < kFiles; ++i) {
    const auto at = outside.find(FileName(i));
    if (at != outside.end() && at->second == OutsideBytes(i)) ++whole;
  }
  tally.outsideTouched += kFiles - whole;
  tally.outsideTouched += static_cast<int>(outside.size()) - whole;  // anything added there
  for (int i = 0; i < kFiles; ++i) {
    const std::string bytes = InstalledBytes(i);
    const auto atSource = m->Read(m->C("Program Files/Beta/data/" + FileName(i)));
    const auto onA = m->Read(m->A("INST004/PROGF/Beta/data/" + FileName(i)));
    if (onA == bytes) ++tally.moved;
    if (atSource != bytes && onA != bytes) ++tally.lost;
  }
}

void Race(bool manifest) {
  Tally tally;
  for (int run = 0; run < kRuns; ++run) RaceOnce(manifest, tally);
  std::printf("%d runs of %d files%s: %d exchanges, %d files moved, %d outside files touched, %d files lost\n",
              kRuns, kFiles, manifest ? " with a manifest" : "", tally.exchanges, tally.moved,
              tally.outsideTouched, tally.lost);
  EXPECT_GT(tally.exchanges, 0);
  EXPECT_EQ(tally.outsideTouched, 0);
  EXPECT_EQ(tally.lost, 0);
}

TEST(TreeRace, AFolderExchangedWithALinkNeverLetsTheRemovalOutOfTheTree) { Race(false); }

TEST(TreeRace, TheSameWithAManifest) { Race(true); }

}  // namespace
}  // namespace fault
