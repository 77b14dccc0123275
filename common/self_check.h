// The executable's self-check: a CRC-32 of the program's own file, stamped
// into the file after linking (tools/stamp_crc, cmake/SelfCheck.cmake),
// compared at start.
//
// The program image holds one stamp block: a 16-byte marker, a state word
// (unstamped or stamped) and the CRC-32 of the whole file computed with the
// state word and the CRC read as zeros. The first occurrence of the marker
// counts.
#pragma once

#include <string>

#include "common/support.h"

namespace common {

enum class ImageState {
  kNoStamp,    // no stamp block in the file: not this program, or mangled
  kUnstamped,  // the block as the linker left it
  kIntact,     // stamped, and the file still has its checksum
  kChanged,    // stamped, and the file changed since
};

ImageState CheckImage(const std::string& image);

// Stamps an image in memory; false when it holds no stamp block. Stamping a
// stamped image again gives the same bytes.
bool StampImage(std::string& image);

// True when a program built with the stamp step requires it: an unstamped
// file then fails the check. Programs linked without the step accept one.
bool StampRequired();

// True when the program's file at ProgramDir\ProgramFileName, read through
// the DOS machine, is intact (or unstamped where no stamp is required).
// A file that cannot be read fails.
bool SelfCheckPasses(const Support& sup);

// Shows the bilingual warning in red (the file has changed, possibly a
// virus: reboot from a rescue disk and reinstall). The driver sets ErrorStop.
void ShowSelfCheckWarning(Support& sup);

}  // namespace common
