// The list of an installation with a watched tree, both real programs in a
// terminal: an installer adds files deep in a folder tree; in the eraser's
// list "/" finds a text, "n" finds it again, Home, End, PgUp and PgDn move.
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

// An installation recorded with sveltix, its folders deep under C:\Program
// Files; the eraser started on it, its list shown.
class ListKeys : public ::testing::Test {
 protected:
  std::unique_ptr<e2e::Pty> ShowList() {
    m.Install(e2e::SveltixPath(), "sveltix");
    Machine::Write(m.C("PROG/UNINSTAL.INI"),
                   Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS",
                         "[RichiestaNome]", "nonchiesto", "[NomiFile]", "INI files: 1",
                         "Directories:    1", "WIN", "C:\\APP", "APP", "[Alberi]",
                         "PROGF = C:\\Program Files"}));
    Machine::Write(m.C("WINDOWS/WIN.INI"), "[windows]\r\n");
    fs::create_directories(m.C("Program Files"));
    auto s = m.Start("sveltix");
    EXPECT_TRUE(s->WaitFor(Msg(7))) << s->ScreenText();
    s->SendText("G");
    EXPECT_TRUE(s->WaitFor(Msg(31))) << s->ScreenText();
    s->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(s->WaitFor(Msg(10))) << s->ScreenText();
    s->SendText("Demo");
    s->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(s->WaitFor(Msg(46), 30s)) << s->ScreenText();
    // Twelve folders, each with a file, the last two with names of their own.
    for (int i = 1; i <= 12; ++i) {
      const std::string folder = "Program Files/Vendor Name/Product Suite/Module " + std::to_string(i);
      Machine::Write(m.C(folder + "/data" + std::to_string(i) + ".bin"), std::string(i, 'x'));
    }
    Machine::Write(m.C("Program Files/Vendor Name/Product Suite/Module 12/Needle.dll"), "n");
    s->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(s->WaitFor(Msg(32))) << s->ScreenText();
    s->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(s->WaitFor(Msg(34), 30s)) << s->ScreenText();
    s->SendKey(e2e::Pty::kEnter);  // on to the eraser
    EXPECT_TRUE(s->WaitFor("1 Demo")) << s->ScreenText();
    s->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(s->WaitFor(Msg(35))) << s->ScreenText();
    return s;
  }
  Machine m;
};

TEST_F(ListKeys, FindMovesToTheLineHoldingTheTextAndTheKeysMoveThroughTheList) {
  if (e2e::EraserPath().empty()) GTEST_SKIP() << "the eraser is not built";
  if (e2e::SveltixPath().empty()) GTEST_SKIP() << "sveltix is not built";
  auto p = ShowList();
  ASSERT_TRUE(p->WaitFor("/ find  n next")) << p->ScreenText();
  EXPECT_FALSE(p->Find("Needle.dll")) << p->ScreenText();

  p->SendText("/");
  ASSERT_TRUE(p->WaitFor("Find:")) << p->ScreenText();
  p->SendText("NEEDLE");
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("Needle.dll")) << p->ScreenText();
  // The found line is the first one shown, under the box's top.
  const auto at = p->Find("Needle.dll");
  ASSERT_TRUE(at);
  const int top = at->second;
  EXPECT_NE(p->RowText(top - 1).find("\u2500"), std::string::npos) << p->ScreenText();

  p->SendText("/");
  ASSERT_TRUE(p->WaitFor("Find:")) << p->ScreenText();
  p->SendText("module 1");  // Module 1, 10, 11 and 12 hold it
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("Module 1 ")) << p->ScreenText();
  p->SendText("n");
  ASSERT_TRUE(p->WaitGone("data1.bin")) << p->ScreenText();
  EXPECT_NE(p->RowText(top).find("Module 10 "), std::string::npos) << p->ScreenText();

  p->SendText("/");
  p->SendText("nowhere");
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("Not found: nowhere")) << p->ScreenText();

  p->SendKey(e2e::Pty::kEnd);
  ASSERT_TRUE(p->WaitFor("----------")) << p->ScreenText();
  p->SendKey(e2e::Pty::kHome);
  ASSERT_TRUE(p->WaitFor(Msg(40))) << p->ScreenText();
  p->SendKey(e2e::Pty::kPageDown);
  ASSERT_TRUE(p->WaitGone(Msg(40))) << p->ScreenText();
  p->SendKey(e2e::Pty::kPageUp);
  ASSERT_TRUE(p->WaitFor(Msg(40))) << p->ScreenText();

  // The keep letter still leaves the list.
  p->SendText("K");
  ASSERT_TRUE(p->WaitFor(Msg(41))) << p->ScreenText();
  p->SendText("Q");
  ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(p->WaitExit(), 0);
}

}  // namespace
