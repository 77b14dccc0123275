// Small text and number routines.
#pragma once

#include <cstdint>

#include "common/config_values.h"

namespace common {

// The four lower-case hexadecimal digits of the low 16 bits of value:
// 672 -> "02a0".
Str255 HexWord(std::int32_t value);

// The first n characters of text (the whole text when it is shorter, the
// empty text when n <= 0).
Str255 LeftPart(const Str255& text, std::int16_t n);

// value in decimal with "." between groups of three digits counted from the
// right (1234567 -> "1.234.567"), padded with blanks in front to width when
// width is not 0 and the text is shorter. 64-bit: sizes and totals of 2 GiB
// and more keep their digits. A negative value keeps its "-" in front of the
// grouped digits.
Str255 GroupedNumber(std::int64_t value, std::int16_t width);

// True when text holds nothing but blanks and tabs (or nothing at all): a
// line that an editor may leave at the end of a file.
bool IsBlankLine(const Str255& text);

// counter - 1, not below low.
void DecClamp(std::int32_t& counter, std::int32_t low);
// counter + 1, not above high.
void IncClamp(std::int32_t& counter, std::int32_t high);

// Same length and the same characters once a-z are folded to A-Z; nothing
// else is folded or trimmed.
bool SameText(const Str255& a, const Str255& b);

// A-Z folding of a single character (a-z only).
char UpCase(char c);

}  // namespace common
