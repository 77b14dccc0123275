// Watched trees in the snapshot program: the listing, the comparison and
// the pass over every tree.
#include "snapshot/tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "snapshot/command.h"
#include "snapshot/compare.h"
#include "snapshot/listing.h"
#include "tests/snapshot/fixture.h"

namespace snapshot_test {
namespace {

namespace fs = std::filesystem;
using common::TreeStatus;
using dos::TreeKind;

dos::TreeEntry Entry(const std::string& path, TreeKind kind, std::uint64_t size = 0,
                     std::int64_t sec = 100, std::uint32_t nsec = 0) {
  return {path, kind, size, sec, nsec, false};
}

TEST(TreeComparisonTest, StatusOfAfterEntries) {
  snapshot::TreeComparison cmp;
  for (const auto& e : {Entry("App", TreeKind::kDirectory), Entry("App\\a.exe", TreeKind::kFile, 5),
                        Entry("App\\cfg.ini", TreeKind::kFile, 7, 100, 5),
                        Entry("App\\gone.txt", TreeKind::kFile, 1),
                        Entry("Link", TreeKind::kLink, 9), Entry("Was a file", TreeKind::kFile, 3)})
    cmp.AddBefore(e);
  cmp.AddBefore(
      Entry("App\\a.exe", TreeKind::kFile, 99));  // a second line for a path: the first counts
  EXPECT_EQ(cmp.BeforeCount(), 6u);
  const struct {
    dos::TreeEntry after;
    TreeStatus status;
  } cases[] = {
      {Entry("App", TreeKind::kDirectory, 0, 999),
       TreeStatus::kListed},  // a directory's time plays no part
      {Entry("App\\a.exe", TreeKind::kFile, 5), TreeStatus::kListed},
      {Entry("app\\A.EXE", TreeKind::kFile, 5), TreeStatus::kNew},  // names are the host's, exactly
      {Entry("App\\cfg.ini", TreeKind::kFile, 7, 100, 6), TreeStatus::kChanged},  // time
      {Entry("App\\cfg.ini", TreeKind::kFile, 8, 100, 5), TreeStatus::kChanged},  // size
      {Entry("App\\new.dll", TreeKind::kFile, 1), TreeStatus::kNew},
      {Entry("App\\Sub", TreeKind::kDirectory), TreeStatus::kNew},
      {Entry("App\\Sub\\Deeper\\x", TreeKind::kFile), TreeStatus::kNew},
      {Entry("Link", TreeKind::kLink, 12, 5), TreeStatus::kListed},
      {Entry("Was a file", TreeKind::kDirectory), TreeStatus::kNew},  // another kind: new
  };
  for (const auto& c : cases) EXPECT_EQ(cmp.StatusOf(c.after), c.status) << c.after.path;
}

TEST(TreeComparisonTest, ManyEntries) {
  snapshot::TreeComparison cmp;
  for (int i = 0; i < 20000; ++i)
    cmp.AddBefore(
        Entry("D" + std::to_string(i % 97) + "\\f" + std::to_string(i), TreeKind::kFile, i));
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(cmp.StatusOf(Entry("D" + std::to_string(i % 97) + "\\f" + std::to_string(i),
                                 TreeKind::kFile, i)),
              TreeStatus::kListed);
  }
  EXPECT_EQ(cmp.StatusOf(Entry("D1\\f20001", TreeKind::kFile)), TreeStatus::kNew);
}

// A whole listing added at once and its table made on several threads: the
// same answers as entries added one by one, and a path listed twice keeps
// its first entry even when another thread puts the second in.
TEST(TreeComparisonTest, AnIndexMadeOnManyThreadsKeepsEachPathsFirstEntry) {
  constexpr int kPaths = 30000;
  const auto path = [](int i) { return "D" + std::to_string(i % 97) + "\\f" + std::to_string(i); };
  for (int threads : {1, 8}) {
    snapshot::TreeComparison cmp;
    for (int i = 0; i < kPaths; ++i) cmp.AddUnindexed(Entry(path(i), TreeKind::kFile, i));
    for (int i = kPaths - 1; i >= 0; i -= 3) cmp.AddUnindexed(Entry(path(i), TreeKind::kFile, i + 1));
    cmp.AddUnindexed(Entry("D1", TreeKind::kDirectory));
    cmp.AddUnindexed(Entry("D1", TreeKind::kFile));  // right after: the same piece
    cmp.Index(threads);
    EXPECT_EQ(cmp.BeforeCount(), kPaths + 1u);
    for (int i = 0; i < kPaths; ++i) {
      ASSERT_EQ(cmp.StatusOf(Entry(path(i), TreeKind::kFile, i)), TreeStatus::kListed) << path(i);
      ASSERT_EQ(cmp.StatusOf(Entry(path(i), TreeKind::kFile, i + 1)), TreeStatus::kChanged) << path(i);
    }
    EXPECT_EQ(cmp.StatusOf(Entry("D1", TreeKind::kDirectory)), TreeStatus::kListed);
    EXPECT_EQ(cmp.StatusOf(Entry("D1", TreeKind::kFile)), TreeStatus::kNew);
    EXPECT_EQ(cmp.StatusOf(Entry("D2\\f30001", TreeKind::kFile)), TreeStatus::kNew);
  }
}

class TreePassTest : public SnapshotTest {
 protected:
  TreePassTest() {
    machine.WriteFile("Program Files/Old/old.exe", "old");
    machine.WriteFile("Program Files/Old/old.cfg", "cfg=1");
    machine.MakeDir("Program Files/Empty");
    sup.config.WatchedTrees = {{"C:\\Program Files", "PROGF"}};
  }
  void BeforeRun() {
    sup.config.AfterRun = false;
    st.InstallationNumber = 1;
    st.ExtText = "001";
    snapshot::TreesPass(st);
  }
  void AfterRun() {
    sup.config.AfterRun = true;
    st.InstallationNumber = 2;
    st.ExtText = "002";
    snapshot::TreesPass(st);
    snapshot::RemoveSpentFiles(st);  // as once the run is recorded
  }
  // The lines of a record file with their times left out ("N F 3 x 9 a\b").
  std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    std::string text = SaveFile(name);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << name << ": its last line has no CR LF";
        break;
      }
      std::string line = text.substr(at, end - at);
      if (at == 0 && common::ParseTreeRootLine(line)) {  // where a linked root led
        at = end + 2;
        continue;
      }
      auto rec = common::ParseTreeLine(line, line.size() > 1 && line[1] == ' ' &&
                                                 (line[0] == 'N' || line[0] == 'C') &&
                                                 line[2] != ' ' && line[3] == ' ');
      EXPECT_TRUE(rec) << line;
      if (rec) {
        rec->entry.mtimeSec = 0;
        rec->entry.mtimeNsec = 0;
        std::string shown = common::TreeLine(*rec);
        shown.replace(shown.find("0.000000000"), 11, "x");
        lines.push_back(shown);
      }
      at = end + 2;
    }
    return lines;
  }
  void Touch(const std::string& relative, std::int64_t sec) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {sec, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, machine.Host(relative).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
};

TEST_F(TreePassTest, BeforeListingHoldsEveryEntryAndWritesNothingInTheTree) {
  machine.WriteFile("Program Files/Old/.secret", "h");
  machine.SetDosAttrib("Program Files/Old/.secret", dos::kAttrHidden);
  machine.WriteFile("Program Files/Old/\xC5\x91.dll", "o");
  machine.WriteFile("Elsewhere/x.txt", "x");
  fs::create_directory_symlink(machine.Host("Elsewhere"), machine.Host("Program Files/Old/link"));
  const auto hiddenAttr = machine.GetXattr("Program Files/Old/.secret", "user.DOSATTRIB");
  BeforeRun();
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_EQ(Lines("PROGF.001"),
            (std::vector<std::string>{
                "D 0 x 5 Empty", "D 0 x 3 Old", "F 1 x 11 Old\\.secret",
                "L " + std::to_string(machine.Host("Elsewhere").string().size()) + " x 8 Old\\link",
                "F 5 x 11 Old\\old.cfg", "F 3 x 11 Old\\old.exe", "F 1 x 14 Old\\|C591|.dll"}));
  EXPECT_TRUE(ScreenHas(Msg(18) + " C:\\Program Files...\n" + Msg(19) + "\n"));
  // No attribute was written inside the tree.
  EXPECT_FALSE(machine.GetXattr("Program Files/Old/old.exe", "user.DOSATTRIB"));
  EXPECT_EQ(machine.GetXattr("Program Files/Old/.secret", "user.DOSATTRIB"), hiddenAttr);
}

TEST_F(TreePassTest, AfterRunRecordsNewEntriesAndChangedFiles) {
  BeforeRun();
  machine.WriteFile("Program Files/App/bin/lib/deep.dll", "deep");
  machine.WriteFile("Program Files/App/app.exe", "12345");
  machine.WriteFile("Program Files/App/.hid", "h");
  machine.SetDosAttrib("Program Files/App/.hid", dos::kAttrHidden);
  machine.WriteFile("Program Files/Old/added.txt", "added");
  machine.WriteFile("Program Files/Old/old.cfg", "cfg=22");
  fs::remove(machine.Host("Program Files/Old/old.exe"));
  AfterRun();
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_TRUE(st.SomethingNew);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"PROGF.003"}));
  EXPECT_EQ(
      Lines("PROGF.003"),
      (std::vector<std::string>{"N D 0 x 3 App", "N F 1 x 8 App\\.hid", "N F 5 x 11 App\\app.exe",
                                "N D 0 x 7 App\\bin", "N D 0 x 11 App\\bin\\lib",
                                "N F 4 x 20 App\\bin\\lib\\deep.dll", "N F 5 x 13 Old\\added.txt",
                                "C F 6 x 11 Old\\old.cfg"}));
  EXPECT_TRUE(ScreenHas(Msg(24) + " PROGF.001 - PROGF.002....\nOK.\n"));
}

TEST_F(TreePassTest, APathPast255CharactersIsRecordedWhole) {
  BeforeRun();
  std::string deep = "App";
  while (deep.size() < 300) deep += "/a_rather_long_folder_name";
  machine.WriteFile("Program Files/" + deep + "/far.dll", "far");
  AfterRun();
  std::string dos = deep + "/far.dll";
  for (char& c : dos)
    if (c == '/') c = '\\';
  const std::vector<std::string> lines = Lines("PROGF.003");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "N F 3 x " + std::to_string(dos.size()) + " " + dos);
}

// An after run stopped after the tree's comparison leaves the before listing
// for another try, which replaces what the first one wrote.
TEST_F(TreePassTest, AStoppedAfterRunIsDoneAgainOverWhatItLeft) {
  BeforeRun();
  machine.WriteFile("Program Files/Old/added.txt", "added");
  sup.config.AfterRun = true;
  st.InstallationNumber = 2;
  st.ExtText = "002";
  snapshot::TreesPass(st);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"PROGF.001", "PROGF.002", "PROGF.003"}));
  st.SpentFiles.clear();  // the next invocation knows nothing of them
  st.LeftoversAreOwn = true;
  snapshot::TreesPass(st);
  EXPECT_FALSE(st.TargetClash);
  snapshot::RemoveSpentFiles(st);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"PROGF.003"}));
  EXPECT_EQ(Lines("PROGF.003"), (std::vector<std::string>{"N F 5 x 13 Old\\added.txt"}));
}

TEST_F(TreePassTest, ATimeChangeAloneIsAChange) {
  Touch("Program Files/Old/old.exe", 1000);
  BeforeRun();
  Touch("Program Files/Old/old.exe", 2000);
  AfterRun();
  EXPECT_FALSE(st.SomethingNew);
  EXPECT_EQ(Lines("PROGF.003"), (std::vector<std::string>{"C F 3 x 11 Old\\old.exe"}));
  // Nothing new anywhere: the result of changes alone is not kept either.
  snapshot::DropTreeResults(st);
  snapshot::RemoveSpentFiles(st);
  EXPECT_TRUE(SaveFiles().empty());
}

TEST_F(TreePassTest, TheSameTreeTwiceRecordsNothing) {
  BeforeRun();
  AfterRun();
  EXPECT_FALSE(st.SomethingNew);
  EXPECT_TRUE(SaveFiles().empty());
}

// The run's own order when nothing is new: each result is deleted once,
// with no report of a file that is gone already.
TEST_F(TreePassTest, NothingNewEndsWithoutAReport) {
  sup.config.WatchedTrees.push_back({"C:\\Program Files\\Old", "OLD"});
  BeforeRun();
  sup.config.AfterRun = true;
  st.InstallationNumber = 2;
  st.ExtText = "002";
  snapshot::TreesPass(st);
  ASSERT_FALSE(st.SomethingNew);
  snapshot::DropTreeResults(st);
  snapshot::RemoveSpentFiles(st);
  EXPECT_TRUE(SaveFiles().empty());
  EXPECT_FALSE(ScreenHas("Code:")) << ScreenText();
}

TEST_F(TreePassTest, SaveAndProgramDirectoriesAndADisketteAreNeverPartOfATree) {
  machine.MapDriveTo('A', machine.Host("floppy"));
  machine.MakeDir("floppy");
  sup.config.WatchedTrees = {{"C:\\", "ROOT"}};
  sup.config.DirCount = 0;
  BeforeRun();
  machine.WriteFile("SAVE/OTHER.DAT", "x");
  machine.WriteFile("SVELTIX/NEW.TXT", "x");
  machine.WriteFile("floppy/ON.A", "x");
  machine.WriteFile("Program Files/new.txt", "x");
  AfterRun();
  EXPECT_EQ(Lines("ROOT.003"), (std::vector<std::string>{"N F 1 x 21 Program Files\\new.txt"}));
  for (const std::string& line : Lines("ROOT.003")) EXPECT_EQ(line.find("SAVE"), std::string::npos);
}

TEST_F(TreePassTest, AnEntryOfAWatchedDirectoryIsRecordedOnce) {
  sup.config.WatchedTrees = {{"C:\\WINDOWS", "WTREE"}};
  sup.config.DirCount = 1;  // C:\WINDOWS, flat
  BeforeRun();
  machine.WriteFile("WINDOWS/NEW.DLL", "n");     // the flat result holds it
  machine.WriteFile("WINDOWS/HIDDEN.SYS", "h");  // the flat listing leaves hidden files out
  machine.SetDosAttrib("WINDOWS/HIDDEN.SYS", dos::kAttrHidden);
  machine.WriteFile("WINDOWS/SYSTEM/SUB.DLL", "s");  // not in a flat directory of its own here
  // The flat listing holds a link to a file as the file; not one to a folder.
  fs::create_symlink("NEW.DLL", machine.Host("WINDOWS/LINK.DLL"));
  fs::create_directory_symlink("SYSTEM", machine.Host("WINDOWS/SYSLINK"));
  AfterRun();
  EXPECT_EQ(Lines("WTREE.003"),
            (std::vector<std::string>{"N F 1 x 10 HIDDEN.SYS", "N L 6 x 7 SYSLINK",
                                      "N F 1 x 14 SYSTEM\\SUB.DLL"}));
}

TEST_F(TreePassTest, MissingOrDamagedBeforeListing) {
  AfterRun();
  EXPECT_TRUE(sup.ErrorStop);
  EXPECT_TRUE(ScreenHas("(file PROGF.001 is not there)"));
  EXPECT_FALSE(st.SomethingNew);

  sup.ErrorStop = false;
  machine.WriteFile("SAVE/PROGF.001",
                    "D 0 1.000000000 3 Old\r\nF 3 1.000000000 99 Old\\old.exe\r\n");
  fs::remove(machine.Host("SAVE/PROGF.002"));
  AfterRun();
  EXPECT_TRUE(sup.ErrorStop);
  EXPECT_TRUE(ScreenHas("(file PROGF.001 danneggiato, riga 2 / damaged, line 2)"));
  EXPECT_FALSE(st.SomethingNew);
  EXPECT_FALSE(machine.Exists("SAVE/PROGF.003"));
}

// A before listing of many pieces read on several threads: every line
// counts whatever its end (CR LF, LF, none at the end of the file), and a
// damaged line far in is told by its own number.
TEST_F(TreePassTest, ALongBeforeListingCountsEveryLineAsItStands) {
  ::setenv("SVELTIX_WALK_THREADS", "3", 1);
  BeforeRun();
  std::string listing = SaveFile("PROGF.001");
  ASSERT_TRUE(listing.ends_with("\r\n"));
  listing.resize(listing.size() - 2);
  std::string filler;
  for (int i = 0; i < 60000; ++i) {
    const std::string path = "Gone\\file " + std::to_string(i) + ".dll";
    filler += "F 1 1.000000000 " + std::to_string(path.size()) + " " + path + (i % 3 ? "\n" : "\r\n");
  }
  ASSERT_GT(filler.size(), std::size_t{2} << 20);  // more than a round of three pieces
  machine.WriteFile("SAVE/PROGF.001", filler + listing);
  fs::remove(machine.Host("SAVE/PROGF.002"));
  machine.WriteFile("Program Files/Old/new.dll", "n");
  AfterRun();
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_EQ(Lines("PROGF.003"), std::vector<std::string>{"N F 1 x 11 Old\\new.dll"});

  const std::size_t cut = filler.find("Gone\\file 45000.dll");
  filler.replace(filler.rfind('\n', cut) + 1, 1, "X");  // line 45,001
  machine.WriteFile("SAVE/PROGF.001", filler + listing);
  fs::remove(machine.Host("SAVE/PROGF.002"));
  AfterRun();
  ::unsetenv("SVELTIX_WALK_THREADS");
  EXPECT_TRUE(sup.ErrorStop);
  EXPECT_TRUE(ScreenHas("(file PROGF.001 danneggiato, riga 45001 / damaged, line 45001)"));
}

TEST_F(TreePassTest, AClashEndsThePass) {
  machine.WriteFile("SAVE/PROGF.001", "x");
  BeforeRun();
  EXPECT_TRUE(st.TargetClash);
  EXPECT_EQ(SaveFile("PROGF.001"), "x");
}

}  // namespace
}  // namespace snapshot_test

namespace snapshot_test {
namespace {

// The user's Desktop of the prefix links to the home's, on drive Z:, as
// wineboot links the shell folders.
class LinkedTreeTest : public TreePassTest {
 protected:
  LinkedTreeTest() {
    home = machine.MapDrive('Z');
    machine.WriteFile("Desktop/mine.txt", "mine", 'Z');
    machine.MakeDir("Documents", 'Z');
    machine.MakeDir("users/ann");
    LinkTo("Desktop");
  }
  // Links the Desktop anew and reads where it leads, as each run does.
  void LinkTo(const std::string& folder) {
    fs::remove(machine.Host("users/ann/Desktop"));
    fs::create_directory_symlink(home / folder, machine.Host("users/ann/Desktop"));
    common::WatchedDir tree{"C:\\users\\ann\\Desktop", "DESKTOP"};
    ASSERT_TRUE(dos::TreeRootLink(tree.path, tree.linkTarget).ok());
    sup.config.WatchedTrees = {tree};
  }
  fs::path home;
};

TEST_F(LinkedTreeTest, WhatIsWrittenThroughTheLinkIsRecordedWithWhereItLed) {
  BeforeRun();
  EXPECT_EQ(SaveFile("DESKTOP.001"), "T 10 Z:\\Desktop\r\nF 4 " +
                                         SaveFile("DESKTOP.001").substr(21));
  machine.WriteFile("Desktop/App.desktop", "[Desktop Entry]", 'Z');
  AfterRun();
  EXPECT_TRUE(st.SomethingNew);
  const std::string result = SaveFile("DESKTOP.003");
  ASSERT_EQ(result.rfind("T 10 Z:\\Desktop\r\nN F 15 ", 0), 0U) << result;
  EXPECT_NE(result.find(" 11 App.desktop\r\n"), std::string::npos) << result;
  EXPECT_EQ(result.find("mine.txt"), std::string::npos) << result;
}

TEST_F(LinkedTreeTest, ALinkThatLeadsElsewhereAtTheAfterRunRecordsNothing) {
  BeforeRun();
  machine.WriteFile("Documents/notes.txt", "the user's", 'Z');
  LinkTo("Documents");
  AfterRun();
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_FALSE(st.SomethingNew);
  EXPECT_TRUE(SaveFiles().empty());
  EXPECT_TRUE(ScreenHas("C:\\users\\ann\\Desktop led to Z:\\Desktop at the before run,\n"
                        "now it leads to Z:\\Documents: nothing there is recorded.\n"))
      << ScreenText();
  // The command line's JSON result names it too.
  std::string json = snapshot::RunJson(st, true, false, 0);
  std::erase_if(json, [](char c) { return c == '\n' || c == ' '; });
  EXPECT_NE(json.find(R"("relinked":[{"tree":"C:\\users\\ann\\Desktop","before":"Z:\\Desktop",)"
                      R"("now":"Z:\\Documents"}])"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace snapshot_test

namespace snapshot_test {
namespace {

// A home that holds the prefix, reached through the link that wineboot
// makes when the home has no Music folder, and watched shallow; its Desktop
// is a tree of its own.
class ShallowHomeTest : public TreePassTest {
 protected:
  ShallowHomeTest() {
    home = machine.Top();
    machine.MapDriveTo('Y', home);
    machine.WriteFile("Desktop/mine.txt", "mine", 'Y');
    machine.WriteFile("Old/old.txt", "old", 'Y');
    machine.WriteFile("notes.txt", "the user's", 'Y');
    machine.MakeDir("users/ann");
    fs::create_directory_symlink(home, machine.Host("users/ann/Music"));
    common::WatchedDir desktop{"Y:\\Desktop", "DESKTOP"};
    common::WatchedDir music{"C:\\users\\ann\\Music", "MUSIC"};
    music.shallow = true;
    EXPECT_TRUE(dos::TreeRootLink(music.path, music.linkTarget).ok());
    sup.config.WatchedTrees = {desktop, music};
  }
  fs::path home;
};

TEST_F(ShallowHomeTest, ANewFolderIsTakenWholeAndNothingOldIsGoneInto) {
  BeforeRun();
  const std::string before = SaveFile("MUSIC.001");
  for (const char* never : {" Desktop\r\n", " old.txt", " prefix\r\n"})
    EXPECT_EQ(before.find(never), std::string::npos) << never << "\n" << before;
  EXPECT_NE(before.find(" 3 Old\r\n"), std::string::npos) << before;

  machine.WriteFile("New/sub/a.txt", "a", 'Y');
  machine.WriteFile("added.txt", "added", 'Y');
  machine.WriteFile("notes.txt", "the user's, longer", 'Y');
  machine.WriteFile("Old/new.txt", "not listed", 'Y');
  machine.WriteFile("Desktop/App.desktop", "[Desktop Entry]", 'Y');
  machine.WriteFile("prefix/user.reg", "in the prefix", 'Y');
  AfterRun();
  EXPECT_EQ(Lines("MUSIC.003"),
            (std::vector<std::string>{"N F 5 x 9 added.txt", "N D 0 x 3 New", "N D 0 x 7 New\\sub",
                                      "N F 1 x 13 New\\sub\\a.txt", "C F 18 x 9 notes.txt"}));
  // What the Desktop gets is the Desktop tree's alone.
  EXPECT_NE(SaveFile("DESKTOP.003").find(" App.desktop\r\n"), std::string::npos);
}

}  // namespace
}  // namespace snapshot_test
