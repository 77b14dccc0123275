// Files that two installations share: Windows' count of a shared file's
// users, and a later installation's records of a file an earlier one added.
#include "eraser/shared.h"

#include <gtest/gtest.h>

#include <string>

#include "eraser/browser.h"
#include "eraser/report.h"
#include "eraser/removal.h"
#include "eraser_fixture.h"
#include "formats/registry.h"
#include "formats/save_dir.h"

namespace {

using eraser_test::EraserFixture;
using eraser_test::RecordedFileLine;
using eraser_test::TreeResultLine;
namespace fs = std::filesystem;

const std::string kHead =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000000\n"
    "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n";

// The machine's registry with the shared library counted n times (none: no
// count at all), by a 32-bit setup: its system32 is syswow64 on the disk.
std::string Counted(int n) {
  if (n == 0) return kHead;
  return kHead +
         "\n[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs] 1700000100\n"
         "\"C:\\\\windows\\\\system32\\\\shared.dll\"=dword:0000000" + std::to_string(n) + "\n";
}

std::string Changes(int before, int after) {
  common::RegistryFile b, a;
  EXPECT_FALSE(common::ParseRegistry(Counted(before), b));
  EXPECT_FALSE(common::ParseRegistry(Counted(after), a));
  return common::RegeditText(common::CompareRegistry(b, a, {}));
}

// Two installations, "First" (base 1) and "Second" (base 4), that both put
// the shared library into syswow64 and each raised its count by one.
class Shared : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    auto& cfg = Sup().config;
    cfg.DirCount = 0;
    cfg.IniCount = 0;
    cfg.WatchedTrees = {{"C:\\windows\\syswow64", "WOW"}};
    cfg.RegistryFiles = {{"system.reg", "SYSREG"}};
    cfg.WindowsDir = "C:\\WINDOWS";
    Put("windows/syswow64/shared.dll", "MZ shared");
    Put("windows/syswow64/first.exe", "MZ first");
    Put("SAVE/NOMEINST.DAT", Lines({"1 First", "4 Second"}));
    Put("SAVE/WOW.003", Lines({RecordedFileLine(C("windows/syswow64/first.exe"), "first.exe"),
                               RecordedFileLine(C("windows/syswow64/shared.dll"), "shared.dll")}));
    Put("SAVE/SYSREG.003", Changes(0, 1));
    Put("SAVE/SYSREG.006", Changes(1, 2));
    PutHost(Live(), Counted(2));
  }
  // The second installation's after run found the library written again.
  void SecondRewroteIt() { Put("SAVE/WOW.006", Lines({TreeResultLine('C', 'F', "shared.dll", 9)})); }
  void Choose(std::int16_t base, const std::string& name) {
    St().ChosenBase = base;
    St().ChosenName = name;
    St().ResultExt = common::ExtensionText(base + 2);
  }
  void Remove() {
    common::ListFree(St().List);
    St().RemovalMode = true;
    eraser::BuildFileList(St());
  }
  fs::path Live() { return Machine().Prefix() / "system.reg"; }

  // Removes the first on the command line: the library stays, for why.
  void RemoveFirst(const std::string& why) {
    St().questions = &St().fixedAnswers;
    Choose(1, "First");
    eraser::ForetellRemoval(St());
    const std::string dryRun = eraser::TextOf(eraser::DryRunOf(St(), false));
    EXPECT_NE(dryRun.find("keep-shared\t9\tC:\\windows\\syswow64\\shared.dll\t" + why + "\n"),
              std::string::npos)
        << dryRun;
    Remove();
    EXPECT_EQ(Read(C("windows/syswow64/shared.dll")), "MZ shared");
    EXPECT_EQ(Read(Floppy("INST001/WOW/first.exe")), "MZ first");
    EXPECT_EQ(Read(Live()), Counted(1)) << "lowered by the first's part, not taken out";
    // What went to A: raises it again.
    common::RegistryChanges taken;
    ASSERT_FALSE(common::ReadRegistryChanges(Read(Floppy("INST001/SYSREG.REG")), taken));
    common::RegistryFile live;
    ASSERT_FALSE(common::ParseRegistry(Read(Live()), live));
    ASSERT_FALSE(common::PutBackChanges(live, taken, 1700000300));
    EXPECT_EQ(live.Text(), Counted(2));
  }
};

TEST_F(Shared, TheFirstRemovalKeepsTheLibraryForTheSecondAndTheSecondTakesIt) {
  SecondRewroteIt();
  RemoveFirst("used by installation 2 too (Second)");
  // The library is the second's now: its removal takes it, and the count.
  EXPECT_EQ(Read(C("SAVE/WOW.006")).rfind("N F 9 ", 0), 0U) << Read(C("SAVE/WOW.006"));
  Choose(4, "Second");
  Remove();
  EXPECT_EQ(Read(Floppy("INST004/WOW/shared.dll")), "MZ shared");
  EXPECT_FALSE(fs::exists(C("windows/syswow64/shared.dll")));
  EXPECT_EQ(Read(Live()).find("shared.dll"), std::string::npos) << "the spent count goes\n" << Read(Live());
}

TEST_F(Shared, ACountThatOthersHoldKeepsTheLibraryEvenUnrecorded) {
  RemoveFirst("shared: counted 2 times, this installation's part 1");
}

// The second did not write the library again (the same bytes and time):
// its records do not name it, but its count does. The first's removal
// gives the library to it, so that the removal that spends the count takes it.
TEST_F(Shared, ALibraryKeptForACountGoesToTheInstallationThatRaisedIt) {
  Put("SAVE/WOW.006", Lines({TreeResultLine('N', 'F', "second.exe", 9)}));
  Put("windows/syswow64/second.exe", "MZ second");
  RemoveFirst("shared: counted 2 times, this installation's part 1");
  Choose(4, "Second");
  Remove();
  EXPECT_EQ(Read(Floppy("INST004/WOW/shared.dll")), "MZ shared");
  EXPECT_FALSE(fs::exists(C("windows/syswow64/shared.dll")));
  EXPECT_EQ(Read(Live()).find("shared.dll"), std::string::npos) << "the spent count goes\n" << Read(Live());
}

// --take-shared answers the screen's question: only what a later
// installation's records name is taken, never what a count still holds.
TEST_F(Shared, TakeSharedOnTheCommandLineTakesWhatALaterInstallationUsesNotACount) {
  St().fixedAnswers.takeShared = true;
  RemoveFirst("shared: counted 2 times, this installation's part 1");
}

TEST_F(Shared, TakeSharedOnTheCommandLineMovesTheFileAndNamesIt) {
  SecondRewroteIt();
  St().questions = &St().fixedAnswers;
  St().fixedAnswers.takeShared = true;
  Choose(1, "First");
  eraser::ForetellRemoval(St());
  const std::string dryRun = eraser::TextOf(eraser::DryRunOf(St(), false));
  const std::string why = "\tused by installation 2 too (Second)\n";
  EXPECT_NE(dryRun.find("move\t9\tC:\\windows\\syswow64\\shared.dll\tA:\\INST001\\WOW\\shared.dll\n"),
            std::string::npos)
      << dryRun;
  EXPECT_NE(dryRun.find("take-shared\t9\tC:\\windows\\syswow64\\shared.dll" + why), std::string::npos) << dryRun;
  EXPECT_EQ(dryRun.find("keep-shared"), std::string::npos) << dryRun;
  Remove();
  EXPECT_EQ(Read(Floppy("INST001/WOW/shared.dll")), "MZ shared");
  EXPECT_FALSE(fs::exists(C("windows/syswow64/shared.dll")));
  const std::string removed = eraser::TextOf(eraser::RemovalOf(St(), false));
  EXPECT_NE(removed.find("taken-shared\t9\tC:\\windows\\syswow64\\shared.dll" + why), std::string::npos)
      << removed;
  EXPECT_EQ(Read(C("SAVE/WOW.006")).rfind("C F ", 0), 0U) << "nothing handed over";
}

// A folder the first made that the second adds to is kept and named, and
// the second gets it: its removal takes the folder.
class SharedFolder : public Shared {
 protected:
  const std::string folder = TreeResultLine('N', 'D', "plugins", 0);
  const std::string secondFile = TreeResultLine('N', 'F', "plugins\\second.dll", 9);

  void RemoveBoth(const std::vector<std::string>& secondLines) {
    Put("windows/syswow64/plugins/first.dll", "MZ first plugin");
    Put("windows/syswow64/plugins/second.dll", "MZ second");
    Put("SAVE/WOW.003",
        Lines({folder, RecordedFileLine(C("windows/syswow64/plugins/first.dll"), "plugins\\first.dll")}));
    Put("SAVE/WOW.006", Lines(secondLines));
    Put("SAVE/SYSREG.003", Changes(0, 0));
    Put("SAVE/SYSREG.006", Changes(0, 0));
    St().questions = &St().fixedAnswers;
    Choose(1, "First");
    eraser::ForetellRemoval(St());
    const std::string dryRun = eraser::TextOf(eraser::DryRunOf(St(), false));
    EXPECT_NE(dryRun.find("keep-shared\t-\tC:\\windows\\syswow64\\plugins\tused by installation 2 too (Second)\n"),
              std::string::npos)
        << dryRun;
    EXPECT_EQ(dryRun.find("folder"), std::string::npos) << "named once, with why\n" << dryRun;
    Remove();
    EXPECT_EQ(Read(Floppy("INST001/WOW/plugins/first.dll")), "MZ first plugin");
    EXPECT_EQ(Read(C("SAVE/WOW.006")).rfind(folder + "\r\n", 0), 0U) << Read(C("SAVE/WOW.006"));
    Choose(4, "Second");
    Remove();
    EXPECT_EQ(Read(Floppy("INST004/WOW/plugins/second.dll")), "MZ second");
    EXPECT_FALSE(fs::exists(C("windows/syswow64/plugins"))) << "the second's removal takes the folder";
  }
};

TEST_F(SharedFolder, ByAFileInIt) { RemoveBoth({secondFile}); }

TEST_F(SharedFolder, ByItsOwnChangedLine) { RemoveBoth({TreeResultLine('C', 'D', "plugins", 0), secondFile}); }

// Asked on the screen, the user may take it all the same.
TEST_F(Shared, TheUserMayTakeAFileAnotherInstallationUsesAllTheSame) {
  SecondRewroteIt();
  Choose(1, "First");
  Keys().PushKey('S');
  Remove();
  EXPECT_EQ(Read(Floppy("INST001/WOW/shared.dll")), "MZ shared");
  EXPECT_EQ(Read(C("SAVE/WOW.006")).rfind("C F ", 0), 0U) << "nothing handed over";
}

}  // namespace
