// What a removal kept on A: tells the report: where each thing went, and
// what its records named that went nowhere.
#include "eraser/went_where.h"

#include <gtest/gtest.h>

#include "eraser/browser.h"
#include "eraser/journal.h"
#include "eraser/removal.h"
#include "eraser_fixture.h"

namespace {

using eraser_test::EraserFixture;

// Sets up one installation, number 4, with one recorded file on the disk and one that is missing.
// A.EXE can therefore be moved, while GONE.DLL, named only in APP.006, has to turn up among what
// was left.
class WentWhere : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    Sup().config.KeepManifest = true;
    St().ChosenName = "Tools";
    St().ChosenLine = "4 Tools";
    St().ChosenBase = 4;
    // Must agree with the record's name below: number 4 has its results under 006, hence
    // SAVE/APP.006.
    St().ResultExt = "006";
    Put("APP/A.EXE", std::string(2000, 'a'));
    Put("SAVE/APP.006", Lines({"A.EXE", "GONE.DLL"}));
    Put("SAVE/NOMEINST.DAT", Lines({"1 Office", "4 Tools"}));
  }
};

TEST_F(WentWhere, TheManifestSaysWhereEachThingWentAndTheRecordsWhatWasLeft) {
  // Asked before the removal as well, so that the answer further down can only come from what the
  // removal wrote.
  EXPECT_FALSE(eraser::WentWhereOf(Sup().config, 4)) << "nothing removed yet";
  St().RemovalMode = true;
  eraser::BuildFileList(St());
  ASSERT_FALSE(St().RemovalCancelled) << ScreenText();
  eraser::DropFromIndex(St());
  eraser::EndJournal(St());

  const std::optional<eraser::WentWhere> w = eraser::WentWhereOf(Sup().config, 4);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->folder, "A:\\INST004");
  EXPECT_EQ(w->name, "Tools");
  // Flags filled while looping, so the test does not depend on the order of the items.
  bool file = false, record = false;
  for (const eraser::WentItem& item : w->went) {
    if (item.path == "C:\\APP\\A.EXE")
      file = item.place == "A:\\INST004\\APP\\A.EXE" && item.size == 2000;
    if (item.path == "C:\\SAVE\\APP.006") record = item.kind == common::ManifestKind::kRecord;
  }
  EXPECT_TRUE(file);
  EXPECT_TRUE(record);
  EXPECT_EQ(w->left, std::vector<std::string>{"C:\\APP\\GONE.DLL"});
  EXPECT_FALSE(eraser::WentWhereOf(Sup().config, 5)) << "another number names no removal";

  std::string csv;
  eraser::WriteWentWhereRows(*w, csv);
  EXPECT_NE(csv.find("went_file,C:\\APP\\A.EXE,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("left,C:\\APP\\GONE.DLL,"), std::string::npos) << csv;
}

TEST(WentWhereRows, AFolderHasNoPlaceOnAAndSoNoHostPath) {
  eraser::WentWhere w;
  w.went.push_back({common::ManifestKind::kDirectory, "C:\\APP\\SUB", "", 0});
  std::string csv;
  eraser::WriteWentWhereRows(w, csv);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check. The empty place leaves nothing between the folder's path and on_a.
  EXPECT_EQ(csv.rfind("went_folder,C:\\APP\\SUB,,,on_a", 0), 0u) << csv;
}

}  // namespace
