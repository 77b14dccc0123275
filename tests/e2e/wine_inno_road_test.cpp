// A real Inno Setup 6 installer, 32-bit, on real prefixes whose home has
// Desktop and Documents folders, each with a file of the user's: compiled
// from a script of the test's own with ISCC.exe (the npm package
// innosetup), which is a 32-bit Windows program as the setup it makes, so
// both need Wine's 32-bit part (wine32); Inno's setup makes windows even
// when silent, so it runs under xvfb-run. The setup puts files under
// {autopf} (Program Files (x86)), a shared library in {sys} (syswow64), a
// Start Menu and a desktop shortcut, a shortcut in {userdocs}, a win.ini
// line and HKLM (Wow6432Node) and HKCU values. The programs' removal must
// leave the prefix and the home as they were and the user's files
// untouched; the setup's own uninstaller is measured beside it. Where
// something is missing, the tests skip with the reason.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/wine/installer_road.h"
#include "tests/support/host_file.h"

namespace {

namespace fs = std::filesystem;
using wine::Has;

constexpr char kScript[] = R"([Setup]
AppName=Notes App
AppVersion=1.0
DefaultDirName={autopf}\NotesApp
DefaultGroupName=Notes App
OutputDir=.
OutputBaseFilename=notes-setup
PrivilegesRequired=admin
[Files]
Source: "app.txt"; DestDir: "{app}"
Source: "shared.dll"; DestDir: "{sys}"; Flags: sharedfile
Source: "notes.lnk"; DestDir: "{userdocs}"; DestName: "App Notes.lnk"
[Icons]
Name: "{group}\Notes App"; Filename: "{app}\app.txt"
Name: "{autodesktop}\App"; Filename: "{app}\app.txt"
[INI]
Filename: "{win}\win.ini"; Section: "NotesApp"; Key: "Path"; String: "{app}"
[Registry]
Root: HKLM; Subkey: "Software\NotesApp"; ValueType: string; ValueName: "Path"; ValueData: "{app}"; Flags: uninsdeletekey
Root: HKCU; Subkey: "Software\NotesApp"; ValueType: dword; ValueName: "Runs"; ValueData: "1"; Flags: uninsdeletekey
)";

// ISCC.exe of the npm package: where SVELTIX_ISCC says, else in npm's
// global folder.
std::string FindIscc(const fs::path& scratch) {
  if (const char* given = std::getenv("SVELTIX_ISCC"); given != nullptr && fs::exists(given))
    return given;
  const auto npm = wine::FindOnPath("npm");
  if (!npm) return "";
  const char* path = std::getenv("PATH");
  const wine::HostRun r = wine::RunHost({*npm, "root", "-g"}, {"PATH=" + std::string(path ? path : ""),
                                                               "HOME=" + scratch.string()},
                                        scratch / "npm.out", std::chrono::seconds(60));
  if (r.status != 0) return "";
  const fs::path iscc =
      fs::path(r.output.substr(0, r.output.find('\n'))) / "innosetup" / "bin" / "ISCC.exe";
  return fs::exists(iscc) ? iscc.string() : "";
}

// Wine updates its display monitor's properties each time a program starts
// on an X display (the setup here, under Xvfb); the road measures Wine's own
// changes without one. The programs leave these keys out as Wine's
// (HKLM\System\CurrentControlSet\Enum), and so does the comparison here.
wine::Differences WithoutTheDisplaysProperties(wine::Differences d) {
  const std::string display = "HKLM\\System\\CurrentControlSet\\Enum\\DISPLAY\\";
  for (auto* list : {&d.keys, &d.values})
    std::erase_if(*list, [&](const wine::Difference& x) { return x.what.rfind(display, 0) == 0; });
  return d;
}

class InnoInstaller : public wine::BuiltInstallerSuite {
 protected:
  static void SetUpTestSuite() {
    const auto xvfb = wine::FindOnPath("xvfb-run");
    if (!xvfb) {
      skip_ = "The installer cannot be built here: xvfb-run is not installed (Debian: apt-get "
              "install xvfb)";
      return;
    }
    xvfb_ = *xvfb;
    if (!MakeFolder("inno")) return;
    const std::string iscc = FindIscc(dir_);
    if (iscc.empty()) {
      skip_ = "The installer cannot be built here: no ISCC.exe (npm install -g innosetup)";
      return;
    }
    wine::Loader loader;
    if (std::string why = wine::FindLoader(loader); !why.empty()) {
      skip_ = "Wine cannot run the tests here: " + why;
      return;
    }
    test::WriteHostFile(dir_ / "app.iss", kScript);
    test::WriteHostFile(dir_ / "app.txt", "notes\r\n");
    test::WriteHostFile(dir_ / "shared.dll", "MZ shared");
    test::WriteHostFile(dir_ / "notes.lnk", "L notes");
    std::vector<std::string> env = BuildEnvironment();
    for (const std::string& e : {"HOME=" + dir_.string(), "WINEPREFIX=" + (dir_ / "iscc").string(),
                                 std::string("WINEDEBUG=-all"), std::string("WINEDLLOVERRIDES=mscoree,mshtml="),
                                 std::string("WINESERVER=") + loader.wineserver})
      env.push_back(e);
    if (loader.is64) env.push_back("WINELOADER=" + loader.wine);
    const wine::HostRun r = wine::RunHost({xvfb_, "-a", loader.wine, iscc, "/Q", "app.iss"}, env,
                                          dir_ / "iscc.out", std::chrono::seconds(300), dir_);
    wine::RunHost({loader.wineserver, "-k"}, env, dir_ / "server.out", std::chrono::seconds(30));
    if (r.status != 0 || !fs::exists(dir_ / "notes-setup.exe"))
      skip_ = "The installer cannot be built here: ISCC.exe, a 32-bit program, did not run under "
              "Wine (Wine's 32-bit part is needed: dpkg --add-architecture i386; apt-get install "
              "wine32:i386): " + r.output;
    iscc_ = iscc;
    isccEnv_ = env;
  }

  // Compiles one more script of the folder, as the first was.
  static bool Compile(const std::string& script, const std::string& setup) {
    wine::Loader loader;
    if (!wine::FindLoader(loader).empty()) return false;
    const wine::HostRun r = wine::RunHost({xvfb_, "-a", loader.wine, iscc_, "/Q", script}, isccEnv_,
                                          dir_ / "iscc2.out", std::chrono::seconds(300), dir_);
    wine::RunHost({loader.wineserver, "-k"}, isccEnv_, dir_ / "server.out", std::chrono::seconds(30));
    if (r.status == 0 && fs::exists(dir_ / setup)) return true;
    failure_ = "ISCC.exe did not compile " + script + ": " + r.output;
    return false;
  }

  static wine::HostRun Silent(const wine::Prefix& w, const std::string& program) {
    return wine::RunHost({xvfb_, "-a", w.Wine().wine, program, "/VERYSILENT", "/SUPPRESSMSGBOXES"},
                         w.Env(), w.Root() / "setup.out", std::chrono::seconds(240));
  }

  static wine::Installer Notes() {
    const std::string setup = (dir_ / "notes-setup.exe").string();
    const std::string xvfb = xvfb_;
    auto silent = [xvfb](const wine::Prefix& w, const std::string& program) {
      return wine::RunHost({xvfb, "-a", w.Wine().wine, program, "/VERYSILENT", "/SUPPRESSMSGBOXES"},
                           w.Env(), w.Root() / "setup.out", std::chrono::seconds(240));
    };
    return {"Notes App 1.0", [silent, setup](const wine::Prefix& w) { return silent(w, setup); },
            [silent](const wine::Prefix& w) {
              return silent(w, "C:\\Program Files (x86)\\NotesApp\\unins000.exe");
            }};
  }

  // A desktop user's home: Desktop and Documents, a file of the user's in each.
  static wine::RoadOptions Home() {
    wine::RoadOptions options;
    options.homeFolders = {"Desktop", "Documents"};
    options.prepare = [](const wine::Prefix& w) {
      test::WriteHostFile(w.Home() / "Desktop/mine.txt", "the user's");
      test::WriteHostFile(w.Home() / "Documents/App Notes.txt", "the user's too");
    };
    return options;
  }

  static void ExpectTheInstaller(const wine::Differences& d) {
    for (const char* file : {"drive_c/Program Files (x86)/NotesApp/app.txt",
                             "drive_c/Program Files (x86)/NotesApp/unins000.exe",
                             "drive_c/windows/syswow64/shared.dll"})
      EXPECT_TRUE(Has(d.files, '+', file)) << file << "\n" << d.Describe();
    for (const char* file : {"Desktop/App.desktop", "Documents/App Notes.lnk"})
      EXPECT_TRUE(Has(d.hostFiles, '+', file)) << file << "\n" << d.Describe();
    EXPECT_TRUE(Has(d.iniLines, '+', "drive_c/windows/win.ini: [NotesApp]")) << d.Describe();
    EXPECT_TRUE(Has(d.keys, '+', "HKLM\\Software\\Wow6432Node\\NotesApp")) << d.Describe();
    EXPECT_TRUE(Has(d.keys, '+', "HKCU\\Software\\NotesApp")) << d.Describe();
  }

  static inline std::string xvfb_, iscc_;
  static inline std::vector<std::string> isccEnv_;
};

TEST_F(InnoInstaller, ByCommandsNothingIsLeftInThePrefixOrTheHomeAndEverythingComesBack) {
  const wine::Road road = wine::ProgramsRoad(Notes(), wine::Drive::kCommands, nullptr, Home());
  if (!road.skipReason.empty()) GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("Inno Setup installer by commands", road);
  ExpectTheInstaller(road.installed);
  // The user's files are part of the home compared: untouched, or the
  // comparison would name them.
  const wine::Differences left = WithoutTheDisplaysProperties(road.afterRemoval);
  EXPECT_TRUE(left.Empty()) << left.Describe();
  const wine::Differences back = WithoutTheDisplaysProperties(road.afterPutBack);
  EXPECT_TRUE(back.Empty()) << back.Describe();
}

// In one step each, the whole road under Xvfb: sveltix --install runs the
// 32-bit setup by Wine's 32-bit loader, Purgr17 --uninstall its own
// unins000.exe and then removes what that left. The uninstaller runs from a
// copy of itself in the temporary folder, which it leaves to the next start
// of Windows: Wine's restart takes the copy, and only its empty folder
// stays, made after the installation and so in no record of it.
TEST_F(InnoInstaller, InOneStepItsOwnUninstallerRunsFirstAndNothingIsLeft) {
  wine::RoadOptions options = Home();
  options.through = {xvfb_, "-a"};
  std::string shown;
  const wine::Road road = wine::OneStepRoad(
      Notes(), {(dir_ / "notes-setup.exe").string(), "/VERYSILENT", "/SUPPRESSMSGBOXES"},
      {"/VERYSILENT", "/SUPPRESSMSGBOXES"}, &shown,
      [](const wine::Prefix& w) { w.Run({"wineboot", "-r"}); }, false, options);
  if (!road.skipReason.empty()) GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("Inno Setup installer in one step", road);
  std::cout << "Purgr17 --uninstall 1 --yes --json -- /VERYSILENT /SUPPRESSMSGBOXES:\n" << shown;
  ExpectTheInstaller(road.installed);
  wine::Differences left = WithoutTheDisplaysProperties(road.afterRemoval);
  std::erase_if(left.folders, [](const wine::Difference& f) {
    return f.sign == '+' && f.what.rfind("drive_c/users/", 0) == 0 &&
           f.what.find("/Temp/iu-") != std::string::npos;
  });
  EXPECT_TRUE(left.Empty()) << road.afterRemoval.Describe();
  const nlohmann::json doc = nlohmann::json::parse(shown, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << shown;
  const nlohmann::json& command = doc["uninstaller"]["command"];
  ASSERT_GE(command.size(), 2u) << command;
  EXPECT_EQ(fs::path(command[0].get<std::string>()).filename(), "wine") << command;
  EXPECT_EQ(command[1], "C:\\Program Files (x86)\\NotesApp\\unins000.exe");
  EXPECT_EQ(doc["uninstaller"]["outcome"], "ended") << doc["uninstaller"];
  // What it left of the installation: the README's row for it less what it
  // made of its own after the installation (the Temp copies, their folders
  // and the PendingFileRenameOperations value): the host menu files and
  // their folders, the win.ini lines, the empty SharedDLLs key and the
  // MenuFiles values.
  const nlohmann::json& count = doc["uninstaller_left_count"];
  EXPECT_EQ(count["files"], 6) << count;
  EXPECT_EQ(count["folders"], 2) << count;
  EXPECT_EQ(count["ini_lines"], 2) << count;
  EXPECT_EQ(count["registry_keys"], 1) << count;
  EXPECT_EQ(count["registry_values"], 3) << count;
  EXPECT_TRUE(doc["removal"]["index_line_dropped"]);
  // The key it emptied is its doing, not a change since the installation.
  for (const nlohmann::json& part : doc["removal"]["registry"])
    EXPECT_EQ(part["changed_since"], nlohmann::json::array()) << part["file"];
}

TEST_F(InnoInstaller, ItsOwnUninstallerIsMeasuredTheSameWay) {
  const wine::Road road = wine::OwnUninstallerRoad(Notes(), Home());
  if (!road.skipReason.empty()) GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("Inno Setup installer", road);
  ExpectTheInstaller(road.installed);
  EXPECT_FALSE(Has(road.ownUninstaller.files, '+', "drive_c/Program Files (x86)/NotesApp/app.txt"))
      << road.ownUninstaller.Describe();
  // The counts of the README's table: Wine's display properties left out.
  std::cout << "[ wine     ] installed: " << WithoutTheDisplaysProperties(road.installed).Counts()
            << "\n[ wine     ] left by unins000.exe: "
            << WithoutTheDisplaysProperties(road.ownUninstaller).Counts() << "\n"
            << WithoutTheDisplaysProperties(road.ownUninstaller).Describe();
}

// A second setup of the test's own that puts the same library into {sys}
// with the sharedfile flag: Windows' count of its users is 2 once both ran.
constexpr char kSecondScript[] = R"([Setup]
AppName=Draw App
AppVersion=1.0
DefaultDirName={autopf}\DrawApp
OutputDir=.
OutputBaseFilename=draw-setup
PrivilegesRequired=admin
[Files]
Source: "draw.txt"; DestDir: "{app}"
Source: "shared.dll"; DestDir: "{sys}"; Flags: sharedfile
)";

class InnoSharedLibrary : public InnoInstaller {
 protected:
  static void SetUpTestSuite() {
    InnoInstaller::SetUpTestSuite();
    if (!skip_.empty()) return;
    test::WriteHostFile(dir_ / "draw.iss", kSecondScript);
    test::WriteHostFile(dir_ / "draw.txt", "draw\r\n");
    Compile("draw.iss", "draw-setup.exe");
  }

  static wine::Installer Draw() {
    const std::string setup = (dir_ / "draw-setup.exe").string();
    return {"Draw App 1.0", [setup](const wine::Prefix& w) { return Silent(w, setup); }, {}};
  }

  // The live count of the library in the machine's registry, as Wine wrote
  // it (the 32-bit setups count it below Wow6432Node); nothing for none.
  static std::string Count(const wine::Prefix& w) {
    const std::string reg = test::ReadHostFile(w.Host("system.reg"));
    std::string folded = reg;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = folded.find("\\\\shared.dll\"=dword:");
    return at == std::string::npos ? "" : reg.substr(at + 20, 8);
  }
};

// Two setups share one library: the first's removal keeps it for the
// second and lowers the count by its part; the second's removal takes it.
TEST_F(InnoSharedLibrary, TheFirstRemovalKeepsItAndLowersTheCountTheSecondTakesIt) {
  const fs::path library = "drive_c/windows/syswow64/shared.dll";
  const std::string skip = wine::TwoInstallationsRoad(
      Notes(), Draw(),
      [&](const wine::Prefix& w, const std::string& step, const std::string& output) {
        SCOPED_TRACE(step + "\n" + output);
        if (step == "installed") {
          EXPECT_TRUE(fs::exists(w.Host(library)));
          EXPECT_EQ(Count(w), "00000002");
        } else if (step == "first removed") {
          EXPECT_TRUE(fs::exists(w.Host(library)));
          EXPECT_EQ(Count(w), "00000001");
          EXPECT_NE(output.find("shared.dll"), std::string::npos);
          EXPECT_FALSE(fs::exists(w.Host("drive_c/Program Files (x86)/NotesApp/app.txt")));
          EXPECT_TRUE(fs::exists(w.Host("drive_c/Program Files (x86)/DrawApp/draw.txt")));
        } else {
          EXPECT_FALSE(fs::exists(w.Host(library)));
          EXPECT_EQ(Count(w), "") << "the spent count goes";
          EXPECT_FALSE(fs::exists(w.Host("drive_c/Program Files (x86)/DrawApp/draw.txt")));
        }
      },
      Home());
  if (!skip.empty()) GTEST_SKIP() << "Wine cannot run the tests here: " << skip;
}

}  // namespace
