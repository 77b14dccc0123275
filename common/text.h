// Small text and number routines on CP437 texts of at most 255 characters.
#pragma once

#include <cstdint>

#include "common/str255.h"

namespace common {

// ---- Numbers as text ------------------------------------------------------

// The four lower-case hexadecimal digits of the low 16 bits of value:
// 672 -> "02a0".
Str255 HexWord(std::int32_t value);

// value in decimal with "." between groups of three digits counted from the
// right (1234567 -> "1.234.567"), padded with blanks in front to width when
// width is positive and the text is shorter; the result is cut to 255
// characters. 64-bit: sizes and totals of 2 GiB and more keep their digits.
// A negative value keeps its "-" in front of the grouped digits.
Str255 GroupedNumber(std::int64_t value, std::int16_t width);

// ---- Counters ---------------------------------------------------------------

// counter - 1, or low when that is below low (a counter below low comes up
// to it). Never wraps round.
void DecClamp(std::int32_t& counter, std::int32_t low);
// counter + 1, or high when that is above high (a counter above high comes
// down to it). Never wraps round.
void IncClamp(std::int32_t& counter, std::int32_t high);

// ---- Texts ----------------------------------------------------------------

// The first n characters of text (the whole text when it is shorter, the
// empty text when n <= 0).
Str255 LeftPart(const Str255& text, std::int16_t n);

// True when text holds nothing but blanks and tabs (or nothing at all): a
// line that an editor may leave at the end of a file, or a name that names
// nothing.
bool IsBlankLine(const Str255& text);

// Same length and the same characters once a-z are folded to A-Z; nothing
// else is folded or trimmed.
bool SameText(const Str255& a, const Str255& b);

// A-Z folding of a single character (a-z only).
char UpCase(char c);

}  // namespace common
