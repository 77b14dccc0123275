// The README's demo road, as a new user walks it: scripts/demo sets up the
// sample machine and runs the before run, scripts/demo-install plays the
// installer, scripts/demo again runs the after run and the eraser, which moves
// the installation's files to the diskette directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/host_file.h"

namespace fs = std::filesystem;

namespace {

// Line n (1-based) of a shipped language file, without its line end.
std::string MesLine(const fs::path& mes, int n) {
  std::istringstream in(test::ReadHostFile(mes));
  std::string line;
  for (int i = 1; i <= n && std::getline(in, line); ++i) {
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

class DemoRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sveltix-demo-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    machine = dir / "machine";
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<e2e::Pty> Demo() {
    return std::make_unique<e2e::Pty>(
        std::vector<std::string>{std::string(SVELTIX_SOURCE_DIR) + "/scripts/demo", machine.string()},
        80, 25,
        std::vector<std::string>{std::string("SVELTIX_BUILD_DIR=") + SVELTIX_BUILD_DIR,
                                 "SVELTIX_LANGUAGE"},
        dir.string());
  }
  // The English message N as the shipped file has it (file line per layout).
  std::string Mes(int line) const { return MesLine(fs::path(SVELTIX_SOURCE_DIR) / "data/english.MES", line); }

  fs::path dir, machine;
};

TEST_F(DemoRoad, BeforeRunInstallAfterRunAndRemoval) {
  const std::string firstUse = Mes(8), yesNo = Mes(11), removal = Mes(37), finalKeys = Mes(44);
  ASSERT_EQ(firstUse.size(), 3u);

  {  // The before run, left at the after run's dialog.
    auto p = Demo();
    ASSERT_TRUE(p->WaitFor("VERSIONE 1.7", std::chrono::seconds(120))) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor(Mes(7))) << p->ScreenText();  // message 7: the first-use prompt's end
    p->SendText(firstUse.substr(0, 1));
    ASSERT_TRUE(p->WaitFor(Mes(33))) << p->ScreenText();  // message 31: key to go on
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor(Mes(12))) << p->ScreenText();  // message 10: the name
    p->SendText("DrawPad 2.1");
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Mes(50), std::chrono::seconds(30))) << p->ScreenText();  // message 46
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor("DrawPad 2.1)")) << p->ScreenText();  // the after run's dialog
    p->SendKey(e2e::Pty::kEscape);
    ASSERT_TRUE(p->WaitFor(Mes(35))) << p->ScreenText();  // message 33
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0);
  }
  const fs::path c = machine / "drive_c";
  EXPECT_EQ(test::ReadHostFile(c / "SAVE/TEMP.DAT"), "DrawPad 2.1\r\n1\r\n");

  const std::string install = std::string(SVELTIX_SOURCE_DIR) + "/scripts/demo-install '" +
                              machine.string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  const std::string exe = test::ReadHostFile(c / "WINDOWS/DRAWPAD.EXE");
  const std::string hlp = test::ReadHostFile(c / "WINDOWS/drawpad.hlp");
  ASSERT_EQ(exe.size(), 123456u);

  {  // The after run, then the eraser: choose, remove, yes, go on, quit.
    auto p = Demo();
    ASSERT_TRUE(p->WaitFor("DrawPad 2.1)", std::chrono::seconds(60))) << p->ScreenText();
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor(Mes(36), std::chrono::seconds(30))) << p->ScreenText();  // message 34
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor("1 DrawPad 2.1")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("123.456 bytes")) << p->ScreenText();
    p->SendText(removal.substr(1, 1));
    ASSERT_TRUE(p->WaitFor(Mes(46))) << p->ScreenText();  // message 42
    p->SendText(yesNo.substr(0, 1));
    ASSERT_TRUE(p->WaitFor(Mes(67))) << p->ScreenText();  // message 63
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor(Mes(45), std::chrono::seconds(30))) << p->ScreenText();  // message 41
    p->SendText(finalKeys.substr(1, 1));
    ASSERT_TRUE(p->WaitFor(Mes(53))) << p->ScreenText();  // message 49: the eraser's last word
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(std::chrono::seconds(30)), 0) << p->ScreenText();
  }

  const fs::path floppy = machine / "floppy";
  EXPECT_EQ(test::ReadHostFile(floppy / "DRAWPAD.EXE"), exe);
  EXPECT_EQ(test::ReadHostFile(floppy / "drawpad.hlp"), hlp);
  for (const char* name : {"DRAWPAD.INI", "DRAWLIB.DLL", "DPFONT.FOT", "WIN.001", "WIN.003"})
    EXPECT_TRUE(fs::exists(floppy / name)) << name;
  EXPECT_FALSE(fs::exists(c / "WINDOWS/DRAWPAD.EXE"));
  EXPECT_FALSE(fs::exists(c / "WINDOWS/SYSTEM/DRAWLIB.DLL"));
  EXPECT_TRUE(fs::exists(c / "WINDOWS/NOTEPAD.EXE"));
  EXPECT_TRUE(fs::is_empty(c / "SAVE")) << "the records and the index are gone";
  // The INI result marks exactly the lines the installer added.
  const std::string result = test::ReadHostFile(floppy / "WIN.003");
  EXPECT_NE(result.find("!DrawPad (TrueType)=DPFONT.FOT\r\n"), std::string::npos);
  EXPECT_NE(result.find("![DrawPad]\r\n!Path=C:\\WINDOWS\r\n!Version=2.1\r\n"), std::string::npos);
  EXPECT_NE(result.find("\r\n[fonts]\r\n"), std::string::npos);
}

}  // namespace
