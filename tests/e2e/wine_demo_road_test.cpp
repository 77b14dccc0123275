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
#include <iostream>
#include <set>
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

  // scripts/demo --wine MACHINE [ARGS], in a terminal columns by rows.
  std::unique_ptr<e2e::Pty> Demo(const std::vector<std::string>& args = {}, int columns = 80,
                                 int rows = 50) const {
    std::vector<std::string> argv{std::string(SVELTIX_SOURCE_DIR) + "/scripts/demo", "--wine",
                                  machine_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<e2e::Pty>(
        argv, columns, rows,
        std::vector<std::string>{std::string("SVELTIX_BUILD_DIR=") + SVELTIX_BUILD_DIR,
                                 "SVELTIX_LANGUAGE", "WINEPREFIX"},
        dir_.string());
  }

  // The before run, left at the after run's dialog, then the installer.
  void BeforeRunAndInstaller() {
    {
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
    const std::string install = std::string(SVELTIX_SOURCE_DIR) + "/scripts/demo-install --wine '" +
                                machine_.string() + "' >'" + (dir_ / "install.out").string() +
                                "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << test::ReadHostFile(dir_ / "install.out");
  }

  fs::path dir_, machine_;
  const wine::Language lang_ =
      wine::Language::Load(fs::path(SVELTIX_SOURCE_DIR) / "data/english.MES");
};

TEST_F(WineDemoRoad, BeforeRunRealInstallerAfterRunAndRemoval) {
  BeforeRunAndInstaller();
  if (HasFatalFailure()) return;
  const fs::path app = machine_ / "drive_c/Program Files/DrawPad";
  const fs::path desktop =
      machine_ / "home/.local/share/applications/wine/Programs/DrawPad/DrawPad.desktop";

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

template <typename Done>
bool WaitUntil(e2e::Pty& p, Done done, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    p.Settle(20ms);
  }
  return true;
}

// Every line of the list in the box, read from its first to its last by
// moving one line at a time: the box's top row after each Down, until
// Down no longer moves it.
std::vector<std::string> ListRows(e2e::Pty& p, int width) {
  const auto title = p.Find("Tab whole");
  if (!title) return {};
  const int row = title->second + 1;
  auto rowText = [&] {
    std::string text = p.TextAt(28, row, width);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  auto page = [&] {
    std::string all;
    for (int r = row; r < row + 6; ++r) all += p.TextAt(28, r, width) + "\n";
    return all;
  };
  p.SendKey(e2e::Pty::kHome);
  p.Settle(100ms);
  std::vector<std::string> rows{rowText()};
  for (int i = 0; i < 200; ++i) {
    const std::string before = page();
    p.SendKey(e2e::Pty::kDown);
    p.Settle(100ms);
    if (page() == before) break;
    rows.push_back(rowText());
  }
  return rows;
}

// No two lines of the list alike, empty ones aside.
std::string Repeated(const std::vector<std::string>& rows) {
  std::set<std::string> seen;
  for (const std::string& r : rows)
    if (!r.empty() && !seen.insert(r).second) return r;
  return {};
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& r : rows) all += r + "\n";
  return all;
}

// The demo's installation in the list at 80x25 and, after a resize while it
// is shown, at 132x40: every line differs from every other, each registry
// key shows its last two parts; on 80 columns Tab shows the whole list with
// whole paths, scrolled sideways; on 132 the box takes the width.
TEST_F(WineDemoRoad, TheListTellsEveryEntryApartOnEitherWidth) {
  BeforeRunAndInstaller();
  if (HasFatalFailure()) return;
  auto p = Demo({}, 80, 25);
  ASSERT_TRUE(p->WaitFor("DrawPad 2.1)", 60s)) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(lang_.Shown(34), 120s)) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("1 DrawPad 2.1")) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("Tab whole")) << p->ScreenText();

  const std::vector<std::string> keys = {"Software\\DrawPad ", "DrawPad\\DrawPad ",
                                         "Uninstall\\DrawPad ", "DrawPad\\Settings "};
  auto expectApart = [&](const std::vector<std::string>& rows, const char* size) {
    EXPECT_GT(rows.size(), 20u) << size << "\n" << Joined(rows);
    EXPECT_EQ(Repeated(rows), "") << size << "\n" << Joined(rows);
    for (const std::string& key : keys)
      EXPECT_NE(Joined(rows).find(key), std::string::npos) << size << ": " << key << "\n" << Joined(rows);
  };
  const std::vector<std::string> narrow = ListRows(*p, 48);
  expectApart(narrow, "80x25");
  std::cout << "The list at 80x25:\n" << Joined(narrow);

  // Tab: whole paths on the whole screen, sideways where a line is wider.
  const std::string uninstallKey =
      "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\DrawPad";
  const std::string keyHead = uninstallKey.substr(0, 72);
  p->SendText("\t");
  ASSERT_TRUE(p->WaitFor("Tab/Esc back")) << p->ScreenText();
  p->SendKey(e2e::Pty::kHome);
  p->Settle(100ms);
  bool found = p->Find(keyHead).has_value();
  for (int i = 0; i < 10 && !found; ++i) {
    p->SendKey(e2e::Pty::kPageDown);
    p->Settle(100ms);
    found = p->Find(keyHead).has_value();
  }
  ASSERT_TRUE(found) << p->ScreenText();
  p->SendKey(e2e::Pty::kRight);
  p->SendKey(e2e::Pty::kRight);
  EXPECT_TRUE(p->WaitFor(uninstallKey.substr(20) + " [new] 2 values")) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("columns 21-")) << p->ScreenText();
  p->SendKey(e2e::Pty::kEscape);
  ASSERT_TRUE(p->WaitFor("Tab whole")) << p->ScreenText();

  // A resize while the list is shown draws it again for the new width, and
  // back again.
  p->Resize(132, 25);
  ASSERT_TRUE(WaitUntil(*p, [&] { return p->TextAt(129, 9, 1) == "╖"; })) << p->ScreenText();
  const std::string wideLines = Joined(ListRows(*p, 100));
  EXPECT_NE(wideLines.find(uninstallKey + " [new] 2 values"), std::string::npos) << wideLines;
  p->Resize(80, 25);
  ASSERT_TRUE(WaitUntil(*p, [&] { return p->TextAt(77, 9, 1) == "╖"; })) << p->ScreenText();
  EXPECT_EQ(p->TextAt(79, 12, 1), "║") << "the main frame is whole again\n" << p->ScreenText();

  // Kept: the closing question, then the end.
  auto keepAndQuit = [&](e2e::Pty& q) {
    q.SendText(lang_.removalKeys.substr(0, 1));
    ASSERT_TRUE(q.WaitFor(lang_.Shown(41))) << q.ScreenText();
    q.SendText(lang_.finalKeys.substr(1, 1));
    ASSERT_TRUE(q.WaitFor(lang_.Shown(49))) << q.ScreenText();
    q.SendKey(e2e::Pty::kEnter);
    EXPECT_EQ(q.WaitExit(30s), std::optional<int>(0)) << q.ScreenText();
  };
  keepAndQuit(*p);
  if (HasFatalFailure()) return;

  // The eraser in a terminal of 132x40: the box takes the width, every key whole.
  e2e::Pty wide({(machine_ / "drive_c/SVELTIX/Purgr17").string()}, 132, 40,
                {"WINEPREFIX=" + machine_.string(), "HOME=" + (machine_ / "home").string(),
                 "WINEDEBUG=-all", "SVELTIX_LANGUAGE"},
                dir_.string());
  ASSERT_TRUE(wide.WaitFor(lang_.Shown(34), 60s)) << wide.ScreenText();
  wide.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(wide.WaitFor("1 DrawPad 2.1")) << wide.ScreenText();
  wide.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(wide.WaitFor("Tab whole")) << wide.ScreenText();
  EXPECT_EQ(wide.TextAt(129, 9, 1), "╖") << wide.ScreenText();
  const std::vector<std::string> rows = ListRows(wide, 100);
  expectApart(rows, "132x40");
  for (const char* key : {"HKEY_LOCAL_MACHINE\\Software\\DrawPad [new]",
                          "HKEY_CURRENT_USER\\Software\\DrawPad [new]"})
    EXPECT_NE(Joined(rows).find(key), std::string::npos) << key << "\n" << Joined(rows);
  EXPECT_NE(Joined(rows).find(uninstallKey + " [new] 2 values"), std::string::npos) << Joined(rows);
  std::cout << "The list at 132x40:\n" << Joined(rows);
  keepAndQuit(wide);
}

}  // namespace
