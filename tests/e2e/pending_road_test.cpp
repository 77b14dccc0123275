// A before run waits for its after run while Purgr17 removes another
// installation, or forgets another's records: the after run still records
// the pending installation under its name and number, also when the one
// removed was the last in the index.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/e2e/eraser_machine.h"

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

struct EraserTurn {
  const char* what;
  void (*keys)(e2e::Pty& p);  // from the browser's prompt to the program's end
};

void Remove(e2e::Pty& p) {
  p.SendText("r");
  ASSERT_TRUE(p.WaitFor(Msg(42))) << p.ScreenText();
  p.SendText("y");
  ASSERT_TRUE(p.WaitFor(Msg(63))) << p.ScreenText();
  p.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p.WaitFor(Msg(41), 20s)) << p.ScreenText();
  p.SendText("q");
}

void Forget(e2e::Pty& p) {
  p.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p.WaitFor(Msg(41))) << p.ScreenText();
  p.SendText("f");
  ASSERT_TRUE(p.WaitFor(Msg(50))) << p.ScreenText();
  p.SendText("y");
  ASSERT_TRUE(p.WaitFor(Msg(48))) << p.ScreenText();
  p.SendKey(e2e::Pty::kEscape);
}

// Office (base 1) and Tools (base 4) recorded, with their added files in
// C:\APP; then the before run of "Pending App" (installation number 3, base
// 7), gone on to the after run's dialog, where it waits. Null (with a gtest
// failure) when the before run did not go so.
std::unique_ptr<e2e::Pty> PendingAppAtItsAfterRun(Machine& m) {
  m.Install(e2e::SveltixPath(), "sveltix");
  Machine::Write(m.C("APP/O.EXE"), "office");
  Machine::Write(m.C("APP/T.EXE"), "tools");
  Machine::Write(m.C("SAVE/APP.003"), Crlf({"O.EXE"}));
  Machine::Write(m.C("SAVE/APP.006"), Crlf({"T.EXE"}));
  Machine::Write(m.C("SAVE/NOMEINST.DAT"), Crlf({"1 Office", "4 Tools"}));
  Machine::Write(m.C("WINDOWS/WIN.INI"), "[windows]\r\n");
  auto p = m.Start("sveltix");
  auto stopped = [&] {
    ADD_FAILURE() << "the before run did not reach the after run's dialog:\n" << p->ScreenText();
    return nullptr;
  };
  if (!p->WaitFor(Msg(11) + " 3") || !p->WaitFor(Msg(31))) return stopped();
  p->SendKey(e2e::Pty::kEnter);
  if (!p->WaitFor(Msg(10))) return stopped();
  p->SendText("Pending App\r");
  if (!p->WaitFor(Msg(46), 20s)) return stopped();
  p->SendKey(e2e::Pty::kEnter);
  if (!p->WaitFor(Msg(32))) return stopped();
  return p;
}

TEST(PendingRoad, TheEraserBetweenABeforeRunAndItsAfterRunKeepsThePendingName) {
  if (e2e::EraserPath().empty() || e2e::SveltixPath().empty())
    GTEST_SKIP() << "the programs are not built";
  for (const EraserTurn& turn : {EraserTurn{"removal", Remove}, EraserTurn{"forgetting", Forget}}) {
    SCOPED_TRACE(turn.what);
    Machine m;
    auto p = PendingAppAtItsAfterRun(m);
    ASSERT_NE(p, nullptr);
    p->SendKey(e2e::Pty::kEscape);
    ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p->WaitExit(), 0);
    ASSERT_EQ(Machine::Read(m.C("SAVE/TEMP.DAT")), "Pending App\r\n7\r\n");

    // Purgr17 on Office, the first installation.
    p = m.Start("Purgr17");
    ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("1 Office")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
    turn.keys(*p);
    ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p->WaitExit(), 0);
    EXPECT_EQ(Machine::Read(m.C("SAVE/NOMEINST.DAT")), Crlf({"4 Tools"}));
    EXPECT_FALSE(fs::exists(m.C("SAVE/APP.003")));
    EXPECT_EQ(Machine::Read(m.C("SAVE/TEMP.DAT")), "Pending App\r\n7\r\n");

    // The installer, then the after run under the same name and number.
    Machine::Write(m.C("APP/PENDING.EXE"), "pending");
    p = m.Start("sveltix");
    ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor("(" + Msg(16) + "Pending App)")) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor(Msg(11) + " 3")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(34), 20s)) << p->ScreenText();  // Purgr17, started by it
    p->SendKey(e2e::Pty::kEscape);
    ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p->WaitExit(), 0);
    EXPECT_EQ(Machine::Read(m.C("SAVE/NOMEINST.DAT")), Crlf({"4 Tools", "7 Pending App"}));
    EXPECT_EQ(Machine::Read(m.C("SAVE/APP.009")), Crlf({"PENDING.EXE"}));
    EXPECT_FALSE(fs::exists(m.C("SAVE/TEMP.DAT")));
  }
}

// The snapshot program waits at its after run's dialog while Purgr17, in
// another terminal, removes the last recorded installation: the after run
// still uses the numbers of its own before run.
TEST(PendingRoad, TheLastInstallationRemovedWhileTheAfterRunWaits) {
  if (e2e::EraserPath().empty() || e2e::SveltixPath().empty())
    GTEST_SKIP() << "the programs are not built";
  Machine m;
  auto snap = PendingAppAtItsAfterRun(m);
  ASSERT_NE(snap, nullptr);

  // Purgr17 beside it removes Tools, the last installation.
  auto eraser = m.Start("Purgr17");
  ASSERT_TRUE(eraser->WaitFor(Msg(34))) << eraser->ScreenText();
  eraser->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(eraser->WaitFor("4 Tools")) << eraser->ScreenText();
  eraser->SendKey(e2e::Pty::kDown);
  eraser->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(eraser->WaitFor(Msg(35))) << eraser->ScreenText();
  Remove(*eraser);
  ASSERT_TRUE(eraser->WaitFor(Msg(49))) << eraser->ScreenText();
  eraser->SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(eraser->WaitExit(), 0);
  ASSERT_EQ(Machine::Read(m.C("SAVE/NOMEINST.DAT")), Crlf({"1 Office"}));

  // The installer, then the key at the waiting dialog.
  Machine::Write(m.C("APP/PENDING.EXE"), "pending");
  snap->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(snap->WaitFor(Msg(34), 20s)) << snap->ScreenText();  // Purgr17, started by it
  EXPECT_FALSE(snap->Find("non presente")) << snap->ScreenText();
  snap->SendKey(e2e::Pty::kEscape);
  ASSERT_TRUE(snap->WaitFor(Msg(49))) << snap->ScreenText();
  snap->SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(snap->WaitExit(), 0);
  EXPECT_EQ(Machine::Read(m.C("SAVE/NOMEINST.DAT")), Crlf({"1 Office", "7 Pending App"}));
  EXPECT_EQ(Machine::Read(m.C("SAVE/APP.009")), Crlf({"PENDING.EXE"}));
  for (const char* left : {"TEMP.DAT", "APP.007", "APP.008"})
    EXPECT_FALSE(fs::exists(m.C(std::string("SAVE/") + left))) << left;
}

}  // namespace
