// Purgr17 /R: putting a removal back from A:. The removals whose manifests
// (formats/manifest.h) are in folders A:\INST<nnn> are offered in the menu
// (eraser/menu.h); the user chooses one and confirms with the yes letter,
// and everything the manifest names goes back, in this order:
//   1. the directories the removal removed are made again;
//   2. each file goes back to its original path with a move's guarantees
//      (copied, flushed, its size and CRC-32 checked against the manifest,
//      and only then the copy on A: deleted); a path that another file now
//      holds leaves the file on A: (message 86), and so does a file on A:
//      whose size or CRC-32 is not the recorded one (message 91);
//   3. the INI lines go back into their sections (formats/ini_lines.h), each
//      file replaced whole, and the copy of the file as it was is deleted;
//   4. what was taken out of Wine's registry files goes back into them
//      (eraser/registry.h, PutRegistryBack), no wineserver running;
//   5. the record files go back to the save directory under the numbers of
//      the installation's new base number, the next free one (NextFreeBase),
//      and its index line is appended to NOMEINST.DAT (message 87). A
//      manifest without E whose index line the index still holds (a removal
//      broken off, or one that left entries in place) keeps its base number
//      and line: its records go back to their own names, a record that the
//      removal rewrote in place giving way to the whole one from A:.
// The manifest is replaced after every step (the files' a batch at a time)
// and keeps only what is still on A: (and the lines it refused, as they
// stood); once nothing is left, it and the installation's folder go. After a
// kill, running the put-back again finishes it: the new base number is in
// the manifest (B) before the first record moves, an INI file whose lines
// are being put back is named with the CRC-32 it will have (P), and a file
// already back is known by its recorded size and CRC-32.
// A damaged or unsafe manifest line is shown with its line number and
// reason (message 85) and nothing is done for it; a manifest without a
// usable installation line is refused whole (message 95). No manifest on A:
// gives message 83. A before run that waits for its after run (TEMP.DAT in
// the save directory) stops the put-back before anything is done
// (message 90): the after run numbers its installation from the index's
// last line.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "eraser/state.h"

namespace eraser {

// The put-back, from a started program (messages, SaveDir and the screen
// geometry known): the menu of the removals on A:, then PutBack of the one
// chosen; ends like a pass. Gives 0.
int RunPutBack(State& st);

// A removal on A: that holds a manifest: its folder A:\INSTnnn and the
// manifest as read.
struct Found {
  Str255 folder;
  common::ManifestRead read;
};

// The folders A:\INSTnnn that hold a manifest, in the order of a search,
// each read with WatchedPlacesCheck of cfg.
std::vector<Found> FindManifests(const common::Config& cfg);

// What a put-back may write, from the settings as they are now (a diskette
// comes from anywhere: whoever wrote a line wrote its CRC-32 too). A line is
// taken only when it names
//   F     a file directly in a watched directory ([NomiFile]), a file below
//         a tree's root ([Alberi]), or one of the INI files;
//   D     a folder below a tree's root;
//   R     a file directly in the save directory;
//   S, P, I, H  one of the INI files (<[WinDir]>\<name>.ini of [NomiFile]);
//   G     one of the registry files of [Registro].
// Paths compare as DOS paths: component by component, letters a to z
// without case ("C:\WINDOWSX" is not inside "C:\WINDOWS"). A file or folder
// of a directory or a tree is refused in the save or program directory,
// which no tree holds, and when the deepest folder of its way that is there
// now lies outside its directory or tree, links followed. Below a shallow
// tree's root ([AlberiBassi]) it is refused, saying why, where it would land
// in what that tree never covers (common::TreeExclusions: the prefix, the
// other trees, the save and program directories, A:), by its DOS path or by
// the deepest folder of its way that is there, links followed; another tree
// that holds it takes it as its own.
common::ManifestCheck WatchedPlacesCheck(const common::Config& cfg);

// Reads the sections that say what is watched ([NomiFile], [Alberi],
// [WinDir] and [Registro]) for a put-back. False, with the report shown and
// ErrorStop set, when one is refused.
bool ReadWatchedPlaces(common::Support& sup);

// How a put-back ended.
enum class PutBackEnd {
  kDone,        // every step was tried; Journal holds what is still on A:
  kUnusable,    // the manifest has no usable installation line (message 95)
  kRunPending,  // a before run waits for its after run (message 90)
  kNotDone,     // the question was answered no
  kBusy,        // the save directory's lock was not taken
};

// The put-back of the chosen removal: its header and refused lines, the
// checks, the question (message 84; Unattended, the command has answered
// yes), then under the save directory's lock everything back as above.
// With kDone, Journal is left holding what stayed on A: (its B line the
// installation's new base number); the caller resets it.
PutBackEnd PutBack(State& st, const Found& chosen);

// The base number a put-back gives its installation: the number after the
// index's last line (its base + 3; 1 without a line), passed over by steps
// of 3 while taken(b) says that a record file of b, b + 1 or b + 2 is in the
// save directory already. Nothing when the last line holds no base number
// or the number would pass 997.
std::optional<int> NextFreeBase(const std::vector<Str255>& indexLines,
                                const std::function<bool(int)>& taken);

}  // namespace eraser
