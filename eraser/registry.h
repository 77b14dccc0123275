// What an installation changed in Wine's registry files ([Registro]), as the
// list shows it and as the removal takes it out of the live files. The
// result files (<stem>.<b+2>) are regedit files read through
// formats/registry.h.
//
// In the list, after the total and the group of changed files, each
// registry file whose result is in the save directory has a group: a
// heading naming the file, then a line per key the installation added (its
// full path with the root key's name in front, shortened past 30 characters
// as file paths are, and its number of values) and a line per value it added
// to, or changed in, a key that was there (the key's path, "\" and the
// value's name, "@" for the default value; "added" or "changed"). A
// character with no code page 437 form is shown as the stand-in. A result
// that does not read is named with its line, listed with " *" and never
// acted on.
//
// The removal, for each such file: the live file in the prefix's root is
// read, the added keys and the added values are taken out and the changed
// values get their before values back (common::RemoveChanges); a key or
// value below an added key that the result does not list stays, with the
// keys above it, and is named; what was taken, as it stood, is written to
// A:\INST<b>\<stem>.REG as a regedit file (`wine regedit /S` puts it back
// by hand), and only then is the live file replaced whole, every other line
// kept byte for byte. A key or value that was no longer as the installation
// left it is taken all the same and named on the screen (the screen then
// waits for a key; the command line's run does not). No wineserver may
// run on the prefix meanwhile (it would write its own copy of the registry
// over the file): the removal waits for it before each live file is
// replaced. A live file that is missing, does not read or holds another
// root key, or that cannot be replaced, is named and left as it was; its
// result stays in the save directory and the installation in the index
// (LeftInPlace), so that nothing recorded is forgotten while it is there.
#pragma once

#include <vector>

#include "formats/manifest.h"
#include "eraser/state.h"

namespace eraser {

// True when the chosen installation has the result of a registry file in
// the save directory.
bool HasRegistryResults(const State& st);

// Where what a removal takes out of a registry file goes:
// A:\INST<ext(b)>\<stem>.REG. With a manifest ([Ripristino]) the file is
// named in it (G) before it is written, and a file there that the manifest
// names is written over; without one, a file there with other bytes is never
// written over (its error text and the question whether to go on).
Str255 RegistryTarget(const State& st, const common::WatchedDir& file);

// What the result of a registry file (in the save directory, resultPath)
// names, read whole: its fault when it does not read (the result is then
// never acted on), or when an added key of it was there before the
// installation (its before copy, <stem>.<b>, holds it).
RegistryResult ReadRegistryResult(const State& st, const common::WatchedDir& file,
                                  const Str255& resultPath);

// The list's group of one result: its heading, then its lines as above.
std::vector<Str255> RegistryLines(const State& st, const RegistryResult& result);

// The removal of one result as above; what became of it in result. A result
// that must stay in the save directory goes to keptResults (LeftInPlace set).
// False when the user stopped the removal (Escape at the diskette's
// question or at the wait for Wine's server): RemovalCancelled is then set.
bool TakeOutRegistryResult(State& st, RegistryResult& result, std::vector<Str255>& keptResults);

// What PutRegistryBack came to.
enum class RegistryBack { kBack, kLeft, kStopped };

// Puts back what a removal took out of a registry file (a G line of the
// manifest, formats/manifest.h): the regedit file at its place on A:, with the
// recorded size and CRC-32, goes into the live file of that name in the
// prefix's root (common::PutBackChanges: the keys made again, the values set
// as they stood when they were taken), the live file is replaced whole, and
// then the file on A: is deleted. Putting the same back twice changes
// nothing more, so a put-back killed after the live file was replaced is
// simply done again. kBack also when the file on A: is gone (a put-back
// killed after it deleted it); kLeft, with the reason on the screen, for a
// file on A: that is damaged or does not read, and a live file that is
// missing, does not read, holds another root key or cannot be replaced;
// kStopped for Escape at the wait for Wine's server.
RegistryBack PutRegistryBack(State& st, const common::ManifestEntry& entry);

// A registry text (UTF-16) as the screen shows it: code page 437, a
// character without a form there (or a control character) as dos::kStandIn.
Str255 ShownRegistryText(std::u16string_view text);

}  // namespace eraser
