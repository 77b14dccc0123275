// A program killed while it holds the save directory's lock leaves its lock
// file behind, but never the lock: the next program goes straight on.

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/lock.h"
#include "tests/fault/fault_machine.h"
#include "tests/fault/scenario.h"

namespace fault {
namespace {

using namespace std::chrono_literals;

TEST(StaleLock, AKilledHolderLeavesNoLockBehind) {
  if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
    GTEST_SKIP() << "the programs are not built";
  auto m = RemovalMachine();
  const std::string config = *m->Read(m->C("PROG/UNINSTAL.INI"));
  dos::SetPrefix(m->Prefix());

  // The removal waits for a missing diskette, holding the lock; then the
  // eraser is killed (SIGKILL) there.
  m->MapA(m->Top() / "no-diskette");
  const std::vector<Step> all = RemovalSteps();
  std::vector<Step> steps(all.begin(), all.begin() + kRemovalStartStep + 1);
  steps.push_back({"err152", ""});
  bool heldBeforeKill = false;
  SessionOptions kill;
  kill.killAfterLastStep = 0us;
  kill.beforeSend = [&](std::size_t step, e2e::Pty&) {
    if (step + 1 != steps.size()) return;
    dos::DirectoryLock probe;
    heldBeforeKill = probe.Take("C:\\SAVE") == dos::kLockViolation;
  };
  const RunResult killed = RunSession(*m, "Purgr17", steps, kill);
  ASSERT_EQ(killed.stepsDone, steps.size()) << killed.screen;
  EXPECT_TRUE(heldBeforeKill);
  EXPECT_TRUE(m->Read(m->C("SAVE/SVELTIX.LCK"))) << "the killed eraser's lock file";

  // The lock went with the process.
  {
    dos::DirectoryLock probe;
    EXPECT_EQ(probe.Take("C:\\SAVE"), dos::kOk);
  }
  EXPECT_FALSE(m->Read(m->C("SAVE/SVELTIX.LCK"))) << "deleted by its next holder";

  // Killed again; this time the next eraser, with the diskette in, removes
  // the installation without a word about the lock.
  RunSession(*m, "Purgr17", steps, kill);
  EXPECT_TRUE(m->Read(m->C("SAVE/SVELTIX.LCK")));
  m->MapA(m->A());
  const RunResult removal = RunSession(*m, "Purgr17", all);
  EXPECT_TRUE(removal.ended) << removal.screen;
  EXPECT_EQ(removal.stepsDone, all.size()) << removal.screen;
  EXPECT_EQ(removal.screen.find("in use by another program"), std::string::npos) << removal.screen;
  const Damage damage = CheckRemoval(*m, config);
  EXPECT_FALSE(damage.Any()) << damage.Text();
  EXPECT_EQ(m->Read(m->C("SAVE/NOMEINST.DAT")), kRemovalIndexNew);
  EXPECT_FALSE(m->Read(m->C("SAVE/SVELTIX.LCK")));
}

}  // namespace
}  // namespace fault
