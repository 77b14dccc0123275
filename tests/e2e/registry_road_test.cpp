// The road with Wine's registry files watched, both real programs in a
// terminal: the installer adds keys and values to system.reg and user.reg
// and changes a value while Wine changes its own keys; the after run waits
// while a wineserver runs on the prefix; the eraser lists what the
// installation did in the registry, takes it out of the live files (every
// other line kept byte for byte) and keeps it on A:; Purgr17 /R puts it back;
// twice over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>

#include "formats/registry.h"
#include "tests/e2e/eraser_machine.h"
#include "tests/support/lock_holder.h"

namespace {

using namespace std::chrono_literals;
using eraser_e2e::Crlf;
using eraser_e2e::Machine;
using eraser_e2e::Msg;
namespace fs = std::filesystem;

const std::string kSystemHead =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n";
const std::string kUserHead =
    "WINE REGISTRY Version 2\n;; All keys relative to "
    "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
const std::string kClassKey =
    "[System\\\\CurrentControlSet\\\\Control\\\\Class\\\\{4D36E968-E325-11CE-BFC1-"
    "08002BE10318}\\\\0000] ";

// A binary value long enough to run on over lines, as Wine writes it.
std::string BlobLine() {
  common::RegistryValue blob{u"Blob", common::kRegBinary, {}};
  for (int i = 0; i < 60; ++i) blob.data += static_cast<char>(i * 7);
  return common::WineValueText(blob) + "\n";
}

const std::string kSystemBefore = kSystemHead +
                                  "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\"
                                  "NetworkCards] 1700000000\n#time=1d0000000000000\n\n"
                                  "[Software\\\\Vendor] 1700000000\n#time=1d0000000000000\n"
                                  "\"Shared\"=\"1\"\n\n" +
                                  kClassKey + "1700000000\n\"DriverDateData\"=hex:f9,f7,90,99\n";

// The installer's keys and values, and Wine's own changes around them.
std::string SystemAfter() {
  return kSystemHead +
         "[Software\\\\Demo] 1700000100\n#time=1d0000000000002\n" + BlobLine() +
         "\"Path\"=str(2):\"%ProgramFiles%\\\\Demo\"\n\n"
         "[Software\\\\Demo\\\\Plugins] 1700000100\n\"Count\"=dword:00000003\n\n"
         "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\NetworkCards] "
         "1700000200\n#time=1d0000000000009\n\n"
         "[Software\\\\Vendor] 1700000000\n#time=1d0000000000000\n"
         "\"Added\"=\"yes\"\n\"Shared\"=\"2\"\n\n" +
         kClassKey + "1700000200\n\"DriverDateData\"=hex:aa,bb,cc,dd\n";
}

// The after file once the installation's part is out: Wine's own changes
// stay, every other line as it was.
const std::string kSystemRemoved = kSystemHead +
                                   "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\"
                                   "NetworkCards] 1700000200\n#time=1d0000000000009\n\n"
                                   "[Software\\\\Vendor] 1700000000\n#time=1d0000000000000\n"
                                   "\"Shared\"=\"1\"\n\n" +
                                   kClassKey +
                                   "1700000200\n\"DriverDateData\"=hex:aa,bb,cc,dd\n";

const std::string kUserBefore = kUserHead + "[Software\\\\Wine\\\\Fonts] 1700000000\n\"Cache\"=\"1\"\n";
const std::string kUserAfter = kUserHead +
                               "[Software\\\\Demo\\\\Settings] 1700000100\n\"Lang\"=\"it\"\n\n"
                               "[Software\\\\Wine\\\\Fonts] 1700000200\n\"Cache\"=\"2\"\n";
const std::string kUserRemoved =
    kUserHead + "[Software\\\\Wine\\\\Fonts] 1700000200\n\"Cache\"=\"2\"\n";

// The same keys and values, whatever the lines look like.
void ExpectSameRegistry(const std::string& want, const std::string& got) {
  common::RegistryFile a, b;
  ASSERT_FALSE(common::ParseRegistry(want, a));
  ASSERT_FALSE(common::ParseRegistry(got, b)) << got;
  EXPECT_TRUE(common::CompareRegistry(a, b, {}).empty()) << got;
  EXPECT_TRUE(common::CompareRegistry(b, a, {}).empty()) << got;
}

class RegistryRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::EraserPath().empty()) GTEST_SKIP() << "the eraser is not built";
    if (e2e::SveltixPath().empty()) GTEST_SKIP() << "sveltix is not built";
    m_ = std::make_unique<Machine>();
    m_->Install(e2e::SveltixPath(), "sveltix");
    Machine::Write(m_->C("PROG/UNINSTAL.INI"),
                   Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS",
                         "[RichiestaNome]", "nonchiesto", "[NomiFile]", "INI files: 0",
                         "Directories:    1", "C:\\APP", "APP", "[Registro]", "SYSREG=system.reg",
                         "UTREG = user.reg", "[Ripristino]", "si"}));
    Machine::Write(Prefix("system.reg"), kSystemBefore);
    Machine::Write(Prefix("user.reg"), kUserBefore);
  }
  fs::path Prefix(const std::string& name) const { return m_->Top() / "prefix" / name; }
  std::string Read(const fs::path& p) const { return Machine::Read(p); }

  // Purgr17: the one installation, removed.
  void Remove() {
    auto p = m_->Start("Purgr17");
    ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("1 Demo")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    RemoveShown(*p);
  }
  // From the list on: the removal letter, yes, a key, quit.
  void RemoveShown(e2e::Pty& p) {
    ASSERT_TRUE(p.WaitFor(Msg(35))) << p.ScreenText();
    p.SendText("r");
    ASSERT_TRUE(p.WaitFor(Msg(42))) << p.ScreenText();
    p.SendText("y");
    ASSERT_TRUE(p.WaitFor(Msg(63))) << p.ScreenText();
    p.SendText(" ");
    ASSERT_TRUE(p.WaitFor(Msg(41), 30s)) << p.ScreenText();
    p.SendText("q");
    ASSERT_TRUE(p.WaitFor(Msg(49))) << p.ScreenText();
    p.SendText(" ");
    EXPECT_EQ(p.WaitExit(), 0) << p.ScreenText();
  }
  void PutBack() {
    auto p = m_->Start("Purgr17", {"/R"});
    ASSERT_TRUE(p->WaitFor(Msg(34))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("1 Demo")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(84))) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor("registry files: 2")) << p->ScreenText();
    p->SendText("y");
    ASSERT_TRUE(p->WaitFor(Msg(49), 30s)) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor("Registry put back: user.reg")) << p->ScreenText();
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();
  }
  void ExpectRemoved() {
    EXPECT_EQ(Read(Prefix("system.reg")), kSystemRemoved);
    EXPECT_EQ(Read(Prefix("user.reg")), kUserRemoved);
    // What was taken, as a regedit file that `wine regedit /S` imports.
    const std::string taken = Read(m_->A("INST001/UTREG.REG"));
    common::RegistryChanges changes;
    ASSERT_FALSE(common::ReadRegistryChanges(taken, changes));
    ASSERT_EQ(changes.keys.size(), 1u);
    EXPECT_EQ(common::Utf8(changes.keys[0].path), "Software\\Demo\\Settings");
    EXPECT_TRUE(fs::exists(m_->A("INST001/SYSREG.REG")));
    EXPECT_TRUE(fs::exists(m_->A("INST001/MANIFEST.DAT")));
    EXPECT_FALSE(fs::exists(m_->C("SAVE/NOMEINST.DAT")));
  }
  void ExpectBack() {
    ExpectSameRegistry(SystemAfter(), Read(Prefix("system.reg")));
    ExpectSameRegistry(kUserAfter, Read(Prefix("user.reg")));
    EXPECT_EQ(Read(m_->C("SAVE/NOMEINST.DAT")), Crlf({"1 Demo"}));
    EXPECT_TRUE(fs::exists(m_->C("SAVE/SYSREG.003")));
    EXPECT_TRUE(fs::is_empty(m_->A())) << "nothing left on A:";
  }

  std::unique_ptr<Machine> m_;
};

TEST_F(RegistryRoad, RecordedRemovedAndPutBackTwice) {
  // Wine's server for the prefix, as Debian's build names its directory.
  std::string serverTemp = (fs::temp_directory_path() / "wine-XXXXXX").string();
  ASSERT_NE(mkdtemp(serverTemp.data()), nullptr);
  std::ofstream(Prefix("wineserver")) << fs::path(serverTemp).filename().string();
  const fs::path serverDir = fs::path(serverTemp) / test::ServerDirName(m_->Top() / "prefix");
  fs::create_directories(serverDir);

  auto p = m_->Start("sveltix");
  ASSERT_TRUE(p->WaitFor(Msg(7))) << p->ScreenText();
  p->SendText("G");
  ASSERT_TRUE(p->WaitFor(Msg(31))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(10))) << p->ScreenText();
  p->SendText("Demo");
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(46), 30s)) << p->ScreenText();
  EXPECT_EQ(Read(m_->C("SAVE/SYSREG.001")), kSystemBefore);

  // The installer runs; its Wine server is still up when the after run comes.
  Machine::Write(Prefix("system.reg"), SystemAfter());
  Machine::Write(Prefix("user.reg"), kUserAfter);
  {
    test::LockHolder server(serverDir / "lock");
    ASSERT_TRUE(server.Locked());
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("(Wine is still running on this prefix")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);  // still running: it looks again and waits
    // The notice comes a second time once it has looked again; only then is
    // the server let go, or a slow machine's look would find it gone and
    // take the next key for the question after.
    auto notices = [&] {
      const std::string screen = p->ScreenText();
      int n = 0;
      for (auto at = screen.find("(Wine is still running"); at != std::string::npos;
           at = screen.find("(Wine is still running", at + 1))
        ++n;
      return n;
    };
    for (int i = 0; i < 100 && notices() < 2; ++i) p->Settle(100ms);
    ASSERT_GE(notices(), 2) << p->ScreenText();
    EXPECT_FALSE(fs::exists(m_->C("SAVE/SYSREG.002"))) << "nothing is read while it runs";
  }
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(34), 30s)) << p->ScreenText();
  ASSERT_EQ(Read(m_->C("SAVE/NOMEINST.DAT")), Crlf({"1 Demo"}));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/SYSREG.001")));
  EXPECT_FALSE(fs::exists(m_->C("SAVE/SYSREG.002")));

  // The eraser that sveltix started: the registry's group in the list.
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("1 Demo")) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(35))) << p->ScreenText();
  auto scrollTo = [&](const std::string& text) {
    for (int i = 0; i < 30; ++i) {
      if (p->WaitFor(text, 300ms)) return true;
      p->SendKey(e2e::Pty::kDown);
    }
    return false;
  };
  for (const std::string line :
       {"Wine registry, system.reg:", "HKEY_LOCAL_MACHINE\\Software\\Demo [new] 2 values",
        "HKLM\\Software\\Demo\\Plugins [new] 1 value", "  Added", "  Shared",
        "Wine registry, user.reg:", "HKCU\\Software\\Demo\\Settings [new] 1 value"})
    EXPECT_TRUE(scrollTo(line)) << line << "\n" << p->ScreenText();
  RemoveShown(*p);
  ExpectRemoved();

  PutBack();
  ExpectBack();
  Remove();
  ExpectRemoved();
  PutBack();
  ExpectBack();
  fs::remove_all(serverTemp);
}

}  // namespace
