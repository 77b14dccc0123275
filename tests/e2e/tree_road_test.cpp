// The road with a watched tree, both real programs in a terminal: an
// installer makes a folder tree under C:\Program Files, adds a file to a
// folder that was there, changes a file; the eraser lists it all and moves
// the new files to A: with their folders, leaving the changed file and a
// file that the user made later.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <chrono>
#include <string>

#include "tests/e2e/eraser_machine.h"

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::EntryLine;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

TEST(TreeRoad, AnApplicationsFolderTreeIsFoundListedAndRemovedWithItsStructure) {
  if (e2e::EraserPath().empty()) GTEST_SKIP() << "the eraser is not built";
  if (e2e::SveltixPath().empty()) GTEST_SKIP() << "sveltix is not built";
  Machine m;
  m.Install(e2e::SveltixPath(), "sveltix");
  Machine::Write(
      m.C("PROG/UNINSTAL.INI"),
      Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS",
            "[RichiestaNome]", "nonchiesto", "[NomiFile]", "INI files: 1", "Directories:    1",
            "WIN", "C:\\APP", "APP", "[Alberi]", "PROGF = C:\\Program Files"}));
  Machine::Write(m.C("WINDOWS/WIN.INI"), "[windows]\r\n");
  Machine::Write(m.C("Program Files/Common/shared.dll"), "shared before");
  Machine::Write(m.C("Program Files/Common/config.ini"), "volume=1\r\n");

  auto p = m.Start("sveltix");
  ASSERT_TRUE(p->WaitFor(Msg(7))) << p->ScreenText();
  p->SendText("G");
  ASSERT_TRUE(p->WaitFor(Msg(31))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(10))) << p->ScreenText();
  p->SendText("Demo");
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(46), 30s)) << p->ScreenText();
  ASSERT_TRUE(fs::exists(m.C("SAVE/PROGF.001")));

  // The installer: a folder with two levels of subfolders, a hidden file, a
  // file in a folder that was there, a changed file.
  const std::string exe(3000, 'E'), core(70000, 'C');
  Machine::Write(m.C("Program Files/Demo/demo.exe"), exe);
  Machine::Write(m.C("Program Files/Demo/.state"), "hidden");
  ASSERT_EQ(setxattr(m.C("Program Files/Demo/.state").c_str(), "user.DOSATTRIB", "0x2", 3, 0), 0);
  Machine::Write(m.C("Program Files/Demo/lib/core.dll"), core);
  Machine::Write(m.C("Program Files/Demo/lib/plugins/p1.dll"), "plugin one");
  Machine::Write(m.C("Program Files/Common/added.dll"), "added");
  Machine::Write(m.C("Program Files/Common/config.ini"), "volume=11\r\n");

  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(34), 30s)) << p->ScreenText();
  ASSERT_EQ(Machine::Read(m.C("SAVE/NOMEINST.DAT")), Crlf({"1 Demo"}));
  EXPECT_TRUE(fs::exists(m.C("SAVE/PROGF.003")));
  EXPECT_FALSE(fs::exists(m.C("SAVE/PROGF.001")));

  // The user makes a file of their own in the new folder before the removal.
  Machine::Write(m.C("Program Files/Demo/lib/mine.txt"), "my notes");

  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("1 Demo")) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
  // Scrolls down line by line until the text shows.
  auto scrollTo = [&](const std::string& text) {
    for (int i = 0; i < 30; ++i) {
      if (p->WaitFor(text, 300ms)) return true;
      p->SendKey(e2e::Pty::kDown);
    }
    return false;
  };
  for (const std::string& line :
       {std::string("C:\\Program Files\\Common 1 file, 5 bytes"), EntryLine("added.dll", 5),
        std::string("C:\\Program Files\\Demo [new] 2 files, 3.006 bytes"), EntryLine(".state", 6),
        EntryLine("demo.exe", 3000), std::string("...\\Demo\\lib [new] 1 file, 70.000 bytes"),
        EntryLine("core.dll", 70000), std::string("...\\Demo\\lib\\plugins [new] 1 file, 10 bytes"),
        EntryLine("p1.dll", 10), std::string("TOT:      73.021 bytes."),
        std::string("Changed by the installation (left in place):"),
        std::string("C:\\Program Files\\Common 1 file, 11 bytes"), EntryLine("config.ini", 11)})
    EXPECT_TRUE(scrollTo(line)) << line << "\n" << p->ScreenText();

  p->SendText("R");
  ASSERT_TRUE(p->WaitFor(Msg(42))) << p->ScreenText();
  p->SendText("Y");
  ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("Folder kept, it holds other files:", 30s)) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(41), 30s)) << p->ScreenText();
  p->SendText("Q");
  ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(p->WaitExit(), 0);

  // Everything new is on A: with its bytes, in the installation's folder,
  // with the structure it had.
  const fs::path onA = m.A("INST001/PROGF");
  EXPECT_EQ(Machine::Read(onA / "Demo/demo.exe"), exe);
  EXPECT_EQ(Machine::Read(onA / "Demo/.state"), "hidden");
  EXPECT_EQ(Machine::Read(onA / "Demo/lib/core.dll"), core);
  EXPECT_EQ(Machine::Read(onA / "Demo/lib/plugins/p1.dll"), "plugin one");
  EXPECT_EQ(Machine::Read(onA / "Common/added.dll"), "added");
  EXPECT_FALSE(fs::exists(onA / "Common/config.ini"));
  // The new folders are gone, but the one that holds the user's file stays
  // with it (and so does the folder above it).
  EXPECT_FALSE(fs::exists(m.C("Program Files/Demo/lib/plugins")));
  EXPECT_FALSE(fs::exists(m.C("Program Files/Demo/demo.exe")));
  EXPECT_FALSE(fs::exists(m.C("Program Files/Demo/lib/core.dll")));
  EXPECT_EQ(Machine::Read(m.C("Program Files/Demo/lib/mine.txt")), "my notes");
  EXPECT_FALSE(fs::exists(m.C("Program Files/Common/added.dll")));
  // The changed file and what was there before are untouched.
  EXPECT_EQ(Machine::Read(m.C("Program Files/Common/config.ini")), "volume=11\r\n");
  EXPECT_EQ(Machine::Read(m.C("Program Files/Common/shared.dll")), "shared before");
  EXPECT_FALSE(fs::exists(m.C("SAVE/PROGF.003")));
  EXPECT_FALSE(fs::exists(m.C("SAVE/NOMEINST.DAT")));
}

}  // namespace
