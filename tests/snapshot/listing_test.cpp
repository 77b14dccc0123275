/*
 * Exercises the two steps that work on the watched directories: clearing the archive attributes in
 * a before run, and writing each directory's file names to a numbered listing in C:\SAVE. Clearing
 * makes a later write visible, since writing a file sets the bit again. The tests check
 * attributes, listing contents and screen text, and tell apart a clash, which sets TargetClash and
 * ends the pass, from a failure, which throws RunError.
 */
#include "snapshot/listing.h"

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/run_error.h"
#include "snapshot/records.h"
#include "tests/snapshot/fixture.h"

namespace snapshot_test {
namespace {

class ListingTest : public SnapshotTest {
 protected:
  // Starts at 0xFF, so that a failed read cannot pass for a cleared attribute.
  std::uint8_t Attr(const std::string& dosPath) {
    std::uint8_t attr = 0xFF;
    EXPECT_TRUE(dos::GetAttributes(dosPath, attr).ok()) << dosPath;
    return attr;
  }
  // Replaces the fixture's watched directories. The second field of each entry is the base name of
  // its listing: "WINDIR" with ExtText "001" gives WINDIR.001.
  void Watch(std::vector<common::WatchedDir> dirs) {
    sup.config.DirCount = static_cast<std::int16_t>(dirs.size());
    for (std::size_t i = 0; i < dirs.size(); ++i) sup.config.WatchedDirs[i] = dirs[i];
  }
  // Files of each kind in C:\WINDOWS, all with the archive bit.
  void MixedDirectory() {
    machine.WriteFile("WINDOWS/WIN.INI", "w");
    machine.WriteFile("WINDOWS/HIDDEN.SYS", "h");
    machine.WriteFile("WINDOWS/SYSTEM.DAT", "s");
    machine.WriteFile("WINDOWS/README.TXT", "r");
    machine.MakeDir("WINDOWS/FONTS");
    // Each value is archive (0x20) plus one more bit: hidden 0x02, system 0x04 or read-only 0x01.
    // WIN.INI keeps the plain 0x20 it got when written.
    ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\HIDDEN.SYS", 0x22).ok());
    ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\SYSTEM.DAT", 0x24).ok());
    ASSERT_TRUE(dos::SetAttributes("C:\\WINDOWS\\README.TXT", 0x21).ok());
  }
};

TEST_F(ListingTest, ClearingKeepsEveryBitButArchive) {
  MixedDirectory();
  Watch({{"C:\\WINDOWS", "WINDIR"}});
  snapshot::ClearArchiveAttributes(st);
  EXPECT_EQ(Attr("C:\\WINDOWS\\WIN.INI"), 0x00);
  EXPECT_EQ(Attr("C:\\WINDOWS\\HIDDEN.SYS"), 0x02);
  EXPECT_EQ(Attr("C:\\WINDOWS\\SYSTEM.DAT"), 0x04);
  EXPECT_EQ(Attr("C:\\WINDOWS\\README.TXT"), 0x01);  // stays read-only
  // 0x10 is the directory bit; subdirectories get a dot on the screen but keep their attribute.
  EXPECT_EQ(Attr("C:\\WINDOWS\\FONTS"), 0x10);
  // ".", "..", FONTS, HIDDEN.SYS, README.TXT, SYSTEM, SYSTEM.DAT, WIN.INI: one dot each.
  EXPECT_TRUE(ScreenHas(Msg(52) + " C:\\WINDOWS....\n........\n"));

  // A host rewrite after clearing brings the archive bit back.
  machine.WriteFile("WINDOWS/WIN.INI", "changed");
  EXPECT_EQ(Attr("C:\\WINDOWS\\WIN.INI"), 0x20);
}

// In an after run the archive bits show what was written since the before run, so clearing them
// would lose that. The step prints nothing either.
TEST_F(ListingTest, ClearingDoesNothingInAnAfterRun) {
  machine.WriteFile("WINDOWS/WIN.INI", "w");
  sup.config.AfterRun = true;
  snapshot::ClearArchiveAttributes(st);
  EXPECT_EQ(Attr("C:\\WINDOWS\\WIN.INI"), 0x20);
  EXPECT_EQ(ScreenText(), "");
}

// An empty subdirectory still has "." and "..", hence two dots; the empty root has no entry at all
// and still shows one.
TEST_F(ListingTest, ClearingDotsForEmptyDirectories) {
  machine.MakeDir("WINDOWS/EMPTY");
  machine.MapDrive('D');  // an empty drive root: no "." and ".."
  Watch({{"C:\\WINDOWS\\EMPTY", "EMPTY"}, {"D:\\", "DROOT"}});
  snapshot::ClearArchiveAttributes(st);
  EXPECT_TRUE(ScreenHas(Msg(52) + " C:\\WINDOWS\\EMPTY....\n..\n\n" + Msg(52) + " D:\\....\n.\n"));
}

TEST_F(ListingTest, ClearingRootAndDriveForms) {
  machine.MapDrive('D');
  machine.WriteFile("ROOT.TXT", "x", 'D');
  for (const char* dir : {"D:\\", "D:"}) {
    SCOPED_TRACE(dir);
    // Set anew for each form, as the round before has cleared it.
    ASSERT_TRUE(dos::SetAttributes("D:\\ROOT.TXT", 0x20).ok());
    Watch({{dir, "DROOT"}});
    snapshot::ClearArchiveAttributes(st);
    EXPECT_EQ(Attr("D:\\ROOT.TXT"), 0x00);
  }
}

// 3 is the DOS code for a path not found. FAIL catches a return without an exception, which would
// otherwise pass unnoticed.
TEST_F(ListingTest, ClearingAMissingDirectoryEndsWithCode3) {
  Watch({{"C:\\NOWHERE", "NOWHERE"}});
  try {
    snapshot::ClearArchiveAttributes(st);
    FAIL() << "no end";
  } catch (const dos::RunError& e) {
    EXPECT_EQ(e.Code(), 3);
  }
}

// Hidden files, system files and subdirectories are left out, while read-only README.TXT is
// listed. The blank after "C:\WINDOWS " is deliberate: it must not keep the directory from being
// found.
TEST_F(ListingTest, ListingHoldsOrdinaryFilesOnly) {
  MixedDirectory();
  snapshot::WriteListing("C:\\WINDOWS ", "C:\\SAVE\\WINDIR.001");
  EXPECT_EQ(SaveFile("WINDIR.001"), Crlf({"README.TXT", "WIN.INI"}));
  // An existing listing is replaced; an empty directory gives an empty one.
  machine.MakeDir("WINDOWS/EMPTY");
  snapshot::WriteListing("C:\\WINDOWS\\EMPTY", "C:\\SAVE\\WINDIR.001");
  EXPECT_EQ(SaveFile("WINDIR.001"), "");
}

// C:\NOSAVE does not exist, so the listing cannot be created; the error is thrown rather than the
// directory passed over.
TEST_F(ListingTest, ListingThatCannotBeCreatedEndsTheProgram) {
  EXPECT_THROW(snapshot::WriteListing("C:\\WINDOWS", "C:\\NOSAVE\\WINDIR.001"), dos::RunError);
}

// "D:" and "D:\" both mean the root of D:, so their listings hold the same name.
TEST_F(ListingTest, PassListsEachDirectoryForms) {
  machine.MapDrive('D');
  machine.WriteFile("A.TXT", "a", 'D');
  machine.WriteFile("WINDOWS/WIN.INI", "w");
  machine.WriteFile("WINDOWS/SYSTEM/USER.EXE", "u");
  Watch({{"C:\\WINDOWS", "WINDIR"}, {"C:\\WINDOWS\\SYSTEM", "WINSYS"}, {"D:", "DCOLON"},
         {"D:\\", "DROOT"}});
  st.ExtText = "001";
  snapshot::DirectoriesPass(st);
  EXPECT_EQ(SaveFile("WINDIR.001"), Crlf({"WIN.INI"}));
  EXPECT_EQ(SaveFile("WINSYS.001"), Crlf({"USER.EXE"}));
  EXPECT_EQ(SaveFile("DCOLON.001"), Crlf({"A.TXT"}));
  EXPECT_EQ(SaveFile("DROOT.001"), Crlf({"A.TXT"}));
  EXPECT_TRUE(ScreenHas(Msg(18) + " C:\\WINDOWS...\n" + Msg(19) + "\n\n" + Msg(18) +
                        " C:\\WINDOWS\\SYSTEM...\n" + Msg(19) + "\n\n"));
  EXPECT_FALSE(st.TargetClash);
}

// WriteListing replaces an existing file, so it is the pass that has to notice the clash. The
// listing written before it stays, and the file in the way keeps its content.
TEST_F(ListingTest, ClashOnTheSecondOfThreeDirectories) {
  machine.MakeDir("WINDOWS/FONTS");
  Watch({{"C:\\WINDOWS", "WINDIR"}, {"C:\\WINDOWS\\SYSTEM", "WINSYS"},
         {"C:\\WINDOWS\\FONTS", "FONTS"}});
  machine.WriteFile("SAVE/WINSYS.004", "left over");
  st.ExtText = "004";
  snapshot::DirectoriesPass(st);
  EXPECT_TRUE(st.TargetClash);
  EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"WINDIR.004", "WINSYS.004"}));
  EXPECT_EQ(SaveFile("WINSYS.004"), "left over");
  EXPECT_TRUE(ScreenHas(Msg(18) + " C:\\WINDOWS\\SYSTEM...\n" + Msg(12) + "\n" + Msg(13) + "\n" +
                        Msg(14) + "\n" + Msg(15) + "\nC:\\SAVE\\WINSYS.004\n"));
  // The third directory is not even announced, which shows that the pass ended at the clash.
  EXPECT_FALSE(ScreenHas("FONTS"));
  // The report is red, the path yellow.
  int row = 1;
  while (row < scr.Rows() && scr.RowText(row).rfind(Msg(12), 0) != 0) ++row;
  // The low four bits of the attribute are the text colour: 4 is red, 14 yellow.
  EXPECT_EQ(scr.At(1, row).attr & 0x0F, 4);
  // Messages 12 to 15 fill four rows from `row` on, so the path stands at row + 4.
  EXPECT_EQ(scr.At(1, row + 4).attr & 0x0F, 14);
}

}  // namespace
}  // namespace snapshot_test
