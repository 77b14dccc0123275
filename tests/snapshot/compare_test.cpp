/*
 * Checks snapshot::CompareSnapshot, which reads a before and an after list from the save
 * directory, writes what is new to a result file and sets SomethingNew in the shared state. The
 * three file numbers follow from the installation number in that state. Spent inputs stay until
 * RemoveSpentFiles is called, so the order is compare first, then remove. A missing input sets
 * ErrorStop, which also silences the comparisons that follow.
 */
#include "snapshot/compare.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/snapshot/fixture.h"

namespace snapshot_test {
namespace {

using snapshot::CompareMode;

class CompareTest : public SnapshotTest {
 protected:
  // The number and its text form are separate fields, so a test that wants another number sets
  // both.
  CompareTest() {
    st.InstallationNumber = 2;  // after number: before .001, after .002, result .003
    st.ExtText = "002";
  }
};

TEST_F(CompareTest, Outcomes) {
  struct Case {
    const char* what;
    CompareMode mode;
    std::string before, after;
    std::optional<std::string> result;  // nothing: no result file, nothing new
  };
  const std::string l255(255, 'x');
  // Directory mode writes just the new lines, while INI mode writes the whole after file with "!"
  // before each new line. A line counts as known if it occurs anywhere in the before file, however
  // often: x twice against x once stays unmarked. Lines are cut to 255 characters, so a marked
  // line of 255 keeps "!" and its first 254. An empty file reads as one empty line, which is why
  // an empty after file can still give a result.
  const Case cases[] = {
      {"identical listings", CompareMode::kDirectory, Crlf({"A.EXE", "B.DLL"}),
       Crlf({"A.EXE", "B.DLL"}), std::nullopt},
      {"one name more", CompareMode::kDirectory, Crlf({"A.EXE", "C.DLL"}),
       Crlf({"A.EXE", "B.DLL", "C.DLL"}), Crlf({"B.DLL"})},
      {"order plays no part", CompareMode::kDirectory, Crlf({"A", "B"}), Crlf({"B", "A"}),
       std::nullopt},
      {"names removed leave no trace", CompareMode::kDirectory, Crlf({"A", "B", "C"}),
       Crlf({"B"}), std::nullopt},
      {"letter case counts", CompareMode::kIni, Crlf({"[windows]"}), Crlf({"[Windows]"}),
       Crlf({"![Windows]"})},
      {"blanks count", CompareMode::kIni, Crlf({"a=1"}), Crlf({"a=1 "}), Crlf({"!a=1 "})},
      {"twice in after, once in before", CompareMode::kIni, Crlf({"x", "y"}),
       Crlf({"x", "x", "z"}), Crlf({"x", "x", "!z"})},
      {"added and changed INI lines", CompareMode::kIni,
       Crlf({"[windows]", "load=", "run=", "Beep=yes"}),
       Crlf({"[windows]", "load=nwpopup.exe", "run=", "Beep=yes", "device=x"}),
       Crlf({"[windows]", "!load=nwpopup.exe", "run=", "Beep=yes", "!device=x"})},
      {"empty after, directory mode", CompareMode::kDirectory, Crlf({"A"}), "", Crlf({""})},
      {"empty after, INI mode", CompareMode::kIni, Crlf({"A"}), "", Crlf({"!"})},
      {"empty before counts as one empty line", CompareMode::kIni, "", Crlf({"", "a"}),
       Crlf({"", "!a"})},
      {"both empty", CompareMode::kDirectory, "", "", std::nullopt},
      {"255 characters marked", CompareMode::kIni, Crlf({"y"}), Crlf({l255}),
       Crlf({"!" + l255.substr(0, 254)})},
      {"lines compared after the cut", CompareMode::kDirectory, Crlf({l255 + "tail1"}),
       Crlf({l255 + "tail2"}), std::nullopt},
      {"no line end after the last line", CompareMode::kDirectory, "A\r\nB",
       Crlf({"B", "C"}), Crlf({"C"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A result left by the previous case would otherwise show up in the file list checked at the
    // end of this one.
    for (const auto& name : SaveFiles()) std::filesystem::remove(machine.Host("SAVE/" + name));
    machine.WriteFile("SAVE/LIST.001", c.before);
    machine.WriteFile("SAVE/LIST.002", c.after);
    // CompareSnapshot only ever raises this flag, so a true from an earlier case would carry over.
    st.SomethingNew = false;
    snapshot::CompareSnapshot(st, "LIST", c.mode);
    EXPECT_FALSE(sup.ErrorStop);
    EXPECT_EQ(st.SomethingNew, c.result.has_value());
    // Until the run is recorded, the comparison can be done again.
    EXPECT_EQ(SaveFile("LIST.001"), c.before);
    EXPECT_EQ(SaveFile("LIST.002"), c.after);
    snapshot::RemoveSpentFiles(st);
    std::vector<std::string> kept;
    if (c.result) {
      EXPECT_EQ(SaveFile("LIST.003"), *c.result);
      // In INI mode the before file survives next to its result; in directory mode the result
      // stands alone. Without a result nothing is kept in either mode.
      kept = c.mode == CompareMode::kIni ? std::vector<std::string>{"LIST.001", "LIST.003"}
                                         : std::vector<std::string>{"LIST.003"};
    }
    EXPECT_EQ(SaveFiles(), kept);
  }
  EXPECT_TRUE(ScreenHas("\n" + Msg(24) + " LIST.001 - LIST.002....\nOK.\n\n"));
}

// One flag serves several comparisons, so equal lists must not wipe out what an earlier comparison
// found.
TEST_F(CompareTest, SomethingNewIsNeverCleared) {
  machine.WriteFile("SAVE/LIST.001", Crlf({"A"}));
  machine.WriteFile("SAVE/LIST.002", Crlf({"A"}));
  st.SomethingNew = true;
  snapshot::CompareSnapshot(st, "LIST", CompareMode::kDirectory);
  EXPECT_TRUE(st.SomethingNew);
}

TEST_F(CompareTest, OneDotPer31AfterLines) {
  for (int lines : {30, 31, 61, 62}) {
    SCOPED_TRACE(lines);
    scr.ClearWindow();
    std::vector<std::string> after;
    for (int i = 0; i < lines; ++i) after.push_back("F" + std::to_string(i));
    machine.WriteFile("SAVE/LIST.001", Crlf(after));
    machine.WriteFile("SAVE/LIST.002", Crlf(after));
    snapshot::CompareSnapshot(st, "LIST", CompareMode::kDirectory);
    // The count is the number of lines divided by 31, rounded down: 30 gives none, 31 and 61 give
    // one, 62 gives two. The text on both sides of the dots makes a surplus dot fail too.
    std::string dots = lines < 31 ? "" : lines < 62 ? "." : "..";
    EXPECT_TRUE(ScreenHas("....\n" + dots + "OK.\n"));
  }
}

TEST_F(CompareTest, MissingFileStopsThisAndLaterComparisons) {
  struct Case {
    bool before, after;
    const char* notice;
  };
  for (Case c : {Case{false, true, "(file LIST.001 non presente)"},
                 Case{true, false, "(file LIST.002 non presente)"}}) {
    SCOPED_TRACE(c.notice);
    scr.ClearWindow();
    for (const auto& name : SaveFiles()) std::filesystem::remove(machine.Host("SAVE/" + name));
    if (c.before) machine.WriteFile("SAVE/LIST.001", Crlf({"A"}));
    if (c.after) machine.WriteFile("SAVE/LIST.002", Crlf({"B"}));
    machine.WriteFile("SAVE/OTHER.001", Crlf({"A"}));
    machine.WriteFile("SAVE/OTHER.002", Crlf({"B"}));
    // The first case leaves this set, and the second would then be skipped before it could report
    // its own missing file.
    sup.ErrorStop = false;
    snapshot::CompareSnapshot(st, "LIST", CompareMode::kDirectory);
    EXPECT_TRUE(sup.ErrorStop);
    EXPECT_TRUE(ScreenHas(c.notice));
    EXPECT_FALSE(ScreenHas(Msg(24)));
    // The next comparison of the pass is skipped without a word.
    snapshot::CompareSnapshot(st, "OTHER", CompareMode::kDirectory);
    // These two lists differ by B, so a comparison that ran would have written OTHER.003.
    EXPECT_EQ(SaveFile("OTHER.001"), Crlf({"A"}));
    EXPECT_EQ(SaveFile("OTHER.002"), Crlf({"B"}));
    EXPECT_FALSE(machine.Exists("SAVE/OTHER.003"));
    EXPECT_FALSE(machine.Exists("SAVE/LIST.003"));
    EXPECT_FALSE(st.SomethingNew);
  }
}

// The result number gains a digit here, 99 + 1 = 100, while the before number keeps its leading
// zero as 098. The state must still hold 99 and "099" afterwards, since the numbers of any further
// comparison are worked out from it.
TEST_F(CompareTest, NumbersAroundTheRunsNumber) {
  st.InstallationNumber = 99;  // before .098, after .099, result .100
  st.ExtText = "099";
  machine.WriteFile("SAVE/LIST.098", Crlf({"A"}));
  machine.WriteFile("SAVE/LIST.099", Crlf({"A", "B"}));
  snapshot::CompareSnapshot(st, "LIST", CompareMode::kDirectory);
  snapshot::RemoveSpentFiles(st);
  EXPECT_EQ(SaveFiles(), std::vector<std::string>{"LIST.100"});
  EXPECT_EQ(st.InstallationNumber, 99);
  EXPECT_EQ(st.ExtText, "099");
}

}  // namespace
}  // namespace snapshot_test
