// The road of a reversible removal, Purgr17 in a pseudo-terminal with
// [Ripristino] "si" and [RigheIni] "togli": the removal leaves WIN.INI with
// the bytes it had before the installation; Purgr17 /R brings every file,
// folder, record and INI line back and the installation into the menu
// again; twice over; and a put-back where one file's place is taken.
#include <gtest/gtest.h>

#include <map>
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

// The after run's copy of WIN.INI, its new lines marked.
std::string MarkedIni() {
  return Crlf({"[windows]", "load=", "!run=C:\\APP\\A.EXE", "[fonts]", "Arial=ARIAL.FON", "![Tools]",
               "!Color=1"});
}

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
    Machine::Write(m_->C("SAVE/WIN.006"), MarkedIni());
    Machine::Write(m_->C("WINDOWS/WIN.INI"), kAfterIni);
    Machine::Write(m_->C("SAVE/NOMEINST.DAT"), Crlf({"1 Office", "4 Tools"}));
  }

  std::string Read(const fs::path& p) { return Machine::Read(p); }
  // Every regular file below a folder, by its name relative to it.
  static std::map<std::string, std::string> Files(const fs::path& dir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) files[fs::relative(it->path(), dir).string()] = Machine::Read(it->path());
    return files;
  }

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

// Without [Ripristino] and [RigheIni] the removal is what it always was: the
// files and INI copies in A:'s root (a tree's files in its folder), the
// records deleted, WIN.INI untouched, and nothing else written anywhere.
TEST_F(PutBackRoad, WithoutTheNewSectionsTheRemovalIsWhatItWas) {
  const std::string config = Read(m_->C("PROG/UNINSTAL.INI"));
  Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                 config.substr(0, config.find("[Ripristino]")));
  RemoveTools("4 Tools");
  const std::map<std::string, std::string> onA{
      {"A.EXE", a_},
      {"B.DLL", "bbb"},
      {"WIN.004", kBeforeIni},
      {"WIN.006", MarkedIni()},
      {"INST004/PROGF/App/Bin/TOOL.DLL", "tool"},
      {"INST004/PROGF/App/READ ME.TXT", "read me"}};
  EXPECT_EQ(Files(m_->A()), onA);
  EXPECT_EQ(Files(m_->C("SAVE")), (std::map<std::string, std::string>{{"NOMEINST.DAT", Crlf({"1 Office"})}}));
  EXPECT_EQ(Read(m_->C("WINDOWS/WIN.INI")), kAfterIni);
  EXPECT_EQ(Files(m_->C("APP")), (std::map<std::string, std::string>{}));

  auto p = m_->Start("Purgr17", {"/R"});
  ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_TRUE(p->WaitFor(Msg(83))) << "no manifest anywhere\n" << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
  p->SendText(" ");
  EXPECT_EQ(p->WaitExit(), 0);
}

// A diskette that fills up in the middle: the move that does not fit is
// named in the manifest but not on A:, its file whole where it was; with
// room made, the removal goes on, and the put-back brings everything back.
TEST_F(PutBackRoad, AFullDisketteMidRemovalLosesNothing) {
  std::string reason;
  if (!m_->MountFullSizeDiskette(reason)) GTEST_SKIP() << reason;
  // Room for the manifest and the small files, not for A.EXE (40000 bytes).
  Machine::Write(m_->A("FILLER.BIN"), std::string(1440 * 1024 - 24 * 1024, 'F'));
  auto p = m_->Start("Purgr17");
  ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("4 Tools")) << p->ScreenText();
  p->SendKey(e2e::Pty::kDown);
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
  p->SendText("r");
  ASSERT_TRUE(p->WaitFor(Msg(42))) << p->ScreenText();
  p->SendText("y");
  ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
  p->SendText(" ");
  ASSERT_TRUE(p->WaitFor("err101")) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(75))) << p->ScreenText();
  p->Settle();
  const std::string manifest = Read(m_->A("INST004/MANIFEST.DAT"));
  EXPECT_NE(manifest.find("12:C:\\APP\\A.EXE"), std::string::npos) << manifest;
  EXPECT_EQ(Files(m_->A("INST004")), (std::map<std::string, std::string>{{"MANIFEST.DAT", manifest}}))
      << "no partial copy, nothing unnamed";
  EXPECT_EQ(Read(m_->C("APP/A.EXE")), a_);

  fs::remove(m_->A("FILLER.BIN"));
  p->SendText(" ");
  ASSERT_TRUE(p->WaitFor(Msg(41))) << p->ScreenText();
  p->SendText("q");
  ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
  p->SendText(" ");
  EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();
  ExpectRemoved("INST004");
  PutBack("4 Tools");
  ExpectBack("006");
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
