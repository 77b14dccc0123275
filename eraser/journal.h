// The removal's side of a put-back: with [Ripristino] "si" the removal keeps
// a manifest (formats/manifest.h) in the installation's folder on A:
// (A:\INST<ext(b)>) and puts everything it takes there; with [RigheIni]
// "togli" it also takes the lines that the installation added out of the
// live INI files (formats/ini_lines.h).
//
// The manifest is written before the first file moves; each further step
// appends its line first (a file's line is in it before the file moves), and
// it is written whole again at the end (CompactJournal, EndJournal), so that
// after a kill at any point the manifest and the disk together say what has
// moved, and a second removal (or a put-back) finishes the work. A step
// done again names its thing once (common::AddManifestEntry).
//
// Without [Ripristino] "si" every call here does what the removal always did:
// added files and INI copies go to the root of A:, record files are deleted.
#pragma once

#include "formats/manifest.h"
#include "eraser/state.h"
#include "platform/tree_walk.h"

namespace eraser {

class MoveBatch;

// Starts the manifest of the chosen installation when KeepManifest: makes
// the folder, takes up a manifest of the same installation that a broken-off
// removal left there (after clearing the scratch files a kill left in the
// folder), or writes a new one. A folder that holds another installation's
// manifest (or one that cannot be used) gets message 89 and the folder and
// stops the removal. A diskette that cannot be written gets the error text
// and message 63: Escape stops (false), any other key tries again.
bool BeginJournal(State& st);

// Where an added file of a watched directory goes: A:\INST<b>\<stem>\<name>
// with [Ripristino] "si" (a manifest), a:\<name> without.
Str255 FlatTarget(const State& st, const common::WatchedDir& dir, const Str255& name);
// Before a file moves to a place on A: other than its own (PlacesOnA):
// says so, and where it goes.
void ShowOtherPlace(State& st, const Str255& natural, const Str255& place);

// Where a record file of the save directory goes: A:\INST<b>\<name> with a
// manifest, a:\<name> without.
Str255 RecordTarget(const State& st, const Str255& path);

// Moves a file to A: (MoveToDiskette); with a manifest, its line (kind F or
// R, size and CRC-32 of the source) is in the manifest before the file moves
// and the target's folders are made. With batch (a manifest only), the move
// is one of the batch's (MoveBatch::Move, its item counted as moved when the
// batch is finished) and its line is made durable by the batch's first flush
// of A:. False when the user cancelled.
// A file already whole at its target on A: (its size and CRC-32 those of the
// source) was moved but for its source's deletion, by a removal killed
// there: it is named and its source deleted. A record file whose place the
// manifest names with a whole copy there is the part of that record that an
// earlier removal kept in the save directory: it is deleted. With held, the
// source is that entry (tree_walk.h), read and deleted by descriptor. With
// batch, the move is one of that batch's (its line appended to the manifest
// before the copy); item is the move's place in the list.
bool MoveAway(State& st, const Str255& source, const Str255& target, common::ManifestKind kind,
              const dos::HeldEntry* held = nullptr, MoveBatch* batch = nullptr,
              std::size_t item = static_cast<std::size_t>(-1));

// The whole record file that a removal keeps in the save
// directory for the entries it leaves in place goes to A: as a copy (R),
// before the caller rewrites it; once there, it is not copied again. True
// without a manifest; false when a copy was cancelled.
bool KeepRecordCopy(State& st, const Str255& path);

// Writes the manifest whole, its appended lines folded in; a removal that
// was cancelled first drops the lines of files still at their sources and
// not on A: (a batch that stopped). Done before the index is rewritten.
void CompactJournal(State& st);

// After the removal: the manifest gets its E line when the index no longer
// holds the installation's line, and is written whole (CompactJournal); it
// is let go either way.
void EndJournal(State& st);

// A record file of the save directory: with a manifest moved to A: (R),
// without it deleted as before. False when a move was cancelled.
bool DisposeRecordFile(State& st, const Str255& path);

// A directory that the removal took away: named in the manifest (D) before
// it is removed. Gives the removal's result (RemoveDirectory); without a
// manifest it only removes. With held, the directory removed is that entry
// (tree_walk.h), by descriptor.
dos::DosError RemoveRecordedDirectory(State& st, const Str255& path,
                                      const dos::HeldEntry* held = nullptr);

// A symbolic link that the installation added goes itself (never what it
// leads to): with a manifest, its L line (what it leads to) is there first,
// so that the put-back makes it again. Then st.Added[item] counts it as
// removed; a link that cannot be removed is named and stays, recorded
// (kLeft). False when the manifest could not be written (cancelled).
bool TakeLinkAway(State& st, const Str255& path, const dos::HeldEntry& held, std::size_t item);

// With TakeIniLinesOut: for each INI name whose marked copy (b+2) is in the
// save directory, the lines it marks are taken out of WindowsDir\<name>.ini
// (message 94 and the file, then each line kept because it was changed
// since, message 88). Before the file is replaced, its lines are in the
// manifest and the file as it was is copied to A: beside the INI copies
// (A:\INST<b>\<name>.INI, or a:\<name>.INI without a manifest). A file taken
// out of already (its CRC-32 no longer the one the manifest recorded for
// it) is left alone. False when a copy to A: was cancelled.
bool TakeIniLinesOut(State& st);

// Writes the manifest (with the retry question of a failed move). False
// when the user cancelled.
bool SaveJournal(State& st);

// The manifest's path in a folder on A:.
Str255 ManifestPath(const Str255& folder);

// Deletes every copy or replace scratch file below a folder on A: that a
// killed run left there.
void ClearFolderScratch(const Str255& folder, Mover& mover = DiskMover::Instance());

}  // namespace eraser
