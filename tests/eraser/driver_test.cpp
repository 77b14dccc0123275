// The eraser's command line, banner, closing question and whole passes of
// its main loop on the memory screen.
#include <gtest/gtest.h>

#include "eraser/driver.h"
#include "eraser/menu.h"
#include "eraser_fixture.h"

namespace {

using eraser_test::EraserFixture;
namespace fs = std::filesystem;

// Fixture with two installations recorded in one index. The number before each name leads to its
// result files: in this data "1 Office" goes with APP.003 and "4 Tools" with APP.006, the number
// plus two. Both programs share C:\APP, so a test can show that removing one leaves the other's
// files alone.
class Driver : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    Put("PROG/UNINSTAL.INI", Lines({"[SaveDir]", "C:\\SAVE", "[NomiFile]", "numero ini: 1",
                                    "numero directory 1", "WIN", "C:\\APP", "APP"}));
    Put("APP/A.EXE", "tools program");
    Put("APP/O.EXE", "office program");
    Put("SAVE/APP.003", Lines({"O.EXE"}));
    Put("SAVE/APP.006", Lines({"A.EXE"}));
    Put("SAVE/WIN.006", "!run=a.exe\r\n");
    Index({"1 Office", "4 Tools"});
  }
  void Index(const std::vector<std::string>& lines) { Put("SAVE/NOMEINST.DAT", Lines(lines)); }
  std::string IndexText() { return Read(C("SAVE/NOMEINST.DAT")); }
  // Queues keys ahead of the call under test, which then reads them in order. A negative value
  // goes in as a scan code with its sign removed, anything else as a character, so one list can
  // mix letters and arrows.
  void Type(std::initializer_list<int> keys) {
    for (int k : keys) {
      if (k < 0)
        Keys().PushScan(static_cast<std::uint8_t>(-k));
      else
        Keys().PushKey(static_cast<std::uint8_t>(k));
    }
  }
  static constexpr int kDown = -screen::kScanDown;
};

// Each case expects one of the texts, to be matched character for character, including the small
// differences between the one-argument and two-argument errors. A lone unknown argument is an
// error only when it starts with a slash: "/x" stops, while "-x" is taken as a directory.
TEST_F(Driver, CommandLine) {
  const std::string err1a = "ERRORE: parametri accettati: /?, /h, /H, (help), <Directory salvataggi>.";
  const std::string err1b = "ERROR: allowed parameters: /?, /H, /h (aiuto), <savings directory>.";
  const std::string err2a = "ERRORE: parametri accettati: /?, /h, /H  (help), <Directory salvataggi>.";
  const std::string err2b = "ERROR: allowed parameters: /?, /H, /h (aiuto)<savings directory>.";
  const std::string help = "Sintassi: ERASER [source dir]";
  const struct {
    std::vector<std::string> args;
    bool stop;
    std::string shown;  // empty: nothing shown
    std::string saveDir;
  } cases[] = {
      {{}, false, "", "C:\\SAVE"},
      {{"/?"}, true, help, "C:\\SAVE"},
      {{"/h"}, true, help, "C:\\SAVE"},
      {{"/H"}, true, help, "C:\\SAVE"},
      {{"/HELP"}, true, err2a, "C:\\SAVE"},
      {{"/x"}, true, err2b, "C:\\SAVE"},
      {{"a", "b"}, true, err1a, "C:\\SAVE"},
      {{"/h", "b"}, true, err1b, "C:\\SAVE"},
      {{"-h"}, true, help, "C:\\SAVE"},
      {{"--help"}, true, help, "C:\\SAVE"},
      {{"-x"}, false, "", "-x"},
      {{"D:\\SAVE"}, false, "", "D:\\SAVE"},
  };
  // The cases share one state, so the stop flag, directory and screen are put back before each
  // call. SaveDirFromCommandLine is not, which is why the cases that set it stand last.
  for (const auto& c : cases) {
    Sup().ErrorStop = false;
    Sup().config.SaveDir = "C:\\SAVE";
    Scr().SetWindow(1, 1, 80, 24);
    Scr().ClearWindow();
    eraser::CheckEraserParameters(St(), c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(Sup().ErrorStop, c.stop) << label;
    EXPECT_EQ(Sup().config.SaveDir, c.saveDir) << label;
    // The flag is expected only when a directory was accepted: neither an empty command line nor
    // one that stops may set it.
    EXPECT_EQ(St().SaveDirFromCommandLine, !c.stop && !c.args.empty()) << label;
    if (c.shown.empty())
      EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos) << label;
    else
      EXPECT_TRUE(OnScreen(c.shown)) << label;
  }
}

TEST_F(Driver, HelpGivesTheSyntaxThePutBackSwitchThenTheCommandLine) {
  eraser::ShowEraserHelp(St());
  EXPECT_EQ(Scr().RowText(1).substr(0, 10), "ERASER 1.7");
  // The byte 0x85 is an accented "a" in the DOS code page. The space after it ends the hex escape;
  // a hex digit there would be read as part of it.
  EXPECT_EQ(Scr().RowText(7).find("In mancanza del parametro, esso verr\x85 letto dal file UNINSTAL.INI. "), 0u);
  EXPECT_EQ(Scr().RowText(12).find("If parameter is omitted, it will be read form UNINSTAL.INI file. "), 0u);
  EXPECT_EQ(Scr().RowText(14).find("ERASER /R: rimette"), 0u);
  EXPECT_EQ(Scr().RowText(15).find("ERASER /R: puts"), 0u);
  // The command lines are printed, not shown: the screen tells how.
  EXPECT_EQ(Scr().RowText(16).find("Script: ERASER --help | more"), 0u);
  EXPECT_EQ(ScreenText().find("--dry-run"), std::string::npos);
  EXPECT_EQ(Scr().CursorRow(), 17);
  EXPECT_TRUE(Sup().ErrorStop);
}

// The help's twelve lines stay in view above the exit handler's line; what
// came later is shown only where it fits below them.
TEST_F(Driver, HelpKeepsItsFirstLineInViewInEveryWindow) {
  // The limits follow from rows used. With all lines the help ends on row 16, the exit handler's
  // line takes 17 and the cursor needs 18, so 17 rows drop the put-back lines. The script line
  // alone needs 13, 14 and 15, so 14 rows drop it too.
  const struct {
    int rows;
    bool putBack, printed;
  } cases[] = {{25, true, true}, {21, true, true}, {18, true, true},
               {17, false, true}, {15, false, true}, {14, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    Scr().SetWindow(1, 1, 80, c.rows);
    Scr().ClearWindow();
    eraser::ShowEraserHelp(St());
    Scr().WriteText("exit handler");
    // Ending the line matters: on the window's last row it would scroll the help's first line
    // away.
    Scr().EndLine();
    EXPECT_EQ(Scr().RowText(1).substr(0, 10), "ERASER 1.7");
    EXPECT_EQ(Scr().RowText(12).find("If parameter is omitted"), 0u);
    EXPECT_EQ(OnScreen("ERASER /R: puts"), c.putBack);
    EXPECT_EQ(OnScreen("ERASER --help | more"), c.printed);
    EXPECT_TRUE(OnScreen("exit handler"));
  }
}

TEST_F(Driver, BannerIsFiveLinesWithEraserInLightRed) {
  eraser::ShowBanner(St());
  EXPECT_EQ(St().BannerHeight, 5);
  EXPECT_EQ(Scr().CursorRow(), 6);
  EXPECT_EQ(Scr().RowText(3).find("VERSIONE 1.7"), 33u);  // column 34
  const std::string row4 = Scr().RowText(4);
  ASSERT_EQ(row4.find("       Programma Eraser - eliminazione"), 0u);
  // At takes column, then row, both from 1. Seven spaces, "Programma" and a space put the "E" of
  // "Eraser" in column 18; column 10 lies inside "Programma". The low four bits are the text
  // colour: 12 is light red, 3 is cyan.
  EXPECT_EQ(Scr().At(18, 4).attr & 0x0F, 12);
  EXPECT_EQ(Scr().At(10, 4).attr & 0x0F, 3);
}

TEST_F(Driver, ClosingQuestionTakesOnlyItsLettersSecondFirst) {
  const struct { std::vector<int> keys; int answer; } cases[] = {
      {{'a'}, 1}, {{'Q'}, 2}, {{'f'}, 3}, {{'x', 13, 27, kDown, 'q'}, 2}};
  for (const auto& c : cases) {
    // Keys that are no answer, such as Enter, Escape and the arrow in the last case, must be read
    // and dropped until a letter fits.
    for (int k : c.keys) Type({k});
    EXPECT_EQ(eraser::ClosingQuestion(St()), c.answer) << c.keys.size();
    EXPECT_EQ(Keys().KeysLeft(), 0u);
  }
  EXPECT_EQ(Scr().RowText(23).substr(3, 3), "M41");
  // Equal letters: the second one wins.
  Sup().messages.FinalKeys = "QQQ";
  Type({'q'});
  EXPECT_EQ(eraser::ClosingQuestion(St()), 2);
}

TEST_F(Driver, APassRemovesTheChosenInstallationAndQuits) {
  Type({kDown, 13,           // the menu: Tools
        kDown, 'R', 'S', 13,  // browse, scroll, remove, yes, go on
        'Q'});                // the closing question: quit
  // 255 is the result of quitting at the closing question; leaving from the menu gives 0.
  EXPECT_EQ(eraser::RunPasses(St()), 255);
  EXPECT_EQ(Keys().KeysLeft(), 0u);
  EXPECT_EQ(Read(Floppy("A.EXE")), "tools program");
  EXPECT_EQ(Read(Floppy("WIN.006")), "!run=a.exe\r\n");
  EXPECT_FALSE(fs::exists(C("APP/A.EXE")));
  EXPECT_FALSE(fs::exists(C("SAVE/APP.006")));
  // Only the chosen entry leaves the index, and the other installation keeps both its program and
  // its result file.
  EXPECT_EQ(IndexText(), Lines({"1 Office"}));
  EXPECT_TRUE(fs::exists(C("APP/O.EXE")));
  EXPECT_TRUE(fs::exists(C("SAVE/APP.003")));
}

TEST_F(Driver, NoRemovalWithoutConfirmation) {
  // Every way out of the list short of full consent: Enter, Escape, no at the question, Escape
  // after yes, and the keep letter.
  const std::vector<int> browseKeys[] = {{13}, {27}, {'R', 'N'}, {'R', 'S', 27}, {'n'}};
  for (const auto& keys : browseKeys) {
    Type({kDown, 13});
    for (int k : keys) Type({k});
    Type({'Q'});
    EXPECT_EQ(eraser::RunPasses(St()), 255) << keys[0];
    EXPECT_EQ(Keys().KeysLeft(), 0u);
    EXPECT_TRUE(fs::exists(C("APP/A.EXE"))) << keys[0];
    EXPECT_TRUE(fs::is_empty(Floppy())) << keys[0];
    // The unchanged index also lets the next round choose from the same two entries.
    EXPECT_EQ(IndexText(), Lines({"1 Office", "4 Tools"})) << keys[0];
  }
}

TEST_F(Driver, TheNextPassOffersWhatIsLeft) {
  // Remove Tools (the last entry), choose another: the menu opens with the
  // highlight on the new last entry; Escape there ends the program.
  Type({kDown, 13, 'R', 'S', 13, 'A', 27});
  EXPECT_EQ(eraser::RunPasses(St()), 0);
  // The selection was on entry 2, which no longer exists, so it must come back to 1.
  EXPECT_EQ(St().SelectedEntry, 1);
  EXPECT_EQ(St().EntryCount, 1);
  EXPECT_TRUE(Sup().ErrorStop);
  EXPECT_FALSE(OnScreen("4 Tools"));

  // Remove Office too: the next pass finds no index and ends with message 47.
  Sup().ErrorStop = false;
  // Office is now the only entry, so Enter takes it without an arrow first.
  Type({13, 'R', 'S', 13, 'A'});
  EXPECT_EQ(eraser::RunPasses(St()), 0);
  // Removing the last entry deletes the index itself instead of leaving it empty.
  EXPECT_FALSE(fs::exists(C("SAVE/NOMEINST.DAT")));
  EXPECT_TRUE(OnScreen("M47"));
  EXPECT_EQ(Read(Floppy("O.EXE")), "office program");
}

TEST_F(Driver, ForgettingAtTheClosingQuestion) {
  Type({kDown, 13, 13,  // choose Tools, leave the list
        'F', 'S',       // forget, yes
        27});           // the next menu: Escape
  EXPECT_EQ(eraser::RunPasses(St()), 0);
  // Forgetting drops the result file and the index entry, but leaves the program and the saved
  // WIN.006 in place.
  EXPECT_FALSE(fs::exists(C("SAVE/APP.006")));
  EXPECT_TRUE(fs::exists(C("SAVE/WIN.006")));
  EXPECT_TRUE(fs::exists(C("APP/A.EXE")));
  EXPECT_EQ(IndexText(), Lines({"1 Office"}));
}

}  // namespace
