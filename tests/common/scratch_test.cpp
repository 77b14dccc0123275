/*
 * Checks which left-over files ClearScratchFiles removes from the save directory and the root of
 * A:, and what it leaves alone. The tests lay out files on the test machine, make the call, then
 * look at what still exists and that the screen stayed empty.
 */
#include "common/scratch.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "tests/common/common_fixture.h"

namespace {

class ScratchTest : public test::CommonTest {
 protected:
  ScratchTest() {
    machine.MapDrive('A');
    machine.MakeDir("SAVE");
    sup.config.SaveDir = "C:\\SAVE";
  }
};

// A name must match in full and in upper case: ~RPL, exactly four digits and .TMP, or one of two
// fixed names. Three digits, five digits or letters keep the file.
TEST_F(ScratchTest, ClearsTheProgramsOwnNamesOnlyInTheSaveDirectoryAndOnA) {
  const struct {
    const char* name;
    bool cleared;
  } cases[] = {
      {"~RPL0042.TMP", true},  {"~RPL9999.TMP", true},   {"~SVCOPY.TMP", true},
      {"NOMEINST.$$$", true},  {"~rpl0042.tmp", false},  {"~RPL042.TMP", false},
      {"~RPL00042.TMP", false}, {"~RPLABCD.TMP", false}, {"~RPL0042.TMPX", false},
      {"~svcopy.tmp", false},  {"~SVCOPY.TM", false},    {"X~SVCOPY.TMP", false},
      {"nomeinst.$$$", false}, {"NOMEINST.DAT", false},  {"TEMP.DAT", false},
      {"UNINSTAL.$$$", false},
  };
  for (const auto& c : cases) {
    machine.WriteFile(std::string("SAVE/") + c.name, "x");
    machine.WriteFile(c.name, "x", 'A');
  }
  // Elsewhere, a directory of such a name, and a file the user hid.
  machine.WriteFile("APP/~SVCOPY.TMP", "x");
  machine.WriteFile("~RPL0001.TMP", "x");
  machine.MakeDir("SAVE/~RPL0007.TMP");
  // This has to follow the loop above, which wrote a plain file of the same name to A: that would
  // have been cleared.
  machine.WriteFile("~SVCOPY.TMP", "hidden", 'A');
  ASSERT_EQ(dos::SetAttributes("A:\\~SVCOPY.TMP", dos::kAttrHidden), dos::kOk);

  common::ClearScratchFiles(sup);

  for (const auto& c : cases) {
    if (std::string(c.name) == "~SVCOPY.TMP") continue;  // A:'s is the hidden one
    EXPECT_EQ(machine.Exists(std::string("SAVE/") + c.name), !c.cleared) << "C:\\SAVE\\" << c.name;
    EXPECT_EQ(machine.Exists(c.name, 'A'), !c.cleared) << "A:\\" << c.name;
  }
  // The same name goes in the save directory, where it is not hidden.
  EXPECT_FALSE(machine.Exists("SAVE/~SVCOPY.TMP"));
  EXPECT_TRUE(machine.Exists("~SVCOPY.TMP", 'A'));
  EXPECT_TRUE(machine.Exists("APP/~SVCOPY.TMP"));
  EXPECT_TRUE(machine.Exists("~RPL0001.TMP"));
  EXPECT_TRUE(machine.Exists("SAVE/~RPL0007.TMP"));
  EXPECT_TRUE(Shown().empty()) << "nothing is said";
}

// Two kinds of absence are tried: places that are named but not there, then no drive A: and no
// save directory set at all. Neither may raise an error or write a line.
TEST_F(ScratchTest, NoDisketteAndNoSaveDirectoryAreSilent) {
  machine.MapDriveTo('A', machine.Top() / "no-diskette");
  sup.config.SaveDir = "C:\\MISSING";
  common::ClearScratchFiles(sup);
  machine.UnmapDrive('A');
  sup.config.SaveDir.clear();
  common::ClearScratchFiles(sup);
  EXPECT_TRUE(Shown().empty());
}

}  // namespace
