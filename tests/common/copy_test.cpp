/*
 * Runs common::CopyFile in its two forms on temporary DOS drives and checks the answer, the files
 * left behind and the text on the memory screen. The eraser's form moves a file: it returns a code
 * and deletes the source after success. The snapshot program's form copies, keeps the source and
 * answers 255 or 0 through a reference. Both refuse a destination that exists and leave it as it
 * was. Some tests first map drive A anew, to a folder that does not exist or to a small file
 * system, to make the copy fail.
 */
#include "common/copy.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/run_error.h"
#include "tests/common/common_fixture.h"

namespace {

using common::Program;

std::string Bytes(std::size_t n) {
  std::string s(n, '\0');
  // Since 7 and 26 share no factor, all 26 letters come before the pattern repeats: a, h, o, v, c
  // and so on. Data shifted by fewer than 26 bytes therefore differs from the original.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
  return s;
}

class CopyTest : public test::CommonTest {
 protected:
  explicit CopyTest(Program p = Program::kEraser) : CommonTest(p) { machine.MapDrive('A'); }

  std::int16_t Move(const std::string& src, const std::string& dst, bool verbose = false,
                    const std::string& language = "english") {
    // The fourth argument asks for a move. With verbose false the success line and some of the
    // failure reports are left out, but the returned code is the same.
    return common::CopyFile(sup, src, dst, true, language, verbose);
  }
};

class SnapshotCopyTest : public CopyTest {
 protected:
  SnapshotCopyTest() : CopyTest(Program::kSnapshot) {}
  int Copy(const std::string& src, const std::string& dst,
           const std::string& language = "english") {
    // Neither 255 nor 0, so a call that leaves result unset cannot pass for an answer.
    int result = -1;
    common::CopyFile(sup, src, dst, false, language, result);
    return result;
  }
};

TEST_F(CopyTest, MoveOfSeveralBlocksDrawsTheBarAndDeletesTheSource) {
  // The extra 100 bytes make the last block a short one, so the copy also has to handle a read
  // that does not fill the buffer.
  const std::string data = Bytes(3 * common::kCopyBufferBytes + 100);
  machine.WriteFile("APP/BIG.DAT", data);
  EXPECT_EQ(Move("C:\\APP\\BIG.DAT", "A:\\BIG.DAT"), common::kCopyOk);
  EXPECT_EQ(machine.ReadFile("BIG.DAT", 'A'), data);
  EXPECT_FALSE(machine.Exists("APP/BIG.DAT"));
  EXPECT_EQ(test::TextRow(scr, 1), "Moving file C:\\APP\\BIG.DAT:");
  // The last bar: 100% fills 33 cells, the percentage covers the last three.
  EXPECT_EQ(
      test::TextRow(scr, 2), std::string() + [] {
        std::string s;
        for (int i = 0; i < 30; ++i) s += "\u2588";
        return s;
      }() + "100%");
  EXPECT_EQ(test::TextRow(scr, 3), "");
  EXPECT_EQ(scr.CursorRow(), 3);
}

TEST_F(CopyTest, VerboseMoveTellsTheSuccess) {
  machine.WriteFile("APP/A.TXT", "abc");
  EXPECT_EQ(Move("C:\\APP\\A.TXT", "A:\\A.TXT", true, "Italian"), common::kCopyOk);
  EXPECT_EQ(test::TextRow(scr, 1), "Spostamento file C:\\APP\\A.TXT:");
  EXPECT_EQ(test::TextRow(scr, 3), "File C:\\APP\\A.TXT spostato con successo.");
}

TEST_F(CopyTest, EmptySourceGivesAnEmptyCopyAndNoBar) {
  machine.WriteFile("APP/EMPTY.DAT", "");
  EXPECT_EQ(Move("C:\\APP\\EMPTY.DAT", "A:\\EMPTY.DAT", false), common::kCopyOk);
  EXPECT_EQ(machine.ReadFile("EMPTY.DAT", 'A'), "");
  EXPECT_EQ(Shown(), std::vector<std::string>{"Moving file C:\\APP\\EMPTY.DAT:"});
  // Shown() drops empty rows at the end, so only the cursor tells that the bar's row is passed
  // over even without a bar.
  EXPECT_EQ(scr.CursorRow(), 3);
}

TEST_F(CopyTest, SourceIsFoundByItsWholeName) {
  // A host name with a blank, and a wildcard-like neighbour it must not stand for.
  machine.WriteFile("APP/A B.TXT", "blank");
  // This is the name left if the source were cut at its blank; moving it would bring the text
  // "other" to drive A.
  machine.WriteFile("APP/A", "other");
  EXPECT_EQ(Move("C:\\APP\\A B.TXT", "A:\\AB.TXT"), common::kCopyOk);
  EXPECT_EQ(machine.ReadFile("AB.TXT", 'A'), "blank");
  EXPECT_TRUE(machine.Exists("APP/A"));
  EXPECT_EQ(Move("C:\\APP\\A*.TXT", "A:\\X.TXT"), 2);
}

// Codes 2 and 254 are reported even with verbose false, while the 5 for the read-only source is
// reported only with verbose true. The read-only destination exists as well but gives 5 and not
// 254, so the failure to open it comes first.
TEST_F(CopyTest, FailuresBeforeTheCopy) {
  machine.WriteFile("APP/READONLY.DAT", "ro");
  std::filesystem::permissions(machine.Host("APP/READONLY.DAT"),
                               std::filesystem::perms::owner_read);
  machine.WriteFile("APP/SRC.DAT", "new");
  machine.WriteFile("OLD.DAT", "old", 'A');
  machine.WriteFile("LOCKED.DAT", "locked", 'A');
  std::filesystem::permissions(machine.Host("LOCKED.DAT", 'A'), std::filesystem::perms::owner_read);
  const struct {
    const char* name;
    std::string source;
    std::string destination;
    bool verbose;
    std::int16_t result;
    std::vector<std::string> shown;
  } cases[] = {
      {"missing source",
       "C:\\APP\\NONE.DAT",
       "A:\\NONE.DAT",
       false,
       2,
       {"File C:\\APP\\NONE.DAT not found."}},
      {"read-only source",
       "C:\\APP\\READONLY.DAT",
       "A:\\RO.DAT",
       true,
       5,
       {"Error n. 5 opening file C:\\APP\\READONLY.DAT"}},
      {"read-only source, quiet", "C:\\APP\\READONLY.DAT", "A:\\RO.DAT", false, 5, {}},
      {"destination exists",
       "C:\\APP\\SRC.DAT",
       "A:\\OLD.DAT",
       false,
       254,
       {"Destination file (\"A:\\OLD.DAT\") already exists."}},
      {"read-only destination",
       "C:\\APP\\SRC.DAT",
       "A:\\LOCKED.DAT",
       true,
       5,
       {"Error n. 5 opening file A:\\LOCKED.DAT"}},
  };
  for (const auto& c : cases) {
    scr.ClearWindow();
    EXPECT_EQ(Move(c.source, c.destination, c.verbose), c.result) << c.name;
    EXPECT_EQ(Shown(), c.shown) << c.name;
  }
  // Nothing was created, changed or deleted.
  EXPECT_FALSE(machine.Exists("RO.DAT", 'A'));
  EXPECT_EQ(machine.ReadFile("OLD.DAT", 'A'), "old");
  EXPECT_EQ(machine.ReadFile("LOCKED.DAT", 'A'), "locked");
  EXPECT_EQ(machine.ReadFile("APP/SRC.DAT"), "new");
  EXPECT_EQ(machine.ReadFile("APP/READONLY.DAT"), "ro");
}

TEST_F(CopyTest, ItalianReportsFollowTheLanguageWithoutCase) {
  machine.WriteFile("APP/SRC.DAT", "new");
  machine.WriteFile("OLD.DAT", "old", 'A');
  EXPECT_EQ(Move("C:\\APP\\NONE.DAT", "A:\\X", false, "ITALIAN"), 2);
  EXPECT_EQ(Move("C:\\APP\\SRC.DAT", "A:\\OLD.DAT", false, "italian"), 254);
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "File C:\\APP\\NONE.DAT non trovato.",
                         "File di destinazione (\"A:\\OLD.DAT\") gi\u00e0 esistente."}));
}

TEST_F(CopyTest, DriveWithoutDisketteFailsAtOnceAndQuietly) {
  // This folder is not created, so the drive is known but has nothing behind it. The move returns
  // 152 before it prints even its heading.
  machine.MapDriveTo('A', machine.Top() / "no-diskette");
  machine.WriteFile("APP/SRC.DAT", "data");
  EXPECT_EQ(Move("C:\\APP\\SRC.DAT", "A:\\SRC.DAT", false), 152);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(machine.ReadFile("APP/SRC.DAT"), "data");
}

TEST_F(CopyTest, BreakDuringTheCopyLeavesNoDestination) {
  machine.WriteFile("APP/SRC.DAT", Bytes(2 * common::kCopyBufferBytes));
  // The break is raised before the call and stays pending until the move notices it and ends in a
  // RunError. A half-written file must not stay behind, and the source must not be deleted.
  dos::RaiseBreak();
  try {
    Move("C:\\APP\\SRC.DAT", "A:\\SRC.DAT", false);
    FAIL() << "no RunError";
  } catch (const dos::RunError& e) {
    EXPECT_EQ(e.Code(), 255);
  }
  EXPECT_FALSE(machine.Exists("SRC.DAT", 'A'));
  EXPECT_TRUE(machine.Exists("APP/SRC.DAT"));
}

// A real size-limited file system stands for a full diskette.
class FullDiskCopyTest : public CopyTest {
 protected:
  // A skip in SetUp leaves out the test body, but TearDown still runs, so mounted_ must tell it
  // whether there is a mount to undo.
  void SetUp() override {
    mountPoint_ = machine.Top() / "small-diskette";
    std::filesystem::create_directories(mountPoint_);
    if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (" << std::strerror(errno)
                   << "); needs root";
    }
    mounted_ = true;
    machine.MapDriveTo('A', mountPoint_);
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree even while a file on it is open. TearDown runs
    // before the fixture's members are destroyed, so machine goes only after the mount.
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
  }
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
};

TEST_F(FullDiskCopyTest, FullDisketteGives101AndNoHalfFile) {
  // 200 KiB cannot fit into 64 KiB, so the write has to fail part-way and what was written by then
  // has to be removed.
  const std::string data = Bytes(200 * 1024);
  machine.WriteFile("APP/BIG.DAT", data);
  EXPECT_EQ(Move("C:\\APP\\BIG.DAT", "A:\\BIG.DAT", true), 101);
  EXPECT_FALSE(std::filesystem::exists(mountPoint_ / "BIG.DAT"));
  EXPECT_EQ(machine.ReadFile("APP/BIG.DAT"), data);
  EXPECT_TRUE(test::Find(scr, "Error n. 101 writing file n. 2").has_value()) << test::Dump(scr);
}

TEST_F(SnapshotCopyTest, CopyTalksAndAnswers255) {
  machine.WriteFile("WINDOWS/WIN.INI", "[windows]\r\n");
  machine.MakeDir("SAVE");
  EXPECT_EQ(Copy("C:\\WINDOWS\\WIN.INI", "C:\\SAVE\\WIN.001"), 255);
  EXPECT_EQ(machine.ReadFile("SAVE/WIN.001"), "[windows]\r\n");
  EXPECT_TRUE(machine.Exists("WINDOWS/WIN.INI"));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Copying file C:\\WINDOWS\\WIN.INI:", "",
                                               "File C:\\WINDOWS\\WIN.INI successfully copied."}));
}

// Only italian in lower case gives Italian here; Italian falls back to English, where the eraser's
// move accepts either spelling.
TEST_F(SnapshotCopyTest, ItalianOnlyForTheExactName) {
  machine.WriteFile("WINDOWS/WIN.INI", "x");
  machine.MakeDir("SAVE");
  EXPECT_EQ(Copy("C:\\WINDOWS\\WIN.INI", "C:\\SAVE\\WIN.001", "italian"), 255);
  EXPECT_EQ(test::TextRow(scr, 1), "Copiatura file C:\\WINDOWS\\WIN.INI:");
  EXPECT_EQ(test::TextRow(scr, 3), "File C:\\WINDOWS\\WIN.INI copiato con successo.");
  scr.ClearWindow();
  EXPECT_EQ(Copy("C:\\WINDOWS\\NONE.INI", "C:\\SAVE\\NONE.001", "Italian"), 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"File C:\\WINDOWS\\NONE.INI not found."});
}

TEST_F(SnapshotCopyTest, FailuresAnswer0) {
  machine.WriteFile("WINDOWS/WIN.INI", "new");
  machine.WriteFile("SAVE/WIN.001", "old");
  EXPECT_EQ(Copy("C:\\WINDOWS\\WIN.INI", "C:\\SAVE\\WIN.001"), 0);
  EXPECT_EQ(machine.ReadFile("SAVE/WIN.001"), "old");
  // No special case for a drive without a medium: the creation reports it.
  machine.MapDriveTo('A', machine.Top() / "no-diskette");
  scr.ClearWindow();
  EXPECT_EQ(Copy("C:\\WINDOWS\\WIN.INI", "A:\\WIN.001"), 0);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Error n. 152 opening file A:\\WIN.001"});
}

}  // namespace
