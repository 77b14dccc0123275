// The road of a reversible removal, Purgr17 in a pseudo-terminal with
// [Ripristino] "si" and [RigheIni] "togli": the removal leaves WIN.INI with
// the bytes it had before the installation; Purgr17 /R brings every file,
// folder, record and INI line back and the installation into the menu
// again; twice over; and a put-back where one file's place is taken.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/eraser_machine.h"

namespace {

using eraser_e2e::Crlf;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

const char kBeforeIni[] = "[windows]\r\nload=\r\n[fonts]\r\nArial=ARIAL.FON\r\n";
const char kAfterIni[] =
    "[windows]\r\nload=\r\nrun=C:\\APP\\A.EXE\r\n[fonts]\r\nArial=ARIAL.FON\r\n[Tools]\r\nColor=1\r\n";

class PutBackRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::EraserPath().empty()) GTEST_SKIP() << "the eraser is not built";
    m_ = std::make_unique<Machine>();
    Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                   Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS",
                         "[RichiestaNome]", "nonchiesto", "[NomiFile]", "INI files: 1",
                         "Directories:    1", "WIN", "C:\\APP", "APP", "[Alberi]", "PROGF=C:\\PROGS",
                         "[Ripristino]", "si",
                         "[RigheIni]", "togli"}));
    a_ = std::string(40000, 'a');
    for (std::size_t i = 0; i < a_.size(); ++i) a_[i] = static_cast<char>('a' + i % 23);
    Machine::Write(m_->C("APP/A.EXE"), a_);
    Machine::Write(m_->C("APP/B.DLL"), "bbb");
    Machine::Write(m_->C("SAVE/APP.006"), Crlf({"A.EXE", "B.DLL"}));
    // A watched tree: a folder with a folder and two files, all new.
    Machine::Write(m_->C("PROGS/App/Bin/TOOL.DLL"), "tool");
    Machine::Write(m_->C("PROGS/App/READ ME.TXT"), "read me");
    Machine::Write(m_->C("PROGS/OLD.TXT"), "there before");
    Machine::Write(m_->C("SAVE/PROGF.006"),
                   Crlf({"N D 0 1767178800.000000000 3 App", "N D 0 1767178800.000000000 7 App\\Bin",
                         "N F 4 1767178800.000000000 16 App\\Bin\\TOOL.DLL",
                         "N F 7 1767178800.000000000 15 App\\READ ME.TXT"}));
    Machine::Write(m_->C("SAVE/WIN.004"), kBeforeIni);
    Machine::Write(m_->C("SAVE/WIN.006"),
                   Crlf({"[windows]", "load=", "!run=C:\\APP\\A.EXE", "[fonts]", "Arial=ARIAL.FON",
                         "![Tools]", "!Color=1"}));
    Machine::Write(m_->C("WINDOWS/WIN.INI"), kAfterIni);
    Machine::Write(m_->C("SAVE/NOMEINST.DAT"), Crlf({"1 Office", "4 Tools"}));
  }

  std::string Read(const fs::path& p) { return Machine::Read(p); }

  // Purgr17: the second installation, removed.
  void RemoveTools(const std::string& line) {
    auto p = m_->Start("Purgr17");
    ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(line)) << p->ScreenText();
    p->SendKey(e2e::Pty::kDown);
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
    p->SendText("r");
    ASSERT_TRUE(p->WaitFor(Msg(42))) << p->ScreenText();
    p->SendText("y");
    ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor(Msg(41))) << p->ScreenText();
    p->SendText("q");
    ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();
  }

  // Purgr17 /R: the one removal on A:, yes. Gives the last screen.
  std::string PutBack(const std::string& line) {
    auto p = m_->Start("Purgr17", {"/R"});
    EXPECT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor(line)) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor(Msg(84))) << p->ScreenText();
    p->SendText("y");
    EXPECT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
    const std::string screen = p->ScreenText();
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();
    return screen;
  }

  void ExpectRemoved(const std::string& folder) {
    EXPECT_EQ(Read(m_->C("WINDOWS/WIN.INI")), kBeforeIni);
    EXPECT_FALSE(fs::exists(m_->C("APP/A.EXE")));
    EXPECT_EQ(Read(m_->A(folder + "/APP/A.EXE")), a_);
    EXPECT_TRUE(fs::exists(m_->A(folder + "/MANIFEST.DAT")));
    EXPECT_EQ(Read(m_->C("SAVE/NOMEINST.DAT")), Crlf({"1 Office"}));
    EXPECT_FALSE(fs::exists(m_->C("PROGS/App"))) << "the tree's new folders go";
    EXPECT_EQ(Read(m_->C("PROGS/OLD.TXT")), "there before");
    EXPECT_EQ(Read(m_->A(folder + "/PROGF/App/Bin/TOOL.DLL")), "tool");
  }

  void ExpectBack(const std::string& records) {
    EXPECT_EQ(Read(m_->C("APP/A.EXE")), a_);
    EXPECT_EQ(Read(m_->C("APP/B.DLL")), "bbb");
    EXPECT_EQ(Read(m_->C("WINDOWS/WIN.INI")), kAfterIni);
    EXPECT_EQ(Read(m_->C("SAVE/APP." + records)), Crlf({"A.EXE", "B.DLL"}));
    EXPECT_EQ(Read(m_->C("PROGS/App/Bin/TOOL.DLL")), "tool");
    EXPECT_EQ(Read(m_->C("PROGS/App/READ ME.TXT")), "read me");
    EXPECT_TRUE(fs::exists(m_->C("SAVE/PROGF." + records)));
    EXPECT_TRUE(fs::is_empty(m_->A())) << "nothing left on A:";
  }

  std::unique_ptr<Machine> m_;
  std::string a_;
};

TEST_F(PutBackRoad, RemovedAndPutBackTwice) {
  RemoveTools("4 Tools");
  ExpectRemoved("INST004");
  PutBack("4 Tools");
  ExpectBack("006");
  EXPECT_EQ(Read(m_->C("SAVE/NOMEINST.DAT")), Crlf({"1 Office", "4 Tools"}));

  RemoveTools("4 Tools");
  ExpectRemoved("INST004");
  PutBack("4 Tools");
  ExpectBack("006");
  EXPECT_EQ(Read(m_->C("SAVE/NOMEINST.DAT")), Crlf({"1 Office", "4 Tools"}));
}

TEST_F(PutBackRoad, ATakenPlaceKeepsItsFileOnA) {
  RemoveTools("4 Tools");
  Machine::Write(m_->C("APP/B.DLL"), "another program's");
  const std::string screen = PutBack("4 Tools");
  EXPECT_NE(screen.find("C:\\APP\\B.DLL"), std::string::npos) << screen;
  EXPECT_EQ(Read(m_->C("APP/A.EXE")), a_);
  EXPECT_EQ(Read(m_->C("APP/B.DLL")), "another program's");
  EXPECT_EQ(Read(m_->A("INST004/APP/B.DLL")), "bbb");
  EXPECT_EQ(Read(m_->C("WINDOWS/WIN.INI")), kAfterIni);
  EXPECT_EQ(Read(m_->C("SAVE/NOMEINST.DAT")), Crlf({"1 Office", "4 Tools"}));
}

TEST_F(PutBackRoad, NothingOnAGivesItsMessage) {
  auto p = m_->Start("Purgr17", {"/R"});
  ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_TRUE(p->WaitFor(Msg(83))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
  p->SendText(" ");
  EXPECT_EQ(p->WaitExit(), 0);
}

}  // namespace
