#include "snapshot/driver.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/dos.h"
#include "tests/snapshot/fixture.h"

namespace snapshot_test {
namespace {

class DriverTest : public SnapshotTest {
 protected:
  DriverTest() {
    machine.WriteFile("WINDOWS/WIN.INI", Crlf({"[windows]", "load=", "run="}));
    machine.WriteFile("WINDOWS/SYSTEM.INI", Crlf({"[boot]", "shell=progman.exe"}));
    machine.WriteFile("WINDOWS/PROGMAN.EXE", "PPPP");
    machine.WriteFile("WINDOWS/SYSTEM/USER.EXE", "UUUU");
  }

  // What an installer does: a file in each watched directory, lines in WIN.INI.
  void PlayInstaller(const std::string& app) {
    machine.WriteFile("WINDOWS/" + app + ".EXE", "new program");
    machine.WriteFile("WINDOWS/SYSTEM/" + app + ".DLL", "new library");
    std::string win = machine.ReadFile("WINDOWS/WIN.INI").value();
    machine.WriteFile("WINDOWS/WIN.INI", win + Crlf({"[" + app + "]", "path=C:\\" + app}));
  }

  // An invocation's main loop on a fresh program state, as the driver runs it.
  int Invocation(snapshot::State& state) {
    state.sup.ErrorStop = false;
    return snapshot::MainLoop(state);
  }
};

TEST_F(DriverTest, BeforeAndAfterRunInOneInvocation) {
  // An eraser that leaves a mark when it is started.
  std::filesystem::path mark = machine.Top() / "eraser-started";
  machine.WriteFile("SVELTIX/Purgr17", "#!/bin/sh\necho started > '" + mark.string() + "'\n");
  std::filesystem::permissions(machine.Host("SVELTIX/Purgr17"),
                               std::filesystem::perms::owner_all);

  // First-use letter, dialog key, name, closing key; after run: dialog key.
  backend.PushText("Gx");
  backend.PushText("Office\r");
  backend.PushText("ky");
  backend.OnKey(2, [&] {
    EXPECT_EQ(RunState(), "chiesto");
    EXPECT_EQ(SaveFile("TEMP.DAT"), "Office\r\n1\r\n");  // the name and the base number
    EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"SYSTEM.001", "TEMP.DAT", "WIN.001",
                                                     "WINDIR.001", "WINSYS.001"}));
    PlayInstaller("NEWAPP");
  });
  EXPECT_EQ(Invocation(st), 255);  // ends silently after the eraser
  EXPECT_EQ(backend.KeysLeft(), 0u);
  EXPECT_FALSE(sup.ErrorStop);

  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "WIN.001", "WIN.003",
                                                   "WINDIR.003", "WINSYS.003"}));
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), "1 Office\r\n");
  EXPECT_EQ(SaveFile("WINDIR.003"), Crlf({"NEWAPP.EXE"}));
  EXPECT_EQ(SaveFile("WINSYS.003"), Crlf({"NEWAPP.DLL"}));
  EXPECT_EQ(SaveFile("WIN.001"), Crlf({"[windows]", "load=", "run="}));
  EXPECT_EQ(SaveFile("WIN.003"),
            Crlf({"[windows]", "load=", "run=", "![NEWAPP]", "!path=C:\\NEWAPP"}));
  EXPECT_EQ(RunState(), "nonchiesto");
  EXPECT_TRUE(std::filesystem::exists(mark));

  // The same ordinal in both dialogs; closing instructions and pause after the before run.
  EXPECT_EQ(ScreenCount(Msg(11) + " 1\n"), 2u);
  EXPECT_TRUE(ScreenHas(Msg(31) + "\n" + Msg(10) + "Office\n"));
  EXPECT_TRUE(ScreenHas(Msg(76) + "\n" + Msg(77) + "\n" + Msg(78) + "\n" + Msg(79) + "\n" +
                        Msg(80) + "\n" + Msg(81) + "\n" + Msg(46) + "\n"));
  EXPECT_EQ(backend.SleptMs(), 3000);
  EXPECT_TRUE(ScreenHas(Msg(32) + "\n(" + Msg(16) + "Office)\n"));
}

TEST_F(DriverTest, AfterRunInALaterInvocation) {
  backend.PushText("Gx");
  backend.PushText("Corel Draw\r");
  backend.PushText("k\x1b");  // Escape at the after run's dialog
  EXPECT_EQ(Invocation(st), 0);
  EXPECT_TRUE(sup.ErrorStop);
  EXPECT_EQ(RunState(), "chiesto");
  EXPECT_EQ(SaveFile("TEMP.DAT"), "Corel Draw\r\n1\r\n");

  PlayInstaller("COREL");
  common::Support sup2{common::Program::kSnapshot, scr};
  sup2.config = sup.config;
  sup2.messages = sup.messages;
  snapshot::State later{sup2};
  scr.ClearWindow();
  backend.PushText("y");
  EXPECT_EQ(Invocation(later), 255);
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), "1 Corel Draw\r\n");
  EXPECT_TRUE(ScreenHas(Msg(11) + " 1\n" + Msg(32) + "\n(" + Msg(16) + "Corel Draw)\n"));
  EXPECT_FALSE(machine.Exists("SAVE/TEMP.DAT"));
  EXPECT_EQ(RunState(), "nonchiesto");
}

// The after run keeps to the numbers of its before run, whatever became of
// the index in between; an older TEMP.DAT without the number is numbered
// from the index as before.
TEST_F(DriverTest, AfterRunNumbersComeFromItsBeforeRun) {
  struct Case {
    const char* what;
    std::string temp;
    std::string indexAtAfterRun;
    std::string indexAfter;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"last installation removed meanwhile", "Gamma\r\n7\r\n", "1 Alpha\r\n",
       "1 Alpha\r\n7 Gamma\r\n", {"NOMEINST.DAT", "WIN.007", "WIN.009", "WINDIR.009"}},
      {"every installation removed meanwhile", "Gamma\r\n7\r\n", "", "7 Gamma\r\n",
       {"NOMEINST.DAT", "WIN.007", "WIN.009", "WINDIR.009"}},
      {"TEMP.DAT without the number", "Gamma\r\n", "1 Alpha\r\n4 Beta\r\n",
       "1 Alpha\r\n4 Beta\r\n7 Gamma\r\n", {"NOMEINST.DAT", "WIN.007", "WIN.009", "WINDIR.009"}},
      {"index line written by a run that was stopped", "Gamma\r\n7\r\n",
       "1 Alpha\r\n7 Gamma\r\n", "1 Alpha\r\n7 Gamma\r\n",
       {"NOMEINST.DAT", "WIN.007", "WIN.009", "WINDIR.009"}},
  };
  sup.config.IniCount = 1;
  sup.config.DirCount = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : SaveFiles()) std::filesystem::remove(machine.Host("SAVE/" + name));
    WriteConfig("chiesto");
    machine.WriteFile("SAVE/TEMP.DAT", c.temp);
    machine.WriteFile("SAVE/WIN.007", Crlf({"[windows]", "load=", "run="}));
    machine.WriteFile("SAVE/WINDIR.007", Crlf({"PROGMAN.EXE", "SYSTEM.INI", "WIN.INI"}));
    if (!c.indexAtAfterRun.empty()) machine.WriteFile("SAVE/NOMEINST.DAT", c.indexAtAfterRun);
    PlayInstaller("GAMMA");
    snapshot::State later{sup};
    scr.ClearWindow();
    backend.PushText("y");
    EXPECT_EQ(Invocation(later), 255) << ScreenText();
    EXPECT_EQ(SaveFile("NOMEINST.DAT"), c.indexAfter);
    EXPECT_EQ(SaveFiles(), c.left);
    EXPECT_EQ(SaveFile("WINDIR.009"), Crlf({"GAMMA.EXE"}));
    EXPECT_TRUE(ScreenHas(Msg(11) + " 3\n"));
    EXPECT_EQ(RunState(), "nonchiesto");
  }
}

TEST_F(DriverTest, SecondInstallationGetsBaseNumber4) {
  machine.WriteFile("SAVE/NOMEINST.DAT", "1 Office\r\n");
  backend.PushText("x");  // no first-use prompt: the index exists
  backend.PushText("Corel Draw\r");
  backend.PushText("ky");
  backend.OnKey(2, [&] {
    EXPECT_TRUE(machine.Exists("SAVE/WINDIR.004"));
    EXPECT_TRUE(machine.Exists("SAVE/WIN.004"));
    PlayInstaller("COREL");
  });
  EXPECT_EQ(Invocation(st), 255);
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), "1 Office\r\n4 Corel Draw\r\n");
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "WIN.004", "WIN.006",
                                                   "WINDIR.006", "WINSYS.006"}));
  EXPECT_EQ(ScreenCount(Msg(11) + " 2\n"), 2u);
}

TEST_F(DriverTest, AfterRunThatFindsNothingNew) {
  backend.PushText("Gx");
  backend.PushText("Nothing\r");
  backend.PushText("ky");
  EXPECT_EQ(Invocation(st), 255);  // the eraser is still started
  EXPECT_FALSE(st.SomethingNew);
  // No index line; the pending name stays. SYSTEM.INI and WIN.INI were not
  // written, so their before copies are gone.
  EXPECT_EQ(SaveFiles(), std::vector<std::string>{"TEMP.DAT"});
  EXPECT_EQ(RunState(), "nonchiesto");
  // The layer's report of the missing eraser stays on the screen.
  EXPECT_TRUE(ScreenHas("Code: 2;"));
}

TEST_F(DriverTest, EndsBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    const char* runState;
    const char* index;  // nullptr: none
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {"Escape in the before dialog", "nonchiesto", nullptr, "G\x1b", nullptr},
      {"quit at the first-use prompt", "nonchiesto", nullptr, "Q", nullptr},
      {"after run without TEMP.DAT, Escape", "chiesto", nullptr, "x\x1b", "<17>:\nC:\\SAVE\n"},
      {"after run without TEMP.DAT, no", "chiesto", nullptr, "n", "N o Esc = fine."},
      {"index full", "nonchiesto", "997 Last\r\n", "", "Too many installations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : SaveFiles()) std::filesystem::remove(machine.Host("SAVE/" + name));
    if (c.index) machine.WriteFile("SAVE/NOMEINST.DAT", c.index);
    WriteConfig(c.runState);
    scr.ClearWindow();
    backend.PushText(c.keys);
    EXPECT_EQ(Invocation(st), 0);
    EXPECT_TRUE(sup.ErrorStop);
    EXPECT_EQ(RunState(), c.runState);
    EXPECT_EQ(SaveFiles(), c.index ? std::vector<std::string>{"NOMEINST.DAT"}
                                   : std::vector<std::string>{});
    if (c.shown) {
      EXPECT_TRUE(ScreenHas(c.shown));
    }
  }
}

// The run state asks for an after run whose TEMP.DAT is gone: the yes
// letter starts a fresh before run over what the lost run left.
TEST_F(DriverTest, AfterRunWithoutTempDatOffersAFreshBeforeRun) {
  machine.WriteFile("SAVE/NOMEINST.DAT", "1 Office\r\n");
  machine.WriteFile("SAVE/WINDIR.004", "lost run");
  machine.WriteFile("SAVE/WIN.004", "lost run");
  WriteConfig("chiesto");
  backend.PushText("y");        // the offer
  backend.PushText("x");        // the before run's dialog
  backend.PushText("Fresh\r");
  backend.PushText("k\x1b");    // closing key; Escape at the after run's dialog
  EXPECT_EQ(Invocation(st), 0);
  EXPECT_TRUE(ScreenHas("<17>:\nC:\\SAVE\n\n"
                        "Senza quel nome il passaggio dopo l'installazione non pu\x95 essere fatto:\n"));
  EXPECT_TRUE(ScreenHas("Y = start a fresh before run; N or Esc = stop.\n"));
  EXPECT_TRUE(ScreenHas(Msg(31)));
  EXPECT_FALSE(st.TargetClash);
  EXPECT_EQ(SaveFile("TEMP.DAT"), "Fresh\r\n4\r\n");
  EXPECT_EQ(SaveFile("WINDIR.004"), Crlf({"PROGMAN.EXE", "SYSTEM.INI", "WIN.INI"}));
  EXPECT_EQ(SaveFile("WIN.004"), Crlf({"[windows]", "load=", "run="}));
  EXPECT_EQ(RunState(), "chiesto");
}

// A TEMP.DAT whose base number is another installation's (2: installation
// 1's after files): the screen names it and offers the fresh before run.
TEST_F(DriverTest, AfterRunWithADamagedTempDatSaysWhyAndOffersAFreshBeforeRun) {
  machine.WriteFile("SAVE/NOMEINST.DAT", "1 Office\r\n");
  machine.WriteFile("SAVE/TEMP.DAT", "Pending\r\n2\r\n");
  WriteConfig("chiesto");
  backend.PushText("y");        // the offer
  backend.PushText("x");        // the before run's dialog
  backend.PushText("Fresh\r");
  backend.PushText("k\x1b");    // closing key; Escape at the after run's dialog
  EXPECT_EQ(Invocation(st), 0);
  EXPECT_TRUE(ScreenHas("TEMP.DAT is damaged: \"2\" is not an installation number"));
  EXPECT_TRUE(ScreenHas("Y = start a fresh before run; N or Esc = stop.\n"));
  EXPECT_EQ(SaveFile("TEMP.DAT"), "Fresh\r\n4\r\n");
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), "1 Office\r\n");
  EXPECT_EQ(RunState(), "chiesto");
}

// A before run finds files of its numbers in the save directory: what an
// unfinished run of its own left is replaced; the files of a recorded
// installation clash.
TEST_F(DriverTest, BeforeRunReplacesLeftoversButNotRecords) {
  // A before run stopped part-way, and the copy an after run that found
  // nothing new keeps of a read-only INI file: no index line owns them.
  machine.WriteFile("SAVE/NOMEINST.DAT", "1 Office\r\n");
  machine.WriteFile("SAVE/WINDIR.004", "left over");
  machine.WriteFile("SAVE/WIN.004", "left over");
  machine.WriteFile("SAVE/TEMP.DAT", "Stopped\r\n4\r\n");
  backend.PushText("x");
  backend.PushText("Again\r");
  backend.PushText("k\x1b");
  EXPECT_EQ(Invocation(st), 0);
  EXPECT_FALSE(st.TargetClash);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "SYSTEM.004", "TEMP.DAT",
                                                   "WIN.004", "WINDIR.004", "WINSYS.004"}));
  EXPECT_EQ(SaveFile("WINDIR.004"), Crlf({"PROGMAN.EXE", "SYSTEM.INI", "WIN.INI"}));
  EXPECT_EQ(SaveFile("WIN.004"), Crlf({"[windows]", "load=", "run="}));
  EXPECT_EQ(SaveFile("TEMP.DAT"), "Again\r\n4\r\n");
  EXPECT_EQ(RunState(), "chiesto");
}

TEST_F(DriverTest, ClashInABeforeRun) {
  // The index's last line is 1, so this run's numbers are 4 to 6; they
  // belong to the recorded installation Kept.
  machine.WriteFile("SAVE/NOMEINST.DAT", "4 Kept\r\n1 Office\r\n");
  machine.WriteFile("SAVE/WINSYS.004", "left over");
  backend.PushText("x");
  backend.PushText("Again\r");
  EXPECT_EQ(Invocation(st), 0);
  EXPECT_TRUE(st.TargetClash);
  EXPECT_FALSE(sup.ErrorStop);
  // The INI files pass still ran; the run state makes the next run a before run.
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"NOMEINST.DAT", "SYSTEM.004", "TEMP.DAT",
                                                   "WIN.004", "WINDIR.004", "WINSYS.004"}));
  EXPECT_EQ(SaveFile("WINSYS.004"), "left over");
  EXPECT_EQ(RunState(), "nonchiesto");
  EXPECT_FALSE(ScreenHas(Msg(76)));
}

TEST_F(DriverTest, OnlyChiestoExactlyMeansAnAfterRun) {
  machine.WriteFile("SAVE/TEMP.DAT", "Pending\r\n");
  machine.WriteFile("SAVE/NOMEINST.DAT", "1 Office\r\n");
  for (const char* value : {"Chiesto", "", "chiesto ", "nonchiesto"}) {
    SCOPED_TRACE(value);
    WriteConfig(value);
    scr.ClearWindow();
    backend.PushKey(27);
    Invocation(st);
    EXPECT_TRUE(ScreenHas(Msg(31)));
    EXPECT_FALSE(ScreenHas(Msg(32)));
  }
  WriteConfig("chiesto");
  scr.ClearWindow();
  backend.PushKey(27);
  Invocation(st);
  EXPECT_TRUE(ScreenHas(Msg(32) + "\n(" + Msg(16) + "Pending)"));
}

TEST_F(DriverTest, ExitHandlerByEnd) {
  struct Case {
    const char* what;
    int code;
    bool errorStop, clash;
    std::string shown;
    bool waits;
  };
  const Case cases[] = {
      {"normal end", 0, false, false, Msg(25) + "\n", true},
      {"refusal", 0, true, false, Msg(33) + "\n0:0\n", true},
      {"clash", 0, false, true, Msg(33) + "\n", true},
      {"after the eraser", 255, false, false, "", false},
      {"failure", 5, false, false,
       "Undefined error; couldn't find test.err file.\nCode: 5; Address: 0000:0000\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scr.ClearWindow();
    sup.ErrorStop = c.errorStop;
    st.TargetClash = c.clash;
    backend.PushKey('k');
    snapshot::ExitHandler(st, c.code, {});
    EXPECT_EQ(ScreenText(), c.shown);
    EXPECT_EQ(backend.KeysLeft(), c.waits ? 0u : 1u);
    while (backend.KeysLeft()) scr.ReadKey();
  }
  // With the error texts present, line N explains code N.
  machine.WriteFile("SVELTIX/test.err", Crlf({"one", "two", "three", "four", "Access denied"}));
  scr.ClearWindow();
  snapshot::ExitHandler(st, 5, {});
  EXPECT_TRUE(ScreenHas(Msg(66) + " Access denied\nCode: 5;"));
  // Running out of keys at the wait (as a Ctrl-Break would) ends it quietly.
  sup.ErrorStop = false;
  EXPECT_NO_THROW(snapshot::ExitHandler(st, 0, {}));
}

TEST_F(DriverTest, CommandLine) {
  struct Case {
    const char* parameter;
    bool help;
  };
  for (Case c : {Case{"/?", true}, Case{"/h", true}, Case{"/H", true}, Case{"--help", true},
                 Case{"-h", true}, Case{"/HELP", false}, Case{"-H", false}, Case{"/x", false}}) {
    SCOPED_TRACE(c.parameter);
    scr.ClearWindow();
    st.Parameters = {c.parameter};
    snapshot::CheckParameters(st);
    EXPECT_EQ(ScreenHas("Cannot find help file."), c.help);
    EXPECT_EQ(ScreenText() == "Errore. Parametri accettati: /?,/h\n\nError. Allowed parameters: /?,/h\n",
              !c.help);
  }
  // Only the first parameter counts.
  scr.ClearWindow();
  st.Parameters = {"/h", "junk"};
  snapshot::CheckParameters(st);
  EXPECT_FALSE(ScreenHas("Errore"));
}

TEST_F(DriverTest, Help) {
  st.Parameters = {"/?"};
  snapshot::ShowHelp(st);
  EXPECT_EQ(ScreenText(),
            "Cannot find help file.\nEmergency short help:\n"
            "Run program before and after installing a new Windows application.\n\n"
            "File [Language].hel must be in program directory.\n");
  machine.WriteFile("SVELTIX/TEST.HEL", Crlf({"Line one", "", "Line three"}));
  scr.ClearWindow();
  snapshot::ShowHelp(st);
  EXPECT_EQ(ScreenText(), "Line one\n\nLine three\n");
}

}  // namespace
}  // namespace snapshot_test
