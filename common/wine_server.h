// The wait for Wine's server, before either program reads or writes the
// prefix's registry files: the files are complete, and a change to them
// lasts, only when no wineserver runs on the prefix.
#pragma once

#include "common/support.h"

namespace common {

// While a wineserver runs on the prefix (dos::Prefix()), shows in red, in
// Italian and in English, that Wine is still running on this prefix and
// that its programs must be closed or "wineserver -w" waited for, and waits
// for a key: any key looks again, Escape gives false.
// True, without a word, when no server runs (at once or after a key).
// Unattended, the notice without its key and false at once.
bool WaitForWineServer(Support& sup);

}  // namespace common
