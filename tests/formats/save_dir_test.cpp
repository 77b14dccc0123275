/*
 * Table-driven checks of both directions between an installation's number and its text: a number
 * to its three-digit extension, and a line of text back to a base number or nothing.
 */
#include "formats/save_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using common::BaseNumberOf;

TEST(ExtensionText, ThreeDigits) {
  struct Case {
    std::int16_t n;
    const char* text;
  };
  for (Case c : {Case{1, "001"}, Case{9, "009"}, Case{10, "010"}, Case{42, "042"},
                 Case{99, "099"}, Case{100, "100"}, Case{517, "517"}, Case{999, "999"}}) {
    EXPECT_EQ(common::ExtensionText(c.n), c.text) << "n = " << c.n;
  }
}

// Installations own three numbers each: only 1, 4, 7, ... name one.
TEST(IndexLines, BaseNumbersAre1And4And7UpTo997) {
  // Accepted numbers have the form 3k+1, so 995 = 3*331+2 is refused, while 1000 = 3*333+1 fails
  // only on the upper limit of 997. Leading spaces and zeros are allowed; signs and trailing
  // characters, even a space, are not.
  const struct { const char* text; std::optional<int> base; } cases[] = {
      {"1", 1},          {"4", 4},           {"  10", 10},       {"997", 997},
      {"0004", 4},       {"007", 7},
      {"2", std::nullopt}, {"3", std::nullopt}, {"5", std::nullopt}, {"995", std::nullopt},
      {"0", std::nullopt}, {"998", std::nullopt}, {"1000", std::nullopt},
      {"999999999999", std::nullopt}, {"0002", std::nullopt},
      {"", std::nullopt},  {"  ", std::nullopt},  {"4x", std::nullopt},
      {"-1", std::nullopt}, {"-2", std::nullopt}, {"+4", std::nullopt}, {"4 ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(BaseNumberOf(c.text), c.base) << '"' << c.text << '"';
}

}  // namespace
