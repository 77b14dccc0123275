/*
 * Takes an installer through installation, removal and put-back on a Wine prefix and records what
 * each stage changed. A road makes the prefix, installs the programs, lets the caller prepare it,
 * and has Wine start twice so that its own changes become exceptions. After that, each stage ends
 * with a measurement compared with an earlier state, under the same exceptions, and the
 * differences and times collect in a Road. The programs are driven either through a
 * pseudo-terminal, by waiting for messages and sending keys, or as plain commands. Wine has to be
 * done with the prefix before a measurement, hence the Wait calls after steps that start it.
 */
#include "tests/e2e/wine/installer_road.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

#include "tests/e2e/harness.h"
#include "tests/e2e/wine/installed_language.h"

namespace wine {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The prefix made ready as a user makes it: scripts/install-wine, with the
// programs of this build.
void InstallPrograms(const Prefix& w) {
  std::vector<std::string> env = w.Env();
  env.push_back(std::string("SVELTIX_BUILD_DIR=") + SVELTIX_BUILD_DIR);
  const HostRun r =
      RunHost({std::string(SVELTIX_SOURCE_DIR) + "/scripts/install-wine", w.Path().string()}, env,
              w.Root() / "install-wine.out", 300s);
  ASSERT_EQ(r.status, 0) << r.output;
  // A zero exit status alone does not show that the programs arrived, so a file of theirs is
  // looked for as well.
  ASSERT_TRUE(fs::exists(w.Host("drive_c/SVELTIX/UNINSTAL.INI"))) << r.output;
}

// What the programs own: their folder (records included) and A:'s folder.
Exceptions ProgramsOwn() {
  Exceptions e;
  e.prefixPaths = {"drive_c/SVELTIX", "removed"};
  return e;
}

// Starts Wine twice with nothing installed and measures what it changes on
// its own; the state after the second start is the one before the installer.
State WineAlone(const Prefix& w, Exceptions& noise) {
  // The exceptions gather both rounds, because before moves on to the newest state each time:
  // round one compares the start with the first run, round two the first run with the second. What
  // Wine writes only at its first start is thus excepted too, and is already part of the state
  // returned.
  State before = Measure(w);
  for (int i = 0; i < 2; ++i) {
    w.Run({"cmd", "/c", "exit"});
    w.Wait();
    State now = Measure(w);
    noise.Add(Compare(before, now, {}).AsExceptions());
    before = std::move(now);
  }
  return before;
}

fs::path ProgramDir(const Prefix& w) {
  return w.Host("drive_c/SVELTIX");
}

// The program runs in its own folder on a terminal of 80 columns and 50 rows, with the prefix's
// environment. The caller owns the terminal and must keep it for as long as it talks to the
// program.
std::unique_ptr<e2e::Pty> Start(const Prefix& w, const std::string& program,
                                const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv{(ProgramDir(w) / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<e2e::Pty>(argv, 80, 50, w.Env(), ProgramDir(w).string());
}

// The before run, left at the after run's dialog (Escape), so that the
// installer runs with no program of ours about.
void BeforeRun(const Prefix& w, const Language& lang, const std::string& name) {
  auto p = Start(w, "sveltix");
  // Each key is sent only after the text of its dialog has appeared; sent earlier, it could reach
  // the dialog before. The ASSERT macros leave this function at the first text that does not come,
  // with the screen as the message.
  ASSERT_TRUE(p->WaitFor(lang.Shown(7))) << p->ScreenText();  // first use of the save dir
  p->SendText(lang.firstUseKeys.substr(0, 1));
  ASSERT_TRUE(p->WaitFor(lang.Shown(31))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(lang.Shown(10))) << p->ScreenText();
  p->SendText(name);
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(lang.Shown(46), 120s)) << p->ScreenText();  // the before run is done
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(name + ")")) << p->ScreenText();  // the after run's dialog
  p->SendKey(e2e::Pty::kEscape);
  ASSERT_TRUE(p->WaitFor(lang.Shown(33))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_EQ(p->WaitExit(30s), std::optional<int>(0)) << p->ScreenText();
}

// The after run, then the eraser that it starts: the installation chosen,
// removed (the remove letter, yes, a key at the diskette prompt), quit.
void AfterRunAndRemoval(const Prefix& w, const Language& lang, const std::string& name,
                        Road& road) {
  auto start = Clock::now();
  auto p = Start(w, "sveltix");
  ASSERT_TRUE(p->WaitFor(name + ")", 30s)) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(lang.Shown(34), 120s)) << p->ScreenText();  // the eraser has started
  // This time runs from the start of sveltix to the eraser's first message, so it includes the
  // handover between the two programs. The clock is then set again for the removal.
  road.seconds.push_back({"after run", SecondsSince(start)});
  start = Clock::now();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor("1 " + name)) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(lang.Shown(35), 60s)) << p->ScreenText();
  // The second letter of the key line is the one for removing. substr(1, 1) needs at least one
  // character in the line: on an empty string, position 1 is out of range and throws.
  p->SendText(lang.removalKeys.substr(1, 1));
  ASSERT_TRUE(p->WaitFor(lang.Shown(42))) << p->ScreenText();
  p->SendText(lang.yesNoKeys.substr(0, 1));
  ASSERT_TRUE(p->WaitFor(lang.Shown(63))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(lang.Shown(41), 120s)) << p->ScreenText();  // the closing question
  road.seconds.push_back({"removal", SecondsSince(start)});
  p->SendText(lang.finalKeys.substr(1, 1));
  ASSERT_TRUE(p->WaitFor(lang.Shown(49))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_EQ(p->WaitExit(30s), std::optional<int>(0)) << p->ScreenText();
}

// Purgr17 /R: the removal on A: chosen and put back.
void PutBack(const Prefix& w, const Language& lang, const std::string& name, Road& road) {
  auto start = Clock::now();
  auto p = Start(w, "Purgr17", {"/R"});
  ASSERT_TRUE(p->WaitFor(lang.Shown(34), 30s)) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(name)) << p->ScreenText();
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(lang.Shown(84))) << p->ScreenText();
  p->SendText(lang.yesNoKeys.substr(0, 1));
  ASSERT_TRUE(p->WaitFor(lang.Shown(49), 120s)) << p->ScreenText();
  // Taken when the closing message shows, so that the last key and the program's exit are not
  // counted.
  road.seconds.push_back({"put back", SecondsSince(start)});
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_EQ(p->WaitExit(30s), std::optional<int>(0)) << p->ScreenText();
}

// One command of the programs, without a terminal; its exit status must be 0.
std::string Command(const Prefix& w, const std::string& program,
                    const std::vector<std::string>& args, const std::string& step, Road& road,
                    const std::vector<std::string>& through = {}) {
  const auto start = Clock::now();
  // The words in through come before the program, so that a wrapper can start it: with through
  // {"a", "b"} the command is a b program args. When it is empty, the program is started directly.
  std::vector<std::string> argv = through;
  argv.push_back((ProgramDir(w) / program).string());
  argv.insert(argv.end(), args.begin(), args.end());
  const HostRun r = RunHost(argv, w.Env(), w.Root() / (step + ".out"), 300s, ProgramDir(w));
  // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. A status
  // other than 0 marks the test as failed, but the output still goes back to the caller and no
  // fatal failure is set.
  EXPECT_EQ(r.status, 0) << program << " " << (args.empty() ? "" : args[0]) << ":\n" << r.output;
  road.seconds.push_back({step, SecondsSince(start)});
  return r.output;
}

// Runs the installer and waits until Wine is done with the prefix.
void Install(const Prefix& w, const Installer& installer, Road& road) {
  const auto start = Clock::now();
  const HostRun r = installer.install(w);
  // Waits before the status is checked, so the recorded time includes whatever the installer left
  // running, and even a failed installer leaves a prefix at rest.
  w.Wait();
  road.seconds.push_back({"installer", SecondsSince(start)});
  ASSERT_EQ(r.status, 0) << r.output;
}

}  // namespace

std::string Road::Times() const {
  std::ostringstream s;
  s << std::fixed << std::setprecision(1);
  // The separator goes before each entry but the first, as in "prefix 12.3 s, installer 4.0 s".
  for (std::size_t i = 0; i < seconds.size(); ++i)
    s << (i ? ", " : "") << seconds[i].first << " " << seconds[i].second << " s";
  return s.str();
}

// Wine maps Z: to the host's root by default, so the absolute path /tmp/a.REG becomes
// Z:\tmp\a.REG. A relative path would give a name relative to the current folder of Z:.
std::string HostDosPath(const fs::path& host) {
  std::string s = "Z:" + host.string();
  for (auto& c : s) c = c == '/' ? '\\' : c;
  return s;
}

bool Has(const std::vector<Difference>& list, char sign, const std::string& what) {
  for (const Difference& d : list)
    if (d.sign == sign && d.what == what) return true;
  return false;
}

void PrintRoad(const std::string& installer, const Road& road) {
  // Differences that were never measured are empty and would read like a stage that changed
  // nothing, so each later part is printed only when its flag is set. The entries refer to the
  // members of road and copy none of them.
  const struct {
    const char* what;
    bool measured;
    const Differences& d;
  } parts[] = {{"installed", true, road.installed},
               {"left by the programs' removal", road.removed, road.afterRemoval},
               {"differing after the put-back", road.putBack, road.afterPutBack},
               {"left by its own uninstaller", road.ownUninstalled, road.ownUninstaller}};
  for (const auto& p : parts)
    if (p.measured)
      std::cout << "[ wine     ] " << installer << ", " << p.what << ": " << p.d.Counts() << "\n";
  std::cout << "[ wine     ] " << installer << ", times: " << road.Times() << "\n";
}

std::string RoadSkipReason() {
  // Stops at the first program that has no path or cannot be executed, and names it; an empty
  // result means that the road can be taken.
  for (const std::string& p : {e2e::SveltixPath(), e2e::EraserPath()})
    if (p.empty() || access(p.c_str(), X_OK) != 0) return "programs not built: " + p;
  return "";
}

fs::path FirstFolderOnA(const Prefix& w) { return w.Host("removed/INST001"); }

// The removal is compared with the state before the installer and the put-back with the state
// right after it, so in both an empty difference means a full return. On a fatal failure the road
// comes back as far as it got, and removed and putBack tell which comparisons were made. showJson
// is filled only when the road goes by commands.
Road ProgramsRoad(const Installer& installer, Drive drive, std::string* showJson,
                  const RoadOptions& options) {
  const bool byCommands = drive == Drive::kCommands;
  Road road;
  auto start = Clock::now();
  Prefix w(Prefix::Boot::kWineboot, options.homeFolders);
  if (!w.SkipReason().empty()) {
    road.skipReason = w.SkipReason();
    return road;
  }
  std::cout << "[ wine     ] " << w.Banner() << "\n";
  InstallPrograms(w);
  // A failed ASSERT in a helper returns from that helper alone, so the road has to ask here
  // whether to stop. The same check follows the other steps that can fail fatally.
  if (::testing::Test::HasFatalFailure()) return road;
  if (options.prepare) {
    options.prepare(w);
    w.Wait();
    if (::testing::Test::HasFatalFailure()) return road;
  }
  // The programs' own folders are excepted first and Wine's changes are added to them; the same
  // set serves all comparisons of this road.
  Exceptions except = ProgramsOwn();
  const State before = WineAlone(w, except);
  road.seconds.push_back({"prefix", SecondsSince(start)});
  EXPECT_EQ(before.error, "");
  const Language lang = Language::Load(ProgramDir(w) / "english.MES");

  start = Clock::now();
  if (byCommands)
    Command(w, "sveltix", {"--before", installer.name}, "before run", road);
  else
    BeforeRun(w, lang, installer.name);
  if (::testing::Test::HasFatalFailure()) return road;
  // Command has already recorded its own time, so only the way through the terminal needs an entry
  // here.
  if (!byCommands) road.seconds.push_back({"before run", SecondsSince(start)});

  Install(w, installer, road);
  if (::testing::Test::HasFatalFailure()) return road;
  const State installed = Measure(w);
  road.installed = Compare(before, installed, except);

  if (byCommands) {
    Command(w, "sveltix", {"--after"}, "after run", road);
    // Standard output only: the JSON document, its lines on standard error
    // left out (RunHost joins both streams; --show writes its steps nowhere).
    const std::string shown = Command(w, "Purgr17", {"--show", "1", "--json"}, "show", road);
    if (showJson) *showJson = shown;
    Command(w, "Purgr17", {"--remove", "1", "--yes"}, "removal", road);
  } else {
    AfterRunAndRemoval(w, lang, installer.name, road);
  }
  if (::testing::Test::HasFatalFailure()) return road;
  road.afterRemoval = Compare(before, Measure(w), except);
  road.removed = true;

  // Runs after the removal has been measured, so anything it changes shows up in the comparison
  // after the put-back and not in the one above.
  if (options.afterRemoval) {
    options.afterRemoval(w);
    w.Wait();
    if (::testing::Test::HasFatalFailure()) return road;
  }

  // Here Wine's regedit imports the .REG files of the first folder on A: in place of Purgr17's
  // put-back, so only registry contents come back and files stay removed. With the error code, a
  // folder that cannot be opened gives an empty loop and no exception, and the comparison below
  // then shows what is missing.
  if (options.regeditImport) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FirstFolderOnA(w), ec)) {
      if (e.path().extension() != ".REG") continue;
      const HostRun r = w.Run({"regedit", "/S", HostDosPath(e.path())});
      EXPECT_EQ(r.status, 0) << e.path() << ": " << r.output;
    }
    w.Wait();
  } else if (byCommands) {
    Command(w, "Purgr17", {"--put-back", installer.name}, "put back", road);
  } else {
    PutBack(w, lang, installer.name, road);
  }
  if (::testing::Test::HasFatalFailure()) return road;
  road.afterPutBack = Compare(installed, Measure(w), except);
  road.putBack = true;
  return road;
}

Road OwnUninstallerRoad(const Installer& installer, const RoadOptions& options) {
  Road road;
  auto start = Clock::now();
  // The prefix is made by scripts/install-wine itself (a PREFIX that does
  // not exist yet), and set up as for the programs' road, so that both
  // start from the same prefix (the menu folders it makes, drive A:).
  Prefix w(Prefix::Boot::kByTheTest, options.homeFolders);
  if (!w.SkipReason().empty()) {
    road.skipReason = w.SkipReason();
    return road;
  }
  InstallPrograms(w);
  if (::testing::Test::HasFatalFailure()) return road;
  EXPECT_TRUE(fs::exists(w.Host("drive_c/windows/win.ini")) && fs::exists(w.Host("system.reg")))
      << "scripts/install-wine made no prefix";
  if (options.prepare) {
    options.prepare(w);
    w.Wait();
    if (::testing::Test::HasFatalFailure()) return road;
  }
  Exceptions except = ProgramsOwn();
  const State before = WineAlone(w, except);
  road.seconds.push_back({"prefix", SecondsSince(start)});

  Install(w, installer, road);
  if (::testing::Test::HasFatalFailure()) return road;
  // The state after the installer is not kept, since the uninstaller's result is compared with
  // before as well. That makes this difference directly comparable with the one the programs'
  // removal leaves in ProgramsRoad.
  road.installed = Compare(before, Measure(w), except);

  start = Clock::now();
  const HostRun r = installer.uninstall(w);
  w.Wait();  // an uninstaller that goes on in a copy of itself has ended too
  road.seconds.push_back({"own uninstaller", SecondsSince(start)});
  EXPECT_EQ(r.status, 0) << r.output;
  road.ownUninstaller = Compare(before, Measure(w), except);
  road.ownUninstalled = true;
  return road;
}

// sveltix --install runs the setup itself, so there are no separate before and after runs and the
// installer's own install function is not called; only its name is used. The words in setup are
// the command to run, and uninstallerWords are passed on to the application's uninstaller.
Road OneStepRoad(const Installer& installer, const std::vector<std::string>& setup,
                 const std::vector<std::string>& uninstallerWords, std::string* uninstallJson,
                 const std::function<void(const Prefix&)>& afterUninstall, bool putBack,
                 const RoadOptions& options) {
  Road road;
  auto start = Clock::now();
  Prefix w(Prefix::Boot::kWineboot, options.homeFolders);
  if (!w.SkipReason().empty()) {
    road.skipReason = w.SkipReason();
    return road;
  }
  std::cout << "[ wine     ] " << w.Banner() << "\n";
  InstallPrograms(w);
  if (::testing::Test::HasFatalFailure()) return road;
  if (options.prepare) {
    options.prepare(w);
    w.Wait();
    if (::testing::Test::HasFatalFailure()) return road;
  }
  Exceptions except = ProgramsOwn();
  const State before = WineAlone(w, except);
  road.seconds.push_back({"prefix", SecondsSince(start)});

  // The "--" ends the program's own options, so words of the setup that begin with a dash are not
  // taken for them.
  std::vector<std::string> install{"--install", installer.name, "--"};
  install.insert(install.end(), setup.begin(), setup.end());
  Command(w, "sveltix", install, "install", road, options.through);
  if (::testing::Test::HasFatalFailure()) return road;
  road.installed = Compare(before, Measure(w), except);

  std::vector<std::string> uninstall{"--uninstall", "1", "--yes", "--json", "--"};
  uninstall.insert(uninstall.end(), uninstallerWords.begin(), uninstallerWords.end());
  const std::string out = Command(w, "Purgr17", uninstall, "uninstall", road, options.through);
  // The output holds the steps' lines and the uninstaller's before the
  // result, which is the last thing written.
  const std::size_t json = out.rfind("\n{\n");
  if (uninstallJson) *uninstallJson = json == std::string::npos ? out : out.substr(json + 1);
  // Unlike afterRemoval in ProgramsRoad, this runs before the measurement, so its changes count in
  // road.afterRemoval.
  if (afterUninstall) {
    afterUninstall(w);
    w.Wait();
  }
  road.afterRemoval = Compare(before, Measure(w), except);
  road.removed = true;
  if (!putBack) return road;
  Command(w, "Purgr17", {"--put-back", "1"}, "put back", road);
  w.Wait();
  // Compared with before and not with the installed state as in ProgramsRoad: the differences here
  // are what the put-back brought back, so an empty result would mean that nothing returned.
  road.afterPutBack = Compare(before, Measure(w), except);
  road.putBack = true;
  return road;
}

// Records two installations one after the other and removes them in the same order, so the first
// goes while the second is still there. The check is called after the installations and after each
// removal, with the removal's JSON output. The result is the reason for skipping, or empty; the
// road is local and serves only for the times.
std::string TwoInstallationsRoad(const Installer& first, const Installer& second, const RoadCheck& check,
                                 const RoadOptions& options) {
  Road road;
  Prefix w(Prefix::Boot::kWineboot, options.homeFolders);
  if (!w.SkipReason().empty()) return w.SkipReason();
  std::cout << "[ wine     ] " << w.Banner() << "\n";
  InstallPrograms(w);
  if (::testing::Test::HasFatalFailure()) return "";
  if (options.prepare) {
    options.prepare(w);
    w.Wait();
  }
  for (const Installer* installer : {&first, &second}) {
    Command(w, "sveltix", {"--before", installer->name}, "before run", road);
    Install(w, *installer, road);
    if (::testing::Test::HasFatalFailure()) return "";
    Command(w, "sveltix", {"--after"}, "after run", road);
  }
  check(w, "installed", "");
  // Each installation takes three record numbers: the second's base is 4.
  check(w, "first removed", Command(w, "Purgr17", {"--remove", "1", "--yes", "--json"}, "removal", road));
  check(w, "second removed", Command(w, "Purgr17", {"--remove", "4", "--yes", "--json"}, "removal", road));
  std::cout << "[ wine     ] " << road.Times() << "\n";
  return "";
}

bool BuiltInstallerSuite::MakeFolder(const std::string& name) {
  std::string buf =
      (std::filesystem::temp_directory_path() / ("sveltix-" + name + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in the buffer itself, so it needs a writable string, and dir_ is
  // set only once the folder exists. On failure skip_ is set, and SetUp then skips the tests.
  if (!mkdtemp(buf.data())) {
    skip_ = "The installer cannot be built here: no temporary directory";
    return false;
  }
  dir_ = buf;
  return true;
}

std::vector<std::string> BuiltInstallerSuite::BuildEnvironment() {
  const char* path = std::getenv("PATH");
  // Only PATH is handed on, with a usual default when it is not set, so other variables of the
  // caller do not enter this list.
  return {"PATH=" + std::string(path ? path : "/usr/bin:/bin")};
}

void BuiltInstallerSuite::TearDownTestSuite() {
  std::error_code ec;
  // An empty dir_ means that no folder was made. The error code form keeps a failed deletion from
  // throwing during teardown.
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void BuiltInstallerSuite::SetUp() {
  // A reason to skip comes before a failure: a suite that cannot build its installer here is
  // skipped, while a recorded failure fails each of its tests. The programs are looked for last.
  if (!skip_.empty()) GTEST_SKIP() << skip_;
  ASSERT_EQ(failure_, "");
  if (auto reason = RoadSkipReason(); !reason.empty()) GTEST_SKIP() << reason;
}

}  // namespace wine
