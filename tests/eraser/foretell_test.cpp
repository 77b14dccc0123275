// The dry run: the removal's own walk with the mover that records. It
// changes nothing on any disk, and each item comes to what the removal then
// makes of it.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "common/copy.h"
#include "formats/records.h"
#include "eraser/browser.h"
#include "eraser/mover.h"
#include "eraser/removal.h"
#include "eraser_fixture.h"
#include "tests/support/test_mount.h"

namespace {

using eraser::AddedItem;
using eraser::AddedKind;
using eraser::AddedOutcome;
using eraser::AddedState;
using eraser_test::EraserFixture;
using eraser_test::Everything;
using eraser_test::TreeResultLine;
namespace fs = std::filesystem;

using Told = std::tuple<AddedKind, AddedState, AddedOutcome, std::string, std::string>;
// Flattens the items into tuples that compare with ==, in the list's own order, so one EXPECT_EQ
// over two lists also catches an item that is extra, absent or out of place.
std::vector<Told> Outcomes(const std::vector<AddedItem>& items) {
  std::vector<Told> out;
  for (const AddedItem& i : items) out.emplace_back(i.kind, i.state, i.outcome, i.path, i.target);
  return out;
}

// Sets the chosen installation by hand instead of going through the menu. Base 4 goes with the
// result extension 006, so APP.006, PROGF.006 and WIN.006 hold what the removal works from.
class Foretell : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    Sup().config.WatchedTrees = {{"C:\\PROGRAMS", "PROGF"}};
    St().ChosenName = "Tools";
    St().ChosenBase = 4;
    St().ResultExt = "006";
    Put("APP/A.EXE", std::string(20000, 'a'));
    Put("APP/B.DLL", "bbb");
    Put("APP/SUBDIR/INSIDE.TXT", "stays");
    Put("PROG/OTHER.DLL", "outside");
    Put("SAVE/APP.004", Lines({"OLD.EXE"}));
    // Five lines that part ways: A.EXE and B.DLL exist, SUBDIR is a directory, GONE.DLL has no
    // file behind it, and OTHER.DLL exists but lies outside C:\APP.
    Put("SAVE/APP.006", Lines({"A.EXE", "SUBDIR", "GONE.DLL", "..\\PROG\\OTHER.DLL", "B.DLL"}));
    Put("SAVE/WIN.006", "!run=tools.exe\r\n");
    // A tree: one folder emptied by the removal, one that holds the user's file.
    Put("PROGRAMS/Tools/bin/t.dll", "tt");
    Put("PROGRAMS/Tools/Data/d.dat", "dd");
    // No line of PROGF.006 names mine.txt, so Data never becomes empty, and neither does Tools
    // above it.
    Put("PROGRAMS/Tools/Data/mine.txt", "the user's");
    // A folder's line comes before those of its contents, yet a folder can go only once it is
    // empty: t.dll has to be dealt with before bin is.
    Put("SAVE/PROGF.006",
        Lines({TreeResultLine('N', 'D', "Tools", 0), TreeResultLine('N', 'D', "Tools\\bin", 0),
               TreeResultLine('N', 'F', "Tools\\bin\\t.dll", 2),
               TreeResultLine('N', 'D', "Tools\\Data", 0),
               TreeResultLine('N', 'F', "Tools\\Data\\d.dat", 2)}));
    Put("SAVE/NOMEINST.DAT", Lines({"4 Tools"}));
  }
  void Foretold() { eraser::ForetellRemoval(St()); }
  void Removed() {
    // The answers come from fixedAnswers in the same State, as these tests queue no keys.
    St().RemovalMode = true;
    St().questions = &St().fixedAnswers;
    eraser::BuildFileList(St());
  }
};

TEST_F(Foretell, ChangesNothingAndEachItemComesToWhatTheRemovalMakesOfIt) {
  // The pictures hold paths and file bytes, not times, and must be taken before the dry run.
  const auto onC = Everything(C(""));
  const auto onA = Everything(Floppy());
  Foretold();
  EXPECT_EQ(Everything(C("")), onC);
  EXPECT_EQ(Everything(Floppy()), onA);
  EXPECT_FALSE(St().RemovalCancelled);
  EXPECT_TRUE(St().LeftInPlace);  // the directory SUBDIR, and the folder with the user's file

  // Returns a reference, so after recording the failure it still has to name some item. The first
  // one serves, which needs Added not to be empty.
  auto itemAt = [&](const std::string& path) -> const AddedItem& {
    for (const AddedItem& i : St().Added)
      if (i.path == path) return i;
    ADD_FAILURE() << "no item " << path;
    return St().Added.front();
  };
  // A sample of the items, one or more for each outcome. With t.dll moved, bin is empty and counts
  // as removed; Data and Tools are kept because of mine.txt. OTHER.DLL is refused although the
  // file is there.
  const struct {
    const char* path;
    AddedKind kind;
    AddedState state;
    AddedOutcome outcome;
  } kinds[] = {
      {"C:\\APP\\A.EXE", AddedKind::kFile, AddedState::kPresent, AddedOutcome::kMoved},
      {"C:\\APP\\SUBDIR", AddedKind::kFolder, AddedState::kPresent, AddedOutcome::kLeft},
      {"C:\\APP\\GONE.DLL", AddedKind::kFile, AddedState::kMissing, AddedOutcome::kNone},
      {"C:\\APP\\..\\PROG\\OTHER.DLL", AddedKind::kFile, AddedState::kRefused, AddedOutcome::kNone},
      {"C:\\PROGRAMS\\Tools\\bin\\t.dll", AddedKind::kFile, AddedState::kPresent, AddedOutcome::kMoved},
      {"C:\\PROGRAMS\\Tools\\bin", AddedKind::kFolder, AddedState::kPresent, AddedOutcome::kRemoved},
      {"C:\\PROGRAMS\\Tools\\Data", AddedKind::kFolder, AddedState::kPresent, AddedOutcome::kKept},
      {"C:\\PROGRAMS\\Tools", AddedKind::kFolder, AddedState::kPresent, AddedOutcome::kKept},
      {"C:\\SAVE\\APP.004", AddedKind::kRecord, AddedState::kPresent, AddedOutcome::kDeleted},
      {"C:\\SAVE\\APP.006", AddedKind::kRecord, AddedState::kPresent, AddedOutcome::kKept},
      {"C:\\SAVE\\WIN.006", AddedKind::kIniCopy, AddedState::kPresent, AddedOutcome::kMoved},
  };
  for (const auto& k : kinds) {
    const AddedItem& i = itemAt(k.path);
    EXPECT_EQ(i.kind, k.kind) << k.path;
    EXPECT_EQ(i.state, k.state) << k.path;
    EXPECT_EQ(i.outcome, k.outcome) << k.path;
  }

  // The removal on the same disk comes to the same, item by item.
  const auto foretold = Outcomes(St().Added);
  // The removal fills the same St().Added, so the foretold outcomes had to be copied out first.
  Removed();
  EXPECT_EQ(Outcomes(St().Added), foretold);
  // Looks at the disks themselves, since equal lists would also come from a second run that moved
  // nothing.
  EXPECT_TRUE(fs::exists(Floppy("A.EXE")));
  EXPECT_FALSE(fs::exists(C("PROGRAMS/Tools/bin")));
}

// A diskette that the first file leaves too little room for the second,
// and one that cannot be written: the dry run stops where the removal
// stops, with its failure.
TEST_F(Foretell, AStepThatWouldFailOnAStopsTheDryRunWhereTheRemovalWouldStop) {
  // A.EXE takes 300 KB and B.DLL 1400 KB. Either fits alone on 1440 KB, but together they need
  // 1700, so the first row fails at the second file; the write-protected row fails before anything
  // is moved.
  const struct {
    const char* diskette;
    int failure;
    std::vector<std::string> moved;
  } rows[] = {
      {"full after the first file", dos::kDiskWriteFault.code, {"C:\\APP\\A.EXE"}},
      {"write-protected", dos::kWriteProtected.code, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.diskette);
    const fs::path disk = Machine().Top() / "diskette";
    fs::remove_all(disk);
    fs::create_directories(disk);
    // The expected failure also picks the kind of disk. The mount object lives for one turn of the
    // loop, so the next row can clear the folder and mount anew.
    test::TestMount mount = row.failure == dos::kDiskWriteFault.code
                                ? test::TestMount::SmallTmpfs(disk, 1440 * 1024)
                                : test::TestMount::ReadOnlyBind(disk);
    // GTEST_SKIP leaves the whole test, not just this row.
    if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
    Machine().MapDriveTo('A', disk);
    // Written again for each row, because the removal in the row before has taken A.EXE off C:.
    Put("APP/A.EXE", std::string(300 * 1024, 'a'));
    Put("APP/B.DLL", std::string(1400 * 1024, 'b'));
    const auto onA = Everything(disk);
    Foretold();
    EXPECT_EQ(Everything(disk), onA);
    EXPECT_TRUE(St().RemovalCancelled);
    EXPECT_EQ(St().sup.LastFailure, row.failure);
    std::vector<std::string> moved;
    for (const AddedItem& i : St().Added)
      if (i.outcome == AddedOutcome::kMoved) moved.push_back(i.path);
    // Both rows share one State, so the empty list of the second row also shows that the dry run
    // starts Added afresh.
    EXPECT_EQ(moved, row.moved);

    const auto foretold = Outcomes(St().Added);
    Removed();
    EXPECT_EQ(Outcomes(St().Added), foretold);
    EXPECT_EQ(St().sup.LastFailure, row.failure);
  }
}

// The recording mover answers as the disk would after the steps before.
TEST_F(Foretell, TheRecordingMoverAnswersAsTheDiskWouldAfterTheStepsBefore) {
  eraser::RecordingMover m;
  Put("APP/X.TXT", "xx");
  Put("APP/IN/Y.TXT", "y");
  dos::DirEntry e;
  // The lambdas run in the loop below, in this order, and later answers rest on earlier steps: the
  // copy to A:\NO gives 3 until the folder is made, then succeeds. IN answers 5 while it holds
  // Y.TXT and 0 once that is deleted. The lower-case Find shows that letter case does not matter.
  const struct {
    const char* step;
    std::function<int()> run;
    int expected;
  } steps[] = {
      {"copy of a missing source", [&] { return m.Copy(Sup(), "C:\\APP\\NONE", "A:\\NONE", true, nullptr); }, 2},
      {"copy into a folder not there", [&] { return m.Copy(Sup(), "C:\\APP\\X.TXT", "A:\\NO\\X.TXT", false, nullptr); }, 3},
      {"folder made", [&] { return static_cast<int>(m.MakeDirectory("A:\\NO").code); }, 0},
      {"copy into the folder made", [&] { return m.Copy(Sup(), "C:\\APP\\X.TXT", "A:\\NO\\X.TXT", true, nullptr); }, common::kCopyOk},
      {"its source is gone", [&] { return m.Find("C:\\APP\\X.TXT", e) ? 1 : 0; }, 0},
      {"its target is there", [&] { return m.Find("a:\\no\\x.txt", e) && e.size == 2 ? 1 : 0; }, 1},
      {"a second copy to that target", [&] { return m.Copy(Sup(), "C:\\APP\\IN\\Y.TXT", "A:\\NO\\X.TXT", false, nullptr); }, common::kCopyTargetExists},
      {"a folder that holds a file", [&] { return static_cast<int>(m.RemoveDirectory("C:\\APP\\IN", nullptr).code); }, 5},
      {"its file taken away", [&] { return static_cast<int>(m.Delete("C:\\APP\\IN\\Y.TXT").code); }, 0},
      {"the folder, empty now", [&] { return static_cast<int>(m.RemoveDirectory("C:\\APP\\IN", nullptr).code); }, 0},
  };
  for (const auto& s : steps) EXPECT_EQ(s.run(), s.expected) << s.step;
  // Although the mover answered that both files were gone and the folder made, the disk still has
  // the files and lacks the folder.
  EXPECT_TRUE(fs::exists(C("APP/X.TXT")));
  EXPECT_TRUE(fs::exists(C("APP/IN/Y.TXT")));
  EXPECT_FALSE(fs::exists(Floppy("NO")));
}

}  // namespace
