// A watched tree's result in the eraser: its lines in the list, and its
// removal to A: with the structure kept.
#include "eraser/trees.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "formats/records.h"
#include "eraser/browser.h"
#include "eraser/removal.h"
#include "eraser_fixture.h"

namespace {

using eraser_test::EraserFixture;
using eraser_test::RecordedFileLine;
using eraser_test::TreeResultLine;
namespace fs = std::filesystem;

// A list line: the path column padded to 30, then the size column.
std::string Row(const std::string& column, const std::string& size) {
  return column + std::string(30 - column.size(), ' ') + size;
}
std::string Bytes(const std::string& digits) {
  return std::string(10 - digits.size(), ' ') + digits + " bytes";
}
// A line under a folder's heading: its name indented, padded to 30, then
// the size column.
std::string Entry(const std::string& name, const std::string& column) {
  return "  " + name + std::string(30 - name.size(), ' ') + column;
}

class Trees : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    Sup().config.DirCount = 0;
    Sup().config.WatchedTrees = {{"C:\\Program Files", "PROGF"}};
    St().ChosenName = "Tools";
    St().ChosenBase = 4;
    St().ResultExt = "006";
    Put("Program Files/App/app.exe", "12345");
    Put("Program Files/App/.hid", "h");
    Machine().SetDosAttrib("Program Files/App/.hid", dos::kAttrHidden);
    Put("Program Files/App/bin/b.dll", "bb");
    Put("Program Files/App/bin/lib/deep.dll", std::string(20000, 'd'));
    Put("Program Files/Old/added.txt", "added");
    Put("Program Files/Old/old.cfg", "cfg=22");
    Put("Program Files/Old/old.exe", "old");
    Put("PROG/OTHER.DLL", "outside");
    fs::create_directory_symlink(C("PROG"), C("Program Files/Link"));
    Put("SAVE/PROGF.006",
        Lines({TreeResultLine('N', 'D', "App"), TreeResultLine('N', 'F', "App\\.hid"),
               TreeResultLine('N', 'F', "App\\app.exe"), TreeResultLine('N', 'D', "App\\bin"),
               TreeResultLine('N', 'F', "App\\bin\\b.dll"), TreeResultLine('N', 'D', "App\\bin\\lib"),
               TreeResultLine('N', 'F', "App\\bin\\lib\\deep.dll"),
               TreeResultLine('N', 'F', "Old\\added.txt"), TreeResultLine('C', 'F', "Old\\old.cfg")}));
    Put("SAVE/PROGF.004", "listing");  // records of the installation, deleted by the removal
  }
  void AddHostileLines() {
    std::string text = Read(C("SAVE/PROGF.006"));
    for (const char* rel : {"..\\PROG\\OTHER.DLL", "C:\\PROG\\OTHER.DLL", "\\PROG\\OTHER.DLL",
                            "Link\\OTHER.DLL", "Old\\*.exe"})
      text += TreeResultLine('N', 'F', rel) + "\r\n";
    text += "N F 3 1767178800.000000000 99 Old\\old.exe\r\n";  // damaged: its LENGTH is wrong
    Put("SAVE/PROGF.006", text);
  }
  void List() {
    St().RemovalMode = false;
    eraser::BuildFileList(St());
  }
  void Remove() {
    St().RemovalMode = true;
    eraser::BuildFileList(St());
  }
  void ListFree() { common::ListFree(St().List); }
};

TEST_F(Trees, ListShowsNewFilesAndDirectoriesAndChangedFilesApart) {
  List();
  const std::vector<std::string> lines = ListLines();
  const std::vector<std::string> expected = {
      "C:\\Program Files\\App [new] 2 files, 6 bytes",
      Entry(".hid", Bytes("1")),
      Entry("app.exe", Bytes("5")),
      "C:\\Program Files\\App\\bin [new] 1 file, 2 bytes",
      Entry("b.dll", Bytes("2")),
      "...\\App\\bin\\lib [new] 1 file, 20.000 bytes",
      Entry("deep.dll", Bytes("20.000")),
      "C:\\Program Files\\Old 1 file, 5 bytes",
      Entry("added.txt", Bytes("5")),
      "",
      "TOT:      20.013 bytes.",
      "",
      "Changed by the installation (left in place):",
      "C:\\Program Files\\Old 1 file, 6 bytes",
      Entry("old.cfg", Bytes("6")),
      "",
      "M38",
  };
  ASSERT_GE(lines.size(), 7 + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.begin() + 7 + expected.size()),
            expected);
  EXPECT_EQ(St().TotalBytes, 20013);
}

// The list box takes a wider screen's width, laid out again for it, and
// gives it back when the screen is 80 columns again; Tab shows the whole
// list on the whole screen with whole paths, scrolled sideways where a
// path is longer still, and goes back to the box as it was.
TEST_F(Trees, TheListFollowsTheScreensWidthAndTabShowsWholePaths) {
  const std::string deep = "Deep\\A folder with a long name\\And another folder with a long name";
  Put("Program Files/Deep/A folder with a long name/And another folder with a long name/x.txt",
      "four");
  Put("SAVE/PROGF.006", Read(C("SAVE/PROGF.006")) + TreeResultLine('N', 'F', deep + "\\x.txt") + "\r\n");
  St().Nav.LastChar = 0;
  List();
  common::ListAdd(St().List, "", true);
  const std::string lib = "C:\\Program Files\\App\\bin\\lib [new] 1 file, 20.000 bytes";
  const std::string longHeading = "C:\\Program Files\\" + deep + " 1 file, 4 bytes";
  auto has = [&](const std::string& line) {
    const std::vector<std::string> lines = ListLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  ASSERT_FALSE(has(lib));
  const std::string under80 = Scr().RowText(12).substr(77, 3);
  auto prompt = [&](auto push) {
    St().Nav.LastChar = 0;
    push();
    eraser::BrowsePrompt(St());
    EXPECT_EQ(St().Nav.LastChar, 0) << "the browse loop goes on";
  };

  prompt([&] { Keys().Resize(132); });
  EXPECT_EQ(Scr().Columns(), 132);
  EXPECT_EQ(Scr().At(129, 9).ch, 183) << ScreenText();  // the box's top right corner
  EXPECT_EQ(Scr().At(80, 23).ch, 196);
  EXPECT_TRUE(has(lib));
  EXPECT_EQ(St().ListWidth, 101u);
  prompt([&] { Keys().Resize(80); });
  EXPECT_EQ(Scr().At(77, 9).ch, 183);
  EXPECT_EQ(Scr().RowText(12).substr(77, 3), under80) << "what was under the wide box is back";
  EXPECT_FALSE(has(lib));

  // Tab: the whole list, then right twice, left once, then Tab back.
  std::vector<std::string> views;
  Keys().beforeKey = [&] { views.push_back(ScreenText()); };
  prompt([&] {
    Keys().PushKey('\t');
    Keys().PushScan(screen::kScanRight);
    Keys().PushScan(screen::kScanRight);
    Keys().PushScan(screen::kScanLeft);
    Keys().PushKey('\t');
  });
  Keys().beforeKey = nullptr;
  ASSERT_EQ(views.size(), 5u);  // the box, then the view at columns 1, 11, 21, 11
  EXPECT_NE(views[1].find("Tab/Esc back"), std::string::npos) << views[1];
  EXPECT_NE(views[1].find(lib), std::string::npos) << views[1];
  EXPECT_NE(views[1].find(longHeading.substr(0, 79)), std::string::npos) << views[1];
  EXPECT_EQ(views[1].find(longHeading), std::string::npos) << "longer than the screen";
  EXPECT_NE(views[3].find(longHeading.substr(20)), std::string::npos) << views[3];
  EXPECT_NE(views[3].find("columns 21-99 of "), std::string::npos) << views[3];
  EXPECT_NE(views[4].find(longHeading.substr(10, 79)), std::string::npos) << views[4];
  EXPECT_EQ(ScreenText(), views[0]) << "the box as it was";
  EXPECT_FALSE(has(lib));

  // A resize in the whole list: back in the box, the box has the new width.
  prompt([&] {
    Keys().PushKey('\t');
    Keys().Resize(132);
    Keys().PushKey('\t');
  });
  EXPECT_EQ(Scr().At(129, 9).ch, 183) << ScreenText();
  EXPECT_TRUE(has(lib));
}

TEST_F(Trees, HostileAndDamagedLinesAreMarkedAndNeverTouched) {
  AddHostileLines();
  Remove();
  // Each of the six lines is listed with the mark: the safe one missing in
  // its folder, the others whole.
  const std::vector<std::string> lines = ListLines();
  int marked = 0;
  for (const std::string& line : lines)
    if (line.size() >= 2 && line.substr(line.size() - 2) == " *") ++marked;
  EXPECT_EQ(marked, 6);
  EXPECT_NE(std::find(lines.begin(), lines.end(), Row("C:\\Program Files\\Old\\*.exe", " *")),
            lines.end());
  EXPECT_EQ(Read(C("PROG/OTHER.DLL")), "outside");
  EXPECT_EQ(Read(C("Program Files/Old/old.exe")), "old");
  EXPECT_FALSE(fs::exists(Floppy("INST004/PROGF/Link")));
  EXPECT_FALSE(fs::exists(Floppy("INST004/PROGF/Old/old.exe")));
  EXPECT_EQ(St().TotalBytes, 20013);
}

TEST_F(Trees, RemovalKeepsTheStructureOnAAndRemovesTheNewFolders) {
  // A batch's scratch copy that a killed removal left deep in the folder.
  PutHost(Floppy("INST004/PROGF/Old/~SVB0007.TMP"), "half");
  Remove();
  EXPECT_FALSE(fs::exists(Floppy("INST004/PROGF/Old/~SVB0007.TMP")));
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/app.exe")), "12345");
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/.hid")), "h");
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/bin/b.dll")), "bb");
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/bin/lib/deep.dll")), std::string(20000, 'd'));
  EXPECT_EQ(Read(Floppy("INST004/PROGF/Old/added.txt")), "added");
  // Each file counts as moved (for the command line's report) once it is.
  int moved = 0;
  for (const eraser::AddedItem& item : St().Added)
    if (item.outcome == eraser::AddedOutcome::kMoved) ++moved;
  EXPECT_EQ(moved, 5);
  EXPECT_FALSE(fs::exists(C("Program Files/App")));
  EXPECT_FALSE(fs::exists(C("Program Files/Old/added.txt")));
  // The changed file and what was there before stay.
  EXPECT_EQ(Read(C("Program Files/Old/old.cfg")), "cfg=22");
  EXPECT_EQ(Read(C("Program Files/Old/old.exe")), "old");
  EXPECT_FALSE(fs::exists(Floppy("INST004/PROGF/Old/old.cfg")));
  // The tree's records are deleted like a directory's.
  EXPECT_FALSE(fs::exists(C("SAVE/PROGF.004")));
  EXPECT_FALSE(fs::exists(C("SAVE/PROGF.006")));
}

// A host tree can hold two names that differ only in letter case; A: does
// not tell them apart, so the second goes to a place of its own there, and
// the screen says which.
TEST_F(Trees, ACaseTwinGoesToAPlaceOfItsOwnOnAAndTheScreenSaysWhere) {
  Put("Program Files/App/APP.EXE", "twin");
  std::string text = Read(C("SAVE/PROGF.006"));
  Put("SAVE/PROGF.006", text + TreeResultLine('N', 'F', "App\\APP.EXE") + "\r\n");
  Remove();
  ASSERT_FALSE(St().RemovalCancelled) << ScreenText();
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/app.exe")), "12345");
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/APP~1.EXE")), "twin");
  EXPECT_FALSE(fs::exists(C("Program Files/App/APP.EXE")));
  EXPECT_TRUE(OnScreen("Name taken on A: (but for letter case), goes as:")) << ScreenText();
  EXPECT_TRUE(OnScreen("A:\\INST004\\PROGF\\App\\APP~1.EXE")) << ScreenText();
}

TEST_F(Trees, AFolderThatHoldsAUsersFileIsKeptAndNamed) {
  Put("Program Files/App/bin/lib/mine.txt", "mine");
  Keys().PushKey(13);  // the key after the report
  Remove();
  EXPECT_EQ(Keys().KeysLeft(), 0u);
  EXPECT_EQ(Read(C("Program Files/App/bin/lib/mine.txt")), "mine");
  EXPECT_FALSE(fs::exists(C("Program Files/App/bin/lib/deep.dll")));
  EXPECT_FALSE(fs::exists(C("Program Files/App/app.exe")));
  // The folder that holds it and the two above it, deepest first.
  std::vector<std::string> kept;
  for (int row = 1; row < Rows(); ++row) {
    if (Scr().RowText(row).find("Folder kept, it holds other files:") == std::string::npos)
      continue;
    std::string next = Scr().RowText(row + 1).substr(27, 49);
    next.erase(next.find_last_not_of(' ') + 1);
    kept.push_back(next);
  }
  EXPECT_EQ(kept,
            (std::vector<std::string>{"C:\\Program Files\\App\\bin\\lib",
                                      "C:\\Program Files\\App\\bin", "C:\\Program Files\\App"}))
      << ScreenText();
  // The installation's own part is gone: nothing of it stays recorded.
  EXPECT_FALSE(fs::exists(C("SAVE/PROGF.006")));
  EXPECT_FALSE(St().LeftInPlace);
}

TEST_F(Trees, TwoFilesOfTheSameNameNeverMeetOnA) {
  Put("Program Files/App/bin/app.exe", "second");
  std::string text = Read(C("SAVE/PROGF.006"));
  Put("SAVE/PROGF.006", text + TreeResultLine('N', 'F', "App\\bin\\app.exe") + "\r\n");
  Remove();
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/app.exe")), "12345");
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/bin/app.exe")), "second");
}

TEST_F(Trees, EscapeAtAFailingMoveStopsTheRemoval) {
  Machine().WriteFile("INST004/PROGF/App/app.exe", "already there", 'A');
  Keys().PushKey(27);
  Remove();
  EXPECT_TRUE(St().RemovalCancelled);
  EXPECT_EQ(Read(C("Program Files/App/app.exe")), "12345");
  EXPECT_EQ(Read(C("Program Files/App/bin/b.dll")), "bb");  // nothing after it moved
  EXPECT_TRUE(fs::exists(C("SAVE/PROGF.006")));
  // Only the file copied before the refused one (in the same batch) moved.
  for (const eraser::AddedItem& item : St().Added)
    EXPECT_EQ(item.outcome == eraser::AddedOutcome::kMoved, item.path == "C:\\Program Files\\App\\.hid")
        << item.path;
}

TEST_F(Trees, ANameWithNoCodePage437FormIsShownWithAStandInAndMovedUnderItsOwnName) {
  Put("Program Files/App/\xC5\x91.dll", "odd name");
  std::string text = Read(C("SAVE/PROGF.006"));
  Put("SAVE/PROGF.006", text + TreeResultLine('N', 'F', "App\\|C591|.dll") + "\r\n");
  List();
  const std::vector<std::string> lines = ListLines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), Entry("\xFE.dll", Bytes("8"))),
      lines.end());
  ListFree();
  Remove();
  EXPECT_EQ(Read(Floppy("INST004/PROGF/App/\xC5\x91.dll")), "odd name");
  EXPECT_FALSE(fs::exists(C("Program Files/App/\xC5\x91.dll")));
}

TEST_F(Trees, APathPast255CharactersIsMarkedAndNeverMoved) {
  std::string deep = "App";
  while (deep.size() < 250) deep += "\\folder_with_a_long_name";
  std::string host = deep;
  for (char& c : host)
    if (c == '\\') c = '/';
  Put("Program Files/" + host + "/far.dll", "far");
  std::string text = Read(C("SAVE/PROGF.006"));
  Put("SAVE/PROGF.006", text + TreeResultLine('N', 'F', deep + "\\far.dll") + "\r\n");
  List();
  // Under its folder's heading: there, counted, never moved.
  const std::vector<std::string> lines = ListLines();
  const auto far = std::find(lines.begin(), lines.end(), Entry("far.dll", " ! path too long"));
  ASSERT_NE(far, lines.end());
  EXPECT_EQ(far[-1], "...\\folder_with_a_long_name 1 file, 3 bytes");
  EXPECT_EQ(St().TotalBytes, 20013 + 3);
  ListFree();

  Keys().PushKey(13);  // App stays: it holds the far file's folders
  Remove();
  EXPECT_EQ(Keys().KeysLeft(), 0u);
  EXPECT_EQ(Read(C("Program Files/" + host + "/far.dll")), "far");
  EXPECT_NE(ScreenText().find("Path too long, the file stays:"), std::string::npos);
  // What stays on disk stays recorded, the folder that holds it too, and the
  // installation keeps its place in the menu.
  EXPECT_EQ(Read(C("SAVE/PROGF.006")),
            Lines({TreeResultLine('N', 'D', "App"), TreeResultLine('N', 'F', deep + "\\far.dll")}));
  EXPECT_TRUE(St().LeftInPlace);
  EXPECT_FALSE(fs::exists(C("SAVE/PROGF.004")));
}

TEST_F(Trees, ALineIntoTheSaveOrProgramDirectoryIsNeverActedOn) {
  Sup().config.WatchedTrees = {{"C:\\", "ROOT"}};
  Put("SAVE/ROOT.006",
      Lines({TreeResultLine('N', 'F', "SAVE\\NOMEINST.DAT"), TreeResultLine('N', 'F', "PROG\\english.err"),
             TreeResultLine('N', 'D', "SAVE")}));
  Put("SAVE/NOMEINST.DAT", "4 Tools\r\n");
  Remove();
  EXPECT_EQ(Read(C("SAVE/NOMEINST.DAT")), "4 Tools\r\n");
  EXPECT_TRUE(fs::exists(C("PROG/english.err")));
  EXPECT_FALSE(fs::exists(Floppy("INST004")));
}

TEST_F(Trees, ForgettingDeletesTheTreesResultToo) {
  Keys().PushText("S");
  eraser::ForgetRecords(St());
  EXPECT_FALSE(fs::exists(C("SAVE/PROGF.006")));
  EXPECT_TRUE(fs::exists(C("Program Files/App/app.exe")));
}

// A link is the installation's entry itself: listed as there (a dangling one
// too), removed itself and never what it leads to; a pipe stays, recorded.
TEST_F(Trees, ALinkGoesItselfAndAPipeStaysRecorded) {
  fs::create_symlink(C("PROG/OTHER.DLL"), C("Program Files/App/tool.lnk"));
  fs::create_symlink("nowhere", C("Program Files/App/gone.lnk"));
  ASSERT_EQ(mkfifo(C("Program Files/App/pipe").c_str(), 0644), 0);
  std::string text = Read(C("SAVE/PROGF.006"));
  for (const char* rel : {"App\\tool.lnk", "App\\gone.lnk"}) text += TreeResultLine('N', 'L', rel) + "\r\n";
  text += TreeResultLine('N', 'O', "App\\pipe", 0) + "\r\n";
  Put("SAVE/PROGF.006", text);

  List();
  const std::vector<std::string> lines = ListLines();
  for (const char* name : {"tool.lnk", "gone.lnk"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), Entry(name, "    <LINK>")), lines.end()) << name;
  for (const eraser::AddedItem& item : St().Added)
    if (item.kind == eraser::AddedKind::kLink || item.kind == eraser::AddedKind::kOther) {
      EXPECT_EQ(item.state, eraser::AddedState::kPresent) << item.path;
    }
  ListFree();

  Keys().PushKey(13);  // the key after the report of the folders kept
  Remove();
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_FALSE(fs::is_symlink(C("Program Files/App/tool.lnk")));
  EXPECT_FALSE(fs::is_symlink(C("Program Files/App/gone.lnk")));
  EXPECT_EQ(Read(C("PROG/OTHER.DLL")), "outside");
  EXPECT_FALSE(fs::exists(Floppy("INST004/PROGF/App/tool.lnk")));
  // The pipe stays, and so do its record, its folder's and the installation.
  EXPECT_TRUE(fs::is_fifo(C("Program Files/App/pipe")));
  EXPECT_TRUE(St().LeftInPlace);
  EXPECT_EQ(Read(C("SAVE/PROGF.006")),
            Lines({TreeResultLine('N', 'D', "App"), TreeResultLine('N', 'O', "App\\pipe", 0)}));
  for (const eraser::AddedItem& item : St().Added) {
    if (item.kind == eraser::AddedKind::kLink) {
      EXPECT_EQ(item.outcome, eraser::AddedOutcome::kRemoved);
    }
    if (item.kind == eraser::AddedKind::kOther) {
      EXPECT_EQ(item.outcome, eraser::AddedOutcome::kLeft);
    }
  }
}

// A batch keeps the folders of its moves open: many folders in one batch
// stay within the descriptors a process may hold.
TEST_F(Trees, ABatchOfManyFoldersStaysWithinTheOpenFiles) {
  std::vector<std::string> lines{TreeResultLine('N', 'D', "Many")};
  for (int i = 0; i < 600; ++i) {
    const std::string folder = "Many\\F" + std::to_string(i);
    Put("Program Files/Many/F" + std::to_string(i) + "/f.txt", std::to_string(i));
    lines.push_back(TreeResultLine('N', 'D', folder));
    lines.push_back(TreeResultLine('N', 'F', folder + "\\f.txt"));
  }
  Put("SAVE/PROGF.006", Lines(lines));
  struct Limit {
    struct rlimit was {};
    Limit() {
      getrlimit(RLIMIT_NOFILE, &was);
      struct rlimit low = was;
      low.rlim_cur = 256;
      setrlimit(RLIMIT_NOFILE, &low);
    }
    ~Limit() { setrlimit(RLIMIT_NOFILE, &was); }
  };
  {
    const Limit limit;
    Remove();
  }
  EXPECT_FALSE(St().RemovalCancelled) << ScreenText();
  for (int i = 0; i < 600; ++i)
    ASSERT_EQ(Read(Floppy("INST004/PROGF/Many/F" + std::to_string(i) + "/f.txt")), std::to_string(i)) << i;
  EXPECT_FALSE(fs::exists(C("Program Files/Many")));
}

}  // namespace

namespace {

// The Desktop of the prefix links to the home's on drive Z:; what the
// installation put there is recorded with where the link led.
class LinkedTree : public Trees {
 protected:
  void SetUp() override {
    Trees::SetUp();
    home = Machine().MapDrive('Z');
    Machine().WriteFile("Desktop/App.desktop", "[Desktop Entry]", 'Z');
    Machine().WriteFile("Desktop/mine.txt", "mine", 'Z');
    Machine().MakeDir("Documents", 'Z');
    Machine().MakeDir("users/ann");
    Put("SAVE/DESKTOP.006", Lines({common::TreeRootLine("Z:\\Desktop"),
                                   RecordedFileLine(home / "Desktop/App.desktop", "App.desktop")}));
  }
  // Links the Desktop and reads where it leads, as the eraser's start does.
  void LinkTo(const std::string& folder) {
    fs::create_directory_symlink(home / folder, C("users/ann/Desktop"));
    common::WatchedDir tree{"C:\\users\\ann\\Desktop", "DESKTOP"};
    ASSERT_TRUE(dos::TreeRootLink(tree.path, tree.linkTarget).ok());
    Sup().config.WatchedTrees = {tree};
  }
  fs::path home;
};

TEST_F(LinkedTree, TheRemovalTakesWhatWasWrittenThroughTheLink) {
  LinkTo("Desktop");
  Remove();
  EXPECT_FALSE(fs::exists(home / "Desktop/App.desktop"));
  EXPECT_EQ(Read(Floppy("INST004/DESKTOP/App.desktop")), "[Desktop Entry]");
  EXPECT_EQ(Read(home / "Desktop/mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(C("SAVE/DESKTOP.006")));
}

TEST_F(LinkedTree, ALinkThatLeadsElsewhereNowKeepsItsLinesAndTouchesNothing) {
  Machine().WriteFile("Documents/App.desktop", "the user's own", 'Z');
  LinkTo("Documents");
  Remove();
  EXPECT_EQ(Read(home / "Documents/App.desktop"), "the user's own");
  EXPECT_EQ(Read(home / "Desktop/App.desktop"), "[Desktop Entry]");
  EXPECT_FALSE(fs::exists(Floppy("INST004/DESKTOP")));
  // Kept with where the link led, for a removal once it leads there again.
  EXPECT_EQ(Read(C("SAVE/DESKTOP.006")).rfind("T 10 Z:\\Desktop\r\n", 0), 0U);
  fs::remove(C("users/ann/Desktop"));
  LinkTo("Desktop");
  Remove();
  EXPECT_EQ(Read(Floppy("INST004/DESKTOP/App.desktop")), "[Desktop Entry]");
  EXPECT_FALSE(fs::exists(C("SAVE/DESKTOP.006")));
}

}  // namespace

namespace {

// What the list shows between two headings, the first one's lines.
std::vector<std::string> Group(const std::vector<std::string>& lines, const std::string& heading) {
  auto at = std::find(lines.begin(), lines.end(), heading);
  std::vector<std::string> group;
  if (at == lines.end()) return group;
  for (++at; at != lines.end() && !at->empty() && at->back() != ':'; ++at) group.push_back(*at);
  return group;
}

const std::string kHome = "In your home folder, outside the prefix:";
const std::string kChangedSince = "Changed since the installation:";

TEST_F(LinkedTree, TheHomesFilesAreListedInAGroupOfTheirOwn) {
  LinkTo("Desktop");
  List();
  EXPECT_EQ(Group(ListLines(), kHome),
            (std::vector<std::string>{"Z:\\Desktop 1 file, 15 bytes",
                                      "  App.desktop                           15 bytes"}));
  EXPECT_TRUE(Group(ListLines(), kChangedSince).empty());
}

// The user edited the file that the installation put on the Desktop: it is
// theirs now too, and goes only when they say so.
TEST_F(LinkedTree, AFileTheUserChangedSinceGoesOnlyWhenTheySaySo) {
  LinkTo("Desktop");
  Machine().WriteFile("Desktop/App.desktop", "[Desktop Entry]\nName=Mine", 'Z');
  List();
  EXPECT_EQ(Group(ListLines(), kChangedSince),
            (std::vector<std::string>{"Z:\\Desktop 1 file, 25 bytes",
                                      "  App.desktop                           25 bytes"}));
  ASSERT_FALSE(St().Added.empty());
  EXPECT_EQ(St().Added[0].path, "Z:\\Desktop\\App.desktop");
  EXPECT_EQ(St().Added[0].state, eraser::AddedState::kChangedSince);
  ListFree();

  bool asked = false;
  Keys().beforeKey = [&] {
    asked = asked || (OnScreen("Changed since the installation:") &&
                      OnScreen("Move it to A: all the same? (S/N)"));
  };
  Keys().PushKey('N');
  Remove();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Read(home / "Desktop/App.desktop"), "[Desktop Entry]\nName=Mine");
  EXPECT_FALSE(fs::exists(Floppy("INST004/DESKTOP/App.desktop")));
  EXPECT_NE(Read(C("SAVE/DESKTOP.006")).find(" App.desktop\r\n"), std::string::npos);
  ListFree();

  Keys().PushKey('S');
  Remove();
  EXPECT_FALSE(fs::exists(home / "Desktop/App.desktop"));
  EXPECT_EQ(Read(Floppy("INST004/DESKTOP/App.desktop")), "[Desktop Entry]\nName=Mine");
}

// The command line's --yes is the user's word; unattended, nobody gives it.
TEST_F(LinkedTree, TheCommandLineTakesAChangedFileAndNobodyElseDoes) {
  LinkTo("Desktop");
  Machine().WriteFile("Desktop/App.desktop", "edited", 'Z');
  Sup().Unattended = true;
  Remove();
  EXPECT_EQ(Read(home / "Desktop/App.desktop"), "edited");
  ListFree();
  St().questions = &St().fixedAnswers;
  Remove();
  EXPECT_EQ(Read(Floppy("INST004/DESKTOP/App.desktop")), "edited");
}

}  // namespace
