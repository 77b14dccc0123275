// The installation menu: loading the index, scrolling, choosing, and
// finding the chosen line's base number.
#include <gtest/gtest.h>

#include "eraser/menu.h"
#include "eraser_fixture.h"

namespace {

using eraser_test::EraserFixture;
namespace fs = std::filesystem;

// Runs the menu's three steps in their order: LoadInstallations reads the index,
// ChooseInstallation takes queued keys, and FindInstallation turns the chosen line into a base
// number. All three work on the one State, and a stop shows in ErrorStop.
class Menu : public EraserFixture {
 protected:
  void Index(const std::vector<std::string>& lines) { Put("SAVE/NOMEINST.DAT", Lines(lines)); }
  // The settings that FindInstallation reads: one INI name, WIN, and one directory with its stem.
  // Tests that end at the menu do without them.
  void Nomi() {
    Put("PROG/UNINSTAL.INI",
        Lines({"[NomiFile]", "numero ini: 1", "numero directory 1", "WIN", "C:\\APP", "APP"}));
  }
  // Loads the index and chooses with the given keys (then Enter).
  void Choose(int downs) {
    eraser::LoadInstallations(St());
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on.
    ASSERT_FALSE(Sup().ErrorStop);
    // The keys are queued beforehand, since ChooseInstallation does not return until it has read
    // Enter or Escape.
    for (int i = 0; i < downs; ++i) Keys().PushScan(screen::kScanDown);
    Keys().PushKey(13);
    eraser::ChooseInstallation(St());
  }
  // The row of the screen that shows text, 0 when none.
  int RowOf(const std::string& text) {
    // Screen rows count from 1, which leaves 0 free to mean none.
    for (int r = 1; r <= Rows(); ++r)
      if (Scr().RowText(r).find(text) != std::string::npos) return r;
    return 0;
  }
};

TEST_F(Menu, NoIndexOrOnlyEmptyLinesEndsWithMessage47) {
  eraser::LoadInstallations(St());
  EXPECT_TRUE(Sup().ErrorStop);
  EXPECT_TRUE(OnScreen("M47"));

  // Cleared by hand, or the flag left from the first load would satisfy the second check.
  Sup().ErrorStop = false;
  Index({"", ""});
  eraser::LoadInstallations(St());
  EXPECT_TRUE(Sup().ErrorStop);
}

TEST_F(Menu, EmptyFirstLineIsAnEntryToo) {
  // With one line that is not empty, the empty one counts too: there are two entries, and one step
  // down reaches Tools.
  Index({"", "4 Tools"});
  Choose(1);
  EXPECT_EQ(St().EntryCount, 2);
  EXPECT_EQ(St().ChosenName, "Tools");
}

TEST_F(Menu, ScrollsWhenTheHighlightLeavesThePage) {
  std::vector<std::string> lines;
  // Entry k gets the number 3k-2, so App1 has 1, App14 has 40 and App20 has 58.
  for (int k = 1; k <= 20; ++k) lines.push_back(std::to_string(3 * k - 2) + " App" + std::to_string(k));
  Index(lines);
  eraser::LoadInstallations(St());
  // 25 rows: 13 entries a page. Down 12 times reaches the 13th, still no scroll.
  for (int i = 0; i < 12; ++i) Keys().PushScan(screen::kScanDown);
  Keys().PushScan(screen::kScanF1);  // a key without a meaning redraws only
  Keys().PushKey(27);
  eraser::ChooseInstallation(St());
  EXPECT_EQ(St().SelectedEntry, 13);
  EXPECT_EQ(St().MenuTop, 0);
  // The blank after App1 matters: without it the text would also be found in "31 App11", and the
  // later check that App1 has scrolled away would fail.
  EXPECT_NE(RowOf("1 App1 "), 0);
  EXPECT_EQ(RowOf("40 App14"), 0);
  EXPECT_TRUE(Sup().ErrorStop);  // Escape

  // The highlight and the page top stay in the State between calls, so the next call goes on from
  // entry 13.
  Sup().ErrorStop = false;
  // Down on the 13th scrolls by one; up on the first shown scrolls back.
  Keys().PushScan(screen::kScanDown);
  Keys().PushKey(27);
  eraser::ChooseInstallation(St());
  EXPECT_EQ(St().SelectedEntry, 14);
  EXPECT_EQ(St().MenuTop, 1);
  EXPECT_EQ(RowOf("1 App1 "), 0);
  const int row14 = RowOf("40 App14");
  ASSERT_NE(row14, 0);
  // The attribute's high four bits are the background. The row above is entry 13, which must have
  // lost the highlight when it moved on.
  EXPECT_EQ(Scr().At(5, row14).attr >> 4, 2) << "the highlight is green";
  EXPECT_EQ(Scr().At(5, row14 - 1).attr >> 4, 1);

  // Thirteen steps up lead from 14 to 1. The page starts at entry 2 by then, so the last step has
  // to scroll.
  for (int i = 0; i < 13; ++i) Keys().PushScan(screen::kScanUp);
  Keys().PushKey(27);
  eraser::ChooseInstallation(St());
  EXPECT_EQ(St().SelectedEntry, 1);
  EXPECT_EQ(St().MenuTop, 0);
  EXPECT_NE(RowOf("1 App1 "), 0);
}

TEST_F(Menu, HighlightStaysWithinTheEntries) {
  Index({"1 A", "4 B"});
  eraser::LoadInstallations(St());
  // Up at the first entry and Down at the last do nothing. The sequence tells this from wrapping
  // round, which would go 2, 1, 2, 1 and end on A instead of B.
  Keys().PushScan(screen::kScanUp);
  Keys().PushScan(screen::kScanDown);
  Keys().PushScan(screen::kScanDown);
  Keys().PushScan(screen::kScanDown);
  Keys().PushKey('x');  // other keys change nothing
  Keys().PushKey(13);
  eraser::ChooseInstallation(St());
  EXPECT_EQ(St().SelectedEntry, 2);
  EXPECT_EQ(St().ChosenName, "B");

  // The index got shorter: the highlight moves to its last entry.
  St().SelectedEntry = 5;
  Keys().PushKey(13);
  eraser::ChooseInstallation(St());
  EXPECT_EQ(St().SelectedEntry, 2);
}

TEST_F(Menu, TheChosenLineGivesTheBaseNumberWhateverTheOtherNames) {
  Nomi();
  // The names differ in letter case alone, so a search by name that ignored case could stop at
  // Office and give base 1.
  Index({"1 Office", "4 OFFICE"});
  Choose(1);
  eraser::FindInstallation(St());
  ASSERT_FALSE(Sup().ErrorStop);
  EXPECT_EQ(St().ChosenName, "OFFICE");
  EXPECT_EQ(St().ChosenBase, 4);
  EXPECT_EQ(St().ResultExt, "006");
  EXPECT_EQ(Sup().config.DirCount, 1);
  EXPECT_EQ(Sup().config.WatchedDirs[0].stem, "APP");
}

TEST_F(Menu, LinesLongerThanTheMenuAreFoundAgain) {
  Nomi();
  const std::string name = "A name of well over forty characters, shown cut";
  Index({"1 Office", "7 " + name});
  Choose(1);
  EXPECT_TRUE(OnScreen(("7 " + name).substr(0, 40)));
  EXPECT_FALSE(OnScreen(("7 " + name).substr(0, 41)));
  eraser::FindInstallation(St());
  ASSERT_FALSE(Sup().ErrorStop);
  EXPECT_EQ(St().ChosenName, name);
  EXPECT_EQ(St().ChosenBase, 7);
}

TEST_F(Menu, ALineThatIsGoneEndsWithMessage28) {
  Nomi();
  Index({"1 Office"});
  Choose(0);
  // Replaces the index after the choice: FindInstallation looks the line up again and must not
  // settle for what is now in its place.
  Index({"4 Other"});
  eraser::FindInstallation(St());
  EXPECT_TRUE(Sup().ErrorStop);
  EXPECT_TRUE(OnScreen("M28"));
}

TEST_F(Menu, NumbersOutsideTheRecordsAreRefused) {
  Nomi();
  // Base numbers go up in threes (1, 4, 7), so 2 falls between two of them. As base 4 has its
  // results under 006, 998 would need 1000, which is too long for an extension.
  for (const char* line : {"0 Zero", "998 High", "x Word", " 4 Blank", "Solo", "2 Bogus",
                           "1000 Y"}) {
    Index({line});
    // A flag left from the line before would trip the assertion in Choose.
    Sup().ErrorStop = false;
    Choose(0);
    eraser::FindInstallation(St());
    EXPECT_TRUE(Sup().ErrorStop) << line;
    EXPECT_TRUE(OnScreen("Invalid installation number in NOMEINST.DAT:")) << line;
    // Wipes the message, so that the next line cannot pass on this one's text.
    Scr().ClearWindow();
  }
}

TEST_F(Menu, MissingNomiFileEndsThePass) {
  Put("PROG/UNINSTAL.INI", Lines({"[SaveDir]", "C:\\SAVE"}));
  Index({"1 Office"});
  Choose(0);
  eraser::FindInstallation(St());
  EXPECT_TRUE(Sup().ErrorStop);
}

// Each way a pass can stop tells its caller why, so that the driver and
// the command roads need not read the sticky flag.
TEST_F(Menu, EachStepSaysWhyItStopped) {
  using eraser::MenuEnd;
  // A step after the one that stops is not run, so its kGoOn in the table is never compared.
  const struct {
    const char* name;
    std::vector<std::string> index;  // empty: no index at all
    std::uint8_t key;                // at the menu: 13 Enter, 27 Escape
    std::vector<std::string> ini;
    std::vector<std::string> indexAtFind;  // the index once chosen; empty: unchanged
    MenuEnd load, choose, find;
  } cases[] = {
      {"no index", {}, 13, {}, {}, MenuEnd::kNoInstallation, MenuEnd::kGoOn, MenuEnd::kGoOn},
      {"only empty lines", {"", ""}, 13, {}, {}, MenuEnd::kNoInstallation, MenuEnd::kGoOn,
       MenuEnd::kGoOn},
      {"Escape", {"1 Office"}, 27, {}, {}, MenuEnd::kGoOn, MenuEnd::kEscape, MenuEnd::kGoOn},
      {"the line gone", {"1 Office"}, 13, {}, {"4 Other"}, MenuEnd::kGoOn, MenuEnd::kGoOn,
       MenuEnd::kGone},
      {"no base number", {"998 High"}, 13, {}, {}, MenuEnd::kGoOn, MenuEnd::kGoOn,
       MenuEnd::kBadNumber},
      {"no [NomiFile]", {"1 Office"}, 13, {"[SaveDir]", "C:\\SAVE"}, {}, MenuEnd::kGoOn,
       MenuEnd::kGoOn, MenuEnd::kSettingsRefused},
      {"a bad [Ripristino]", {"1 Office"}, 13,
       {"[NomiFile]", "numero ini: 0", "numero directory 0", "[Ripristino]", "forse"}, {},
       MenuEnd::kGoOn, MenuEnd::kGoOn, MenuEnd::kSettingsRefused},
      {"all found", {"1 Office"}, 13, {}, {}, MenuEnd::kGoOn, MenuEnd::kGoOn, MenuEnd::kGoOn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the index of the case before; removing a file that is not there is no error.
    fs::remove(C("SAVE/NOMEINST.DAT"));
    if (!c.index.empty()) Index(c.index);
    if (c.ini.empty()) Nomi();
    else Put("PROG/UNINSTAL.INI", Lines(c.ini));
    Sup().ErrorStop = false;
    // The highlight outlives a case, so each begins at the first entry.
    St().SelectedEntry = 1;
    const MenuEnd load = eraser::LoadInstallations(St());
    EXPECT_EQ(load, c.load);
    // The returned reason and the flag must agree: ErrorStop is set exactly when the step does not
    // say kGoOn.
    EXPECT_EQ(Sup().ErrorStop, load != MenuEnd::kGoOn);
    if (load != MenuEnd::kGoOn) continue;
    Keys().PushKey(c.key);
    const MenuEnd choose = eraser::ChooseInstallation(St());
    EXPECT_EQ(choose, c.choose);
    if (choose != MenuEnd::kGoOn) continue;
    if (!c.indexAtFind.empty()) Index(c.indexAtFind);
    const MenuEnd find = eraser::FindInstallation(St());
    EXPECT_EQ(find, c.find);
    EXPECT_EQ(Sup().ErrorStop, find != MenuEnd::kGoOn);
  }
}

}  // namespace
