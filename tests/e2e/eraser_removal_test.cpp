// The eraser Purgr17 in a pseudo-terminal: menu, browser, removal to the
// diskette, forgetting records, and the diskette missing, full or holding
// the file already.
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

std::string Bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7) % 53);
  return s;
}

class EraserE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::EraserPath().empty()) GTEST_SKIP() << "the eraser is not built";
    m_ = std::make_unique<Machine>();
    a_ = Bytes(20000, 'a');
    b_ = Bytes(1500, 'b');
    Machine::Write(m_->C("APP/A.EXE"), a_);
    Machine::Write(m_->C("APP/B.DLL"), b_);
    Machine::Write(m_->C("APP/O.EXE"), "office");
    Machine::Write(m_->C("SAVE/APP.003"), Crlf({"O.EXE"}));
    Machine::Write(m_->C("SAVE/APP.006"), Crlf({"A.EXE", "B.DLL"}));
    Machine::Write(m_->C("SAVE/WIN.004"), "[windows]\r\n");
    Machine::Write(m_->C("SAVE/WIN.006"), "[windows]\r\n!run=a.exe\r\n");
    Machine::Write(m_->C("SAVE/NOMEINST.DAT"), Crlf({"1 Office", "4 Tools"}));
  }
  std::string Index() { return Machine::Read(m_->C("SAVE/NOMEINST.DAT")); }

  // Starts the eraser and chooses the second installation (Tools); the
  // browser's prompt is shown when it returns.
  std::unique_ptr<e2e::Pty> OpenTools() {
    auto p = m_->Start("Purgr17");
    EXPECT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor("4 Tools")) << p->ScreenText();
    p->SendKey(e2e::Pty::kDown);
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
    return p;
  }
  // Asks for the removal: the removal letter, yes, and a key at message 63.
  static void ConfirmRemoval(e2e::Pty& p) {
    p.SendText("r");
    ASSERT_TRUE(p.WaitFor(Msg(42))) << p.ScreenText();
    p.SendText("y");
    ASSERT_TRUE(p.WaitFor(Msg(63))) << p.ScreenText();
    p.SendKey(e2e::Pty::kEnter);
  }
  static void Quit(e2e::Pty& p) {
    ASSERT_TRUE(p.WaitFor(Msg(41), 20s)) << p.ScreenText();
    p.SendText("q");
    ASSERT_TRUE(p.WaitFor(Msg(49))) << p.ScreenText();
    p.SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p.WaitExit(), 0);
  }

  std::unique_ptr<Machine> m_;
  std::string a_, b_;
};

TEST_F(EraserE2e, MenuBrowserRemovalThenForgetting) {
  auto p = m_->Start("Purgr17");
  ASSERT_TRUE(p->WaitFor("VERSIONE 1.7")) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("C:\\SAVE"));
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(48) + "    (C:\\SAVE)")) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor("1 Office"));
  ASSERT_TRUE(p->WaitFor("4 Tools"));
  RecordProperty("menu", p->ScreenText());
  p->SendKey(e2e::Pty::kDown);
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("Tasti cursore per scorrere la lista"));
  EXPECT_TRUE(p->WaitFor(FileLine("C:\\APP\\A.EXE", 20000))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(FileLine("C:\\APP\\B.DLL", 1500))) << p->ScreenText();
  RecordProperty("browser", p->ScreenText());
  // The total and the INI copies are further down the list: scroll to them.
  for (int i = 0; i < 8; ++i) p->SendKey(e2e::Pty::kDown);
  EXPECT_TRUE(p->WaitFor("C:\\SAVE\\WIN.006")) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("TOT:      21.500 bytes.")) << p->ScreenText();
  EXPECT_TRUE(p->WaitGone("C:\\APP\\A.EXE")) << "scrolled off\n" << p->ScreenText();

  ConfirmRemoval(*p);
  ASSERT_TRUE(p->WaitFor(Msg(41), 20s)) << p->ScreenText();
  EXPECT_EQ(Machine::Read(m_->A("A.EXE")), a_);
  EXPECT_EQ(Machine::Read(m_->A("B.DLL")), b_);
  EXPECT_EQ(Machine::Read(m_->A("WIN.006")), "[windows]\r\n!run=a.exe\r\n");
  EXPECT_TRUE(fs::exists(m_->A("WIN.004")));
  EXPECT_FALSE(fs::exists(m_->C("APP/A.EXE")));
  EXPECT_FALSE(fs::exists(m_->C("APP/B.DLL")));
  for (const char* f : {"APP.006", "WIN.004", "WIN.006", "TEMP.DAT"})
    EXPECT_FALSE(fs::exists(m_->C(std::string("SAVE/") + f))) << f;
  EXPECT_EQ(Index(), Crlf({"1 Office"}));

  // Another installation: Office; leave its list and forget its records.
  p->SendText("a");
  ASSERT_TRUE(p->WaitFor(Msg(48))) << p->ScreenText();
  EXPECT_TRUE(p->WaitGone("4 Tools")) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(FileLine("C:\\APP\\O.EXE", 6))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(41))) << p->ScreenText();
  p->SendText("f");
  ASSERT_TRUE(p->WaitFor(Msg(50))) << p->ScreenText();
  p->SendText("y");
  // The index is gone with its only line: the next pass ends with 47.
  ASSERT_TRUE(p->WaitFor(Msg(47))) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(49))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(p->WaitExit(), 0);
  EXPECT_FALSE(fs::exists(m_->C("SAVE/APP.003")));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));
  EXPECT_EQ(Machine::Read(m_->C("APP/O.EXE")), "office");  // forgetting leaves the files
}

TEST_F(EraserE2e, NoDisketteThenADisketteInserted) {
  const fs::path drive = m_->Top() / "later";
  m_->MapA(drive);
  auto p = OpenTools();
  ConfirmRemoval(*p);
  ASSERT_TRUE(p->WaitFor("err152")) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
  EXPECT_TRUE(fs::exists(m_->C("APP/A.EXE")));
  fs::create_directories(drive);  // the diskette goes in
  p->SendKey(e2e::Pty::kEnter);
  Quit(*p);
  EXPECT_EQ(Machine::Read(drive / "A.EXE"), a_);
  EXPECT_EQ(Machine::Read(drive / "B.DLL"), b_);
  EXPECT_EQ(Index(), Crlf({"1 Office"}));
}

TEST_F(EraserE2e, AFullDisketteThenEscapeLosesNothing) {
  std::string reason;
  if (!m_->MountFullSizeDiskette(reason)) GTEST_SKIP() << reason;
  const std::string big = Bytes(1600 * 1024, 'z');
  Machine::Write(m_->C("APP/A.EXE"), big);
  auto p = OpenTools();
  ConfirmRemoval(*p);
  ASSERT_TRUE(p->WaitFor("err101", 20s)) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(75))) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEscape);
  Quit(*p);
  EXPECT_FALSE(fs::exists(m_->A("A.EXE"))) << "no partial file on the diskette";
  EXPECT_EQ(Machine::Read(m_->C("APP/A.EXE")), big);
  EXPECT_EQ(Machine::Read(m_->C("APP/B.DLL")), b_);
  EXPECT_TRUE(fs::exists(m_->C("SAVE/APP.006")));
  EXPECT_EQ(Index(), Crlf({"1 Office", "4 Tools"}));
}

TEST_F(EraserE2e, ATargetThatExistsThenEscape) {
  Machine::Write(m_->A("A.EXE"), "older");
  auto p = OpenTools();
  ConfirmRemoval(*p);
  ASSERT_TRUE(p->WaitFor("err254")) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEscape);
  Quit(*p);
  EXPECT_EQ(Machine::Read(m_->A("A.EXE")), "older");
  EXPECT_EQ(Machine::Read(m_->C("APP/A.EXE")), a_);
  EXPECT_EQ(Index(), Crlf({"1 Office", "4 Tools"}));
}

// A file whose path passes 255 characters: Purgr17 says it is there but
// cannot be moved, moves the rest, and keeps the installation's record of it
// (and its index line) for as long as the file stays on disk.
TEST_F(EraserE2e, AFileThatCannotBeMovedIsShownAndStaysRecorded) {
  const std::string name(250, 'L');  // C:\APP\ and the name: 257 characters
  Machine::Write(m_->C("APP/" + name), "long");
  Machine::Write(m_->C("SAVE/APP.006"), Crlf({"A.EXE", name}));
  // The path column: the drive, "\...\" and the start of the name.
  const std::string tooLong = "C:\\...\\" + std::string(23, 'L') + " ! path too long";
  auto p = OpenTools();
  EXPECT_TRUE(p->WaitFor(FileLine("C:\\APP\\A.EXE", 20000))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(tooLong)) << p->ScreenText();
  ConfirmRemoval(*p);
  ASSERT_TRUE(p->WaitFor(Msg(41), 20s)) << p->ScreenText();
  EXPECT_EQ(Machine::Read(m_->A("A.EXE")), a_);
  EXPECT_EQ(Machine::Read(m_->C("APP/" + name)), "long");
  EXPECT_EQ(Machine::Read(m_->C("SAVE/APP.006")), Crlf({name}));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/WIN.006")));
  EXPECT_EQ(Index(), Crlf({"1 Office", "4 Tools"}));

  // The installation is still offered, with what it left.
  p->SendText("a");
  ASSERT_TRUE(p->WaitFor("4 Tools")) << p->ScreenText();
  p->SendKey(e2e::Pty::kDown);
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(tooLong)) << p->ScreenText();
  EXPECT_EQ(p->ScreenText().find("A.EXE"), std::string::npos) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  Quit(*p);
}

// The help's own lines stay in view, its first line at the top of the
// frame, until the key that ends it.
TEST_F(EraserE2e, HelpThenAKeyEnds) {
  auto p = m_->Start("Purgr17", {"/h"});
  ASSERT_TRUE(p->WaitFor("Sintassi: ERASER [source dir]")) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("If parameter is omitted, it will be read form UNINSTAL.INI file."));
  EXPECT_TRUE(p->WaitFor("ERASER /R: puts the files")) << p->ScreenText();
  EXPECT_NE(p->RowText(3).find("ERASER 1.7"), std::string::npos) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(p->WaitExit(), 0);
}

}  // namespace
