#include "snapshot/records.h"

#include <gtest/gtest.h>

#include "platform/run_error.h"
#include "tests/snapshot/fixture.h"

namespace snapshot_test {
namespace {

using snapshot::ComputeInstallationNumber;

class RecordsTest : public SnapshotTest {};

TEST_F(RecordsTest, NumberFromIndex) {
  struct Case {
    const char* index;  // nullptr: no index file
    bool afterRun;
    int number;
  };
  const Case cases[] = {
      {nullptr, false, 1},
      {nullptr, true, 2},
      {"", false, 1},  // an index without a line records nothing
      {"1 Office\r\n", false, 4},
      {"1 Office\r\n", true, 5},
      {"1 Office\r\n4 Corel Draw\r\n", false, 7},
      {"1 Office\r\n4 Corel Draw\r\n", true, 8},
      {" 4 X\r\n", false, 7},             // a leading blank is left out
      {"1 A\r\n", false, 4},              // after "4 B" was removed: its numbers again
      {"13\r\n", false, 16},              // no blank: the whole line is the number
      {"1 A\r\n0004 DrawPad\r\n", false, 7},  // leading zeros: 4, as the eraser reads it
      {"994 Last\r\n", false, 997},       // the last base number that fits
      {"1 Office\r\n4 Corel", false, 7},  // no line end after the last line
      // Blank lines that an editor left at the end are passed over.
      {"1 A\r\n\r\n", false, 4},
      {"1 A\r\n4 B\r\n\r\n  \r\n\t\r\n", true, 8},
      {"1 A\n\n", false, 4},
      {"\r\n\r\n", false, 1},  // blank lines only: no installation recorded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index ? c.index : "(no index)");
    if (c.index) machine.WriteFile("SAVE/NOMEINST.DAT", c.index);
    else std::filesystem::remove(machine.Host("SAVE/NOMEINST.DAT"));
    sup.config.AfterRun = c.afterRun;
    sup.ErrorStop = false;
    st.InNameDialog = false;
    st.NumberText = "unchanged";
    ComputeInstallationNumber(st);
    EXPECT_FALSE(sup.ErrorStop);
    EXPECT_EQ(st.InstallationNumber, c.number);
    // Numbered as a first one outside the dialog, the text keeps its value.
    if (c.number != 1 || c.afterRun) {
      EXPECT_EQ(st.NumberText, std::to_string(c.number));
    }
  }
}

TEST_F(RecordsTest, IndexThatCannotBeNumberedIsRefused) {
  struct Case {
    const char* index;
    const char* shown;  // part of the report
  };
  const Case cases[] = {
      {"Office\r\n", "Invalid index"},
      {"1 A\r\nx\r\n\r\n", "Invalid index"},  // damaged before the blank end
      {"1 A\r\n \x01\r\n", "Invalid index"},  // not blank: a control character
      {"  4 X\r\n", "Invalid index"},       // only one leading blank is left out
      {"-5 X\r\n", "Invalid index"},
      {"4x Y\r\n", "Invalid index"},
      // Not an installation's base number: its numbers would be another's.
      {"2 Bogus\r\n", "Invalid index"},
      {"1 A\r\n5 B\r\n", "Invalid index"},
      {"0 Z\r\n", "Invalid index"},
      {"995 X\r\n", "Invalid index"},
      {"1000 Y\r\n", "Invalid index"},
      {"65535 X\r\n", "Invalid index"},
      {"99999999999999999999 X\r\n", "Invalid index"},
      {"997 X\r\n", "Too many installations"},  // base 1000: results would need 1002
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    machine.WriteFile("SAVE/NOMEINST.DAT", c.index);
    for (bool afterRun : {false, true}) {
      sup.config.AfterRun = afterRun;
      sup.ErrorStop = false;
      st.InstallationNumber = 0;
      ComputeInstallationNumber(st);
      EXPECT_TRUE(sup.ErrorStop);
      EXPECT_EQ(st.InstallationNumber, 0);
      EXPECT_TRUE(ScreenHas(c.shown));
    }
  }
  EXPECT_TRUE(ScreenHas("Purgr17"));  // tells how to make room
  EXPECT_EQ(SaveFiles(), std::vector<std::string>{"NOMEINST.DAT"});
}

TEST_F(RecordsTest, FirstUsePromptKeys) {
  struct Case {
    const char* keys;
    bool stops;
  };
  // Keys other than the three letters are ignored; a lower-case key counts
  // as its capital.
  for (Case c : {Case{"xG", false}, Case{"g", false}, Case{"\x1bq", true}, Case{"Q", true}}) {
    SCOPED_TRACE(c.keys);
    sup.ErrorStop = false;
    st.InNameDialog = true;
    st.NumberText.clear();
    backend.PushText(c.keys);
    ComputeInstallationNumber(st);
    EXPECT_EQ(sup.ErrorStop, c.stops);
    EXPECT_EQ(backend.KeysLeft(), 0u);
    if (!c.stops) {
      EXPECT_EQ(st.InstallationNumber, 1);
      EXPECT_EQ(st.NumberText, "1");
    }
  }
  EXPECT_TRUE(ScreenHas(Msg(5) + "\n(C:\\SAVE)\n" + Msg(6) + "\n" + Msg(7)));
}

TEST_F(RecordsTest, FirstUsePromptLowerCaseLettersNeverMatch) {
  sup.messages.FirstUseKeys = "gnq";
  st.InNameDialog = true;
  backend.PushText("gGq");
  EXPECT_THROW(ComputeInstallationNumber(st), dos::RunError);  // keys ran out: still waiting
}

TEST_F(RecordsTest, FirstUsePromptOtherDirectoryIsCreatedAndRecorded) {
  st.InNameDialog = true;
  backend.PushText("N");
  backend.PushText("C:\\RECORDS\r");
  ComputeInstallationNumber(st);
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_EQ(sup.config.SaveDir, "C:\\RECORDS");
  EXPECT_TRUE(std::filesystem::is_directory(machine.Host("RECORDS")));
  EXPECT_NE(machine.ReadFile("SVELTIX/UNINSTAL.INI")->find("[SaveDir]\r\nC:\\RECORDS\r\n"),
            std::string::npos);
  EXPECT_EQ(st.InstallationNumber, 1);
  EXPECT_TRUE(ScreenHas(Msg(8) + "\nC:\\RECORDS\n" + Msg(64) + "\"C:\\RECORDS\""));
}

TEST_F(RecordsTest, MissingSaveDirectoryIsCreatedFirst) {
  sup.config.SaveDir = "C:\\NEWSAVE";
  machine.WriteFile("SVELTIX/UNINSTAL.INI",
                    Crlf({"[SaveDir]", "C:\\OLD", "[RichiestaNome]", "nonchiesto"}));
  ComputeInstallationNumber(st);
  EXPECT_TRUE(std::filesystem::is_directory(machine.Host("NEWSAVE")));
  EXPECT_EQ(machine.ReadFile("SVELTIX/UNINSTAL.INI"),
            Crlf({"[SaveDir]", "C:\\NEWSAVE", "[RichiestaNome]", "nonchiesto"}));
}

TEST_F(RecordsTest, SaveDirectoryThatCannotBeCreatedAsksAgain) {
  // C:\NO\SUCH has no parent; C:\SAVE exists and is then used unrecorded.
  sup.config.SaveDir = "C:\\NO\\SUCH";
  backend.PushText("C:\\SAVE\r");
  snapshot::CheckSaveDir(st);
  EXPECT_EQ(sup.config.SaveDir, "C:\\SAVE");
  EXPECT_TRUE(ScreenHas(Msg(64) + "\"C:\\NO\\SUCH\"\n" + Msg(3) + "\n\"C:\\NO\\SUCH\" ...\n" +
                        Msg(8) + "\nC:\\SAVE"));
  EXPECT_FALSE(std::filesystem::exists(machine.Host("NO")));
  EXPECT_NE(machine.ReadFile("SVELTIX/UNINSTAL.INI")->find("[SaveDir]\r\nC:\\SAVE\r\n"),
            std::string::npos);  // unchanged: it held C:\SAVE already
}

TEST_F(RecordsTest, EmptySaveDirectoryIsAskedFor) {
  sup.config.SaveDir.clear();
  backend.PushText("C:\\SAVE\r");
  snapshot::CheckSaveDir(st);
  EXPECT_EQ(sup.config.SaveDir, "C:\\SAVE");
  EXPECT_TRUE(ScreenHas(Msg(8) + "\nC:\\SAVE"));
}

TEST_F(RecordsTest, RootAndTrailingBackslashAreNeverFound) {
  for (const char* path : {"C:\\", "C:\\SAVE\\", "C:", ""}) {
    EXPECT_FALSE(snapshot::DirectoryEntryExists(path)) << path;
  }
  EXPECT_TRUE(snapshot::DirectoryEntryExists("C:\\SAVE"));
  EXPECT_TRUE(snapshot::DirectoryEntryExists("c:\\save"));
}

TEST_F(RecordsTest, IndexLinesAreAppended) {
  st.NumberText = "1";
  st.InstallationName = "Office";
  snapshot::AppendInstallationName(st);
  st.NumberText = "4";
  st.InstallationName = "Corel Draw";
  snapshot::AppendInstallationName(st);
  st.NumberText = "7";
  st.InstallationName = "";
  snapshot::AppendInstallationName(st);
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), Crlf({"1 Office", "4 Corel Draw", "7 "}));
  st.NumberText = "10";
  st.InstallationName = std::string(300, 'n');
  snapshot::AppendInstallationName(st);
  EXPECT_EQ(SaveFile("NOMEINST.DAT"),
            Crlf({"1 Office", "4 Corel Draw", "7 ", "10 " + std::string(252, 'n')}));
  EXPECT_EQ(SaveFiles(), std::vector<std::string>{"NOMEINST.DAT"});  // no scratch file left
}

TEST_F(RecordsTest, AppendingDropsBlankLinesAtTheEndOfTheIndex) {
  machine.WriteFile("SAVE/NOMEINST.DAT", Crlf({"1 Office", "", "4 Corel", "", "  "}));
  st.NumberText = "7";
  st.InstallationName = "Word";
  snapshot::AppendInstallationName(st);
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), Crlf({"1 Office", "", "4 Corel", "7 Word"}));
}

TEST_F(RecordsTest, AnIndexLineWrittenAlreadyIsNotWrittenTwice) {
  machine.WriteFile("SAVE/NOMEINST.DAT", Crlf({"1 Office", "4 Corel Draw"}));
  st.NumberText = "4";
  st.InstallationName = "Corel Draw";
  snapshot::AppendInstallationName(st);
  st.NumberText = "1";  // an earlier line counts too
  st.InstallationName = "Office";
  snapshot::AppendInstallationName(st);
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), Crlf({"1 Office", "4 Corel Draw"}));
  st.InstallationName = "Office 2";
  snapshot::AppendInstallationName(st);
  EXPECT_EQ(SaveFile("NOMEINST.DAT"), Crlf({"1 Office", "4 Corel Draw", "1 Office 2"}));
}

TEST_F(RecordsTest, NumbersRecordedElsewhere) {
  struct Case {
    const char* index;  // nullptr: no index file
    int base;
    std::optional<std::string> ownName;
    bool recorded;
  };
  const Case cases[] = {
      {nullptr, 1, std::nullopt, false},
      {"1 Office\r\n", 4, std::nullopt, false},
      {"1 Office\r\n", 1, std::nullopt, true},
      {"1 Office\r\n", 3, std::nullopt, true},   // 3 is Office's result number
      {"4 Kept\r\n1 Office\r\n", 4, std::nullopt, true},
      {"1 Office\r\n7 Gamma\r\n", 7, "Gamma", false},  // the pending installation's own line
      {"1 Office\r\n7 Gamma\r\n", 7, "Delta", true},
      {"1 Office\r\n7 Gamma\r\n", 7, std::nullopt, true},
      {"x Damaged\r\n\r\n 4 Blank\r\n", 4, std::nullopt, true},
      {"x Damaged\r\n\r\n", 1, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.index ? c.index : "no index") + " base " + std::to_string(c.base));
    std::filesystem::remove(machine.Host("SAVE/NOMEINST.DAT"));
    if (c.index) machine.WriteFile("SAVE/NOMEINST.DAT", c.index);
    EXPECT_EQ(snapshot::NumbersRecordedElsewhere(st, c.base, c.ownName), c.recorded);
  }
}

TEST_F(RecordsTest, PendingNameRoundTrips) {
  EXPECT_FALSE(snapshot::TempNameExists(st));
  snapshot::WriteTempName(st, "Corel Draw 3");
  EXPECT_EQ(SaveFile("TEMP.DAT"), "Corel Draw 3\r\n");
  snapshot::WriteTempName(st, "Word", 7);
  EXPECT_EQ(SaveFile("TEMP.DAT"), "Word\r\n7\r\n");
  EXPECT_EQ(snapshot::ReadTempName(st), "Word");
  EXPECT_EQ(snapshot::ReadTempBaseNumber(st), 7);
  snapshot::DeleteTempName(st);
  EXPECT_FALSE(snapshot::TempNameExists(st));
  EXPECT_THROW(snapshot::ReadTempName(st), dos::RunError);
  snapshot::DeleteTempName(st);  // gone already: no failure
}

// The second line of TEMP.DAT is the base number only when it is one; other
// lines leave the after run to the index.
TEST_F(RecordsTest, PendingBaseNumber) {
  struct Case {
    const char* temp;
    std::optional<std::int16_t> base;
    bool damaged;  // a second line that names no installation's numbers
  };
  for (Case c : {Case{"Word\r\n", std::nullopt, false}, Case{"Word", std::nullopt, false},
                 Case{"Word\r\n4\r\n", 4, false}, Case{"Word\r\n997", 997, false},
                 Case{"Word\r\n0004\r\n", 4, false}, Case{"Word\r\n\r\n", std::nullopt, false},
                 Case{"\r\n10\r\n", 10, false},
                 Case{"Word\r\n2\r\n", std::nullopt, true}, Case{"Word\r\n5\r\n", std::nullopt, true},
                 Case{"Word\r\n998\r\n", std::nullopt, true}, Case{"Word\r\n0\r\n", std::nullopt, true},
                 Case{"Word\r\n-4\r\n", std::nullopt, true}, Case{"Word\r\n4 \r\n", std::nullopt, true}}) {
    SCOPED_TRACE(c.temp);
    machine.WriteFile("SAVE/TEMP.DAT", c.temp);
    EXPECT_EQ(snapshot::ReadTempBaseNumber(st), c.base);
    EXPECT_EQ(snapshot::DamagedTempBaseNumber(st).has_value(), c.damaged);
  }
}

}  // namespace
}  // namespace snapshot_test
