// sveltix --setup: makes a Wine prefix ready for the programs, as they find
// it when they are installed outside it (common/config_values.h,
// kPrefixProgramDir), and as scripts/install-wine lays it out for the
// programs inside it; the script runs this same step. The step itself, and
// what it does in which order, is cli/prefix_setup.h (PreparePrefix).
//
// Each thing done or kept is one line of the result on standard output
// ("Drive A: is DIR", "Wrote FILE", "Keeping FILE"; with --json the object
// {"program_dir", "config", "config_written", "drive_a"}: host paths,
// drive_a the folder made for A: or null where the prefix maps A: already).
// Run again, it changes nothing.
//
// Exit status: 0 done; 2 the prefix is no Wine prefix, HOME is not set, or
// a host folder has no code page 437 form; 3 a folder, link or file could
// not be made.
#pragma once

#include "cli/options.h"
#include "common/support.h"

namespace snapshot {

int SetUpPrefix(common::Support& sup, const common::Options& options);

}  // namespace snapshot
