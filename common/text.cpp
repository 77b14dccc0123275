/*
 * Stateless helpers that work on their arguments alone: texts come back as new values, while the
 * two clamps change the caller's counter in place.
 */
#include "common/text.h"

#include <string>

namespace common {

Str255 HexWord(std::int32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto word = static_cast<std::uint32_t>(value) & 0xFFFFu;
  Str255 out(4, '0');
  // Filled from the right, the lowest four bits first: 672 is 2a0 in hex, so 0, a and 2 are
  // written and the last round adds the leading 0.
  for (int i = 3, shift = 0; i >= 0; --i, shift += 4) {
    out[static_cast<std::size_t>(i)] = kDigits[(word >> shift) & 0xFu];
  }
  return out;
}

Str255 LeftPart(const Str255& text, std::int16_t n) {
  if (n <= 0) return {};
  const auto count = static_cast<std::size_t>(n);
  return text.size() < count ? text : text.substr(0, count);
}

Str255 GroupedNumber(std::int64_t value, std::int16_t width) {
  // The magnitude as unsigned, so that the lowest 64-bit value has one too.
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3 + 1);
  std::size_t taken = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    grouped.insert(grouped.begin(), *it);
    ++taken;
    // The second test keeps a dot from leading the number: 123456 gets one before 456 and none
    // before 123.
    if (taken % 3 == 0 && taken < digits.size()) grouped.insert(grouped.begin(), '.');
  }
  if (negative) grouped.insert(grouped.begin(), '-');
  // Padding comes after the sign, so the width counts it: -1234 at width 8 becomes two blanks and
  // -1.234.
  if (width > 0 && grouped.size() < static_cast<std::size_t>(width)) {
    grouped.insert(0, static_cast<std::size_t>(width) - grouped.size(), ' ');
  }
  return Cut255(grouped);
}

void DecClamp(std::int32_t& counter, std::int32_t low) {
  // Worked out in 64 bits so that the step never wraps round.
  const std::int64_t next = std::int64_t{counter} - 1;
  counter = static_cast<std::int32_t>(next < low ? low : next);
}

void IncClamp(std::int32_t& counter, std::int32_t high) {
  const std::int64_t next = std::int64_t{counter} + 1;
  counter = static_cast<std::int32_t>(next > high ? high : next);
}

bool IsBlankLine(const Str255& text) { return text.find_first_not_of(" \t") == std::string::npos; }

bool SameText(const Str255& a, const Str255& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // UpCase leaves bytes outside a-z alone, so accented CP437 letters match only byte for byte.
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  }
  return true;
}

char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace common
