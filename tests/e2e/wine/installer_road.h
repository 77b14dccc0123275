// The roads of a real installer on fresh prefixes (wineboot -i), each set up
// by scripts/install-wine:
//
//   the programs' road: before run, the installer, `wineserver -w`, after
//   run, removal; the prefix, the home folder and the registry compared with
//   their state before the installer. Then `Purgr17 /R`: everything compared
//   with the state after the installer.
//   the installer's own road: the installer, then its own uninstaller; what
//   it leaves measured with the same comparison.
//
// Neither comparison counts Wine's own changes: what differs on the same
// prefix between two starts of Wine with nothing installed, measured before
// the installer. Nor what the programs own: their folder (C:\SVELTIX, the
// records in it) and drive A:'s folder.
//
//   wine::Installer inst{"Test App", [](const wine::Prefix& w) {...}, ...};
//   wine::Road road = wine::ProgramsRoad(inst);
//   EXPECT_TRUE(road.afterRemoval.Empty()) << road.afterRemoval.Describe();
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/wine/prefix_state.h"
#include "tests/e2e/wine/wine_prefix.h"

namespace wine {

struct Installer {
  std::string name;  // the installation's name typed into the programs
  // Runs the installer on the prefix; Wine may still be busy when it returns.
  std::function<HostRun(const Prefix&)> install;
  // Runs the installer's own uninstaller.
  std::function<HostRun(const Prefix&)> uninstall;
};

struct Road {
  std::string skipReason;      // why the road could not run here
  Differences installed;       // the installer against the state before it
  Differences afterRemoval;    // after the programs' removal, against before
  Differences afterPutBack;    // after Purgr17 /R, against after the installer
  Differences ownUninstaller;  // after the own uninstaller, against before
  bool removed = false, putBack = false, ownUninstalled = false;  // which were measured
  std::vector<std::pair<std::string, double>> seconds;            // each step and its time
  std::string Times() const;  // "install 1.2 s, after run 0.8 s, ..."
};

// Why the programs cannot be installed here (not built), or an empty string.
std::string RoadSkipReason();

// A host path as Wine names it through Z: ("Z:\tmp\x\app.msi").
std::string HostDosPath(const std::filesystem::path& host);

// True when the list holds a difference with this sign and text.
bool Has(const std::vector<Difference>& list, char sign, const std::string& what);

// Writes the road's counts and times to the test's output, one line each:
//   [ wine     ] Test App, installed: files 7, folders 3, ...
void PrintRoad(const std::string& installer, const Road& road);

// How the programs are driven: their screens in a pseudo-terminal, or their
// command lines (sveltix --before/--after, Purgr17 --remove/--put-back) as
// plain child processes. By commands, showJson receives Purgr17 --show's
// JSON after the after run.
enum class Drive { kScreens, kCommands };

// What a road may do beside its steps.
struct RoadOptions {
  // Run on the fresh prefix before anything is measured (keys that the
  // installer then changes); Wine is waited for afterwards.
  std::function<void(const Prefix&)> prepare;
  // Run once the removal is measured, before the put-back; Wine is waited
  // for afterwards.
  std::function<void(const Prefix&)> afterRemoval;
  // The put-back by `wine regedit /S` of each registry file that the
  // removal left on A: instead of Purgr17 /R: only the registry comes back.
  bool regeditImport = false;
  // Folders of the home made before the prefix (Prefix's homeFolders).
  std::vector<std::string> homeFolders;
  // The one-step road's commands run through this program and its words
  // (xvfb-run -a, for a setup program that makes windows even when silent).
  std::vector<std::string> through;
};

// The programs' road, through the removal and Purgr17 /R (or --put-back).
// Failures are gtest failures; the caller returns on HasFatalFailure().
Road ProgramsRoad(const Installer& installer, Drive drive = Drive::kScreens,
                  std::string* showJson = nullptr, const RoadOptions& options = {});

// The installation's folder on A: (drive A: as scripts/install-wine maps it),
// for the first installation of a road: "removed/INST001" below the prefix.
std::filesystem::path FirstFolderOnA(const Prefix& w);

// The installer and its own uninstaller on a fresh prefix, which
// scripts/install-wine makes (with wineboot) as it sets it up.
Road OwnUninstallerRoad(const Installer& installer, const RoadOptions& options = {});

// The one-step road by commands: `sveltix --install NAME -- SETUP...`, then
// `Purgr17 --uninstall 1 --yes --json -- WORDS...` (the own uninstaller, then
// the removal of what it left). installed: after the first, afterRemoval:
// after the second, both against the state before; uninstallJson receives
// the second's JSON document. afterUninstall, when given, runs before the
// removal's measure (Wine waited for after it). With putBack, then
// `Purgr17 --put-back 1`: afterPutBack against the state before the
// installer, which is then what the own uninstaller left. Of options, the
// home's folders, prepare and through are used.
Road OneStepRoad(const Installer& installer, const std::vector<std::string>& setup,
                 const std::vector<std::string>& uninstallerWords, std::string* uninstallJson,
                 const std::function<void(const Prefix&)>& afterUninstall = {},
                 bool putBack = false, const RoadOptions& options = {});

// Two installations by commands on one fresh prefix (its home made with
// options.homeFolders, options.prepare run first): `sveltix --before`, the
// installer and `sveltix --after` of each in turn, then `Purgr17 --remove
// --yes --json` of the first and then of the second. check runs after the
// two installations ("installed", no output) and after each removal ("first
// removed", "second removed") with that removal's output. Gives why the
// road could not run here, or an empty string.
using RoadCheck = std::function<void(const Prefix&, const std::string& step, const std::string& output)>;
std::string TwoInstallationsRoad(const Installer& first, const Installer& second, const RoadCheck& check,
                                 const RoadOptions& options = {});

// A suite whose installer is built once for its tests, by its own
// SetUpTestSuite, in a temporary folder of its own (MakeFolder): a reason to
// skip or a failure of the build found then is given by every test.
class BuiltInstallerSuite : public ::testing::Test {
 protected:
  // Makes dir_, sveltix-<name>-XXXXXX in the temporary directory; false, with
  // skip_ set, when none can be made.
  static bool MakeFolder(const std::string& name);
  // The environment a build tool runs with: this process's PATH alone.
  static std::vector<std::string> BuildEnvironment();
  static void TearDownTestSuite();
  void SetUp() override;

  static inline std::string skip_, failure_;
  static inline std::filesystem::path dir_;
};

}  // namespace wine
