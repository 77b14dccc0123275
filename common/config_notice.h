// A refusal of UNINSTAL.INI shown on the screen.
#pragma once

#include "common/config_values.h"
#include "common/support.h"

namespace common {

// Writes the fault's lines (NoticeLines) in red, each on a line of its own,
// where the cursor stands.
void ShowConfigFault(Support& sup, const ConfigFault& fault);

}  // namespace common
