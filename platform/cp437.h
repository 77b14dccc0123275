// Code page 437 both ways: host names are UTF-8, DOS names single CP437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cp437 {

// The Unicode code point that CP437 byte b stands for on screen (the glyphs
// of codes 1-31 and 127 included; 0 is a blank).
char32_t Glyph(std::uint8_t b);

// The CP437 byte of a code point, when it has one (ASCII 32-126 as itself,
// the other glyphs back to their byte).
std::optional<std::uint8_t> FromCodePoint(char32_t cp);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// CP437 text to UTF-8 (bytes 0-127 as ASCII, the rest as their glyphs).
std::string ToUtf8(const std::string& dosText);

// The code point of the UTF-8 sequence that starts at text[at], and its
// length in bytes; 0 when no well-formed sequence starts there (a stray
// continuation byte, a cut or overlong sequence, a surrogate).
std::size_t DecodeUtf8(const std::string& text, std::size_t at, char32_t& cp);

// The CP437 byte that a host character stands for in a name or a text: ASCII
// as itself, other code points only when they are a glyph of the upper half
// (the pictures of the control codes stand for a screen cell, not a byte).
std::optional<std::uint8_t> TextByteOf(char32_t cp);

// UTF-8 text to CP437; nothing when a character has no CP437 form or the
// UTF-8 is malformed.
std::optional<std::string> FromUtf8(const std::string& utf8);

}  // namespace cp437
