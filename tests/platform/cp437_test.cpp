/*
 * Checks the code page at two levels: single bytes against their glyphs in both directions, then
 * whole strings to UTF-8 and back. The levels differ on control codes, which have a picture as a
 * glyph but pass through text conversion as the same bytes. Strings that cannot be converted give
 * no result at all.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Cp437Glyph, KnownBytesShowTheirPcGlyphs) {
  struct Case {
    int byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},         {1, U'\u263A'},    {26, U'\u2192'},   {65, U'A'},        {127, U'\u2302'},
      {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB3, U'\u2502'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437::Glyph(static_cast<std::uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
  }
}

TEST(Cp437Glyph, EveryNonZeroByteHasItsOwnGlyphAndComesBack) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows a space, as byte 32 does; the space can come back as only
  // one of them.
  for (int b = 1; b < 256; ++b) {
    char32_t g = cp437::Glyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(g).second) << "glyph of byte " << b << " used twice";
    EXPECT_EQ(cp437::FromCodePoint(g), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b)))
        << "byte " << b;
  }
  EXPECT_EQ(cp437::FromCodePoint(U'\u20AC'), std::nullopt);  // euro sign: not in the code page
  EXPECT_EQ(cp437::FromCodePoint(U'\u00E9'), std::optional<std::uint8_t>(0x82));
}

TEST(Cp437Text, EncodesUpperHalfAsUtf8Glyphs) {
  EXPECT_EQ(cp437::ToUtf8("CAF\x90"), "CAF\xC3\x89");                                // É
  EXPECT_EQ(cp437::ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");  // ╔═╗
  // Byte 1 has the glyph U+263A, yet in text it stays byte 1, so line ends and other control codes
  // are not turned into pictures.
  EXPECT_EQ(cp437::ToUtf8(std::string("a\x01\r\n", 4)), std::string("a\x01\r\n", 4));
}

TEST(Cp437Text, EveryByteStringSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  auto back = cp437::FromUtf8(cp437::ToUtf8(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

TEST(Cp437Text, RejectsWhatHasNoByte) {
  const char* cases[] = {
      "\xE2\x82\xAC",       // euro sign
      "\xE2\x98\xBA",       // a control code's picture is a screen cell, not text
      "\x80",               // stray continuation byte
      "\xC3",               // truncated sequence
      "\xC0\xAF",           // overlong form of '/'
      "\xED\xA0\x80",       // surrogate
      "ok\xF0\x9F\x98\x80"  // emoji after good text
  };
  // One bad sequence refuses the whole string: the last case gives nullopt, not the "ok" before
  // the emoji.
  for (const char* c : cases) EXPECT_EQ(cp437::FromUtf8(c), std::nullopt) << c;
}

}  // namespace
