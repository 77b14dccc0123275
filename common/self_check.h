// The executable's self-check: a CRC-32 of the program's own file, stamped
// into the file after linking, compared at start.
#pragma once

#include "common/support.h"

namespace common {

// True when the program's file at ProgramDir\ProgramFileName still carries
// the checksum it was stamped with.
bool SelfCheckPasses(const Support& sup);

// Shows the bilingual warning (reboot from a rescue disk and reinstall).
void ShowSelfCheckWarning(Support& sup);

}  // namespace common
