// The list of added files in list mode, and the prompt under it.
#include <gtest/gtest.h>

#include "common/line_list.h"
#include "eraser/browser.h"
#include "eraser_fixture.h"

namespace {

using eraser_test::EraserFixture;
namespace fs = std::filesystem;

class Browser : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    St().ChosenName = "Tools";
    St().ChosenBase = 4;
    St().ResultExt = "006";
    Put("APP/A.EXE", std::string(100, 'a'));
    Put("APP/B.DLL", std::string(1000, 'b'));
    Put("PROG/OTHER.DLL", "not the installation's");
    Put("SAVE/APP.006", Lines({"A.EXE", "B.DLL", "GONE.DLL", "..\\PROG\\OTHER.DLL", ""}));
    Put("SAVE/WIN.004", "[windows]\r\n");
    Put("SAVE/WIN.006", "!run=tools.exe\r\n");
  }
  static std::string Pad30(const std::string& s) { return s + std::string(30 - s.size(), ' '); }
};

TEST_F(Browser, ListsFilesSizesTotalAndIniCopies) {
  eraser::BuildFileList(St());
  const std::vector<std::string> expected = {
      "M40", "006", "M36 ", "Tools", "", "M37", "",
      Pad30("C:\\APP\\A.EXE") + "       100 bytes",
      Pad30("C:\\APP\\B.DLL") + "     1.000 bytes",
      Pad30("C:\\APP\\GONE.DLL") + " *",
      Pad30("C:\\APP\\..\\PROG\\OTHER.DLL") + " *",  // a path in a result line is never followed
      Pad30("C:\\APP\\") + " *",                     // an empty line names no file
      "",
      "TOT:       1.100 bytes.",
      "", "M38", "C:\\SAVE\\WIN.004", "C:\\SAVE\\WIN.006", std::string(39, '-'),
      ""};  // the node that the driver closes the list with
  EXPECT_EQ(ListLines(), expected);
  EXPECT_EQ(St().TotalBytes, 1100);
  // The box: columns 27 to 77, rows 9 to R - 2, with the Italian title.
  EXPECT_NE(Scr().RowText(9).find("Tasti cursore per scorrere la lista"), std::string::npos);
  EXPECT_EQ(Scr().At(27, 9).ch, 214);
  EXPECT_EQ(Scr().At(77, 23).ch, 189);
  // List mode touches nothing.
  EXPECT_TRUE(fs::exists(C("APP/A.EXE")));
  EXPECT_TRUE(fs::exists(C("SAVE/APP.006")));
  EXPECT_TRUE(fs::is_empty(Floppy()));
}

TEST_F(Browser, WithoutResultFilesOnlyHeadingsAndAZeroTotal) {
  fs::remove(C("SAVE/APP.006"));
  fs::remove(C("SAVE/WIN.004"));
  fs::remove(C("SAVE/WIN.006"));
  eraser::BuildFileList(St());
  const std::vector<std::string> expected = {
      "M40", "006", "M36 ", "Tools", "", "M37", "", "",
      "TOT:           0 bytes.", "", "M38", std::string(39, '-'), ""};
  EXPECT_EQ(ListLines(), expected);
}

TEST_F(Browser, ArrowsScrollBetweenLineOneAndTheCount) {
  eraser::BuildFileList(St());
  common::ListAdd(St().List, "", true);
  const std::int32_t count = St().List.count;
  St().FirstShownLine = 1;
  St().Nav.LastChar = 0;
  Keys().PushScan(screen::kScanUp);
  eraser::BrowsePrompt(St());
  EXPECT_EQ(St().FirstShownLine, 1);
  for (int i = 0; i < count + 3; ++i) {
    Keys().PushScan(screen::kScanDown);
    eraser::BrowsePrompt(St());
  }
  EXPECT_EQ(St().FirstShownLine, count);
  Keys().PushScan(screen::kScanRight);
  Keys().PushScan(screen::kScanLeft);
  eraser::BrowsePrompt(St());
  eraser::BrowsePrompt(St());
  EXPECT_EQ(St().FirstShownLine, count);
  EXPECT_EQ(St().Nav.LastChar, 0) << "arrows leave the browse loop running";
  EXPECT_FALSE(St().RemovalMode);
}

TEST_F(Browser, RemovalNeedsTheRemovalLetterYesAndAKeyButEscape) {
  const struct {
    std::vector<std::uint8_t> keys;
    bool removal;
    bool cancelled;
  } cases[] = {
      {{'r', 's', 13}, true, false},   // letters answer in either case
      {{'R', 'S', 'x'}, true, false},
      {{'R', 'S', 27}, true, true},    // Escape at message 63
      {{'R', 'N'}, false, false},      // no at message 42
      {{'R', 'x'}, false, false},      // anything but yes at message 42
      {{'n'}, false, false},           // the keep letter
      {{13}, false, false},
  };
  for (const auto& c : cases) {
    St().Nav.LastChar = 0;
    for (auto k : c.keys) Keys().PushKey(k);
    eraser::BrowsePrompt(St());
    EXPECT_EQ(St().RemovalMode, c.removal) << c.keys[0] << c.keys.size();
    EXPECT_EQ(St().RemovalCancelled, c.cancelled) << c.keys[0] << c.keys.size();
    EXPECT_NE(St().Nav.LastChar, 0);
    EXPECT_EQ(Keys().KeysLeft(), 0u);
    St().RemovalCancelled = false;
  }
  EXPECT_TRUE(fs::exists(C("APP/A.EXE")));
}

TEST_F(Browser, SizesAndTotalsPast4GiBKeepTheirDigits) {
  fs::resize_file(C("APP/A.EXE"), 5000000000ULL);  // sparse: no real space used
  eraser::BuildFileList(St());
  const auto lines = ListLines();
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[7], Pad30("C:\\APP\\A.EXE") + "5.000.000.000 bytes");
  EXPECT_EQ(lines[13], "TOT: 5.000.001.000 bytes.");
}

// A link in a watched directory is a link: listed as one, and a removal
// takes the link itself away, never a copy of the user's file it leads to.
TEST_F(Browser, ALinkInAWatchedDirectoryIsNeverCopiedThrough) {
  Put("PROG/USER.TXT", "the user's own");
  fs::create_symlink(C("PROG/USER.TXT"), C("APP/LINK.DLL"));
  fs::create_symlink("/", C("APP/FAR.DLL"));  // off the drive
  Put("SAVE/APP.006", Lines({"A.EXE", "LINK.DLL", "far.dll"}));
  eraser::BuildFileList(St());
  const std::vector<std::string> lines = ListLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Pad30("C:\\APP\\LINK.DLL") + "    <LINK>"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Pad30("C:\\APP\\far.dll") + "    <LINK>"), lines.end());
  EXPECT_EQ(St().TotalBytes, 100);
  common::ListFree(St().List);

  St().RemovalMode = true;
  eraser::BuildFileList(St());
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_EQ(Read(Floppy("A.EXE")), std::string(100, 'a'));
  EXPECT_FALSE(fs::exists(Floppy("LINK.DLL")));
  EXPECT_FALSE(fs::is_symlink(C("APP/LINK.DLL")));
  EXPECT_FALSE(fs::is_symlink(C("APP/FAR.DLL")));
  EXPECT_EQ(Read(C("PROG/USER.TXT")), "the user's own");
}

// A list with a watched tree takes the keys that move in it and find a
// text; the original list leaves every letter to the removal's question.
TEST_F(Browser, AListWithATreeFindsTextAndMovesByPage) {
  Sup().config.WatchedTrees = {{"C:\\TREE", "TREE"}};
  Sup().messages.RemovalKeys = "KR";  // as in English: "n" is no key letter
  eraser::BuildFileList(St());
  EXPECT_NE(Scr().RowText(9).find("/ find  n next"), std::string::npos) << Scr().RowText(9);
  const auto first = static_cast<std::int32_t>(St().List.lines.size());  // "entry a" is there
  for (const char* name : {"entry a", "Entry b", "entry c", "entry d", "entry e", "entry f", "entry g",
                           "entry h", "entry i", "entry j", "entry k", "entry l", "ENTRY B again"})
    common::ListAdd(St().List, name, false);
  common::ListAdd(St().List, "", true);
  const std::int32_t count = St().List.count;
  const std::int32_t page = St().ListAreaHeight - 10;
  St().FirstShownLine = 1;
  auto press = [&](auto push) {
    St().Nav.LastChar = 0;
    push();
    eraser::BrowsePrompt(St());
    EXPECT_EQ(St().Nav.LastChar, 0) << "the browse loop goes on";
    EXPECT_EQ(Keys().KeysLeft(), 0u);
    return St().FirstShownLine;
  };
  EXPECT_EQ(press([&] { Keys().PushText("/entry b\r"); }), first + 1);
  EXPECT_EQ(press([&] { Keys().PushKey('n'); }), first + 12);
  EXPECT_EQ(press([&] { Keys().PushKey('n'); }), first + 1) << "on from the top";
  EXPECT_EQ(press([&] { Keys().PushText("/nowhere\r"); }), first + 1);
  EXPECT_EQ(press([&] { Keys().PushText("/\r"); }), first + 1) << "an empty text finds nothing";
  EXPECT_TRUE(OnScreen("Not found: nowhere")) << ScreenText();
  EXPECT_EQ(press([&] { Keys().PushScan(screen::kScanEnd); }), count);
  EXPECT_EQ(press([&] { Keys().PushScan(screen::kScanPgDn); }), count);
  EXPECT_EQ(press([&] { Keys().PushScan(screen::kScanPgUp); }), count - page);
  EXPECT_EQ(press([&] { Keys().PushScan(screen::kScanHome); }), 1);
  EXPECT_EQ(press([&] { Keys().PushScan(screen::kScanPgUp); }), 1);
  EXPECT_EQ(press([&] { Keys().PushScan(screen::kScanPgDn); }), 1 + page);

  // Where "n" is a key letter, the removal's question keeps it.
  Sup().messages.RemovalKeys = "NR";
  St().Nav.LastChar = 0;
  Keys().PushKey('n');
  eraser::BrowsePrompt(St());
  EXPECT_EQ(St().Nav.LastChar, 'n');
  EXPECT_FALSE(St().RemovalMode);
}

TEST_F(Browser, TheOriginalListLeavesTheSlashToTheQuestionAndKeepsItsTitle) {
  eraser::BuildFileList(St());
  EXPECT_NE(Scr().RowText(9).find("Tasti cursore per scorrere la lista"), std::string::npos);
  common::ListAdd(St().List, "", true);
  St().Nav.LastChar = 0;
  Keys().PushKey('/');
  eraser::BrowsePrompt(St());
  EXPECT_EQ(St().Nav.LastChar, '/') << "the browse loop ends as before";
}

}  // namespace
