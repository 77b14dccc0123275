// A real NSIS installer on real prefixes: the demo's DrawPad 2.1, built by
// `scripts/demo-install --wine --build-only` with makensis (Target
// amd64-unicode, so that Wine's 64-bit part runs it alone): files in a
// folder tree, a Start Menu shortcut (for which Wine's menu builder writes
// host files), lines in win.ini, registry values in HKLM and HKCU, and its
// own uninstaller, which goes on in a copy of itself from the user's Temp
// folder. The programs' removal must leave the prefix, the home folder, the
// INI files and the registry as they were before the installer; the uninstaller is measured beside it. Where Wine or makensis
// cannot run, the tests skip with the reason.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/wine/installer_road.h"

namespace {

namespace fs = std::filesystem;
using wine::Has;

bool HasEnding(const std::vector<wine::Difference>& list, char sign, const std::string& end) {
  for (const wine::Difference& d : list)
    if (d.sign == sign && d.what.size() >= end.size() &&
        d.what.compare(d.what.size() - end.size(), end.size(), end) == 0)
      return true;
  return false;
}

class NsisInstaller : public wine::BuiltInstallerSuite {
 protected:
  static void SetUpTestSuite() {
    if (!wine::FindOnPath("makensis")) {
      skip_ =
          "The installer cannot be built here: makensis is not installed (Debian: apt-get "
          "install nsis)";
      return;
    }
    if (!MakeFolder("nsis")) return;
    const wine::HostRun r =
        wine::RunHost({std::string(SVELTIX_SOURCE_DIR) + "/scripts/demo-install", "--wine",
                       "--build-only", dir_.string()},
                      BuildEnvironment(), dir_ / "build.out",
                      std::chrono::seconds(120));
    if (r.status != 0 || !fs::exists(dir_ / "DrawPad-2.1.exe"))
      failure_ = "demo-install --build-only failed: " + r.output;
  }

  static wine::Installer DrawPad() {
    const std::string setup = (dir_ / "DrawPad-2.1.exe").string();
    return {"DrawPad 2.1",
            [setup](const wine::Prefix& w) {
              return w.Run({setup, "/S"});
            },
            [](const wine::Prefix& w) {
              return w.Run({"C:\\Program Files\\DrawPad\\uninstall.exe", "/S"});
            }};
  }

  // What the installer adds, seen in any measure of it.
  static void ExpectTheInstaller(const wine::Differences& d) {
    for (const char* folder :
         {"drive_c/Program Files/DrawPad", "drive_c/Program Files/DrawPad/Brushes",
          "drive_c/Program Files/DrawPad/Brushes/Extra"})
      EXPECT_TRUE(Has(d.folders, '+', folder)) << folder << "\n" << d.Describe();
    EXPECT_TRUE(HasEnding(d.folders, '+', "/Start Menu/Programs/DrawPad")) << d.Describe();
    for (const char* file : {"drive_c/Program Files/DrawPad/DrawPad.exe",
                             "drive_c/Program Files/DrawPad/Brushes/Extra/charcoal.brs",
                             "drive_c/Program Files/DrawPad/uninstall.exe"})
      EXPECT_TRUE(Has(d.files, '+', file)) << file << "\n" << d.Describe();
    EXPECT_TRUE(HasEnding(d.files, '+', "/Start Menu/Programs/DrawPad/DrawPad.lnk"))
        << d.Describe();
    EXPECT_TRUE(
        Has(d.hostFiles, '+', ".local/share/applications/wine/Programs/DrawPad/DrawPad.desktop"))
        << d.Describe();
    EXPECT_TRUE(Has(d.hostFiles, '+',
                    ".config/menus/applications-merged/wine-Programs-DrawPad-DrawPad.menu"))
        << d.Describe();
    for (const char* line : {"drive_c/windows/win.ini: [DrawPad]",
                             "drive_c/windows/win.ini: Path=C:\\Program Files\\DrawPad",
                             "drive_c/windows/win.ini: Version=2.1"})
      EXPECT_TRUE(Has(d.iniLines, '+', line)) << line << "\n" << d.Describe();
    for (const char* key :
         {"HKLM\\Software\\DrawPad\\DrawPad", "HKCU\\Software\\DrawPad\\Settings"})
      EXPECT_TRUE(Has(d.keys, '+', key)) << key << "\n" << d.Describe();
  }

};


TEST_F(NsisInstaller, TheProgramsRemoveWhatItAddedAndPutItBack) {
  const wine::Road road = wine::ProgramsRoad(DrawPad());
  if (!road.skipReason.empty())
    GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("NSIS installer", road);
  ExpectTheInstaller(road.installed);
  const wine::Differences& d = road.afterRemoval;
  EXPECT_TRUE(d.Empty()) << d.Describe();
  const wine::Differences& back = road.afterPutBack;
  EXPECT_TRUE(back.Empty()) << back.Describe();
}

// The same road by commands, put back by command too: after --remove nothing
// is left, after --put-back everything is back.
TEST_F(NsisInstaller, ByCommandsNothingIsLeftAndEverythingComesBack) {
  std::string shown;
  const wine::Road road =
      wine::ProgramsRoad(DrawPad(), wine::Drive::kCommands, &shown);
  if (!road.skipReason.empty()) GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("NSIS installer by commands", road);
  std::cout << "Purgr17 --show 1 --json:\n" << shown;
  EXPECT_NE(shown.find("\"path\": \"C:\\\\Program Files\\\\DrawPad\\\\DrawPad.exe\""), std::string::npos)
      << shown;
  // Its registry keys, each with the values the installer wrote.
  nlohmann::json doc = nlohmann::json::parse(shown, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << shown;
  auto valueOf = [&](const std::string& key, const std::string& name) -> std::string {
    for (auto& file : doc["registry"])
      for (auto& k : file["keys"])
        if (k["path"] == key)
          for (auto& v : k["values"])
            if (v["name"] == name) return v["data"];
    return "(none)";
  };
  EXPECT_EQ(valueOf("HKEY_LOCAL_MACHINE\\Software\\DrawPad\\DrawPad", "Version"), "dword:00020001")
      << shown;
  EXPECT_EQ(valueOf("HKEY_CURRENT_USER\\Software\\DrawPad\\Settings", "Palette"), "\"Classic\"")
      << shown;
  ExpectTheInstaller(road.installed);
  const wine::Differences& d = road.afterRemoval;
  EXPECT_TRUE(d.Empty()) << d.Describe();
  const wine::Differences& back = road.afterPutBack;
  EXPECT_TRUE(back.Empty()) << back.Describe();
}

// In one step each: sveltix --install runs the installer, Purgr17
// --uninstall its own uninstall.exe and then removes what that left (the
// host menu files, an INI line, Wine's menu values): nothing of the
// installation stays. The uninstaller runs from a copy of itself in the
// temporary folder, which it leaves to the next start of Windows
// (PendingFileRenameOperations): Wine's restart takes the copy and the
// value, and only that copy's empty folder stays, made after the
// installation and so in no record of it. Then the removal's put-back.
TEST_F(NsisInstaller, InOneStepItsOwnUninstallerRunsFirstAndNothingIsLeft) {
  std::string shown;
  const wine::Road road =
      wine::OneStepRoad(DrawPad(), {(dir_ / "DrawPad-2.1.exe").string(), "/S"}, {"/S"}, &shown,
                        [](const wine::Prefix& w) { w.Run({"wineboot", "-r"}); }, true);
  if (!road.skipReason.empty())
    GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("NSIS installer in one step", road);
  std::cout << "Purgr17 --uninstall 1 --yes --json -- /S:\n" << shown;
  ExpectTheInstaller(road.installed);
  auto withoutItsCopy = [](wine::Differences d) {
    std::erase_if(d.folders, [](const wine::Difference& f) {
      return f.sign == '+' && f.what.rfind("drive_c/users/", 0) == 0 &&
             f.what.find("/Temp/~nsu") != std::string::npos;
    });
    return d;
  };
  EXPECT_TRUE(withoutItsCopy(road.afterRemoval).Empty()) << road.afterRemoval.Describe();
  const nlohmann::json doc = nlohmann::json::parse(shown, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << shown;
  // What the own uninstaller left of the installation: the README's row for
  // it, less the copy it made of itself (a file, its folder, a value).
  const nlohmann::json& count = doc["uninstaller_left_count"];
  EXPECT_EQ(count["files"], 5) << count;  // the host menu files
  EXPECT_EQ(count["folders"], 2) << count;
  EXPECT_EQ(count["ini_lines"], 1) << count;
  EXPECT_EQ(count["registry_keys"], 0) << count;
  EXPECT_EQ(count["registry_values"], 2) << count;
  const nlohmann::json& command = doc["uninstaller"]["command"];
  ASSERT_GE(command.size(), 3u) << command;
  EXPECT_EQ(command[1], "C:\\Program Files\\DrawPad\\uninstall.exe");
  EXPECT_EQ(command.back(), "/S");
  EXPECT_EQ(doc["uninstaller"]["outcome"], "ended") << doc["uninstaller"];
  EXPECT_EQ(doc["uninstaller_took_count"]["files"], 8) << doc["uninstaller_took_count"];
  EXPECT_TRUE(doc["removal"]["index_line_dropped"]);

  // Its put-back: what the removal took, what the uninstaller left, is there
  // again, each kind as many as the uninstaller left, and nothing else.
  ASSERT_TRUE(road.putBack);
  const wine::Differences back = withoutItsCopy(road.afterPutBack);
  using List = std::vector<wine::Difference>;
  for (const List* list : {&back.files, &back.hostFiles, &back.folders, &back.hostFolders,
                           &back.keys, &back.values, &back.iniLines})
    for (const wine::Difference& d : *list) EXPECT_EQ(d.sign, '+') << d.what;
  auto size = [](const List& a, const List& b) { return static_cast<int>(a.size() + b.size()); };
  EXPECT_EQ(size(back.files, back.hostFiles), count["files"].get<int>()) << back.Describe();
  EXPECT_EQ(size(back.folders, back.hostFolders), count["folders"].get<int>()) << back.Describe();
  EXPECT_EQ(size(back.keys, {}), count["registry_keys"].get<int>()) << back.Describe();
  EXPECT_EQ(size(back.values, {}), count["registry_values"].get<int>()) << back.Describe();
  EXPECT_EQ(size(back.iniLines, {}), count["ini_lines"].get<int>()) << back.Describe();
}

TEST_F(NsisInstaller, ItsOwnUninstallerIsMeasuredTheSameWay) {
  const wine::Road road = wine::OwnUninstallerRoad(DrawPad());
  if (!road.skipReason.empty())
    GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("NSIS installer", road);
  ExpectTheInstaller(road.installed);
  // The uninstaller did its work: the application's files are gone.
  for (const char* file :
       {"drive_c/Program Files/DrawPad/DrawPad.exe", "drive_c/Program Files/DrawPad/uninstall.exe"})
    EXPECT_FALSE(Has(road.ownUninstaller.files, '+', file)) << road.ownUninstaller.Describe();
  std::cout << road.ownUninstaller.Describe();
}

}  // namespace
