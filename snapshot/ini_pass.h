// Snapshots of the configured INI files (WindowsDir\<name>.ini).
#pragma once

#include "snapshot/state.h"

namespace snapshot {

// For each INI name in order. Before run: copies the file to
// SaveDir\<name>.ExtText. After run, by the attribute byte of the file:
//   archive alone (32): copied to <name>.ExtText and compared in INI mode;
//     when its before copy is missing (the file did not exist at the before
//     run) it is neither copied nor compared, the not-present notice shown;
//   none (0): not written since the before run, its before copy is deleted
//     without a word;
//   anything else, or the file not found: nothing done, the before copy kept.
// Ends at the first clash (TargetExists).
void IniFilesPass(State& st);

}  // namespace snapshot
