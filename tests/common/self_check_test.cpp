/*
 * Tests the image stamp at two levels: CheckImage and StampImage on byte strings in memory, then
 * SelfCheckPasses on a program file placed on the fixture's drive. Both work on the test
 * executable's own bytes, which start out unstamped, so a test has to stamp its copy before that
 * copy can count as intact. The last test reads the warning back from the screen's rows.
 */
#include "common/self_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/common_fixture.h"

namespace {

using common::ImageState;

// This test program's own file: it links the self-check, so it holds the
// stamp block as the linker left it.
std::string OwnImage() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StampTest, StampedImageChecksAndAnyChangeIsSeen) {
  std::string image = OwnImage();
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(common::CheckImage(image), ImageState::kUnstamped);
  ASSERT_TRUE(common::StampImage(image));
  EXPECT_EQ(common::CheckImage(image), ImageState::kIntact);

  // Stamping a second time must give the same bytes, so the result may not depend on the stamp
  // already in the block.
  std::string again = image;
  ASSERT_TRUE(common::StampImage(again));
  EXPECT_EQ(again, image);

  // One flipped bit in the first, middle or last byte must be noticed.
  const std::size_t places[] = {0, image.size() / 2, image.size() - 1};
  for (std::size_t at : places) {
    std::string changed = image;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_EQ(common::CheckImage(changed), ImageState::kChanged) << at;
  }
  std::string appended = image + "virus";
  EXPECT_EQ(common::CheckImage(appended), ImageState::kChanged);
}

TEST(StampTest, FileWithoutTheBlock) {
  std::string other(4096, 'x');
  EXPECT_EQ(common::CheckImage(other), ImageState::kNoStamp);
  EXPECT_FALSE(common::StampImage(other));
  EXPECT_EQ(common::CheckImage(""), ImageState::kNoStamp);
}

class SelfCheckTest : public test::CommonTest {};

TEST_F(SelfCheckTest, ReadsTheProgramFileThroughTheDrive) {
  std::string image = OwnImage();
  ASSERT_TRUE(common::StampImage(image));
  machine.WriteFile("SVELTIX/SVELTIX.EXE", image);
  EXPECT_TRUE(common::SelfCheckPasses(sup));

  // XOR with 0x40 alters the byte whatever it held, so the file is sure to differ from the stamped
  // one.
  image[image.size() / 3] = static_cast<char>(image[image.size() / 3] ^ 0x40);
  machine.WriteFile("SVELTIX/SVELTIX.EXE", image);
  EXPECT_FALSE(common::SelfCheckPasses(sup));

  machine.WriteFile("SVELTIX/SVELTIX.EXE", "not a program");
  EXPECT_FALSE(common::SelfCheckPasses(sup));

  // A name with no file behind it must fail, not pass as an unstamped program does.
  sup.config.ProgramFileName = "MISSING.EXE";
  EXPECT_FALSE(common::SelfCheckPasses(sup));
}

TEST_F(SelfCheckTest, UnstampedFilePassesOnlyWhereNoStampIsRequired) {
  // This test program is built without the stamp step.
  ASSERT_FALSE(common::StampRequired());
  machine.WriteFile("SVELTIX/SVELTIX.EXE", OwnImage());
  EXPECT_TRUE(common::SelfCheckPasses(sup));
}

TEST_F(SelfCheckTest, WarningInBothLanguagesInRed) {
  common::ShowSelfCheckWarning(sup);
  const std::vector<std::string> rows = Shown();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[0].find("virus"), std::string::npos);
  EXPECT_NE(rows[2].find("virus"), std::string::npos);
  EXPECT_NE(rows[1].find("reinstallare"), std::string::npos);
  EXPECT_NE(rows[3].find("reinstall"), std::string::npos);
  // Ten cells of attribute 04, red on black, from column 1 of row 1.
  EXPECT_EQ(test::ColourRuns(scr, 1, 1, 10), "04x10");
}

}  // namespace
