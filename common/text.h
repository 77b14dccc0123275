// Small text and number routines.
#pragma once

#include <cstdint>

#include "common/support.h"

namespace common {

Str255 HexWord(std::int32_t value);                        // 672 -> "02a0"
Str255 LeftPart(const Str255& text, std::int16_t n);
Str255 GroupedNumber(std::int32_t value, std::int16_t width);  // 1234567 -> "1.234.567"
void DecClamp(std::int16_t& counter, std::int16_t low);
void IncClamp(std::int16_t& counter, std::int16_t high);

}  // namespace common
