// The snapshot program in a pseudo-terminal on a temporary Wine-style
// machine: drive C: with C:\WINDOWS (WIN.INI, SYSTEM.INI, SYSTEM\), C:\SAVE,
// and C:\SVELTIX holding the program, UNINSTAL.INI, a test language whose
// message N reads "<N>" (so screens are checked by message number), its
// error and help texts, and a stand-in eraser Purgr17 that records its start.
// The machine's host directory holds a blank, as a program directory may.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/language_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::Crlf;
using test::Msg;

// Builds a fresh machine in a temporary directory for each test and gives the tests their steps:
// write or read files on its drive C:, start the program, name an installation, play an installer.
// The run state in UNINSTAL.INI decides what a start does: "nonchiesto" leads to a before run,
// "chiesto" to an after run. BeforeRunOnly therefore has to come before AfterRunOnly, with
// PlayInstaller between them if there is to be a difference to record.
class SveltixRoad : public ::testing::Test {
 protected:
  // StartUpFailures also calls this by hand, so it must build the whole machine again from
  // nothing. When the program is not built it returns before top_ is set, which TearDown relies
  // on.
  void SetUp() override {
    if (e2e::SveltixPath().empty()) GTEST_SKIP() << "sveltix is not built";
    std::random_device rd;
    // The random number keeps test processes that run at the same time out of each other's
    // directories.
    top_ = fs::temp_directory_path() / ("sveltix road " + std::to_string(rd()));
    fs::create_directories(top_ / "prefix" / "dosdevices");
    fs::create_directories(top_ / "drive c");
    // A relative link target counts from the link's own directory: from prefix/dosdevices, two
    // steps up is top_, and "drive c" lies there.
    fs::create_directory_symlink("../../drive c", top_ / "prefix" / "dosdevices" / "c:");
    for (const char* dir : {"SVELTIX", "SAVE", "WINDOWS/SYSTEM"}) fs::create_directories(C(dir));
    fs::copy_file(e2e::SveltixPath(), C("SVELTIX/sveltix"));
    // Owner rights include writing, which the changed-executable case needs to put its altered
    // image back in place.
    fs::permissions(C("SVELTIX/sveltix"), fs::perms::owner_all);
    Write("SVELTIX/test.MES", test::LanguageFile({"GNQ", "YN", "KR", "ACF"}));
    // Line n of the file is the text of error n, so the text for error 2 sits at index 1. The
    // other lines stay empty.
    std::vector<std::string> errors(254, "");
    errors[1] = "ERRTEXT 2";
    errors[2] = "ERRTEXT 3";
    Write("SVELTIX/test.err", Crlf(errors));
    Write("SVELTIX/test.hel", Crlf({"HELP LINE 1", "HELP LINE 2"}));
    WriteConfig("nonchiesto", true);
    Write("SVELTIX/Purgr17", "#!/bin/sh\necho \"$#\" >> '" + (top_ / "eraser-started").string() +
                                 "'\n");
    // A file written through a stream is not executable, and the script has to be.
    fs::permissions(C("SVELTIX/Purgr17"), fs::perms::owner_all);
    // These files are the before state of the two watched directories; the tests that check
    // listings name them exactly.
    Write("WINDOWS/WIN.INI", Crlf({"[windows]", "load=", "run=", "", "[Desktop]", "Wallpaper=(None)"}));
    Write("WINDOWS/SYSTEM.INI", Crlf({"[boot]", "shell=progman.exe"}));
    Write("WINDOWS/PROGMAN.EXE", "PPPP");
    Write("WINDOWS/SYSTEM/USER.EXE", "UUUU");
  }
  void TearDown() override {
    std::error_code ec;
    // top_ is empty after a skipped SetUp. The error code keeps a failed clean-up from throwing
    // out of the test.
    if (!top_.empty()) fs::remove_all(top_, ec);
  }

  fs::path C(const std::string& relative) const { return top_ / "drive c" / relative; }
  // Replaces the whole file, byte for byte. The directory must exist already; a failed open goes
  // unreported here.
  void Write(const std::string& relative, const std::string& bytes) {
    std::ofstream out(C(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // A missing file gives a text of its own, so that a comparison can tell it from an empty one.
  std::string Read(const std::string& relative) const {
    std::ifstream in(C(relative), std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  void WriteConfig(const std::string& runState, bool withNomiFile) {
    std::vector<std::string> lines = {"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]",
                                      "C:\\WINDOWS", "[RichiestaNome]", runState};
    if (withNomiFile) {
      for (const char* line : {"[NomiFile]", "INI files: 2", "Directories:    2", "WIN", "SYSTEM",
                               "C:\\WINDOWS", "WINDIR", "C:\\WINDOWS\\SYSTEM", "WINSYS"})
        lines.push_back(line);
    }
    Write("SVELTIX/UNINSTAL.INI", Crlf(lines));
  }
  // Returns the line below the section heading. The heading with its line end is 17 characters, 15
  // + 2, which is the step to the value's start. "?" stands for a missing section.
  std::string RunState() const {
    std::string ini = Read("SVELTIX/UNINSTAL.INI");
    std::size_t at = ini.find("[RichiestaNome]\r\n");
    if (at == std::string::npos) return "?";
    at += 17;
    return ini.substr(at, ini.find("\r\n", at) - at);
  }
  std::vector<std::string> SaveFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(C("SAVE"))) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // An installer: a program in each watched directory, a section in WIN.INI.
  void PlayInstaller(const std::string& app) {
    Write("WINDOWS/" + app + ".EXE", "program");
    Write("WINDOWS/SYSTEM/" + app + ".DLL", "library");
    // The old text is read in full before Write truncates the file, so the new section lands after
    // what was there.
    Write("WINDOWS/WIN.INI", Read("WINDOWS/WIN.INI") + Crlf({"[" + app + "]", "dir=C:\\" + app}));
  }

  // Answers a before run's dialog (and the first-use prompt before it) and
  // types the installation's name.
  static void NameTheInstallation(e2e::Pty& p, const std::string& name, bool firstUse) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller's next
    // wait may fail as well. firstUse must be true when the save directory has no index, or the
    // wait for message 31 stands still at the first-use prompt.
    if (firstUse) {
      ASSERT_TRUE(p.WaitFor(Msg(5))) << p.ScreenText();
      p.SendText("g");
    }
    ASSERT_TRUE(p.WaitFor(Msg(31))) << p.ScreenText();
    p.SendText("x");
    ASSERT_TRUE(p.WaitFor(Msg(10)));
    p.SendText(name + "\r");
  }
  // A before run of the installation `name` in its own invocation, left at
  // the after run's dialog with Escape (firstUse: answer the first-use prompt).
  void BeforeRunOnly(const std::string& name, bool firstUse) {
    // Leaves the run state at "chiesto" and the name in TEMP.DAT, which is what a later start
    // needs to go on with the after run.
    auto p = Start();
    NameTheInstallation(*p, name, firstUse);
    ASSERT_TRUE(p->WaitFor(Msg(46), 30s)) << p->ScreenText();
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEscape);
    ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
    p->SendText(" ");
    ASSERT_EQ(p->WaitExit(), 0);
    ASSERT_EQ(RunState(), "chiesto");
  }
  // The after run in its own invocation, answered at its dialog; the eraser
  // stand-in ends it.
  void AfterRunOnly() {
    // Needs the state BeforeRunOnly leaves. The longer exit time allows for the comparison of a
    // very large WIN.INI.
    auto p = Start();
    ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
    p->SendText("y");
    ASSERT_EQ(p->WaitExit(30s), 0) << p->ScreenText();
  }

  // WINEPREFIX points the program at this machine's prefix, whose c: link leads to "drive c". The
  // arguments given follow the program's path, which goes in front as argv[0].
  std::unique_ptr<e2e::Pty> Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), C("SVELTIX/sveltix").string());
    return std::make_unique<e2e::Pty>(args, 80, 25,
                                      std::vector<std::string>{"WINEPREFIX=" + (top_ / "prefix").string()},
                                      top_.string());
  }

  // Host directory of the whole machine; empty until SetUp has chosen it.
  fs::path top_;
};

TEST_F(SveltixRoad, FirstUseBeforeAndAfterRunInOneInvocation) {
  auto p = Start();
  ASSERT_TRUE(p->WaitFor("SVELTIX: per ALLEGGERIRE Windows")) << p->ScreenText();
  ASSERT_TRUE(p->WaitFor(Msg(5))) << p->ScreenText();  // first use: no index yet
  EXPECT_TRUE(p->WaitFor("(C:\\SAVE)"));
  p->SendText("g");
  ASSERT_TRUE(p->WaitFor(Msg(31))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(Msg(11) + " 1"));
  p->SendText("x");
  ASSERT_TRUE(p->WaitFor(Msg(10)));
  p->SendText("Office 97");
  p->SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p->WaitFor(Msg(46), 15s)) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor(Msg(81)));
  EXPECT_EQ(RunState(), "chiesto");
  EXPECT_EQ(Read("SAVE/TEMP.DAT"), "Office 97\r\n1\r\n");
  // One file of number 1 for each of the two INI files and two directories, plus TEMP.DAT with the
  // name and that number.
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"SYSTEM.001", "TEMP.DAT", "WIN.001",
                                                   "WINDIR.001", "WINSYS.001"}));

  // Played while the program still waits after its before run; the key that follows lets it go on
  // to the after run.
  PlayInstaller("NEWAPP");
  p->SendText(" ");
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("(" + Msg(16) + "Office 97)"));
  EXPECT_TRUE(p->WaitFor(Msg(11) + " 1"));
  p->SendText("y");
  EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();

  // WIN.INI changed, so its copy stays beside the difference in .003. SYSTEM.INI did not change
  // and leaves nothing. The two directory listings give way to their differences, and TEMP.DAT is
  // gone.
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "WIN.001", "WIN.003",
                                                   "WINDIR.003", "WINSYS.003"}));
  EXPECT_EQ(Read("SAVE/NOMEINST.DAT"), "1 Office 97\r\n");
  EXPECT_EQ(Read("SAVE/WINDIR.003"), "NEWAPP.EXE\r\n");
  EXPECT_EQ(Read("SAVE/WINSYS.003"), "NEWAPP.DLL\r\n");
  // Lines that were there before appear as they are; those the installer added carry a leading
  // "!".
  EXPECT_EQ(Read("SAVE/WIN.003"), Crlf({"[windows]", "load=", "run=", "", "[Desktop]",
                                        "Wallpaper=(None)", "![NEWAPP]", "!dir=C:\\NEWAPP"}));
  EXPECT_EQ(RunState(), "nonchiesto");
  // The eraser was started from a program directory whose host path holds a
  // blank, without arguments.
  EXPECT_EQ(Read("../eraser-started"), "0\n");
}

TEST_F(SveltixRoad, AfterRunInALaterInvocationAndASecondInstallation) {
  // An index that exists already means no first-use prompt, and the next installation is the
  // second.
  Write("SAVE/NOMEINST.DAT", "1 Office\r\n");
  {
    auto p = Start();
    ASSERT_TRUE(p->WaitFor(Msg(31))) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor(Msg(11) + " 2"));
    p->SendText("x");
    ASSERT_TRUE(p->WaitFor(Msg(10)));
    p->SendText("Corel Draw");
    p->SendKey(e2e::Pty::kEnter);
    ASSERT_TRUE(p->WaitFor(Msg(46), 15s)) << p->ScreenText();
    p->SendText(" ");
    ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
    p->SendKey(e2e::Pty::kEscape);
    ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
    EXPECT_TRUE(p->WaitFor("0:0"));
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0);
  }
  EXPECT_EQ(RunState(), "chiesto");
  // The second installation takes number 4, not 2: the first one has the numbers 1 to 3, as .001
  // for the before state and .003 for the difference.
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "SYSTEM.004", "TEMP.DAT",
                                                   "WIN.004", "WINDIR.004", "WINSYS.004"}));

  // No sveltix is running now; the after run has to rely on what the first invocation left on
  // disk.
  PlayInstaller("COREL");
  auto p = Start();
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("(" + Msg(16) + "Corel Draw)"));
  EXPECT_TRUE(p->WaitFor(Msg(11) + " 2"));
  p->SendText("y");
  EXPECT_EQ(p->WaitExit(), 0) << p->ScreenText();
  EXPECT_EQ(Read("SAVE/NOMEINST.DAT"), "1 Office\r\n4 Corel Draw\r\n");
  // Same pattern as for number 1: the difference is the before number plus two, 4 + 2 = 6.
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "WIN.004", "WIN.006",
                                                   "WINDIR.006", "WINSYS.006"}));
  EXPECT_EQ(RunState(), "nonchiesto");
}

// Ctrl-C in the middle of a long INI comparison stops the after run; the
// next after run records the installation as if nothing had happened.
TEST_F(SveltixRoad, AfterRunStoppedByCtrlCIsSimplyRunAgain) {
  std::vector<std::string> win = {"[windows]", "load=", "run="};
  // Makes the comparison last long enough for Ctrl-C to arrive in the middle of it.
  for (int i = 0; i < 300000; ++i) win.push_back("Setting" + std::to_string(i) + "=some value");
  Write("WINDOWS/WIN.INI", Crlf(win));
  BeforeRunOnly("Office 97", true);
  PlayInstaller("NEWAPP");
  {
    auto p = Start();
    ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
    p->SendText("y");
    // This line on the screen shows that the comparison of WIN.INI has begun.
    ASSERT_TRUE(p->WaitFor(Msg(24) + " WIN.001 - WIN.002....", 30s)) << p->ScreenText();
    p->CtrlC();
    EXPECT_EQ(p->WaitExit(30s), 0);
    // If the next comparison had started, Ctrl-C came too late and the rest would prove nothing
    // about an interrupted one.
    ASSERT_FALSE(p->Find(Msg(24) + " SYSTEM.001")) << "the comparison was over before Ctrl-C:\n"
                                                    << p->ScreenText();
    EXPECT_TRUE(p->Find("^C"));
  }
  EXPECT_EQ(Read("../eraser-started"), "<missing>");
  // Still "chiesto", so the next start asks for the after run again, with no repair in between.
  EXPECT_EQ(RunState(), "chiesto");

  AfterRunOnly();
  EXPECT_EQ(Read("SAVE/NOMEINST.DAT"), "1 Office 97\r\n");
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "WIN.001", "WIN.003",
                                                   "WINDIR.003", "WINSYS.003"}));
  EXPECT_EQ(Read("SAVE/WINDIR.003"), "NEWAPP.EXE\r\n");
  EXPECT_EQ(Read("SAVE/WINSYS.003"), "NEWAPP.DLL\r\n");
  // The difference must be whole: all of the old lines and the two new ones, with nothing left
  // over from the interrupted try.
  EXPECT_EQ(Read("SAVE/WIN.003"),
            Crlf(win) + Crlf({"![NEWAPP]", "!dir=C:\\NEWAPP"}));
  EXPECT_EQ(RunState(), "nonchiesto");
  EXPECT_EQ(Read("../eraser-started"), "0\n");
}

// Ctrl-C once the first listing is written stops a before run part-way; the
// next before run takes what it left as its own and goes through.
TEST_F(SveltixRoad, BeforeRunStoppedPartWayIsSimplyRunAgain) {
  // A WIN.INI long to copy, so that the stop comes before the end.
  std::string win = Read("WINDOWS/WIN.INI");
  // About 123 million bytes in all, which keeps the copy busy after the directory listing has
  // appeared.
  for (int i = 0; i < 4000000; ++i) win += "Setting" + std::to_string(i) + "=a value for it\r\n";
  Write("WINDOWS/WIN.INI", win);
  // On a loaded machine the whole run can be over before Ctrl-C lands: then
  // the run is undone and tried again.
  bool stoppedPartWay = false;
  // Ends with the first attempt that was really interrupted, whose leftovers the second half of
  // the test needs.
  for (int attempt = 0; attempt < 5 && !stoppedPartWay; ++attempt) {
    if (attempt > 0) {
      // Back to the state before the first attempt: a before run is due and the save directory is
      // empty, so the first-use prompt comes again.
      WriteConfig("nonchiesto", true);
      for (const auto& e : fs::directory_iterator(C("SAVE"))) fs::remove_all(e.path());
    }
    auto p = Start();
    NameTheInstallation(*p, "First", true);
    const auto end = std::chrono::steady_clock::now() + 60s;
    // The listing's appearance marks the moment to stop. The time limit keeps a run that never
    // writes it from hanging the test; the check for the file below then fails.
    while (!fs::exists(C("SAVE/WINDIR.001")) && std::chrono::steady_clock::now() < end)
      p->WaitFor("\x01", 1ms);  // reads the screen meanwhile
    p->CtrlC();
    EXPECT_EQ(p->WaitExit(30s), 0);
    EXPECT_TRUE(p->Find("^C")) << p->ScreenText();
    // A before run that reached its end has set "chiesto", so the old value means it was stopped
    // earlier.
    stoppedPartWay = RunState() == "nonchiesto";
  }
  ASSERT_TRUE(stoppedPartWay) << "the before run was over before Ctrl-C, every time";
  ASSERT_TRUE(fs::exists(C("SAVE/WINDIR.001")));

  auto p = Start();
  // No index was written by the stopped run, hence the first-use prompt once more.
  NameTheInstallation(*p, "Second", true);
  ASSERT_TRUE(p->WaitFor(Msg(46), 60s)) << p->ScreenText();
  EXPECT_FALSE(p->Find(Msg(12)));
  EXPECT_EQ(RunState(), "chiesto");
  // The stopped run has not used up a number: the new name gets 1 again.
  EXPECT_EQ(Read("SAVE/TEMP.DAT"), "Second\r\n1\r\n");
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"SYSTEM.001", "TEMP.DAT", "WIN.001",
                                                   "WINDIR.001", "WINSYS.001"}));
  // Sorted names of files; the subdirectory SYSTEM is not among them.
  EXPECT_EQ(Read("SAVE/WINDIR.001"), Crlf({"PROGMAN.EXE", "SYSTEM.INI", "WIN.INI"}));
  EXPECT_EQ(Read("SAVE/WINSYS.001"), Crlf({"USER.EXE"}));
  // The full copy has to replace whatever part of WIN.001 the stopped run had written.
  EXPECT_EQ(Read("SAVE/WIN.001"), win);
  p->SendText(" ");
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEscape);
  ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
  p->SendText(" ");
  EXPECT_EQ(p->WaitExit(), 0);
}

// The run state asks for an after run, but TEMP.DAT is gone: the program says
// so in both languages; the no letter stops and asks again at the next
// start, the yes letter starts a fresh before run.
TEST_F(SveltixRoad, AfterRunWithoutItsNameOffersAFreshBeforeRun) {
  BeforeRunOnly("Lost", true);
  // TEMP.DAT is where the name is kept between the two runs; the run state alone still says
  // "chiesto".
  fs::remove(C("SAVE/TEMP.DAT"));
  {
    auto p = Start();
    ASSERT_TRUE(p->WaitFor(Msg(17) + ": ")) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor("Without that name the after run cannot be done")) << p->ScreenText();
    EXPECT_TRUE(p->Find("Senza quel nome il passaggio dopo l'installazione non pu\u00f2 essere"));
    ASSERT_TRUE(p->WaitFor("Y = start a fresh before run; N or Esc = stop.")) << p->ScreenText();
    p->SendText("n");
    ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0);
  }
  // Declining changes nothing, so the next start puts the same question.
  EXPECT_EQ(RunState(), "chiesto");
  auto p = Start();
  ASSERT_TRUE(p->WaitFor("Y = start a fresh before run; N or Esc = stop.")) << p->ScreenText();
  p->SendText("y");
  NameTheInstallation(*p, "Fresh", true);  // still no index: the first-use prompt
  ASSERT_TRUE(p->WaitFor(Msg(46), 30s)) << p->ScreenText();
  EXPECT_FALSE(p->Find(Msg(12)));  // the lost run's listings are replaced
  // Without an index the fresh run starts from number 1 too, over the lost run's files.
  EXPECT_EQ(Read("SAVE/TEMP.DAT"), "Fresh\r\n1\r\n");
  EXPECT_EQ(RunState(), "chiesto");
  PlayInstaller("FRESH");
  p->SendText(" ");
  ASSERT_TRUE(p->WaitFor(Msg(32))) << p->ScreenText();
  p->SendText("y");
  EXPECT_EQ(p->WaitExit(30s), 0) << p->ScreenText();
  EXPECT_EQ(Read("SAVE/NOMEINST.DAT"), "1 Fresh\r\n");
  EXPECT_EQ(Read("SAVE/WINDIR.003"), "FRESH.EXE\r\n");
}

TEST_F(SveltixRoad, HelpAndParameterError) {
  struct Case {
    const char* parameter;
    const char* shown;
  };
  // "/help" is refused although "--help" is accepted. The two expected help lines together show
  // that more than the first line of the help file is printed.
  for (Case c : {Case{"/?", "HELP LINE 2"}, Case{"/H", "HELP LINE 1"},
                 Case{"--help", "HELP LINE 1"}, Case{"/help", "Error. Allowed parameters: /?,/h"}}) {
    SCOPED_TRACE(c.parameter);
    auto p = Start({c.parameter});
    ASSERT_TRUE(p->WaitFor(c.shown)) << p->ScreenText();
    ASSERT_TRUE(p->WaitFor(Msg(25))) << p->ScreenText();
    p->SendText(" ");
    EXPECT_EQ(p->WaitExit(), 0);
  }
  // None of these starts may touch the save directory or the run state.
  EXPECT_TRUE(SaveFiles().empty());
  EXPECT_EQ(RunState(), "nonchiesto");
}

TEST_F(SveltixRoad, EscapeInTheNameDialog) {
  Write("SAVE/NOMEINST.DAT", "1 Office\r\n");
  auto p = Start();
  ASSERT_TRUE(p->WaitFor(Msg(31))) << p->ScreenText();
  p->SendKey(e2e::Pty::kEscape);
  ASSERT_TRUE(p->WaitFor(Msg(33))) << p->ScreenText();
  EXPECT_TRUE(p->WaitFor("0:0"));
  p->SendText(" ");
  EXPECT_EQ(p->WaitExit(), 0);
  // Escape comes before a name is given, so the index from the start of the test is still the one
  // file there.
  EXPECT_EQ(SaveFiles(), std::vector<std::string>{"NOMEINST.DAT"});
  EXPECT_EQ(RunState(), "nonchiesto");
}

TEST_F(SveltixRoad, StartUpFailures) {
  struct Case {
    const char* what;
    // Damages the machine that was just set up, before the program starts.
    std::function<void()> spoil;
    std::vector<std::string> shown;
    // True when the program holds its message on the screen until a key is pressed; false when it
    // ends by itself.
    bool keyWait;
  };
  // The lambdas look up top_ through the fixture when they are called, so each one damages the
  // machine built for its own case.
  const Case cases[] = {
      {"missing UNINSTAL.INI", [&] { fs::remove(C("SVELTIX/UNINSTAL.INI")); },
       {"Il programma necessita del file UNINSTAL.INI nella sua directory",
        "(Program needs UNINSTAL.INI file in its directory.)", "0:0"},
       true},
      {"missing [NomiFile]", [&] { WriteConfig("nonchiesto", false); },
       {"Sezione [NomiFile] non presente.", Msg(33), "0:0"},
       true},
      {"a language file cut before its yes/no letters",
       [&] {
         std::string mes = Read("SVELTIX/test.MES");
         std::size_t at = 0;
         for (int line = 0; line < 10; ++line) at = mes.find("\r\n", at) + 2;
         Write("SVELTIX/test.MES", mes.substr(0, at));
       },
       {"riga 11:", "line 11:", "0:0"},
       true},
      {"a directory count of 99999",
       [&] {
         std::string ini = Read("SVELTIX/UNINSTAL.INI");
         // The 17 characters replaced are the whole old entry: 12 for the word with its colon, 4
         // blanks and the digit.
         ini.replace(ini.find("Directories:    2"), 17, "Directories:    99999");
         Write("SVELTIX/UNINSTAL.INI", ini);
       },
       {"sezione [NomiFile], riga 11:", "section [NomiFile], line 11:", "0:0"},
       true},
      {"a watched tree's stem used twice",
       [&] {
         Write("SVELTIX/UNINSTAL.INI", Read("SVELTIX/UNINSTAL.INI") +
                                           Crlf({"[Alberi]", "PROGF=C:\\WINDOWS", "progf=C:\\"}));
       },
       {"sezione [Alberi], riga 20:", "section [Alberi], line 20:", "progf=C:\\", "0:0"},
       true},
      {"missing language file", [&] { fs::remove(C("SVELTIX/test.MES")); },
       {"ERRTEXT 2", "Code: 2; Address: "},
       false},
      {"changed executable",
       [&] {
         // One byte of the compiler's note in the file, which the program
         // never reads: only the checksum can tell.
         std::string image = Read("SVELTIX/sveltix");
         std::size_t at = image.find("GCC: (");
         // A failure here leaves the lambda alone; the case then goes on with the executable
         // unchanged and fails at its first expected text.
         ASSERT_NE(at, std::string::npos);
         image[at] = 'g';
         Write("SVELTIX/sveltix", image);
       },
       {"WARNING: the program file has been changed", "0:0"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old directory has to go first: SetUp gives top_ a new path, and the previous one could
    // no longer be found for removal.
    TearDown();  // a fresh machine for each case
    SetUp();
    c.spoil();
    auto p = Start();
    for (const auto& text : c.shown) ASSERT_TRUE(p->WaitFor(text)) << p->ScreenText();
    if (c.keyWait) {
      // Gives a program that does not wait time to end, so that Running shows a real wait for the
      // key.
      p->Settle();
      EXPECT_TRUE(p->Running());
      p->SendText(" ");
    }
    EXPECT_EQ(p->WaitExit(), 0);
    // Whatever the failure, the program stops before it writes to the save directory or reaches
    // the before run's dialog.
    EXPECT_TRUE(SaveFiles().empty());
    EXPECT_EQ(p->ScreenText().find(Msg(31)), std::string::npos);
  }
}

}  // namespace
