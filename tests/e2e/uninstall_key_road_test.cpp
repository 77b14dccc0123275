// The list's own-uninstaller key in a terminal: an installation recorded by
// sveltix --install whose registry result names, in an Uninstall key, a host
// script of the test's own as the application's uninstaller. The key asks
// for the silent flag, confirms as the removal letter does, runs the script
// and then removes what it left; an installation without a usable entry
// shows no such key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "tests/e2e/run_program.h"

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

const std::string kHead =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
const std::string kBefore = kHead + "[Software\\\\Vendor] 1700000000\n\"Shared\"=\"1\"\n";
std::string Installed(const std::string& uninstallString) {
  return kBefore + "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Paint] "
                   "1700000100\n\"UninstallString\"=\"" + uninstallString + "\"\n";
}
const char kOffer[] = "U = its own uninstaller first, then the removal";

class UninstallKeyRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::SveltixPath().empty() || e2e::EraserPath().empty())
      GTEST_SKIP() << "the programs are not built";
    m_ = eraser_e2e::CommandMachine({"[Registro]", "SYSREG=system.reg"});
    Machine::Write(Reg(), kBefore);
  }
  fs::path Reg() const { return m_->Top() / "prefix" / "system.reg"; }
  fs::path Marker() const { return m_->Top() / "uninstaller-ran"; }

  // Installs Paint: C:\APP\PAINT.EXE and C:\APP\UNINST.SH, whose body is
  // tail after it has noted its words, taken PAINT.EXE and put the
  // registry back as it was; the registry entry names uninstallString
  // (empty: no entry at all).
  // With more files, a list longer than its page.
  void InstallPaint(const std::string& tail, const std::string& uninstallString, int moreFiles = 0) {
    const fs::path installed = m_->Top() / "installed.reg", before = m_->Top() / "before.reg";
    Machine::Write(installed, uninstallString.empty() ? kBefore : Installed(uninstallString));
    Machine::Write(before, kBefore);
    const fs::path uninstaller = m_->C("APP/UNINST.SH"), setup = m_->Top() / "setup.sh";
    Machine::Write(setup, "#!/bin/sh\nset -e\necho paint > '" + m_->C("APP/PAINT.EXE").string() +
                              "'\nfor i in $(seq " + std::to_string(moreFiles) + "); do echo $i > '" +
                              m_->C("APP").string() + "'/F$i.DAT; done\ncat > '" + uninstaller.string() + "' <<'END'\n#!/bin/sh\necho \"$@\" > '" +
                              Marker().string() + "'\nrm '" + m_->C("APP/PAINT.EXE").string() +
                              "'\ncp '" + before.string() + "' '" + Reg().string() + "'\n" + tail +
                              "\nEND\nchmod 755 '" + uninstaller.string() + "'\ncp '" +
                              installed.string() + "' '" + Reg().string() + "'\n");
    ::chmod(setup.c_str(), 0755);
    const eraser_e2e::Outcome o =
        eraser_e2e::RunProgram(*m_, "sveltix", {"--install", "Paint 3", setup.string()});
    ASSERT_EQ(o.status, 0) << eraser_e2e::Show(o);
  }

  // Purgr17 up to the list of the one installation.
  std::unique_ptr<e2e::Pty> OpenList() {
    auto p = m_->Start("Purgr17");
    EXPECT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor("1 Paint 3")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
    return p;
  }

  static void Quit(e2e::Pty& p) {
    ASSERT_TRUE(p.WaitFor(Msg(41), 30s)) << p.ScreenText();
    p.SendText("q");
    ASSERT_TRUE(p.WaitFor(Msg(49))) << p.ScreenText();
    p.SendText(" ");
    EXPECT_EQ(p.WaitExit(), 0) << p.ScreenText();
  }

  std::unique_ptr<Machine> m_;
};

TEST_F(UninstallKeyRoad, TheKeyRunsTheOwnUninstallerWithTheFlagGivenThenRemovesWhatItLeft) {
  const struct {
    const char* what;
    std::string tail, flag, words;
    int moreFiles;
    const char* says;
    bool removed;
  } cases[] = {
      {"ends, a full page", "exit 0", "/S", "/S\n", 20, "The uninstaller: ended (0), Wine ", true},
      {"fails, no flag", "exit 4", "", "\n", 0, "The uninstaller: failed (4), Wine ", true},
      {"Ctrl-C", "kill -INT $PPID; sleep 20", "/S", "/S\n", 0, "Stopped: nothing is removed.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallPaint(c.tail, "C:\\\\APP\\\\UNINST.SH", c.moreFiles));
    auto p = OpenList();
    ASSERT_TRUE(p->WaitFor(kOffer)) << p->ScreenText();
    // The page's first line stays in view above the offer.
    EXPECT_NE(p->ScreenText().find("\u2551<40> "), std::string::npos) << p->ScreenText();
    p->SendText("u");
    ASSERT_TRUE(p->WaitFor("Silent flag (Enter for none):")) << p->ScreenText();
    p->SendText(c.flag);
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(42))) << p->ScreenText();
    p->SendText("y");
    ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
    EXPECT_FALSE(fs::exists(Marker()));  // nothing runs before the last key
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor("Waiting for the uninstaller and for Wine:")) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor(c.says, 30s)) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor(Msg(46))) << p->ScreenText();
    EXPECT_EQ(Machine::Read(Marker()), c.words);
    p->SendText(" ");
    ASSERT_NO_FATAL_FAILURE(Quit(*p));
    EXPECT_FALSE(fs::exists(m_->C("APP/PAINT.EXE")));
    EXPECT_EQ(fs::exists(m_->C("APP/UNINST.SH")), !c.removed);
    EXPECT_EQ(fs::exists(m_->A("UNINST.SH")), c.removed);
    EXPECT_EQ(fs::exists(m_->C("SAVE/NOMEINST.DAT")), !c.removed);
    EXPECT_EQ(Machine::Read(Reg()), kBefore);
  }
}

TEST_F(UninstallKeyRoad, NoUsableEntryNoKey) {
  const struct {
    const char* what;
    std::string uninstallString;
  } cases[] = {
      {"no entry", ""},
      {"the host's root", "Z:\\\\bin\\\\sh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_NO_FATAL_FAILURE(InstallPaint("exit 0", c.uninstallString));
    auto p = OpenList();
    EXPECT_EQ(p->ScreenText().find(kOffer), std::string::npos) << p->ScreenText();
    // The letter is no key here: the list ends as with any other letter,
    // and nothing runs.
    p->SendText("u");
    ASSERT_NO_FATAL_FAILURE(Quit(*p));
    EXPECT_FALSE(fs::exists(Marker()));
    EXPECT_TRUE(fs::exists(m_->C("APP/PAINT.EXE")));
  }
}

// After the uninstaller, before the removal: what it took and what it left,
// item by item and counted; past the configured wait it is stopped, and the
// removal of what it left goes on.
TEST_F(UninstallKeyRoad, TheResultNamesWhatItTookAndLeftAndTheWaitStopsIt) {
  const struct {
    const char* what;
    std::vector<std::string> settings;
    std::string tail;
    const char* wait;
    const char* says;
  } cases[] = {
      {"ends", {}, "exit 0", "It is stopped after 30 minutes.",
       "The uninstaller: ended (0), Wine "},
      {"past the wait", {"[AttesaDisinstallatore]", "2s"}, "sleep 30",
       "It is stopped after 2 seconds.",
       "The uninstaller: timed-out (-), Wine "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> settings{"[Registro]", "SYSREG=system.reg"};
    settings.insert(settings.end(), c.settings.begin(), c.settings.end());
    m_ = eraser_e2e::CommandMachine(settings);
    Machine::Write(Reg(), kBefore);
    ASSERT_NO_FATAL_FAILURE(InstallPaint(c.tail, "C:\\\\APP\\\\UNINST.SH"));
    auto p = OpenList();
    ASSERT_TRUE(p->WaitFor(kOffer)) << p->ScreenText();
    p->SendText("u");
    ASSERT_TRUE(p->WaitFor("Silent flag (Enter for none):")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(42))) << p->ScreenText();
    p->SendText("y");
    ASSERT_TRUE(p->WaitFor(Msg(63))) << p->ScreenText();
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor(c.wait)) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor(c.says, 30s)) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor(Msg(46))) << p->ScreenText();
    // It took PAINT.EXE and put the registry back (the Uninstall entry's key
    // and the four above it); it left itself. The items past the page come
    // into view with End.
    const std::string page = p->ScreenText();
    EXPECT_NE(page.find("It took: 6 (file 1, registry key 5)"), std::string::npos) << page;
    EXPECT_NE(page.find("It left: 1 (file 1)"), std::string::npos) << page;
    EXPECT_NE(page.find("  file C:\\APP\\PAINT.EXE"), std::string::npos) << page;
    // A key too long for the line keeps its end.
    EXPECT_NE(page.find("  registry key ...CAL_MACHINE\\Software\\Microsoft "), std::string::npos)
        << page;
    p->SendKey(e2e::Pty::kEnd);
    ASSERT_TRUE(p->WaitFor("  file C:\\APP\\UNINST.SH")) << p->ScreenText();
    EXPECT_NE(p->ScreenText().find("\\Uninstall\\Paint "), std::string::npos) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor(Msg(46))) << p->ScreenText();
    p->SendText(" ");
    ASSERT_NO_FATAL_FAILURE(Quit(*p));
    EXPECT_TRUE(fs::exists(m_->A("UNINST.SH")));
    EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));
  }
}

}  // namespace
