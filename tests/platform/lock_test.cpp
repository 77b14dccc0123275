/*
 * Checks how dos::DirectoryLock takes and gives up its hold on a folder, with the lock file
 * SVELTIX.LCK as the visible sign. A free folder or a leftover file lets Take succeed, a second
 * lock object on a held folder is refused, and Release removes the file. The last test starts a
 * real program to see which descriptors it inherits.
 */
#include "platform/lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/process.h"
#include "tests/support/temp_machine.h"

namespace {

class Lock : public ::testing::Test {
 protected:
  void SetUp() override { m.MakeDir("Save"); }
  test::TempMachine m;
};

TEST_F(Lock, OneHolderAtATimeAndTheFileGoesWithTheHold) {
  dos::DirectoryLock first, second;
  ASSERT_EQ(first.Take("C:\\SAVE"), dos::kOk);  // the directory's name matched without case
  EXPECT_TRUE(m.Exists("Save/SVELTIX.LCK"));
  EXPECT_EQ(first.Take("C:\\SAVE"), dos::kOk) << "held already";
  EXPECT_EQ(second.Take("c:\\save"), dos::kLockViolation);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_FALSE(m.Exists("Save/SVELTIX.LCK"));
  EXPECT_EQ(second.Take("C:\\SAVE"), dos::kOk);
  second.Release();
  second.Release();  // nothing held: nothing happens
}

TEST_F(Lock, ALockFileLeftBehindIsTakenOver) {
  m.WriteFile("Save/SVELTIX.LCK", "");
  dos::DirectoryLock lock;
  EXPECT_EQ(lock.Take("C:\\SAVE"), dos::kOk);
  lock.Release();
  EXPECT_FALSE(m.Exists("Save/SVELTIX.LCK"));
}

TEST_F(Lock, ADirectoryThatCannotHoldTheFileGivesItsError) {
  dos::DirectoryLock lock;
  EXPECT_EQ(lock.Take("C:\\NOSAVE"), dos::kPathNotFound);
  EXPECT_EQ(lock.Take("C:\\NOSAVE\\DEEPER"), dos::kPathNotFound);
  // A non-empty directory under the lock's name can be neither written as a file nor unlinked, so
  // Take has to fail; which error it gives is left open.
  m.MakeDir("Save/SVELTIX.LCK/x");  // the name taken by a directory
  EXPECT_EQ(lock.Take("C:\\SAVE").code != 0, true);
  EXPECT_FALSE(lock.Held());
}

TEST_F(Lock, AProgramStartedWhileItIsHeldDoesNotInheritIt) {
  dos::DirectoryLock lock;
  ASSERT_EQ(lock.Take("C:\\SAVE"), dos::kOk);
  // The eraser started by sveltix must not carry its parent's lock file.
  m.WriteFile("Prog/fds", "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$0.out\"\n");
  ASSERT_EQ(chmod(m.Host("Prog/fds").c_str(), 0755), 0);
  ASSERT_EQ(dos::RunProgram("C:\\PROG\\FDS", {}), dos::kOk);
  const auto open = m.ReadFile("Prog/fds.out");
  ASSERT_TRUE(open);
  // The script prints what each descriptor of its own shell points to, so an inherited lock file
  // would appear here by name.
  EXPECT_EQ(open->find("SVELTIX.LCK"), std::string::npos) << *open;
}

}  // namespace
