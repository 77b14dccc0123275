// Removing an installation's files and records, foretelling a removal, and
// forgetting an installation's records.
//
// A removal is BuildFileList in removal mode (browser.h): the plan of the
// installation (plan.h) applied item by item through the state's mover
// (mover.h): each added file and INI copy moved to A: (moves.h; the root of
// A:, or A:\INST<b> with a manifest, journal.h; a tree's files a batch at a
// time), the registry's changes taken out of the live files (registry.h),
// the record files disposed of. RemoveChosen then calls DropFromIndex when
// the removal was not cancelled and left no recorded entry in place (a
// directory, a pipe or device, a file whose path is too long to be moved, a
// registry file that could not be used). ForetellRemoval is the same walk
// with the dry run's mover. Forgetting (the third closing letter) deletes
// only the result files of the installation's directories, trees and
// registry files, and its setup program's record, and drops the index line; the added files stay where they
// are.
#pragma once

#include "eraser/state.h"

namespace eraser {

// The removal of the chosen installation (FindInstallation done), as the
// removal letter and the yes letter start it: once no wineserver runs on the
// prefix (only when the installation changed Wine's registry,
// common/wine_server.h) and under the save directory's lock, BuildFileList
// in removal mode, then DropFromIndex unless the removal was cancelled or
// left recorded entries in place. False, RemovalCancelled set and nothing
// done, when the wait or the lock was given up.
bool RemoveChosen(State& st);

// What RemoveChosen would do, done with the dry run's mover (mover.h) and
// the command line's answers: the same walk, every decision the removal's
// own, and nothing changed on any disk. st.Added, st.Registry, the INI
// lines, RemovalCancelled, LeftInPlace and LastFailure then tell what the
// removal would come to; its lines are written nowhere. The lock and the
// wait for Wine's server are the removal's alone.
void ForetellRemoval(State& st);

// Rewrites SaveDir\NOMEINST.DAT without the chosen installation's line (its
// name under SameText and its base number ChosenBase): every other line is
// kept, in order, also one that carries the same name; blank lines at the
// end of the index are dropped. The new index is
// written to its own scratch file SaveDir\NOMEINST.$$$ (scratch.h), flushed
// and renamed over NOMEINST.DAT in one step; when no line remains, the index
// is deleted. The scratch file never remains, and TEMP.DAT (a pending
// installation name) is never touched. A failure leaves the index as it was
// and shows its error text; a missing index means there is nothing to drop.
void DropFromIndex(State& st);

// Message 50 in red and one of the YesNoKeys. Yes: every result file of the
// directories, trees and registry files (stem.ResultExt) and the setup
// program's record (formats/setup_record.h) that exists is
// named (message 29) and deleted, then DropFromIndex, under the save
// directory's lock (Escape at its notice: nothing changes). No: nothing
// changes. Other keys are ignored.
void ForgetRecords(State& st);


}  // namespace eraser
