// The README's demo road on a real Wine prefix, as a new user walks it:
// `scripts/demo --wine` makes the prefix and runs the before run,
// `scripts/demo-install --wine` builds and runs the NSIS installer,
// `scripts/demo --wine` again runs the after run and the eraser, whose
// removal goes to the prefix's `removed` folder; `scripts/demo --wine DIR /R`
// puts it back. Where Wine or makensis
// cannot run, the test skips with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/wine/installed_language.h"
#include "tests/e2e/wine/wine_prefix.h"
#include "tests/support/host_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WineDemoRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    wine::Loader loader;
    if (auto reason = wine::FindLoader(loader); !reason.empty())
      GTEST_SKIP() << "Wine cannot run the tests here: " << reason;
    if (!wine::FindOnPath("makensis"))
      GTEST_SKIP() << "The installer cannot be built here: makensis is not installed";
    std::string buf = (fs::temp_directory_path() / "sveltix-demo-wine-XXXXXX").string();
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf;
    machine_ = dir_ / "demo-machine-wine";
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // scripts/demo --wine MACHINE [ARGS].
  std::unique_ptr<e2e::Pty> Demo(const std::vector<std::string>& args = {}) const {
    std::vector<std::string> argv{std::string(SVELTIX_SOURCE_DIR) + "/scripts/demo", "--wine",
                                  machine_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<e2e::Pty>(
        argv, 80, 50,
        std::vector<std::string>{std::string("SVELTIX_BUILD_DIR=") + SVELTIX_BUILD_DIR,
                                 "SVELTIX_LANGUAGE", "WINEPREFIX"},
        dir_.string());
  }

  fs::path dir_, machine_;
  const wine::Language lang_ =
      wine::Language::Load(fs::path(SVELTIX_SOURCE_DIR) / "data/english.MES");
};

TEST_F(WineDemoRoad, BeforeRunRealInstallerAfterRunAndRemoval) {
  {  // The before run, left at the after run's dialog.
    auto p = Demo();
    ASSERT_TRUE(p->WaitFor(lang_.Shown(7), 240s)) << p->ScreenText();
    p->SendText(lang_.firstUseKeys.substr(0, 1));
    ASSERT_TRUE(p->WaitFor(lang_.Shown(31))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(lang_.Shown(10))) << p->ScreenText();
    p->SendText("DrawPad 2.1");
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(lang_.Shown(46), 120s)) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("DrawPad 2.1)")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEscape);
    ASSERT_TRUE(p->WaitFor(lang_.Shown(33))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p->WaitExit(30s), std::optional<int>(0));
  }
  const fs::path app = machine_ / "drive_c/Program Files/DrawPad";
  const fs::path desktop =
      machine_ / "home/.local/share/applications/wine/Programs/DrawPad/DrawPad.desktop";

  const std::string install = std::string(SVELTIX_SOURCE_DIR) + "/scripts/demo-install --wine '" +
                              machine_.string() + "' >'" + (dir_ / "install.out").string() +
                              "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << test::ReadHostFile(dir_ / "install.out");
  const std::string exe = test::ReadHostFile(app / "DrawPad.exe");
  ASSERT_EQ(exe.size(), 123456u);
  ASSERT_TRUE(fs::exists(desktop)) << "Wine's menu builder wrote into the demo's own home";

  {  // The after run, then the eraser: choose, remove, yes, go on, quit.
    auto p = Demo();
    ASSERT_TRUE(p->WaitFor("DrawPad 2.1)", 60s)) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(lang_.Shown(34), 120s)) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("1 DrawPad 2.1")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("123.456 bytes")) << p->ScreenText();
    p->SendText(lang_.removalKeys.substr(1, 1));
    ASSERT_TRUE(p->WaitFor(lang_.Shown(42))) << p->ScreenText();
    p->SendText(lang_.yesNoKeys.substr(0, 1));
    ASSERT_TRUE(p->WaitFor(lang_.Shown(63))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(lang_.Shown(41), 120s)) << p->ScreenText();
    p->SendText(lang_.finalKeys.substr(1, 1));
    ASSERT_TRUE(p->WaitFor(lang_.Shown(49))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p->WaitExit(30s), std::optional<int>(0)) << p->ScreenText();
  }

  // The application's folder tree and its menu file went to A:, the
  // prefix's `removed` folder, with their bytes and their folders.
  const fs::path onA = machine_ / "removed/INST001";
  EXPECT_EQ(test::ReadHostFile(onA / "DRIVEC/Program Files/DrawPad/DrawPad.exe"), exe);
  EXPECT_TRUE(fs::exists(onA / "DRIVEC/Program Files/DrawPad/Brushes/Extra/charcoal.brs"));
  EXPECT_TRUE(fs::exists(onA / "MENUAPPS/Programs/DrawPad/DrawPad.desktop"));
  EXPECT_FALSE(fs::exists(app));
  EXPECT_FALSE(fs::exists(desktop));

  {  // `scripts/demo --wine DIR /R` puts it all back.
    auto p = Demo({"/R"});
    ASSERT_TRUE(p->WaitFor(lang_.Shown(34), 60s)) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor("DrawPad 2.1")) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(lang_.Shown(84))) << p->ScreenText();
    p->SendText(lang_.yesNoKeys.substr(0, 1));
    ASSERT_TRUE(p->WaitFor(lang_.Shown(49), 60s)) << p->ScreenText();
    p->SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(p->WaitExit(30s), std::optional<int>(0)) << p->ScreenText();
  }
  EXPECT_EQ(test::ReadHostFile(app / "DrawPad.exe"), exe);
  EXPECT_TRUE(fs::exists(desktop));
  EXPECT_FALSE(fs::exists(onA));
}

}  // namespace
