// Kill at every step: the eraser's removal (of watched directories' files,
// of a watched tree's, and with a manifest on A:), its put-back (Purgr17 /R)
// and sveltix's after run, killed at each of their file-system calls that
// can change the disk (strace injects SIGKILL at the N-th call of each
// kind), and after every kill the user's files, the index, TEMP.DAT,
// UNINSTAL.INI and the manifest are checked. After each kill of the after
// run, of the removal with a manifest and of the put-back, running the same
// work again must leave the disk as if nothing had happened. Where strace is
// missing, the runs are killed at random moments instead.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>
#include <set>

#include "tests/fault/fault_machine.h"
#include "tests/fault/scenario.h"

namespace fault {
namespace {

using namespace std::chrono_literals;

struct Tally {
  int tried = 0;
  int killed = 0;  // runs that did not reach their end
  int lost = 0;     // runs after which a file was whole neither at its source nor on A:
  int partial = 0;  // runs that left a partial copy on A: under the file's name
  int broken = 0;   // runs that left an index, TEMP.DAT or UNINSTAL.INI neither old nor new
  int unfinished = 0;  // kills after which the next run did not finish the work as one run does
  std::vector<std::string> reports;
  std::set<std::string> notes;
};

std::string Join(const std::vector<std::string>& parts) {
  std::string all;
  for (const auto& p : parts) all += (all.empty() ? "" : ",") + p;
  return all;
}

void Record(Tally& tally, const std::string& where, const RunResult& run, const Damage& damage) {
  ++tally.tried;
  if (run.status == 128 + 9 || !run.ended) ++tally.killed;
  for (const auto& n : damage.notes) tally.notes.insert(n);
  if (!damage.Any()) return;
  tally.lost += damage.lost.empty() ? 0 : 1;
  tally.partial += damage.partial.empty() ? 0 : 1;
  tally.broken += damage.broken.empty() ? 0 : 1;
  if (tally.reports.size() < 12) tally.reports.push_back(where + "\n" + damage.Text());
}

// What is wrong after the work was taken up again on a killed run's disk,
// against the disk of a run that was not killed; nothing when all is well.
using Recover =
    std::function<std::vector<std::string>(const Machine& killed, const Machine& whole)>;

void RecordRecovery(Tally& tally, const std::string& where, const std::vector<std::string>& wrong) {
  if (wrong.empty()) return;
  ++tally.unfinished;
  if (tally.reports.size() < 12) tally.reports.push_back(where + "\n  then: " + Join(wrong) + "\n");
}

template <typename Check>
Tally KillEverywhere(const Machine& start, const std::string& program, const std::vector<Step>& steps,
                     std::size_t startStep, Check check, Recover recover = nullptr,
                     const std::vector<std::string>& args = {}) {
  Tally tally;
  const auto strace = StracePath();
  if (!strace) {
    auto whole = start.Clone();
    SessionOptions w;
    w.args = args;
    RunSession(*whole, program, steps, w);
    std::mt19937 random(20261231);
    for (int i = 0; i < 30; ++i) {
      auto m = start.Clone();
      SessionOptions o;
      o.args = args;
      o.killAfterLastStep = std::chrono::microseconds(random() % 400000);
      std::vector<Step> upToStart(steps.begin(), steps.begin() + static_cast<long>(startStep) + 1);
      const RunResult run = RunSession(*m, program, upToStart, o);
      const std::string where = "killed " + std::to_string(o.killAfterLastStep->count()) + " us in";
      Record(tally, where, run, check(*m));
      if (recover) RecordRecovery(tally, where, recover(*m, *whole));
    }
    return tally;
  }

  // A run traced from start to end tells how many calls of each kind come
  // before the step that starts the work and how many there are in all.
  auto traced = start.Clone();
  const fs::path log = traced->Top() / "calls.log";
  SessionOptions o;
  o.args = args;
  o.prefix = {*strace, "-f", "-qq", "-o", log.string(), "-e", "trace=" + Join(ChangingCalls())};
  std::size_t linesAtStart = 0;
  o.beforeSend = [&](std::size_t step, e2e::Pty&) {
    if (step == startStep) linesAtStart = LogLines(log);
  };
  const RunResult full = RunSession(*traced, program, steps, o);
  EXPECT_EQ(full.stepsDone, steps.size()) << full.screen;
  EXPECT_TRUE(full.ended) << full.screen;
  EXPECT_FALSE(check(*traced).Any()) << "the run without a kill:\n" << check(*traced).Text();
  const auto before = CountCalls(log, linesAtStart);
  const auto total = CountCalls(log);

  for (const auto& [call, count] : total) {
    const int first = before.count(call) ? before.at(call) + 1 : 1;
    // Terminal output is written too, and its amount depends on timing.
    const int last = count + (call == "write" ? 3 : 0);
    for (int n = first; n <= last; ++n) {
      auto m = start.Clone();
      SessionOptions k;
      k.args = args;
      k.stepTimeout = 5s;
      k.prefix = {*strace, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                  "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(n)};
      const RunResult run = RunSession(*m, program, steps, k);
      const std::string where = "killed at " + call + " #" + std::to_string(n);
      Record(tally, where, run, check(*m));
      if (recover) RecordRecovery(tally, where, recover(*m, *traced));
    }
  }
  return tally;
}

void Report(const std::string& what, const Tally& tally) {
  std::cout << what << ": kill points tried " << tally.tried << ", killed before the end "
            << tally.killed << ", lost something " << tally.lost << ", left a partial copy on A: "
            << tally.partial << ", left a record file broken " << tally.broken
            << ", not finished by the next run " << tally.unfinished << "\n";
  for (const auto& n : tally.notes) std::cout << "  note: " << n << "\n";
  ::testing::Test::RecordProperty("kill_points_tried", tally.tried);
  ::testing::Test::RecordProperty("kill_points_lost", tally.lost);
  std::string details;
  for (const auto& r : tally.reports) details += r;
  EXPECT_EQ(tally.lost, 0) << details;
  EXPECT_EQ(tally.partial, 0) << details;
  EXPECT_EQ(tally.broken, 0) << details;
  EXPECT_EQ(tally.unfinished, 0) << details;
  EXPECT_GT(tally.killed, 0) << "no run was killed: the kill points missed the work";
}

class KillPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
  }
};

TEST_F(KillPoints, RemovalLosesNothingWhereverItIsKilled) {
  auto start = RemovalMachine();
  const std::string config = *start->Read(start->C("PROG/UNINSTAL.INI"));
  const Tally tally = KillEverywhere(*start, "Purgr17", RemovalSteps(), kRemovalStartStep,
                                     [&](const Machine& m) { return CheckRemoval(m, config); });
  Report("eraser removal", tally);
}

// A removal while a before run waits: after every kill the pending name is
// whole, the next start of either program clears the scratch files, and the
// after run records the installation under its name and number.
TEST_F(KillPoints, RemovalBesideAPendingBeforeRunKeepsItsName) {
  auto start = PendingRemovalMachine();
  ASSERT_NE(start, nullptr);
  const std::string config = *start->Read(start->C("PROG/UNINSTAL.INI"));
  const Tally tally = KillEverywhere(*start, "Purgr17", RemovalSteps(), kRemovalStartStep,
                                     [&](const Machine& m) { return CheckPendingRemoval(m, config); });
  Report("eraser removal beside a pending before run", tally);
}

TEST_F(KillPoints, TreeRemovalLosesNothingWhereverItIsKilled) {
  auto start = TreeRemovalMachine();
  const std::string config = *start->Read(start->C("PROG/UNINSTAL.INI"));
  const Tally tally = KillEverywhere(*start, "Purgr17", RemovalSteps(), kRemovalStartStep,
                                     [&](const Machine& m) { return CheckTreeRemoval(m, config); });
  Report("eraser removal of a tree", tally);
}

// With a manifest on A:, after every kill the manifest and the disk say
// what has moved, and choosing the removal again finishes it.
TEST_F(KillPoints, RemovalWithAManifestIsFinishedWhereverItIsKilled) {
  auto start = ManifestRemovalMachine();
  const Tally tally = KillEverywhere(
      *start, "Purgr17", RemovalSteps(), kRemovalStartStep,
      [&](const Machine& m) { return CheckManifestRemoval(m, *start); }, RerunManifestRemoval);
  Report("eraser removal with a manifest", tally);
}

// Purgr17 /R killed anywhere: running it again puts everything back once.
TEST_F(KillPoints, PutBackIsFinishedWhereverItIsKilled) {
  auto start = PutBackMachine();
  ASSERT_NE(start, nullptr);
  const Tally tally = KillEverywhere(
      *start, "Purgr17", PutBackSteps(), kPutBackStartStep,
      [&](const Machine& m) { return CheckPutBack(m, *start); }, RerunPutBack, {"/R"});
  Report("eraser put-back", tally);
}

// A removal from Wine's registry with its manifest, killed anywhere: the
// live file is whole (as it was or without the installation's part), what
// was taken is whole on A: and named before the live file changes, and
// running the removal again finishes it as one run does.
TEST_F(KillPoints, RegistryRemovalLosesNothingWhereverItIsKilled) {
  auto start = RegistryRemovalMachine();
  const std::string config = *start->Read(start->C("PROG/UNINSTAL.INI"));
  const Tally tally = KillEverywhere(
      *start, "Purgr17", RemovalSteps(), kRemovalStartStep,
      [&](const Machine& m) { return CheckRegistryRemoval(m, config); }, RerunRegistryRemoval);
  Report("eraser removal from the registry", tally);
}

// Its put-back, killed anywhere: the live file removed or back, never lost,
// and the put-back run again brings it all back.
TEST_F(KillPoints, RegistryPutBackLosesNothingWhereverItIsKilled) {
  auto start = RegistryRemovalMachine();
  const RunResult removal = RunSession(*start, "Purgr17", RemovalSteps());
  ASSERT_EQ(removal.stepsDone, RemovalSteps().size()) << removal.screen;
  ASSERT_EQ(start->Read(start->Prefix() / "user.reg"), RegistryRemoved());
  const Tally tally = KillEverywhere(
      *start, "Purgr17", PutBackSteps(), kPutBackStartStep,
      [&](const Machine& m) { return CheckRegistryPutBack(m); }, RerunRegistryPutBack, {"/R"});
  Report("eraser put-back into the registry", tally);
}

TEST_F(KillPoints, AfterRunLosesNothingWhereverItIsKilled) {
  auto start = AfterRunMachine();
  ASSERT_NE(start, nullptr);
  const Tally tally = KillEverywhere(
      *start, "sveltix", AfterRunSteps(), kAfterRunStartStep,
      [&](const Machine& m) { return CheckAfterRun(m, *start); }, RerunAfterRun);
  Report("sveltix after run", tally);
}

}  // namespace
}  // namespace fault
