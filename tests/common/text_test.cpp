/*
 * Pins the edges of small text and counter helpers: hex words, left cuts, dotted number groups,
 * steps that stop at a limit, and comparison without regard to case. Most tests walk a table of
 * inputs with their expected results and print the input when a row fails. The tests share no
 * state, so a row can be added without touching another test.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using common::GroupedNumber;
using common::HexWord;
using common::LeftPart;

TEST(HexWordTest, FourLowerCaseDigitsWithLeadingZeros) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {{0, "0000"}, {672, "02a0"}, {0xA1, "00a1"}, {0xBEEF, "beef"}, {65535, "ffff"}};
  for (const auto& c : cases) EXPECT_EQ(HexWord(c.value), c.text) << c.value;
}

TEST(LeftPartTest, CutsOnlyWhatIsLonger) {
  const std::string thirty(30, 'x');
  EXPECT_EQ(LeftPart(thirty, 30), thirty);
  EXPECT_EQ(LeftPart(thirty, 31), thirty);
  EXPECT_EQ(LeftPart(thirty, 29), std::string(29, 'x'));
  EXPECT_EQ(LeftPart(thirty, 0), "");
  // A negative count gives an empty string like zero; turned into an unsigned length, -5 would be
  // huge and keep the whole text.
  EXPECT_EQ(LeftPart(thirty, -5), "");
}

// The width counts the dots too: 123456 becomes the seven characters 123.456, so width 11 puts
// four blanks before it.
TEST(GroupedNumberTest, GroupsOfThreeFromTheRightPaddedToWidth) {
  const struct {
    std::int64_t value;
    std::int16_t width;
    const char* text;
  } cases[] = {
      {999, 10, "       999"},
      {1234567, 0, "1.234.567"},
      {123456, 11, "    123.456"},
      {1000, 0, "1.000"},
      {100, 0, "100"},
      {0, 10, "         0"},
      {123456, 3, "123.456"},  // already longer than width: no blanks
      {1234567, 9, "1.234.567"},
      // Sizes of 2 GiB and more keep every digit.
      {2147483648LL, 0, "2.147.483.648"},
      {5000000000LL, 14, " 5.000.000.000"},
      {-1234, 0, "-1.234"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GroupedNumber(c.value, c.width), c.text) << c.value << " " << c.width;
}

TEST(ClampTest, StepsAndStopsAtTheLimit) {
  std::int32_t counter = 5;
  common::IncClamp(counter, 6);
  EXPECT_EQ(counter, 6);
  common::IncClamp(counter, 6);
  EXPECT_EQ(counter, 6);
  counter = 1;
  common::DecClamp(counter, 1);
  EXPECT_EQ(counter, 1);
  counter = 3;
  common::DecClamp(counter, 1);
  EXPECT_EQ(counter, 2);
  // At the ends of the range the step must not wrap round.
  counter = INT32_MAX;
  common::IncClamp(counter, INT32_MAX);
  EXPECT_EQ(counter, INT32_MAX);
  counter = INT32_MIN;
  common::DecClamp(counter, INT32_MIN);
  EXPECT_EQ(counter, INT32_MIN);
}

// '[' (0x5B) and '{' (0x7B) differ by the same 0x20 bit as the two cases of a letter, so a fold
// that ignores that bit without first checking for a letter would wrongly match them.
TEST(SameTextTest, FoldsOnlyAsciiLettersAndTrimsNothing) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"italian", "ITALIAN", true},
      {"[SaveDir]", "[savedir]", true},
      {"", "", true},
      {"italian ", "italian", false},
      {"ital", "italian", false},
      {"\x85", "\xB7", false},  // accented letters are not folded
      {"a1_", "A1_", true},
      {"[", "{", false},
  };
  for (const auto& c : cases) EXPECT_EQ(common::SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
