// Removal to the diskette, dropping the index line, and forgetting records.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "eraser/browser.h"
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
  Keys().PushKey('x');  // ignored
  Keys().PushScan(screen::kScanDown);
  Keys().PushKey('s');
  eraser::ForgetRecords(St());
  EXPECT_EQ(Keys().KeysLeft(), 0u);
  EXPECT_TRUE(OnScreen("M50"));
  EXPECT_TRUE(OnScreen("M29 C:\\SAVE\\APP.006"));
  EXPECT_FALSE(fs::exists(C("SAVE/APP.006")));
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

}  // namespace
