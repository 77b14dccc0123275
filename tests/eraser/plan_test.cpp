// The plan of an installation: every item with what a removal does with it
// and why, read from the records and the disk without changing either.
#include "eraser/plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "formats/records.h"
#include "formats/registry.h"
#include "eraser/browser.h"
#include "eraser_fixture.h"

namespace {

using eraser::AddedKind;
using eraser::AddedOutcome;
using eraser::AddedState;
using eraser::PlanItem;
using eraser::PlannedAction;
using eraser::PlanReason;
using eraser_test::EraserFixture;
using eraser_test::Everything;
using eraser_test::TreeResultLine;
namespace fs = std::filesystem;

const std::string kRegistryHead =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n";
const std::string kRegistryBefore = kRegistryHead + "[Software\\\\Old] 1700000000\n\"Keep\"=\"x\"\n";
const std::string kRegistryAfter =
    kRegistryBefore + "\n[Software\\\\App] 1700000100\n\"Path\"=\"C:\\\\App\"\n";

const std::string kLongName(250, 'L');  // C:\APP\ and this pass 255 characters

// One installation with an item of every kind: a watched directory, a
// watched tree, an INI copy with its added line, a registry result that
// reads and one that does not, and the record files.
class Plans : public EraserFixture {
 protected:
  void SetUp() override {
    EraserFixture::SetUp();
    auto& cfg = Sup().config;
    cfg.WatchedTrees = {{"C:\\PROGRAMS", "PROGF"}};
    cfg.RegistryFiles = {{"user.reg", "UTREG"}, {"system.reg", "SYREG"}};
    St().ChosenName = "Tools";
    St().ChosenBase = 4;
    St().ResultExt = "006";
    St().questions = &St().fixedAnswers;
    Put("APP/A.EXE", std::string(2000, 'a'));
    Put("APP/SUBDIR/INSIDE.TXT", "stays");
    Put("APP/" + kLongName, "long");
    Put("PROG/OTHER.DLL", "outside");
    fs::create_symlink("A.EXE", C("APP/LNK"));
    EXPECT_EQ(mkfifo(C("APP/PIPE").c_str(), 0644), 0);
    Put("SAVE/APP.004", Lines({"OLD.EXE"}));
    Put("SAVE/APP.006", Lines({"A.EXE", "SUBDIR", "GONE.DLL", "..\\PROG\\OTHER.DLL", kLongName,
                               "LNK", "PIPE"}));
    // A tree: a folder emptied by the removal, one that holds a pipe that
    // stays, a link, and a file that was there before and changed.
    Put("PROGRAMS/Tools/bin/t.dll", "tt");
    Put("PROGRAMS/Tools/old.cfg", "changed");
    EXPECT_EQ(mkfifo(C("PROGRAMS/Tools/fifo").c_str(), 0644), 0);
    fs::create_symlink("bin/t.dll", C("PROGRAMS/Tools/lnk"));
    Put("SAVE/PROGF.006",
        Lines({TreeResultLine('N', 'D', "Tools", 0), TreeResultLine('N', 'D', "Tools\\bin", 0),
               TreeResultLine('N', 'F', "Tools\\bin\\t.dll", 2), TreeResultLine('N', 'O', "Tools\\fifo", 0),
               TreeResultLine('N', 'L', "Tools\\lnk", 9), TreeResultLine('C', 'F', "Tools\\old.cfg", 7),
               "N F damaged"}));
    Put("SAVE/WIN.006", "[windows]\r\n!run=tools.exe\r\n");
    common::RegistryFile before, after;
    EXPECT_FALSE(common::ParseRegistry(kRegistryBefore, before));
    EXPECT_FALSE(common::ParseRegistry(kRegistryAfter, after));
    Put("SAVE/UTREG.006", common::RegeditText(common::CompareRegistry(
                              before, after, common::WineVolatileKeys(common::RegistryRoot::kCurrentUser))));
    Put("SAVE/SYREG.006", "not a regedit file\r\n");
    PutHost(Machine().Prefix() / "user.reg", kRegistryAfter);
    Put("SAVE/NOMEINST.DAT", Lines({"4 Tools"}));
  }

  const PlanItem* ItemAt(const eraser::Plan& plan, const std::string& path) {
    for (const PlanItem* i : eraser::PlanItems(plan))
      if (i->added.path == path) return i;
    return nullptr;
  }
};

// Each kind of item gets its action and its reason, and the removal on the
// same disk does with it what the plan says.
TEST_F(Plans, EachKindOfItemGetsTheActionAndReasonThatTheRemovalCarriesOut) {
  const eraser::Plan plan = eraser::BuildPlan(St());
  const struct {
    std::string path;
    AddedKind kind;
    AddedState state;
    PlannedAction action;
    PlanReason reason;
    AddedOutcome outcome;  // what the removal then made of it
  } rows[] = {
      {"C:\\APP\\A.EXE", AddedKind::kFile, AddedState::kPresent, PlannedAction::kMove,
       PlanReason::kNone, AddedOutcome::kMoved},
      {"C:\\APP\\SUBDIR", AddedKind::kFolder, AddedState::kPresent, PlannedAction::kLeave,
       PlanReason::kDirectory, AddedOutcome::kLeft},
      {"C:\\APP\\GONE.DLL", AddedKind::kFile, AddedState::kMissing, PlannedAction::kLeave,
       PlanReason::kMissing, AddedOutcome::kNone},
      {"C:\\APP\\..\\PROG\\OTHER.DLL", AddedKind::kFile, AddedState::kRefused, PlannedAction::kLeave,
       PlanReason::kRefused, AddedOutcome::kNone},
      {"C:\\APP\\" + kLongName, AddedKind::kFile, AddedState::kTooLong, PlannedAction::kLeave,
       PlanReason::kTooLong, AddedOutcome::kLeft},
      {"C:\\APP\\LNK", AddedKind::kLink, AddedState::kPresent, PlannedAction::kTakeOut,
       PlanReason::kNone, AddedOutcome::kRemoved},
      {"C:\\APP\\PIPE", AddedKind::kOther, AddedState::kPresent, PlannedAction::kLeave,
       PlanReason::kSpecial, AddedOutcome::kLeft},
      {"C:\\PROGRAMS\\Tools", AddedKind::kFolder, AddedState::kPresent, PlannedAction::kKeep,
       PlanReason::kHoldsWhatStays, AddedOutcome::kKept},
      {"C:\\PROGRAMS\\Tools\\bin", AddedKind::kFolder, AddedState::kPresent,
       PlannedAction::kRemoveOnceEmpty, PlanReason::kNone, AddedOutcome::kRemoved},
      {"C:\\PROGRAMS\\Tools\\bin\\t.dll", AddedKind::kFile, AddedState::kPresent,
       PlannedAction::kMove, PlanReason::kNone, AddedOutcome::kMoved},
      {"C:\\PROGRAMS\\Tools\\fifo", AddedKind::kOther, AddedState::kPresent, PlannedAction::kLeave,
       PlanReason::kSpecial, AddedOutcome::kLeft},
      {"C:\\PROGRAMS\\Tools\\lnk", AddedKind::kLink, AddedState::kPresent, PlannedAction::kTakeOut,
       PlanReason::kNone, AddedOutcome::kRemoved},
      {"C:\\PROGRAMS\\Tools\\old.cfg", AddedKind::kChanged, AddedState::kPresent,
       PlannedAction::kKeep, PlanReason::kChanged, AddedOutcome::kNone},
      {"C:\\PROGRAMS\\damaged", AddedKind::kFile, AddedState::kRefused, PlannedAction::kLeave,
       PlanReason::kRefused, AddedOutcome::kNone},
      {"C:\\SAVE\\APP.004", AddedKind::kRecord, AddedState::kPresent, PlannedAction::kDelete,
       PlanReason::kNone, AddedOutcome::kDeleted},
      {"C:\\SAVE\\APP.006", AddedKind::kRecord, AddedState::kPresent, PlannedAction::kKeep,
       PlanReason::kHoldsWhatStays, AddedOutcome::kKept},
      {"C:\\SAVE\\PROGF.006", AddedKind::kRecord, AddedState::kPresent, PlannedAction::kKeep,
       PlanReason::kHoldsWhatStays, AddedOutcome::kKept},
      {"C:\\SAVE\\UTREG.006", AddedKind::kRecord, AddedState::kPresent, PlannedAction::kDelete,
       PlanReason::kNone, AddedOutcome::kDeleted},
      {"C:\\SAVE\\SYREG.006", AddedKind::kRecord, AddedState::kPresent, PlannedAction::kKeep,
       PlanReason::kDoesNotRead, AddedOutcome::kKept},
      {"C:\\SAVE\\WIN.006", AddedKind::kIniCopy, AddedState::kPresent, PlannedAction::kMove,
       PlanReason::kNone, AddedOutcome::kMoved},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path.substr(0, 40));
    const PlanItem* item = ItemAt(plan, row.path);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->added.kind, row.kind);
    EXPECT_EQ(item->added.state, row.state);
    EXPECT_EQ(item->action, row.action);
    EXPECT_EQ(item->reason, row.reason);
  }
  EXPECT_EQ(ItemAt(plan, "C:\\APP\\A.EXE")->added.target, "a:\\A.EXE");
  EXPECT_EQ(ItemAt(plan, "C:\\PROGRAMS\\Tools\\bin\\t.dll")->added.target,
            "A:\\INST004\\PROGF\\Tools\\bin\\t.dll");
  // The files the list counts: the directory's (its folder at 0), the
  // too-long one and the tree's new file; not the changed one.
  EXPECT_EQ(plan.totalBytes, 2000 + 4 + 2);

  // The registry results: what one names, the other's fault.
  ASSERT_EQ(plan.registry.size(), 2u);
  EXPECT_FALSE(plan.registry[0].fault);
  EXPECT_EQ(plan.registry[0].changes.keys.size(), 1u);
  EXPECT_TRUE(plan.registry[1].fault);
  // The INI line the installation added, kept while [RigheIni] does not say
  // to take it out.
  ASSERT_EQ(plan.iniFiles.size(), 1u);
  EXPECT_EQ(plan.iniFiles[0].lines,
            (std::vector<common::AddedIniLine>{{"windows", false, "run=tools.exe"}}));
  EXPECT_EQ(plan.iniFiles[0].action, PlannedAction::kKeep);

  St().RemovalMode = true;
  eraser::BuildFileList(St());
  EXPECT_FALSE(St().RemovalCancelled);
  for (const auto& row : rows) {
    const auto removed = std::find_if(St().Added.begin(), St().Added.end(),
                                      [&](const eraser::AddedItem& i) { return i.path == row.path; });
    ASSERT_NE(removed, St().Added.end()) << row.path;
    EXPECT_EQ(removed->outcome, row.outcome) << row.path.substr(0, 40);
  }
  ASSERT_EQ(St().Registry.size(), 2u);
  EXPECT_EQ(St().Registry[0].outcome, eraser::RegistryOutcome::kTaken);
  EXPECT_EQ(St().Registry[1].outcome, eraser::RegistryOutcome::kLeft);
}

// A plan reads and decides: the machine stays byte for byte as it was and
// nothing is written on the screen, with [Ripristino] and [RigheIni] on too
// (they change the actions, never the disk).
TEST_F(Plans, BuildingAPlanChangesNothingAndWritesNothing) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "with a manifest and INI lines taken out" : "plain");
    Sup().config.KeepManifest = keep;
    Sup().config.TakeIniLinesOut = keep;
    const auto onC = Everything(C(""));
    const auto onA = Everything(Floppy());
    const auto prefix = test::ReadHostFile(Machine().Prefix() / "user.reg");
    const std::string screen = ScreenText();
    const eraser::Plan plan = eraser::BuildPlan(St());
    EXPECT_EQ(Everything(C("")), onC);
    EXPECT_EQ(Everything(Floppy()), onA);
    EXPECT_EQ(test::ReadHostFile(Machine().Prefix() / "user.reg"), prefix);
    EXPECT_EQ(ScreenText(), screen);
    EXPECT_TRUE(St().Added.empty());
    // With a manifest, record files go to the installation's folder on A:.
    EXPECT_EQ(ItemAt(plan, "C:\\SAVE\\APP.004")->action,
              keep ? PlannedAction::kMove : PlannedAction::kDelete);
    EXPECT_EQ(plan.iniFiles[0].action, keep ? PlannedAction::kTakeOut : PlannedAction::kKeep);
  }
}

// The list drawn from a plan is the list: drawing the same plan twice gives
// the same lines, and the total counts once per drawing.
TEST_F(Plans, TheListIsDrawnFromThePlanAlone) {
  St().RemovalMode = false;
  eraser::BuildFileList(St());
  const std::vector<std::string> listed = ListLines();
  const std::int64_t total = St().TotalBytes;
  common::ListFree(St().List);

  const eraser::Plan plan = eraser::BuildPlan(St());
  fs::remove(C("APP/A.EXE"));  // the disk changes: the drawing does not look at it
  St().TotalBytes = 0;
  common::ListStart(St().List);
  eraser::DrawPlan(St(), plan);
  EXPECT_EQ(ListLines(), listed);
  EXPECT_EQ(St().TotalBytes, total);
}

}  // namespace
