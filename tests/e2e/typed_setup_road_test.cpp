// The screen road with [Installatore] "si": at the end of the before run the
// user types the path of the setup program (here a DOS path to a host script
// of the test's own) and Enter; sveltix runs it, waits for it and for Wine,
// makes the after run by itself and starts the eraser. Enter alone goes on
// as a key does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "tests/e2e/eraser_machine.h"

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

class TypedSetupRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::EraserPath().empty() || e2e::SveltixPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_.Install(e2e::SveltixPath(), "sveltix");
    Machine::Write(m_.C("WINDOWS/WIN.INI"), "[windows]\r\n");
    Machine::Write(m_.C("PROG/UNINSTAL.INI"),
                   Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS",
                         "[RichiestaNome]", "nonchiesto", "[NomiFile]", "INI files: 1",
                         "Directories:    1", "WIN", "C:\\APP", "APP", "[Installatore]", "si"}));
    // The setup program writes to its output and error, which must stay
    // off the screen.
    Machine::Write(m_.C("SETUP.SH"), "#!/bin/sh\necho NOISE; echo NOISE >&2\necho paint > '" +
                                         m_.C("APP/PAINT.EXE").string() + "'\nsleep 1\n");
    ::chmod(m_.C("SETUP.SH").c_str(), 0755);
  }

  // From the start to the end of the before run of "Paint 3".
  std::unique_ptr<e2e::Pty> BeforeRun() {
    auto p = m_.Start("sveltix");
    EXPECT_TRUE(p->WaitFor(Msg(7))) << p->ScreenText();
    p->SendText("G");
    EXPECT_TRUE(p->WaitFor(Msg(31))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor(Msg(10))) << p->ScreenText();
    p->SendText("Paint 3");
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor("Enter to go on, or the setup program's path:", 30s)) << p->ScreenText();
    return p;
  }

  Machine m_;
};

TEST_F(TypedSetupRoad, ATypedSetupProgramRunsAndTheAfterRunComesByItself) {
  auto p = BeforeRun();
  p->SendText("C:\\SETUP.SH");
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("Waiting for the setup program and for Wine: C:\\SETUP.SH")) << p->ScreenText();
  // The after run, without a key, then the eraser.
  ASSERT_TRUE(p->WaitFor("The setup program: ended (0), Wine ", 30s)) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(34), 30s)) << p->ScreenText();
  EXPECT_EQ(p->ScreenText().find("NOISE"), std::string::npos) << p->ScreenText();
  EXPECT_EQ(Machine::Read(m_.C("SAVE/NOMEINST.DAT")), Crlf({"1 Paint 3"}));
  EXPECT_EQ(Machine::Read(m_.C("SAVE/APP.003")), Crlf({"PAINT.EXE"}));
}

TEST_F(TypedSetupRoad, EnterAloneGoesOnAsAKeyDoes) {
  auto p = BeforeRun();
  p->SendKey(e2e::Pty::kEnter);
  // The after run's dialog waits for its key, as without the section.
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  EXPECT_FALSE(fs::exists(m_.C("APP/PAINT.EXE")));
  p->SendKey(e2e::Pty::kEscape);
  EXPECT_TRUE(fs::exists(m_.C("SAVE/TEMP.DAT")));
}

}  // namespace
