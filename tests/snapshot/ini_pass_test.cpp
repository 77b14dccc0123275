/*
 * Exercises the pass that copies the INI files before an installation and compares them after it,
 * using real files on the temporary C: drive. A before run writes numbered copies to C:\SAVE. An
 * after run weighs the INI file's attributes and its before copy, and writes a result and sets
 * SomethingNew when lines were added. Copies that are no longer needed stay in place until
 * RemoveSpentFiles runs, so the tests call it before they check what an after run finally leaves.
 */
#include "snapshot/ini_pass.h"

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "snapshot/compare.h"
#include "tests/snapshot/fixture.h"

namespace snapshot_test {
namespace {

class IniPassTest : public SnapshotTest {
 protected:
  IniPassTest() {
    // Narrows the fixture's two INI files to WIN; a test that needs a second one puts SYSTEM back.
    sup.config.IniCount = 1;
    sup.config.IniNames[0] = "WIN";
  }
  // The first installation's before run: copies take number 1, as in WIN.001.
  void BeforeRun() {
    sup.config.AfterRun = false;
    st.InstallationNumber = 1;
    st.ExtText = "001";
  }
  // The after run has the middle number of three: with 2, the before copy is WIN.001 and the
  // result is WIN.003.
  void AfterRun() {
    sup.config.AfterRun = true;
    st.InstallationNumber = 2;
    st.ExtText = "002";
  }
};

// 0x26 is archive, system and hidden together and 0x00 is no attribute at all; the before run
// copies both files, with one message 19 for each.
TEST_F(IniPassTest, BeforeRunCopiesWhateverTheAttributes) {
  sup.config.IniCount = 2;
  sup.config.IniNames[1] = "SYSTEM";
  machine.WriteFile("WINDOWS/WIN.INI", Crlf({"[windows]"}));
  machine.WriteFile("WINDOWS/SYSTEM.INI", Crlf({"[boot]"}));
  ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\WIN.INI", 0x00).ok());
  ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\SYSTEM.INI", 0x26).ok());
  BeforeRun();
  snapshot::IniFilesPass(st);
  EXPECT_EQ(SaveFile("WIN.001"), Crlf({"[windows]"}));
  EXPECT_EQ(SaveFile("SYSTEM.001"), Crlf({"[boot]"}));
  EXPECT_EQ(ScreenCount(Msg(19)), 2u);
  EXPECT_TRUE(ScreenHas(Msg(19) + "\n\n"));
}

// What an after run leaves of the INI file's copies, by how the file stands.
TEST_F(IniPassTest, AfterRunByAttributes) {
  struct Case {
    const char* what;
    bool present;
    std::uint8_t attr;
    bool addLine;
    std::vector<std::string> left;
  };
  // Only archive alone (0x20) leads to a comparison. 0x00 counts as untouched, so the before copy
  // goes even though this case did add a line. With another bit set, as in 0x21 (archive and
  // read-only), the before copy is kept and no result is written.
  const Case cases[] = {
      {"archive alone, lines added", true, 0x20, true, {"WIN.001", "WIN.003"}},
      {"archive alone, nothing added", true, 0x20, false, {}},
      {"no attribute: before copy deleted unread", true, 0x00, true, {}},
      {"archive and read-only: not compared", true, 0x21, true, {"WIN.001"}},
      {"hidden: not compared", true, 0x02, true, {"WIN.001"}},
      {"INI file gone: its before copy kept", false, 0, false, {"WIN.001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one machine, so the copies and the INI file of the case before must go
    // first.
    for (const auto& name : SaveFiles()) std::filesystem::remove(machine.Host("SAVE/" + name));
    std::filesystem::remove(machine.Host("WINDOWS/WIN.INI"));
    machine.WriteFile("SAVE/WIN.001", Crlf({"[windows]", "run="}));
    if (c.present) {
      machine.WriteFile("WINDOWS/WIN.INI",
                        c.addLine ? Crlf({"[windows]", "run=", "load=app.exe"})
                                  : Crlf({"[windows]", "run="}));
      // The attributes come after the write, because writing a file sets its archive bit again.
      ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\WIN.INI", c.attr).ok());
    }
    AfterRun();
    st.SomethingNew = false;
    sup.ErrorStop = false;
    snapshot::IniFilesPass(st);
    EXPECT_FALSE(sup.ErrorStop);
    // The before copy stays until the run is recorded, and a run stopped
    // there is done again over what it left.
    EXPECT_TRUE(machine.Exists("SAVE/WIN.001"));
    // Forgetting the spent files plays a run stopped before it was recorded. LeftoversAreOwn then
    // lets the second pass write over its own WIN.003 instead of reporting a clash.
    st.SpentFiles.clear();
    st.LeftoversAreOwn = true;
    snapshot::IniFilesPass(st);
    EXPECT_FALSE(sup.ErrorStop);
    EXPECT_FALSE(st.TargetClash);
    snapshot::RemoveSpentFiles(st);
    EXPECT_EQ(SaveFiles(), c.left);
    // Two files left means a before copy and a result, the one outcome that counts as something
    // new.
    EXPECT_EQ(st.SomethingNew, c.left.size() == 2);
    if (c.left.size() == 2) {
      // The result is the whole new file, with "!" before each added line.
      EXPECT_EQ(SaveFile("WIN.003"), Crlf({"[windows]", "run=", "!load=app.exe"}));
    }
  }
}

// A file in UTF-16, at the after run or at the before run, is not compared
// (its lines are no lines of bytes: every one would count as new, or none):
// a word, and nothing recorded of it.
TEST_F(IniPassTest, AFileInUtf16IsNotComparedAndSaysSo) {
  const std::string ansi = Crlf({"[windows]", "run="});
  // The length is given because the text holds zero bytes: without it the string would end after
  // "[", at 3 bytes instead of 12.
  const std::string le = std::string("\xff\xfe[\0w\0]\0\r\0\n\0", 12);
  const std::string be = std::string("\xfe\xff\0[\0w\0]\0\r\0\n", 12);
  const struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"UTF-16 now", ansi, le + std::string("r\0=\0\r\0\n\0", 8)},
      {"UTF-16 before", le, ansi},
      {"UTF-16 both times, big-endian", be, be + std::string("\0r\0=\0\r\0\n", 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : SaveFiles()) std::filesystem::remove(machine.Host("SAVE/" + name));
    machine.WriteFile("SAVE/WIN.001", c.before);
    machine.WriteFile("WINDOWS/WIN.INI", c.after);
    // Archive alone would normally lead to a comparison, so only the encoding can prevent it here.
    ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\WIN.INI", 0x20).ok());
    AfterRun();
    st.SomethingNew = false;
    sup.ErrorStop = false;
    snapshot::IniFilesPass(st);
    EXPECT_FALSE(sup.ErrorStop);
    EXPECT_TRUE(ScreenHas("(file C:\\WINDOWS\\WIN.ini in UTF-16: not compared)")) << ScreenText();
    snapshot::RemoveSpentFiles(st);
    EXPECT_EQ(SaveFiles(), std::vector<std::string>{});
    EXPECT_FALSE(st.SomethingNew);
  }
}

// The attributes are cleared before the first pass, and the plain host write is what brings the
// archive bit back. Without that the after run would see 0x00 and drop the before copy.
TEST_F(IniPassTest, FileWrittenByAHostProgramCounts) {
  machine.WriteFile("WINDOWS/WIN.INI", Crlf({"[windows]"}));
  ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\WIN.INI", 0x00).ok());
  BeforeRun();
  snapshot::IniFilesPass(st);
  machine.WriteFile("WINDOWS/WIN.INI", Crlf({"[windows]", "[NewApp]"}));
  AfterRun();
  snapshot::IniFilesPass(st);
  snapshot::RemoveSpentFiles(st);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"WIN.001", "WIN.003"}));
  EXPECT_TRUE(st.SomethingNew);
}

// The missing WIN.001 is reported but is no error, and no WIN.003 appears because there is nothing
// to compare with.
TEST_F(IniPassTest, NewFileWithoutBeforeCopyIsPassedOver) {
  // WIN.INI did not exist at the before run; SYSTEM.INI follows and is compared.
  sup.config.IniCount = 2;
  sup.config.IniNames[1] = "SYSTEM";
  machine.WriteFile("WINDOWS/WIN.INI", Crlf({"[windows]"}));
  machine.WriteFile("WINDOWS/SYSTEM.INI", Crlf({"[boot]", "x=1"}));
  machine.WriteFile("SAVE/SYSTEM.001", Crlf({"[boot]"}));
  AfterRun();
  snapshot::IniFilesPass(st);
  snapshot::RemoveSpentFiles(st);
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_TRUE(ScreenHas("(file WIN.001 non presente)"));
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"SYSTEM.001", "SYSTEM.003"}));
}

// The pass names the missing file's path and goes on, so SYSTEM still gets its copy.
TEST_F(IniPassTest, MissingFileInABeforeRunIsReportedAndPassedOver) {
  sup.config.IniCount = 2;
  sup.config.IniNames[1] = "SYSTEM";
  machine.WriteFile("WINDOWS/SYSTEM.INI", Crlf({"[boot]"}));
  BeforeRun();
  snapshot::IniFilesPass(st);
  EXPECT_TRUE(ScreenHas("C:\\WINDOWS\\WIN.ini"));
  EXPECT_EQ(SaveFiles(), std::vector<std::string>{"SYSTEM.001"});
}

// A before run does not overwrite a copy it finds under its number: the old one keeps its content,
// and SYSTEM, next in the list, is not copied either.
TEST_F(IniPassTest, ClashEndsThePass) {
  sup.config.IniCount = 2;
  sup.config.IniNames[1] = "SYSTEM";
  machine.WriteFile("WINDOWS/WIN.INI", Crlf({"[windows]"}));
  machine.WriteFile("WINDOWS/SYSTEM.INI", Crlf({"[boot]"}));
  machine.WriteFile("SAVE/WIN.001", "old copy");
  BeforeRun();
  snapshot::IniFilesPass(st);
  EXPECT_TRUE(st.TargetClash);
  EXPECT_EQ(SaveFile("WIN.001"), "old copy");
  EXPECT_FALSE(machine.Exists("SAVE/SYSTEM.001"));
  EXPECT_TRUE(ScreenHas(Msg(15) + "\nC:\\SAVE\\WIN.001\n"));
}

}  // namespace
}  // namespace snapshot_test
