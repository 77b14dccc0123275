// Removal to the diskette (one move at a time, and a batch of moves made durable
// together), dropping the index line, and forgetting records.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "eraser/browser.h"
#include "eraser/list_lines.h"
#include "eraser/moves.h"
#include "eraser/removal.h"
#include "eraser_fixture.h"

namespace {

using eraser_test::EraserFixture;
namespace fs = std::filesystem;

class Removal : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    St().ChosenName = "Tools";
    St().ChosenBase = 4;
    St().ResultExt = "006";
    Put("APP/A.EXE", std::string(20000, 'a'));  // more than one copy block
    Put("APP/B.DLL", "bbb");
    Put("APP/SUBDIR/INSIDE.TXT", "stays");
    Put("PROG/OTHER.DLL", "outside");
    Put("SAVE/APP.004", Lines({"OLD.EXE"}));
    Put("SAVE/APP.005", Lines({"OLD.EXE", "A.EXE"}));
    Put("SAVE/APP.006", Lines({"A.EXE", "SUBDIR", "GONE.DLL", "..\\PROG\\OTHER.DLL", "B.DLL"}));
    Put("SAVE/WIN.004", "[windows]\r\n");
    Put("SAVE/WIN.006", "!run=tools.exe\r\n");
    Put("SAVE/APP.001", Lines({"X.EXE"}));  // another installation's record
    Index({"1 Office", "4 Tools", "10 TOOLS"});
  }
  void Index(const std::vector<std::string>& lines) { Put("SAVE/NOMEINST.DAT", Lines(lines)); }
  std::string IndexText() { return Read(C("SAVE/NOMEINST.DAT")); }
  void Remove() {
    St().RemovalMode = true;
    eraser::BuildFileList(St());
  }
};

TEST_F(Removal, MovesFilesAndIniCopiesDeletesRecordsAndKeepsTheRest) {
  Keys().PushKey(13);  // the key after messages 43 to 46 (SUBDIR)
  bool directoryShown = false;
  Keys().beforeKey = [&] { directoryShown = directoryShown || OnScreen("M43"); };
  Remove();
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_EQ(Keys().KeysLeft(), 0u);
  // Added files: on A: with the same bytes, gone from their directory.
  EXPECT_EQ(Read(Floppy("A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(Floppy("B.DLL")), "bbb");
  EXPECT_FALSE(fs::exists(C("APP/A.EXE")));
  EXPECT_FALSE(fs::exists(C("APP/B.DLL")));
  // A directory and lines that are not bare names stay where they are.
  EXPECT_TRUE(directoryShown);
  EXPECT_EQ(Read(C("APP/SUBDIR/INSIDE.TXT")), "stays");
  EXPECT_EQ(Read(C("PROG/OTHER.DLL")), "outside");
  EXPECT_FALSE(fs::exists(Floppy("OTHER.DLL")));
  // Record files of b, b+1 deleted; INI copies moved; others untouched. The
  // result file keeps the directory that stays, and the line with it.
  for (const char* f : {"APP.004", "APP.005", "WIN.004", "WIN.006"})
    EXPECT_FALSE(fs::exists(C(std::string("SAVE/") + f))) << f;
  EXPECT_EQ(Read(C("SAVE/APP.006")), Lines({"SUBDIR"}));
  EXPECT_TRUE(St().LeftInPlace);
  EXPECT_EQ(Read(Floppy("WIN.004")), "[windows]\r\n");
  EXPECT_EQ(Read(Floppy("WIN.006")), "!run=tools.exe\r\n");
  EXPECT_TRUE(fs::exists(C("SAVE/APP.001")));
  EXPECT_EQ(St().TotalBytes, 20003);

  eraser::DropFromIndex(St());
  EXPECT_EQ(IndexText(), Lines({"1 Office", "10 TOOLS"}));
  EXPECT_FALSE(fs::exists(C("SAVE/NOMEINST.$$$")));
}

// C:\APP\ and a name of 250 characters pass 255: the file cannot be moved,
// but it is there, and it stays recorded until it is gone.
TEST_F(Removal, AFileWhosePathIsTooLongIsShownAndStaysRecorded) {
  const std::string name(250, 'L');
  Put("APP/" + name, "long");
  Put("SAVE/APP.006", Lines({"A.EXE", name, "B.DLL"}));
  St().RemovalMode = false;
  eraser::BuildFileList(St());
  const std::string column = eraser::PathColumn("C:\\APP\\" + name);
  const std::vector<std::string> list = ListLines();
  EXPECT_NE(std::find(list.begin(), list.end(), column + " ! path too long"), list.end());
  EXPECT_EQ(St().TotalBytes, 20003 + 4);

  Remove();
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_TRUE(St().LeftInPlace);
  EXPECT_TRUE(OnScreen("Path too long, the file stays:")) << ScreenText();
  EXPECT_EQ(Read(C("APP/" + name)), "long");
  EXPECT_FALSE(fs::exists(C("APP/A.EXE")));
  EXPECT_EQ(Read(C("SAVE/APP.006")), Lines({name}));
  EXPECT_FALSE(fs::exists(C("SAVE/WIN.006")));

  // Once the file is gone, the next removal forgets the record.
  fs::remove(C("APP/" + name));
  Remove();
  EXPECT_FALSE(St().LeftInPlace);
  EXPECT_FALSE(fs::exists(C("SAVE/APP.006")));
}

TEST_F(Removal, NoDisketteThenADisketteInserted) {
  const fs::path target = Machine().Top() / "no-diskette";
  Machine().MapDriveTo('A', target);
  // The first move fails at once with 152; while message 63 waits for its
  // key, the diskette goes in, and the key makes the move go on.
  bool reported = false;
  Keys().beforeKey = [&] {
    if (fs::exists(target) || !OnScreen("M63")) return;
    reported = OnScreen("M66 ERR 152");
    fs::create_directories(target);
  };
  Keys().PushKey(' ');  // retry
  Keys().PushKey(13);   // after messages 43 to 46
  Remove();
  EXPECT_TRUE(reported);
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_EQ(Read(target / "A.EXE"), std::string(20000, 'a'));
  EXPECT_FALSE(fs::exists(C("APP/A.EXE")));
  EXPECT_TRUE(fs::exists(target / "WIN.006"));
}

TEST_F(Removal, ATargetThatExistsThenEscapeStopsAtOnce) {
  PutHost(Floppy("A.EXE"), "older");
  Keys().PushKey(27);
  Remove();
  EXPECT_TRUE(OnScreen("ERR 254"));
  EXPECT_FALSE(OnScreen("M75"));
  EXPECT_TRUE(St().RemovalCancelled);
  EXPECT_EQ(Read(Floppy("A.EXE")), "older");
  EXPECT_EQ(Read(C("APP/A.EXE")), std::string(20000, 'a'));
  // Nothing after the cancelled move is touched.
  EXPECT_TRUE(fs::exists(C("APP/B.DLL")));
  EXPECT_TRUE(fs::exists(C("SAVE/APP.004")));
  EXPECT_TRUE(fs::exists(C("SAVE/WIN.004")));
}

TEST_F(Removal, EscapeDuringTheIniCopiesKeepsWhatIsDone) {
  PutHost(Floppy("WIN.006"), "older");
  Keys().PushKey(13);  // SUBDIR
  Keys().PushKey(27);  // at WIN.006
  Remove();
  EXPECT_TRUE(St().RemovalCancelled);
  EXPECT_TRUE(fs::exists(Floppy("A.EXE")));
  EXPECT_TRUE(fs::exists(Floppy("WIN.004")));
  for (const char* f : {"APP.004", "APP.005", "WIN.004"})
    EXPECT_FALSE(fs::exists(C(std::string("SAVE/") + f))) << f;
  EXPECT_EQ(Read(C("SAVE/APP.006")), Lines({"SUBDIR"}));  // the directory stays recorded
  EXPECT_TRUE(fs::exists(C("SAVE/WIN.006")));
}

TEST_F(Removal, AFullDisketteLosesNothingAndLeavesNothingPartial) {
  const fs::path disk = Machine().Top() / "diskette";
  fs::create_directories(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1440k") != 0)
    GTEST_SKIP() << "cannot mount a 1440 KiB tmpfs here (needs root): " << std::strerror(errno);
  Machine().MapDriveTo('A', disk);
  const std::string big(2 * 1024 * 1024, 'x');
  Put("APP/A.EXE", big);
  bool reported = false;
  Keys().beforeKey = [&] { reported = OnScreen("M66 ERR 101") && OnScreen("M75") && OnScreen("M63"); };
  Keys().PushKey(27);
  Remove();
  const bool partial = fs::exists(disk / "A.EXE");
  umount(disk.c_str());
  EXPECT_TRUE(reported);
  EXPECT_TRUE(St().RemovalCancelled);
  EXPECT_FALSE(partial);
  EXPECT_EQ(Read(C("APP/A.EXE")), big);
  EXPECT_TRUE(fs::exists(C("SAVE/APP.006")));
}

TEST_F(Removal, DropFromIndexKeepsOtherInstallationsOfTheSameName) {
  St().ChosenName = "TOOLS";
  St().ChosenBase = 10;
  eraser::DropFromIndex(St());
  EXPECT_EQ(IndexText(), Lines({"1 Office", "4 Tools"}));

  St().ChosenName = "tools";
  St().ChosenBase = 4;
  eraser::DropFromIndex(St());
  EXPECT_EQ(IndexText(), Lines({"1 Office"}));
}

TEST_F(Removal, DroppingALineDropsTheBlankLinesAtTheEndOfTheIndex) {
  const struct {
    std::vector<std::string> before;
    const char* after;  // nullptr: no index left
  } cases[] = {
      {{"1 Office", "4 Tools", "", "  "}, "1 Office\r\n"},
      {{"1 Office", "", "4 Tools", "7 Word", ""}, "1 Office\r\n\r\n7 Word\r\n"},
      {{"4 Tools", "", "\t"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.size());
    Index(c.before);
    eraser::DropFromIndex(St());
    if (c.after) EXPECT_EQ(IndexText(), c.after);
    else EXPECT_FALSE(fs::exists(C("SAVE/NOMEINST.DAT")));
  }
}

TEST_F(Removal, DroppingLinesKeepsAPendingNameAndLeavesNoScratchFile) {
  Put("SAVE/TEMP.DAT", "Pending\r\n");  // a before run's pending name
  eraser::DropFromIndex(St());
  EXPECT_EQ(IndexText(), Lines({"1 Office", "10 TOOLS"}));
  Index({"4 Tools"});
  eraser::DropFromIndex(St());
  EXPECT_FALSE(fs::exists(C("SAVE/NOMEINST.DAT")));
  // Again, with no index left: nothing to drop, nothing shown.
  eraser::DropFromIndex(St());
  EXPECT_EQ(Read(C("SAVE/TEMP.DAT")), "Pending\r\n");
  EXPECT_FALSE(fs::exists(C("SAVE/NOMEINST.$$$")));
  EXPECT_FALSE(OnScreen("M66"));
  EXPECT_FALSE(OnScreen("M68"));
}

TEST_F(Removal, AFailedRewriteLeavesTheIndexAndSaysWhy) {
  fs::create_directories(C("SAVE/NOMEINST.$$$"));  // the scratch file cannot be made
  const std::string before = IndexText();
  eraser::DropFromIndex(St());
  EXPECT_EQ(IndexText(), before);
  EXPECT_TRUE(OnScreen("M66 ERR "));
}

TEST_F(Removal, ForgettingDeletesOnlyResultFilesAndTheLine) {
  // The setup program's record, which --install keeps with the results.
  Put("SAVE/SETUP$.006", "SVELTIX SETUP 1\r\n");
  Keys().PushKey('x');  // ignored
  Keys().PushScan(screen::kScanDown);
  Keys().PushKey('s');
  eraser::ForgetRecords(St());
  EXPECT_EQ(Keys().KeysLeft(), 0u);
  EXPECT_TRUE(OnScreen("M50"));
  EXPECT_TRUE(OnScreen("M29 C:\\SAVE\\APP.006"));
  EXPECT_FALSE(fs::exists(C("SAVE/APP.006")));
  EXPECT_FALSE(fs::exists(C("SAVE/SETUP$.006")));
  for (const char* f : {"APP.004", "APP.005", "WIN.004", "WIN.006"})
    EXPECT_TRUE(fs::exists(C(std::string("SAVE/") + f))) << f;
  EXPECT_TRUE(fs::exists(C("APP/A.EXE")));
  EXPECT_TRUE(fs::is_empty(Floppy()));
  EXPECT_EQ(IndexText(), Lines({"1 Office", "10 TOOLS"}));
}

TEST_F(Removal, ForgettingAnsweredNoChangesNothing) {
  const std::string before = IndexText();
  Keys().PushKey('N');
  eraser::ForgetRecords(St());
  EXPECT_TRUE(fs::exists(C("SAVE/APP.006")));
  EXPECT_EQ(IndexText(), before);
}


// The scratch copies of a batch of moves left anywhere on A:.
std::vector<std::string> BatchScratchOn(const fs::path& disk) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(disk))
    if (e.path().filename().string().rfind("~SVB", 0) == 0) found.push_back(e.path().string());
  return found;
}

TEST_F(Removal, ABatchOfMovesDeletesNoSourceBeforeItsCopiesAreNamed) {
  Put("APP/X/ONE.TXT", "one");
  eraser::MoveBatch batch(St());
  ASSERT_TRUE(batch.Move("C:\\APP\\A.EXE", "A:\\INST004\\APP\\A.EXE"));
  ASSERT_TRUE(batch.Move("C:\\APP\\B.DLL", "A:\\INST004\\APP\\B.DLL"));
  ASSERT_TRUE(batch.Move("C:\\APP\\X\\ONE.TXT", "A:\\INST004\\APP\\X\\ONE.TXT"));
  // Copied, not yet moved: every source is there, no copy has its name.
  EXPECT_TRUE(fs::exists(C("APP/A.EXE")) && fs::exists(C("APP/B.DLL")) && fs::exists(C("APP/X/ONE.TXT")));
  EXPECT_FALSE(fs::exists(Floppy("INST004/APP/A.EXE")));
  EXPECT_EQ(BatchScratchOn(Floppy()).size(), 3u);
  batch.Finish();
  EXPECT_EQ(Read(Floppy("INST004/APP/A.EXE")), std::string(20000, 'a'));
  EXPECT_EQ(Read(Floppy("INST004/APP/B.DLL")), "bbb");
  EXPECT_EQ(Read(Floppy("INST004/APP/X/ONE.TXT")), "one");
  EXPECT_FALSE(fs::exists(C("APP/A.EXE")) || fs::exists(C("APP/B.DLL")) || fs::exists(C("APP/X/ONE.TXT")));
  EXPECT_TRUE(BatchScratchOn(Floppy()).empty());
}

// A copy that cannot take its name at the batch's end is a failed move: its
// error and the question; Escape keeps its source, another key tries again.
TEST_F(Removal, ACopyThatCannotTakeItsNameIsAskedAboutAndKeepsItsSource) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "tried again once the name is free" : "Escape");
    Put("APP/A.EXE", std::string(20000, 'a'));
    Put("APP/B.DLL", "bbb");
    fs::remove_all(Floppy());
    fs::create_directories(Floppy());
    eraser::MoveBatch batch(St());
    ASSERT_TRUE(batch.Move("C:\\APP\\A.EXE", "A:\\A.EXE"));
    ASSERT_TRUE(batch.Move("C:\\APP\\B.DLL", "A:\\B.DLL"));
    PutHost(Floppy("B.DLL"), "there meanwhile");
    bool sourceKeptAtQuestion = false;
    Keys().beforeKey = [&] {
      sourceKeptAtQuestion = OnScreen("ERR 5") && Read(C("APP/B.DLL")) == "bbb";
      if (retry) fs::remove(Floppy("B.DLL"));
    };
    Keys().PushKey(retry ? ' ' : 27);
    EXPECT_EQ(batch.Finish(), retry);
    Keys().beforeKey = nullptr;
    EXPECT_TRUE(sourceKeptAtQuestion);
    EXPECT_EQ(Read(Floppy("A.EXE")), std::string(20000, 'a'));
    EXPECT_FALSE(fs::exists(C("APP/A.EXE")));
    EXPECT_EQ(Read(Floppy("B.DLL")), retry ? "bbb" : "there meanwhile");
    EXPECT_EQ(fs::exists(C("APP/B.DLL")), !retry);
    EXPECT_TRUE(BatchScratchOn(Floppy()).empty());
  }
}

TEST_F(Removal, AFullDisketteInABatchFinishesWhatWasCopiedBeforeTheQuestion) {
  const fs::path disk = Machine().Top() / "diskette";
  fs::create_directories(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1440k") != 0)
    GTEST_SKIP() << "cannot mount a 1440 KiB tmpfs here (needs root): " << std::strerror(errno);
  Machine().MapDriveTo('A', disk);
  const std::string big(2 * 1024 * 1024, 'x');
  Put("APP/BIG.EXE", big);
  bool movedFirst = false;
  Keys().beforeKey = [&] {
    movedFirst = OnScreen("ERR 101") && fs::exists(disk / "T" / "B.DLL") && !fs::exists(C("APP/B.DLL"));
  };
  Keys().PushKey(27);
  eraser::MoveBatch batch(St());
  const bool first = batch.Move("C:\\APP\\B.DLL", "A:\\T\\B.DLL");
  const bool second = batch.Move("C:\\APP\\BIG.EXE", "A:\\T\\BIG.EXE");
  const bool partial = fs::exists(disk / "T" / "BIG.EXE");
  const std::vector<std::string> scratch = BatchScratchOn(disk);
  umount(disk.c_str());
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(movedFirst);
  EXPECT_FALSE(partial);
  EXPECT_TRUE(scratch.empty());
  EXPECT_EQ(Read(C("APP/BIG.EXE")), big);
}

}  // namespace
