/*
 * Checks that dos::ReplaceTextFile and dos::ReplaceFile swap in new content while the old file's
 * name stays, and that a failed write leaves the old file as it was. EntriesIn counts what a
 * folder holds, so a forgotten scratch file shows up as an extra entry. The full disk is a small
 * tmpfs mapped as drive D.
 */
#include "platform/replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_machine.h"
#include "tests/support/test_mount.h"

namespace {
namespace fs = std::filesystem;

class Replace : public ::testing::Test {
 protected:
  std::size_t EntriesIn(const std::string& rel, char drive = 'C') {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m.Host(rel, drive))) ++n;
    return n;
  }
  test::TempMachine m;
};

TEST_F(Replace, ReplacesTheFileWholeUnderItsOwnName) {
  m.WriteFile("Sveltix/uninstal.ini", "old\r\n");
  m.SetDosAttrib("Sveltix/uninstal.ini", 0x02);
  // Each string gets its own CR LF, so the empty last one ends the file with a second CR LF.
  ASSERT_EQ(dos::ReplaceTextFile("C:\\SVELTIX\\UNINSTAL.INI", {"[SaveDir]", "C:\\SAVE", ""}),
            dos::kOk);
  EXPECT_EQ(m.ReadFile("Sveltix/uninstal.ini"), "[SaveDir]\r\nC:\\SAVE\r\n\r\n");
  EXPECT_EQ(m.GetXattr("Sveltix/uninstal.ini", "user.DOSATTRIB"), "0x2");  // hidden stays
  EXPECT_EQ(EntriesIn("Sveltix"), 1u);                                     // no scratch file left

  ASSERT_EQ(dos::ReplaceTextFile("C:\\SVELTIX\\NEW.DAT", {"1 first"}), dos::kOk);
  EXPECT_EQ(m.ReadFile("Sveltix/NEW.DAT"), "1 first\r\n");
}

TEST_F(Replace, RenamesOverTheOldFile) {
  m.WriteFile("Save/NOMEINST.DAT", "old");
  m.WriteFile("Save/TEMP.DAT", "new");
  ASSERT_EQ(dos::ReplaceFile("C:\\SAVE\\temp.dat", "C:\\SAVE\\nomeinst.dat"), dos::kOk);
  EXPECT_EQ(m.ReadFile("Save/NOMEINST.DAT"), "new");
  EXPECT_FALSE(m.Exists("Save/TEMP.DAT"));
  EXPECT_EQ(dos::ReplaceFile("C:\\SAVE\\TEMP.DAT", "C:\\SAVE\\NOMEINST.DAT"), dos::kFileNotFound);
  EXPECT_EQ(dos::ReplaceTextFile("C:\\NODIR\\X.INI", {}), dos::kPathNotFound);
}

TEST_F(Replace, FullDiskLeavesTheOldFileAndNoScratch) {
  auto mount = test::TestMount::SmallTmpfs(m.Top() / "small", 64 * 1024);
  if (!mount.Mounted()) GTEST_SKIP() << mount.Reason();
  m.MapDriveTo('D', m.Top() / "small");
  m.WriteFile("UNINSTAL.INI", "old\r\n", 'D');
  // Each line takes 24 characters and a CR LF, so 20000 of them need 520000 bytes where the disk
  // has 65536.
  const std::vector<std::string> lines(20000, "a line that does not fit");
  EXPECT_EQ(dos::ReplaceTextFile("D:\\UNINSTAL.INI", lines), dos::kDiskWriteFault);
  EXPECT_EQ(m.ReadFile("UNINSTAL.INI", 'D'), "old\r\n");
  EXPECT_EQ(EntriesIn("", 'D'), 1u);
}

}  // namespace
