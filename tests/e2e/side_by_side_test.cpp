// Programs side by side on one save directory: a snapshot program finding
// the eraser in the middle of a removal, two before runs started at once, and
// the eraser run beside a snapshot program that waits at its after run's
// dialog (it holds nothing while it waits) and started by it at the end.
// (What a removal between a before run and its after run does to that after
// run is the index rewrite's business, not the lock's.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/both_machine.h"

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::Disk;
using eraser_e2e::Machine;
using eraser_e2e::MakeMachine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

constexpr char kBusy[] = "The save directory C:\\SAVE is in use by another program.";
constexpr char kBusyItalian[] = "La directory dei salvataggi C:\\SAVE è in uso da un altro programma.";
constexpr char kRetry[] = "Press a key to try again, Escape to stop.";

class SideBySide : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = MakeMachine();
  }
  std::string Save(const std::string& name) const { return Machine::Read(m_->C("SAVE/" + name)); }
  std::string RunState() const {
    const std::string ini = Machine::Read(m_->C("PROG/UNINSTAL.INI"));
    const std::size_t at = ini.find("[RichiestaNome]\r\n") + 17;
    return ini.substr(at, ini.find("\r\n", at) - at);
  }
  // A before run up to its name, typed and entered.
  static void NameBeforeRun(e2e::Pty& p, const std::string& name) {
    ASSERT_TRUE(p.WaitFor(Msg(31))) << p.ScreenText();
    p.SendText("x");
    ASSERT_TRUE(p.WaitFor(Msg(10))) << p.ScreenText();
    p.SendText(name + "\r");
  }
  // The eraser chooses the installation on the menu's row `down` and asks
  // for its removal.
  static void AskRemoval(e2e::Pty& p, const std::string& shown, int down = 0) {
    ASSERT_TRUE(p.WaitFor(Msg(34))) << p.ScreenText();
    p.SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p.WaitFor(shown)) << p.ScreenText();
    for (int i = 0; i < down; ++i) p.SendKey(e2e::Pty::kDown);
    p.SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p.WaitFor(Msg(35))) << p.ScreenText();
    p.SendText("r");
    ASSERT_TRUE(p.WaitFor(Msg(42))) << p.ScreenText();
    p.SendText("y");
    ASSERT_TRUE(p.WaitFor(Msg(63))) << p.ScreenText();
    p.SendKey(e2e::Pty::kEnter);
  }
  static void QuitEraser(e2e::Pty& p) {
    ASSERT_TRUE(p.WaitFor(Msg(41), 20s)) << p.ScreenText();
    p.SendText("q");
    ASSERT_TRUE(p.WaitFor(Msg(49))) << p.ScreenText();
    p.SendKey(e2e::Pty::kEnter);
  }

  std::unique_ptr<Machine> m_;
};

TEST_F(SideBySide, ABeforeRunWaitsWhileTheEraserRemoves) {
  // No diskette: the removal stops at its first file and waits, holding the
  // save directory.
  m_->MapA(m_->Top() / "no-diskette");
  auto eraser = m_->Start("Purgr17");
  AskRemoval(*eraser, "1 Tools");
  ASSERT_TRUE(eraser->WaitFor("err152")) << eraser->ScreenText();
  // A scratch file of the holder's is in use, not a leftover to clear.
  Machine::Write(m_->C("SAVE/NOMEINST.$$$"), "being written");
  const auto before = Disk(m_->Top());

  {
    // Escape at the notice: the before run ends, nothing written.
    auto p = m_->Start("sveltix");
    NameBeforeRun(*p, "Paint");
    ASSERT_TRUE(p->WaitFor(kBusy)) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor(kBusyItalian)) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor(kRetry));
    p->SendKey(e2e::Pty::kEscape);
    ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0);
    EXPECT_EQ(Disk(m_->Top()), before);
  }

  auto p = m_->Start("sveltix");
  NameBeforeRun(*p, "Paint");
  ASSERT_TRUE(p->WaitFor(kBusy)) << p->ScreenText();
  p->SendText(" ");  // a try while the eraser still holds it: the notice again
  p->Settle();
  EXPECT_EQ(Disk(m_->Top()), before);
  EXPECT_FALSE(p->Find(Msg(46)));

  // The diskette comes, the removal ends; the key then takes the lock.
  fs::create_directories(m_->Top() / "no-diskette");
  eraser->SendText(" ");
  QuitEraser(*eraser);
  EXPECT_EQ(eraser->WaitExit(), 0);
  EXPECT_TRUE(fs::exists(m_->A("A.EXE")));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));

  p->SendText(" ");
  ASSERT_TRUE(p->WaitFor(Msg(46), 15s)) << p->ScreenText();
  EXPECT_EQ(Save("TEMP.DAT"), "Paint\r\n1\r\n");
  EXPECT_TRUE(fs::exists(m_->C("SAVE/APP.001")));  // numbered after the removal
  EXPECT_EQ(RunState(), "chiesto");
  EXPECT_FALSE(fs::exists(m_->C("SAVE/" + std::string("SVELTIX.LCK"))));
}

TEST_F(SideBySide, TwoBeforeRunsAtOnceRecordOneInstallation) {
  auto first = m_->Start("sveltix");
  auto second = m_->Start("sveltix");
  ASSERT_TRUE(first->WaitFor(Msg(31))) << first->ScreenText();
  ASSERT_TRUE(second->WaitFor(Msg(31))) << second->ScreenText();
  NameBeforeRun(*first, "First");
  ASSERT_TRUE(first->WaitFor(Msg(46), 15s)) << first->ScreenText();
  const auto afterFirst = Disk(m_->Top());

  // The second one's dialog was for a before run that is no longer due.
  NameBeforeRun(*second, "Second");
  ASSERT_TRUE(second->WaitFor("Another program has used the save directory meanwhile")) << second->ScreenText();
  ASSERT_TRUE(second->WaitFor(Msg(33))) << second->ScreenText();
  second->SendText(" ");
  EXPECT_EQ(second->WaitExit(), 0);
  EXPECT_EQ(Disk(m_->Top()), afterFirst);
  EXPECT_EQ(Save("TEMP.DAT"), "First\r\n4\r\n");
  EXPECT_EQ(RunState(), "chiesto");

  // The first one's after run records its installation and starts the real
  // eraser, which is not kept out by its waiting parent.
  Machine::Write(m_->C("APP/NEW.EXE"), "new");
  first->SendText(" ");
  ASSERT_TRUE(first->WaitFor(Msg(32))) << first->ScreenText();
  first->SendText(" ");
  AskRemoval(*first, "4 First", 1);
  QuitEraser(*first);
  EXPECT_EQ(first->WaitExit(), 0);
  EXPECT_EQ(first->Output().find("in use by another program"), std::string::npos);
  EXPECT_EQ(Machine::Read(m_->A("NEW.EXE")), "new");
  EXPECT_EQ(Save("NOMEINST.DAT"), Crlf({"1 Tools"}));
  EXPECT_EQ(RunState(), "nonchiesto");
}

TEST_F(SideBySide, TheEraserRemovesBesideAnAfterRunDialog) {
  auto p = m_->Start("sveltix");
  NameBeforeRun(*p, "Draw");
  ASSERT_TRUE(p->WaitFor(Msg(46), 15s)) << p->ScreenText();
  p->SendText(" ");
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();

  auto eraser = m_->Start("Purgr17");
  AskRemoval(*eraser, "1 Tools");
  QuitEraser(*eraser);
  EXPECT_EQ(eraser->WaitExit(), 0);
  EXPECT_EQ(eraser->Output().find("in use by another program"), std::string::npos);
  EXPECT_TRUE(fs::exists(m_->A("A.EXE")));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));

  // The dialog still waits; Escape ends it.
  p->SendKey(e2e::Pty::kEscape);
  ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
  p->SendText(" ");
  EXPECT_EQ(p->WaitExit(), 0);
}

}  // namespace
