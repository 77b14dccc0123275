// Copying and moving one file through the process's 16384-byte buffer, with
// bilingual reports on the screen.
#pragma once

#include <cstdint>

#include "common/support.h"

namespace common {

inline constexpr std::int16_t kCopyOk = 255;
inline constexpr std::int16_t kCopyTargetExists = 254;
inline constexpr std::size_t kCopyBufferBytes = 16384;

// The eraser's form: returns 255 on success, 254 when the destination exists,
// 101 when a write failed (the partial destination is removed), otherwise
// the failure code (152 at once for a drive without a medium). Draws the
// progress bar (width 30). Language test by SameText.
std::int16_t CopyFile(Support& sup, const Str255& source, const Str255& destination, bool move,
                      const Str255& language, bool verbose);

// The snapshot program's form: always verbose, no bar, result 255 or 0,
// Italian only for the language text "italian" exactly.
void CopyFile(Support& sup, const Str255& source, const Str255& destination, bool move,
              const Str255& language, int& result);

}  // namespace common
