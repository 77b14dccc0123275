/*
 * Puts a small user.reg through a before run and an after run, then checks the saved files, the
 * screen text and the state that the pass leaves behind. Run() sets the shared configuration and
 * state for installation 1 or 2, so the before copy is UTREG.001, the after copy UTREG.002 and
 * their comparison UTREG.003. The before run has to come first, because its copy is what the after
 * run compares with.
 */
#include "snapshot/registry_pass.h"

#include <gtest/gtest.h>

#include <fstream>

#include "formats/registry.h"
#include "snapshot/compare.h"
#include "tests/snapshot/fixture.h"

namespace snapshot_test {
namespace {

constexpr char kHead[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n";

class RegistryPassTest : public SnapshotTest {
 protected:
  RegistryPassTest() {
    sup.config.IniCount = 0;
    sup.config.DirCount = 0;
    sup.config.RegistryFiles = {{"user.reg", "UTREG"}};
  }
  void WriteRegistry(const std::string& text) {
    std::ofstream(machine.Prefix() / "user.reg", std::ios::binary) << text;
  }
  void Run(bool after) {
    sup.config.AfterRun = after;
    st.InstallationNumber = after ? 2 : 1;
    st.ExtText = after ? "002" : "001";
    snapshot::RegistryPass(st);
  }
  // The result's text, decoded from UTF-16.
  std::string Result() {
    common::RegistryChanges changes;
    const std::string bytes = SaveFile("UTREG.003");
    if (common::ReadRegistryChanges(bytes, changes)) return "<unreadable>";
    std::u16string units;
    // Starts past the two bytes of the byte order mark and joins pairs low byte first: 41 00 gives
    // 'A'. The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the
    // other half.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return common::Utf8(units);
  }
};

TEST_F(RegistryPassTest, AfterRunKeepsOnlyTheResultOfWhatTheInstallationDid) {
  const std::string before = std::string(kHead) +
                             "[Software\\\\Wine\\\\Fonts] 1\n\"Cache\"=\"1\"\n\n"
                             "[Software\\\\Old] 1\n\"Keep\"=\"x\"\n\n";
  WriteRegistry(before);
  Run(false);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"UTREG.001"}));
  EXPECT_EQ(SaveFile("UTREG.001"), before);
  EXPECT_FALSE(sup.ErrorStop);

  // Differs from the before file in three places: a new key, a changed value, and a change under
  // Software\Wine\Fonts that the expected result leaves out.
  WriteRegistry(std::string(kHead) +
                "[Software\\\\App] 2\n\"Path\"=\"C:\\\\App\"\n\n"
                "[Software\\\\Old] 1\n\"Keep\"=\"y\"\n\n"
                "[Software\\\\Wine\\\\Fonts] 2\n\"Cache\"=\"2\"\n\n");
  Run(true);
  EXPECT_TRUE(st.SomethingNew);
  const std::string result =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "; added key\r\n[HKEY_CURRENT_USER\\Software\\App]\r\n\"Path\"=\"C:\\\\App\"\r\n\r\n"
      "; existing key\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n"
      "; was: \"Keep\"=\"x\"\r\n\"Keep\"=\"y\"\r\n\r\n";
  EXPECT_EQ(Result(), result);
  // Until the run is recorded the copies stay, so that a stopped after run
  // can be run again over its own leftovers and find the same.
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"UTREG.001", "UTREG.002", "UTREG.003"}));
  // Stands in for a new invocation, which starts with no list of spent files; the flag lets it
  // replace its own UTREG.002 and UTREG.003 without a clash.
  st.SpentFiles.clear();
  st.LeftoversAreOwn = true;
  Run(true);
  EXPECT_FALSE(st.TargetClash);
  EXPECT_EQ(Result(), result);
  snapshot::RemoveSpentFiles(st);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"UTREG.003"}));
}

TEST_F(RegistryPassTest, NothingChangedLeavesNothing) {
  sup.config.IgnoredKeys = {"HKCU\\Software\\Temp"};
  WriteRegistry(std::string(kHead) + "[Software\\\\Old] 1\n\"Keep\"=\"x\"\n");
  Run(false);
  // Only the key's time stamps differ, and the one new key lies below the ignored Software\Temp.
  WriteRegistry(std::string(kHead) + "[Software\\\\Old] 5\n#time=9\n\"Keep\"=\"x\"\n\n" +
                "[Software\\\\Temp\\\\Run] 5\n\"n\"=dword:00000001\n");
  Run(true);
  EXPECT_FALSE(st.SomethingNew);
  snapshot::RemoveSpentFiles(st);
  EXPECT_TRUE(SaveFiles().empty());
}

TEST_F(RegistryPassTest, ABrokenFileIsReportedWithItsLineAndTheRunGoesOn) {
  sup.config.RegistryFiles.push_back({"system.reg", "SYSREG"});
  WriteRegistry(std::string(kHead) + "[Software\\\\Old] 1\n\"Keep\"=\"cut her");
  Run(false);
  EXPECT_TRUE(ScreenHas("Errore nel file del registro user.reg, riga 7"));
  EXPECT_TRUE(ScreenHas("(Error in registry file user.reg, line 7: broken value line;"));
  EXPECT_TRUE(ScreenHas("(file system.reg is not there)"));
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_TRUE(SaveFiles().empty()) << "the unreadable copy is not kept";

  // An after run without its before copy compares nothing.
  WriteRegistry(std::string(kHead));
  Run(true);
  EXPECT_TRUE(ScreenHas("(file UTREG.001 is not there)"));
  EXPECT_FALSE(ScreenHas("non presente"));
  EXPECT_TRUE(SaveFiles().empty());
  sup.config.Language = "italian";
  Run(true);
  EXPECT_TRUE(ScreenHas("(file UTREG.001 non presente)"));
}

}  // namespace
}  // namespace snapshot_test
