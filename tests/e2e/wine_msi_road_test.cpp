// A real MSI package on real prefixes: built by the test with wixl
// (wine/testapp.wxs: files in a folder tree under Program Files, a library
// in system32, registry values in HKLM and HKCU) and installed by Wine's own
// `msiexec /i FILE /qn`. The programs' removal must leave the prefix as it
// was before the package; the package's own `msiexec /x` is measured beside
// it. Where Wine or wixl cannot run, the tests skip with the reason.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/wine/installer_road.h"
#include "tests/support/host_file.h"

namespace {

namespace fs = std::filesystem;
using wine::Has;

// Deterministic bytes holding every byte value.
std::string Payload(std::size_t sizeBytes, unsigned seed) {
  std::string s(sizeBytes, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

class MsiPackage : public wine::BuiltInstallerSuite {
 protected:
  // The package, built once for the tests (wixl takes its sources from its
  // working directory).
  static void SetUpTestSuite() {
    if (!wine::FindOnPath("wixl")) {
      skip_ =
          "The installer cannot be built here: wixl is not installed (Debian: apt-get "
          "install wixl)";
      return;
    }
    if (!MakeFolder("msi")) return;
    test::WriteHostFile(dir_ / "testapp.exe", Payload(5000, 1));
    test::WriteHostFile(dir_ / "readme.txt", "Test App\r\n");
    test::WriteHostFile(dir_ / "core.dll", Payload(3000, 2));
    test::WriteHostFile(dir_ / "plugin.dat", Payload(700, 3));
    test::WriteHostFile(dir_ / "testsys.dll", Payload(1200, 4));
    fs::copy_file(fs::path(SVELTIX_SOURCE_DIR) / "tests/e2e/wine/testapp.wxs",
                  dir_ / "testapp.wxs");
    wine::HostRun r =
        wine::RunHost({*wine::FindOnPath("wixl"), "-a", "x64", "-o", "testapp.msi", "testapp.wxs"},
                      BuildEnvironment(), dir_ / "wixl.out",
                      std::chrono::seconds(60), dir_);
    if (r.status != 0 || !fs::exists(dir_ / "testapp.msi")) failure_ = "wixl failed: " + r.output;
  }

  static wine::Installer Package() {
    const std::string msi = wine::HostDosPath(dir_ / "testapp.msi");
    return {"Test App",
            [msi](const wine::Prefix& w) {
              return w.Run({"msiexec", "/i", msi, "/qn"});
            },
            [msi](const wine::Prefix& w) {
              return w.Run({"msiexec", "/x", msi, "/qn"});
            }};
  }

  // What the package adds, seen in any measure of it: the comparison must
  // see it, or its emptiness after a removal says nothing.
  static void ExpectThePackage(const wine::Differences& d) {
    for (const char* folder : {"drive_c/Program Files/TestApp", "drive_c/Program Files/TestApp/bin",
                               "drive_c/Program Files/TestApp/bin/plugins"})
      EXPECT_TRUE(Has(d.folders, '+', folder)) << folder << "\n" << d.Describe();
    for (const char* file : {"drive_c/Program Files/TestApp/testapp.exe",
                             "drive_c/Program Files/TestApp/bin/plugins/plugin.dat",
                             "drive_c/windows/system32/testsys.dll"})
      EXPECT_TRUE(Has(d.files, '+', file)) << file << "\n" << d.Describe();
    for (const char* key : {"HKLM\\Software\\SveltixTests\\TestApp",
                            "HKCU\\Software\\SveltixTests\\TestApp\\Settings"})
      EXPECT_TRUE(Has(d.keys, '+', key)) << key << "\n" << d.Describe();
  }

};


TEST_F(MsiPackage, TheProgramsRemoveWhatItAddedAndPutItBack) {
  const wine::Road road = wine::ProgramsRoad(Package());
  if (!road.skipReason.empty())
    GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("MSI package", road);
  ExpectThePackage(road.installed);
  const wine::Differences& d = road.afterRemoval;
  EXPECT_TRUE(d.Empty()) << d.Describe();
  const wine::Differences& back = road.afterPutBack;
  EXPECT_TRUE(back.Empty()) << back.Describe();
}

// In one step each: sveltix --install runs the package, Purgr17 --uninstall
// its own msiexec /x and then removes what that left: nothing stays.
TEST_F(MsiPackage, InOneStepItsOwnUninstallerRunsFirstAndNothingIsLeft) {
  std::string shown;
  const wine::Road road = wine::OneStepRoad(
      Package(), {wine::HostDosPath(dir_ / "testapp.msi"), "/qn"}, {"/qn"}, &shown);
  if (!road.skipReason.empty())
    GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("MSI package in one step", road);
  std::cout << "Purgr17 --uninstall 1 --yes --json -- /qn:\n" << shown;
  ExpectThePackage(road.installed);
  EXPECT_TRUE(road.afterRemoval.Empty()) << road.afterRemoval.Describe();
  const nlohmann::json doc = nlohmann::json::parse(shown, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << shown;
  const nlohmann::json& command = doc["uninstaller"]["command"];
  ASSERT_EQ(command.size(), 5u) << command;
  EXPECT_EQ(command[1], "msiexec");
  EXPECT_EQ(command[2], "/x");
  EXPECT_EQ(command[4], "/qn");
  EXPECT_EQ(doc["uninstaller"]["outcome"], "ended") << doc["uninstaller"];
  // It took the package's files; what it left, the README's row for it (the
  // empty Installer folder and nine empty keys of the installer service),
  // the removal took.
  const nlohmann::json& count = doc["uninstaller_left_count"];
  EXPECT_EQ(count["files"], 0) << count;
  EXPECT_EQ(count["folders"], 1) << count;
  EXPECT_EQ(count["registry_keys"], 9) << count;
  EXPECT_EQ(count["registry_values"], 0) << count;
  EXPECT_EQ(doc["uninstaller_took_count"]["files"], 6) << doc["uninstaller_took_count"];
  EXPECT_TRUE(doc["removal"]["index_line_dropped"]);
}

TEST_F(MsiPackage, ItsOwnUninstallerIsMeasuredTheSameWay) {
  const wine::Road road = wine::OwnUninstallerRoad(Package());
  if (!road.skipReason.empty())
    GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("MSI package", road);
  ExpectThePackage(road.installed);
  // msiexec /x did its work: the package's own files are gone.
  for (const char* file :
       {"drive_c/Program Files/TestApp/testapp.exe", "drive_c/windows/system32/testsys.dll"})
    EXPECT_FALSE(Has(road.ownUninstaller.files, '+', file)) << road.ownUninstaller.Describe();
  std::cout << road.ownUninstaller.Describe();
}

}  // namespace
