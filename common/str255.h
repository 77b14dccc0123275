// The text type of both programs: a text of at most 255 CP437 characters.
#pragma once

#include <cstddef>
#include <string>

namespace common {

// A text of at most 255 CP437 characters; longer results are cut.
using Str255 = std::string;
inline constexpr std::size_t kStr255 = 255;
inline Str255 Cut255(std::string text) {
  if (text.size() > kStr255) text.resize(kStr255);
  return text;
}

}  // namespace common
