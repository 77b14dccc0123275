// The whole road with both real programs: sveltix's before run, an installer
// played by the test, the after run, sveltix starting Purgr17, and the
// removal of what the installation added.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/eraser_machine.h"

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::FileLine;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

// Both real programs share one pseudo-terminal from the first start to the last exit, since
// sveltix starts the eraser itself. The test waits for a numbered message before answering a
// dialog, plays the installer between the two runs, and at the end compares A: and C: as files on
// the host.
TEST(Road, BeforeRunInstallAfterRunThenTheEraserRemovesIt) {
  if (e2e::EraserPath().empty()) GTEST_SKIP() << "the eraser is not built";
  if (e2e::SveltixPath().empty()) GTEST_SKIP() << "sveltix is not built";
  Machine m;
  m.Install(e2e::SveltixPath(), "sveltix");
  // Exists before the before run lists C:\APP, so it must stay out of the eraser's list and
  // survive the removal.
  Machine::Write(m.C("APP/OLD.EXE"), "was there before");
  const std::string winIni = "[windows]\r\nload=\r\n";
  Machine::Write(m.C("WINDOWS/WIN.INI"), winIni);

  auto p = m.Start("sveltix");
  // Before run: the first use of the save directory, the name dialog.
  ASSERT_TRUE(p->WaitFor(Msg(7))) << p->ScreenText();
  p->SendText("G");
  ASSERT_TRUE(p->WaitFor(Msg(31))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(10))) << p->ScreenText();
  p->SendText("Demo App");
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(46), 30s)) << p->ScreenText();

  // The installer.
  const std::string exe(3000, 'E'), dll(70000, 'D');
  // These changes must come while sveltix waits between its two runs: made earlier they would be
  // part of the before state, made later the after run could miss them.
  Machine::Write(m.C("APP/DEMO.EXE"), exe);
  Machine::Write(m.C("APP/DEMO.DLL"), dll);
  Machine::Write(m.C("WINDOWS/WIN.INI"), winIni + "run=demo.exe\r\n");

  // After run, then the eraser.
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(34), 30s)) << p->ScreenText();
  ASSERT_EQ(Machine::Read(m.C("SAVE/NOMEINST.DAT")), Crlf({"1 Demo App"}));
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("1 Demo App")) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(FileLine("C:\\APP\\DEMO.DLL", 70000))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(FileLine("C:\\APP\\DEMO.EXE", 3000))) << p->ScreenText();
  // Looked for after both new files have appeared; on a list not yet drawn this check would pass
  // for nothing.
  EXPECT_EQ(p->ScreenText().find("OLD.EXE"), std::string::npos);
  for (int i = 0; i < 4; ++i) p->SendKey(e2e::Pty::kDown);
  // 3000 + 70000 = 73000, shown with a dot between the thousands.
  EXPECT_TRUE(p->WaitFor("TOT:      73.000 bytes.")) << p->ScreenText();

  p->SendText("R");
  ASSERT_TRUE(p->WaitFor(Msg(42))) << p->ScreenText();
  p->SendText("Y");
  ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(41), 30s)) << p->ScreenText();
  p->SendText("Q");
  ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(p->WaitExit(), 0);  // the eraser, then sveltix, silently

  EXPECT_EQ(Machine::Read(m.A("DEMO.EXE")), exe);
  EXPECT_EQ(Machine::Read(m.A("DEMO.DLL")), dll);
  EXPECT_FALSE(fs::exists(m.C("APP/DEMO.EXE")));
  EXPECT_FALSE(fs::exists(m.C("APP/DEMO.DLL")));
  EXPECT_EQ(Machine::Read(m.C("APP/OLD.EXE")), "was there before");
  // The copy that the before run took, so it lacks the run= line the installer added.
  EXPECT_EQ(Machine::Read(m.A("WIN.001")), winIni);
  EXPECT_TRUE(fs::exists(m.A("WIN.003")));
  // Demo App was the one recorded installation; its removal leaves no index file at all, not an
  // empty one.
  EXPECT_FALSE(fs::exists(m.C("SAVE/NOMEINST.DAT")));
  EXPECT_FALSE(fs::exists(m.C("SAVE/TEMP.DAT")));
  EXPECT_FALSE(fs::exists(m.C("SAVE/APP.003")));
}

}  // namespace
