// Snapshots of the watched directories: clearing their archive attributes
// (before run), listing their ordinary files into the save directory, and the
// refusal to overwrite a record file that a pass is about to create.
#pragma once

#include "snapshot/state.h"

namespace snapshot {

// Before run only (does nothing in an after run): clears the archive bit of
// every entry of every watched directory except plain directories, "." and
// "..", writing one dot per search step after the first. Codes 0, 2, 18 and
// 162 are passed over; any other DOS code ends the program with that code.
void ClearArchiveAttributes(State& st);

// Creates (or replaces) the listing at listingPath with the bare names of the
// ordinary files of the directory (pattern directory + "\*.*", mask 32), one
// per line in search order. One trailing blank of the directory text is
// dropped first. A failure to create or write the listing ends the program.
void WriteListing(const Str255& directory, const Str255& listingPath);

// For each watched directory in order: lists it into stem.ExtText and, in an
// after run, compares it with its before listing. Ends at the first clash.
void DirectoriesPass(State& st);

// True when an entry of that path exists; then the clash report is shown and
// TargetClash is set.
bool TargetExists(State& st, const Str255& path);

// The passes' test before they create a record file: when LeftoversAreOwn,
// an existing file of that path is deleted (it is replaced); TargetExists
// then tells whether anything still stands in the way.
bool TargetRefused(State& st, const Str255& path);

}  // namespace snapshot
