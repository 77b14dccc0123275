// What a real installer writes into Wine's registry, on real prefixes: an
// NSIS installer that the test builds with makensis from a script of its own
// (Target amd64-unicode, so that Wine's 64-bit part runs it alone) writes
// strings, numbers, expandable strings and binary values into HKLM and HKCU,
// a nested key, a value added to a key that was there and a value changed
// there. The after run records exactly that; after the removal `wine reg
// query` finds none of it, the changed value has its old value, and the
// registry is as before but for Wine's own changes; Purgr17 /R, or importing
// the files on A: with `wine regedit /S`, brings it all back. Where Wine or
// makensis cannot run, the tests skip with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/registry.h"
#include "tests/e2e/wine/installer_road.h"
#include "tests/support/host_file.h"

namespace {

namespace fs = std::filesystem;

constexpr char kScript[] = R"(Unicode true
Target amd64-unicode
Name "Registry Test"
OutFile "regtest.exe"
RequestExecutionLevel user
SilentInstall silent
Section
  SetRegView 64
  WriteRegStr HKLM "Software\SveltixReg\App" "Name" "Registry Test"
  WriteRegDWORD HKLM "Software\SveltixReg\App" "Count" 7
  WriteRegExpandStr HKLM "Software\SveltixReg\App" "Home" "%ProgramFiles%\SveltixReg"
  WriteRegBin HKLM "Software\SveltixReg\App" "Blob" 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff
  WriteRegStr HKLM "Software\SveltixReg\App\Nested\Deeper" "" "default value"
  WriteRegStr HKCU "Software\SveltixReg\User" "Theme" "dark"
  WriteRegDWORD HKCU "Software\SveltixReg\User" "Runs" 1
  WriteRegExpandStr HKCU "Software\SveltixReg\User" "Data" "%APPDATA%\SveltixReg"
  WriteRegBin HKCU "Software\SveltixReg\User" "Key" 0102
  WriteRegStr HKCU "Software\SveltixReg\Existing" "Added" "new"
  WriteRegStr HKCU "Software\SveltixReg\Existing" "Changed" "after"
SectionEnd
)";

// What the after run records of it, file by file (decoded from UTF-16).
constexpr char kSystemResult[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "; added key\r\n[HKEY_LOCAL_MACHINE\\Software\\SveltixReg]\r\n\r\n"
    "; added key\r\n[HKEY_LOCAL_MACHINE\\Software\\SveltixReg\\App]\r\n"
    "\"Blob\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,"
    "99,aa,bb,cc,dd,ee,ff\r\n"
    "\"Count\"=dword:00000007\r\n"
    "\"Home\"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,46,00,69,00,6c,00,65,00,"
    "73,00,25,00,5c,00,53,00,76,00,65,00,6c,00,74,00,69,00,78,00,52,00,65,00,67,00,00,00\r\n"
    "\"Name\"=\"Registry Test\"\r\n\r\n"
    "; added key\r\n[HKEY_LOCAL_MACHINE\\Software\\SveltixReg\\App\\Nested]\r\n\r\n"
    "; added key\r\n[HKEY_LOCAL_MACHINE\\Software\\SveltixReg\\App\\Nested\\Deeper]\r\n"
    "@=\"default value\"\r\n\r\n";
constexpr char kUserResult[] =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "; existing key\r\n[HKEY_CURRENT_USER\\Software\\SveltixReg\\Existing]\r\n"
    "\"Added\"=\"new\"\r\n; was: \"Changed\"=\"before\"\r\n\"Changed\"=\"after\"\r\n\r\n"
    "; added key\r\n[HKEY_CURRENT_USER\\Software\\SveltixReg\\User]\r\n"
    "\"Data\"=hex(2):25,00,41,00,50,00,50,00,44,00,41,00,54,00,41,00,25,00,5c,00,53,00,76,00,"
    "65,00,6c,00,74,00,69,00,78,00,52,00,65,00,67,00,00,00\r\n"
    "\"Key\"=hex:01,02\r\n\"Runs\"=dword:00000001\r\n\"Theme\"=\"dark\"\r\n\r\n";

// A regedit file's text: UTF-16LE after its byte order mark.
std::string Decoded(const std::string& bytes) {
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  return common::Utf8(units);
}

class RegistryInstaller : public wine::BuiltInstallerSuite {
 protected:
  static void SetUpTestSuite() {
    const auto makensis = wine::FindOnPath("makensis");
    if (!makensis) {
      skip_ = "The installer cannot be built here: makensis is not installed (Debian: apt-get "
              "install nsis)";
      return;
    }
    if (!MakeFolder("regtest")) return;
    test::WriteHostFile(dir_ / "regtest.nsi", kScript);
    const wine::HostRun r = wine::RunHost(
        {*makensis, "-V2", (dir_ / "regtest.nsi").string()},
        BuildEnvironment(), dir_ / "makensis.out");
    if (r.status != 0 || !fs::exists(dir_ / "regtest.exe")) failure_ = "makensis failed: " + r.output;
  }

  static wine::Installer Installer() {
    const std::string exe = wine::HostDosPath(dir_ / "regtest.exe");
    return {"Registry Test", [exe](const wine::Prefix& w) { return w.Run({exe, "/S"}); },
            nullptr};
  }

  // The key whose values the installer adds to and changes, there before.
  static wine::RoadOptions Options() {
    wine::RoadOptions o;
    o.prepare = [](const wine::Prefix& w) {
      for (const char* value : {"Changed", "Kept"})
        ASSERT_EQ(w.Run({"reg", "add", "HKCU\\Software\\SveltixReg\\Existing", "/v", value, "/d",
                         "before", "/f"})
                      .status,
                  0);
    };
    o.afterRemoval = [](const wine::Prefix& w) {
      const fs::path onA = wine::FirstFolderOnA(w);
      EXPECT_EQ(Decoded(test::ReadHostFile(onA / "SYSREG.003")), kSystemResult);
      EXPECT_EQ(Decoded(test::ReadHostFile(onA / "USERREG.003")), kUserResult);
      EXPECT_FALSE(fs::exists(onA / "DEFREG.003")) << "nothing changed in userdef.reg";
      for (const char* key : {"HKLM\\Software\\SveltixReg", "HKCU\\Software\\SveltixReg\\User"})
        EXPECT_NE(w.Run({"reg", "query", key}).status, 0) << key << " is still there";
      EXPECT_NE(w.Run({"reg", "query", "HKCU\\Software\\SveltixReg\\Existing", "/v", "Added"}).status,
                0);
      const wine::HostRun changed =
          w.Run({"reg", "query", "HKCU\\Software\\SveltixReg\\Existing", "/v", "Changed"});
      EXPECT_EQ(changed.status, 0) << changed.output;
      EXPECT_NE(changed.output.find("before"), std::string::npos) << changed.output;
    };
    return o;
  }

  static void ExpectTheRoad(const wine::Road& road) {
    EXPECT_EQ(road.installed.keys.size(), 5u) << road.installed.Describe();
    EXPECT_EQ(road.installed.values.size(), 2u) << road.installed.Describe();
    EXPECT_TRUE(road.afterRemoval.keys.empty() && road.afterRemoval.values.empty())
        << road.afterRemoval.Describe();
    EXPECT_TRUE(road.afterPutBack.keys.empty() && road.afterPutBack.values.empty())
        << road.afterPutBack.Describe();
  }

};


TEST_F(RegistryInstaller, RecordedRemovedAndPutBackByPurgr17) {
  const wine::Road road = wine::ProgramsRoad(Installer(), wine::Drive::kScreens, nullptr, Options());
  if (!road.skipReason.empty()) GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("NSIS registry installer", road);
  ExpectTheRoad(road);
  EXPECT_TRUE(road.afterPutBack.Empty()) << road.afterPutBack.Describe();
}

TEST_F(RegistryInstaller, TheFilesOnAImportedWithRegeditPutItBackToo) {
  wine::RoadOptions o = Options();
  o.regeditImport = true;
  const wine::Road road = wine::ProgramsRoad(Installer(), wine::Drive::kScreens, nullptr, o);
  if (!road.skipReason.empty()) GTEST_SKIP() << "Wine cannot run the tests here: " << road.skipReason;
  if (HasFatalFailure()) return;
  wine::PrintRoad("NSIS registry installer, regedit", road);
  ExpectTheRoad(road);
}

}  // namespace
