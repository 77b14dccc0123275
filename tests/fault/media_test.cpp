// The diskette as it comes: full (a 1440 KiB tmpfs at A:'s target), write-
// protected (a read-only bind mount), missing (A: maps nothing), and taken
// out in the middle of a removal. Each failing move shows its code and
// message 63; the user puts it right and goes on, or cancels; nothing is
// lost either way.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/fault/fault_machine.h"
#include "tests/fault/scenario.h"

namespace fault {
namespace {

using namespace std::chrono_literals;

class Media : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = RemovalMachine();
    config_ = *m_->Read(m_->C("PROG/UNINSTAL.INI"));
  }
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }

  // Mounts at A:'s target; false with the reason when this machine does not allow it.
  bool Mount(const char* source, const char* type, unsigned long flags, const char* data) {
    if (mount(source, m_->A().c_str(), type, flags, data) != 0) {
      reason_ = std::string("cannot mount at A:'s target (needs root and a mount namespace that "
                            "allows it): ") + std::strerror(errno);
      return false;
    }
    mounted_ = m_->A().string();
    return true;
  }

  // The removal up to its start, then `tail`.
  static std::vector<Step> Removal(std::vector<Step> tail) {
    std::vector<Step> steps = RemovalSteps();
    steps.resize(kRemovalStartStep + 1);
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
  }

  void ExpectWholeRemoval(const RunResult& run) {
    const Damage d = CheckRemoval(*m_, config_);
    EXPECT_FALSE(d.Any()) << d.Text() << run.screen;
    for (const auto& f : RemovalFiles()) {
      EXPECT_EQ(m_->Read(m_->A(f.name)), f.bytes) << f.name;
      EXPECT_FALSE(m_->Read(m_->C(f.source))) << f.source;
    }
    EXPECT_EQ(m_->Read(m_->C("SAVE/NOMEINST.DAT")), kRemovalIndexNew);
  }

  std::unique_ptr<Machine> m_;
  std::string config_;
  std::string mounted_;
  std::string reason_;
};

TEST_F(Media, FullDisketteReportsMessage75AndGoesOnOnceThereIsRoom) {
  if (!Mount("tmpfs", "tmpfs", 0, "size=1440k,mode=0755")) GTEST_SKIP() << reason_;
  // Room for everything but BIG.EXE (40000 bytes).
  const std::size_t freeBytes = 24 * 1024;
  WriteHostFile(m_->A("FILLER.BIN"), std::string(1440 * 1024 - freeBytes, 'F'));
  bool partialSeen = false;
  std::string shown;
  SessionOptions o;
  o.beforeSend = [&](std::size_t step, e2e::Pty& pty) {
    if (step != kRemovalStartStep + 1) return;
    shown = pty.ScreenText();
    partialSeen = m_->Read(m_->A("BIG.EXE")).has_value() || m_->Read(m_->A("~SVCOPY.TMP")).has_value();
    fs::remove(m_->A("FILLER.BIN"));  // the user makes room
  };
  const RunResult run =
      RunSession(*m_, "Purgr17",
                 Removal({{"err101", " ", std::nullopt, true}, {Msg(41), "Q"}, {Msg(49), " "}}), o);
  ASSERT_EQ(run.stepsDone, kRemovalStartStep + 4) << run.screen;
  EXPECT_NE(shown.find(Msg(75)), std::string::npos) << shown;
  EXPECT_NE(shown.find(Msg(63)), std::string::npos) << shown;
  EXPECT_FALSE(partialSeen) << "the failed copy left A:\\BIG.EXE behind";
  ExpectWholeRemoval(run);
}

TEST_F(Media, WriteProtectedDisketteGives150AndCancelKeepsEverything) {
  WriteHostFile(m_->A("OLD.TXT"), "on the diskette already");
  if (!Mount(m_->A().c_str(), nullptr, MS_BIND, nullptr)) GTEST_SKIP() << reason_;
  if (mount(nullptr, m_->A().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "cannot make the bind mount read-only: " << std::strerror(errno);
  std::string shown;
  SessionOptions o;
  o.beforeSend = [&](std::size_t step, e2e::Pty& pty) {
    if (step == kRemovalStartStep + 1) shown = pty.ScreenText();
  };
  const RunResult run = RunSession(
      *m_, "Purgr17", Removal({{"err150", "\x1b", std::nullopt, true}, {Msg(41), "Q"}, {Msg(49), " "}}),
      o);
  ASSERT_EQ(run.stepsDone, kRemovalStartStep + 4) << run.screen;
  EXPECT_NE(shown.find(Msg(63)), std::string::npos) << shown;
  const Damage d = CheckRemoval(*m_, config_);
  EXPECT_FALSE(d.Any()) << d.Text();
  for (const auto& f : RemovalFiles()) EXPECT_EQ(m_->Read(m_->C(f.source)), f.bytes) << f.source;
  EXPECT_EQ(m_->Read(m_->C("SAVE/NOMEINST.DAT")), kRemovalIndexOld);
  EXPECT_EQ(Machine::Files(m_->A()).size(), 1u);
}

TEST_F(Media, NoDisketteGives152AndGoesOnOnceOneIsInserted) {
  fs::remove_all(m_->A());  // A:'s target does not exist: the drive has no medium
  SessionOptions o;
  o.beforeSend = [&](std::size_t step, e2e::Pty&) {
    if (step == kRemovalStartStep + 1) fs::create_directories(m_->A());
  };
  const RunResult run =
      RunSession(*m_, "Purgr17",
                 Removal({{"err152", " ", std::nullopt, true}, {Msg(41), "Q"}, {Msg(49), " "}}), o);
  ASSERT_EQ(run.stepsDone, kRemovalStartStep + 4) << run.screen;
  ExpectWholeRemoval(run);
}

TEST_F(Media, DisketteTakenOutBetweenTwoMovesGives152AndNothingIsLost) {
  const auto strace = StracePath();
  if (!strace) GTEST_SKIP() << "strace is not installed: the moment between two moves cannot be held";
  // The second move waits a moment at its source; meanwhile the diskette
  // goes (A:'s target disappears) and comes back once 152 is shown.
  const fs::path away = m_->Top() / "floppy-out";
  SessionOptions o;
  // The source is named by its whole path and by its bare name, for the
  // open that reaches it by its name in its folder's descriptor.
  o.prefix = {*strace, "-f", "-qq", "-o", "/dev/null", "-P", m_->C("APP/SMALL.DLL").string(),
              "-P", "SMALL.DLL", "-e", "trace=openat", "-e",
              "inject=openat:delay_enter=1500000:when=1"};
  o.beforeSend = [&](std::size_t step, e2e::Pty& pty) {
    if (step == kRemovalStartStep) {
      pty.Send(" ");
      const auto limit = std::chrono::steady_clock::now() + 10s;
      // The first move is complete once its source is gone.
      while (m_->Read(m_->C("APP/BIG.EXE")) && std::chrono::steady_clock::now() < limit) {
        pty.Settle(20ms);
      }
      fs::rename(m_->A(), away);
    }
    if (step == kRemovalStartStep + 1) fs::rename(away, m_->A());
  };
  std::vector<Step> steps = Removal({{"err152", " ", std::nullopt, true}, {Msg(41), "Q"}, {Msg(49), " "}});
  steps[kRemovalStartStep].send.clear();  // sent by the hook
  const RunResult run = RunSession(*m_, "Purgr17", steps, o);
  ASSERT_EQ(run.stepsDone, kRemovalStartStep + 4) << run.screen;
  ExpectWholeRemoval(run);
}

TEST_F(Media, DisketteFailingInTheMiddleOfACopyLeavesNoPartialFile) {
  const auto strace = StracePath();
  if (!strace) GTEST_SKIP() << "strace is not installed: no error can be injected";
  // The second block of BIG.EXE meets a diskette that has gone (EIO). The
  // copy is written under the copy routine's scratch name until it is whole.
  SessionOptions o;
  o.prefix = {*strace, "-f", "-qq", "-o", "/dev/null", "-P", m_->A("~SVCOPY.TMP").string(),
              "-e", "trace=write", "-e", "inject=write:error=EIO:when=2"};
  bool partialSeen = true;
  o.beforeSend = [&](std::size_t step, e2e::Pty&) {
    if (step == kRemovalStartStep + 1) partialSeen = m_->Read(m_->A("BIG.EXE")).has_value() || m_->Read(m_->A("~SVCOPY.TMP")).has_value();
  };
  const RunResult run = RunSession(
      *m_, "Purgr17", Removal({{"err101", " ", std::nullopt, true}, {Msg(41), "Q"}, {Msg(49), " "}}), o);
  ASSERT_EQ(run.stepsDone, kRemovalStartStep + 4) << run.screen;
  EXPECT_FALSE(partialSeen) << "the failed copy left A:\\BIG.EXE behind";
  ExpectWholeRemoval(run);
}

}  // namespace
}  // namespace fault
