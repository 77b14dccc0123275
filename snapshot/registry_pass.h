// Snapshots of the Wine prefix's registry files ([Registro]): a copy of
// each file into the save directory and, in an after run, the comparison of
// the two copies (formats/registry.h).
//
// For a file with stem S and the run's InstallationNumber N (the before
// run's base number b, or b + 1 in an after run):
//   before run: the file copied to S.ext(b);
//   after run:  copied to S.ext(b + 1) and compared with S.ext(b) into the
//               result S.ext(b + 2), a regedit file of the keys the
//               installation added, the values it added to keys that were
//               there and the values it changed (with their before values).
//               Both copies are deleted once the run is recorded
//               (SpentFiles); the result is written only when it names
//               something.
// Wine's own volatile keys and the prefixes of [IgnoraChiavi] never count.
// Nothing in the prefix is written.
#pragma once

#include "snapshot/state.h"

namespace snapshot {

// For each registry file in order: its copy (TargetRefused first; a clash
// ends the pass), message 19 and, in an after run, the
// comparison. A change found sets SomethingNew. A file missing from the
// prefix, or a before copy missing from the save directory, gives the
// "(file ... is not there)" notice (in Italian "non presente"); a file that does not read as a registry
// file gets a report naming it and the line, its copies are deleted, and
// the pass goes on with the next file.
void RegistryPass(State& st);

}  // namespace snapshot
