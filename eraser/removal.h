// Removing an installation's files and records, and forgetting its records.
//
// Removal is BuildFileList in removal mode (browser.h): it moves each added
// file and each INI copy to the root of drive A: with MoveToDiskette and
// deletes the directory record files; the driver then calls DropFromIndex
// when the removal was not cancelled and left no recorded entry in place (a
// directory, or a file whose path is too long to be moved). Forgetting (the third closing letter)
// deletes only the directory result files and drops the index line; the
// added files stay where they are.
#pragma once

#include "eraser/state.h"

namespace eraser {

// Moves source to target with CopyFile (move, silent; with the verify flag on
// the copy is on the diskette before the source is deleted). A failure shows
// its error text (and message 75 for 101, a full diskette), then message 63:
// Escape gives false (cancelled), any other key tries the same move again.
// Unattended, nothing is asked (AskContinue): false at once.
// With makeFolders, the target's folders are made first, at every try (a
// diskette put in meanwhile has none).
bool MoveToDiskette(State& st, const Str255& source, const Str255& target,
                    bool makeFolders = false);

// Makes every folder of the path but its last component, from the drive's
// root down; a folder that is there already is passed over.
void MakeFolders(const Str255& path);

// Deletes a record file of the save directory; a file that cannot be deleted
// stays, with its error text shown, and the work goes on. True when deleted.
bool DeleteRecordFile(State& st, const Str255& path);

// The removal of the chosen installation (FindInstallation done), as the
// removal letter and the yes letter start it: under the save directory's
// lock, BuildFileList in removal mode, then DropFromIndex unless the removal
// was cancelled or left recorded entries in place. False, RemovalCancelled
// set and nothing done, when the lock was not taken.
bool RemoveChosen(State& st);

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

// Message 50 in red and one of the YesNoKeys. Yes: every directory result
// file SaveDir\stem.ResultExt that exists is named (message 29) and deleted,
// then DropFromIndex, under the save directory's lock (Escape at its notice:
// nothing changes). No: nothing changes. Other keys are ignored.
void ForgetRecords(State& st);

// The characters after the last backslash; the whole text without one.
Str255 FileNamePart(const Str255& path);

}  // namespace eraser
