// Purgr17 from the command line, without the screen (common/options.h):
//
//   --list          the recorded installations, one a line:
//                   base number, name, files, bytes (tab between)
//   --show N        what installation N added: files with their sizes,
//                   folders, other entries, changed files, INI copies,
//                   INI lines, registry keys and values, the total
//   --dry-run N     what its removal would do, changing nothing: the moves
//                   to A:, the folders and records it would remove, what it
//                   would take out of the registry, what it would leave,
//                   the total and the 1.44 MB diskettes needed
//   --remove N --yes   the removal itself
//
// N is the installation's base number, the first column of --list. Each
// runs the screen's own steps (LoadInstallations, FindInstallation,
// BuildFileList, RemoveChosen; the dry run RemoveChosen's walk with nothing
// done, ForetellRemoval): the same record checks, the same moves with
// the same guarantees, the same lock; the screen's questions are answered
// by the command line (a move that fails is not tried again: the removal
// stops there, as Escape stops it). The steps' lines go to standard error;
// standard output gets the result, as text or with --json as one JSON
// document (the README gives its fields).
//
// Exit status: 0 done; 1 done, with something reported (a line refused, an
// entry left in place, a folder kept, a record not deleted, a file that
// could not be moved, a registry file left as it was, a registry value
// changed since the installation or a registry key kept for what others
// put in it, the removal stopping there); 2 wrong use,
// or an N that the index does not hold; 3 a configuration, language, index
// or record file that cannot be used, a busy save directory, a run-time
// failure; 4 Wine's server running on the prefix (before the removal, or
// when the removal stopped at a registry file for it); 5 A: not ready,
// write-protected, full or holding a file of that name (the removal stops
// there); 130 Ctrl-C.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eraser/state.h"

namespace eraser {

// The whole run from the command line's parameters (host bytes). Gives the
// exit status.
int EraserCommand(const std::vector<std::string>& args);

// What a result reports: what an installation added (--show), what its
// removal would do (--dry-run), what the removal did (--remove).
enum class Report { kShow, kDryRun, kRemove };

// The registry's lines of a text result, from st.Registry (one
// installation's walk, BuildFileList; a dry run's is ForetellRemoval's):
// per registry file a heading line (--show: registry-file, the file's name
// in the prefix's root, its result in the save directory and "unreadable"
// when that does not read; --remove: registry-taken with the name and the
// file on A:, registry-nothing-left, registry-left with the name, the reason
// and the result, or registry-stopped; --dry-run the same outcomes foretold:
// registry-take, registry-nothing-left, registry-leave, registry-stop), then
// the changes that it names, that would be taken or that were taken as they
// stood:
//   registry-key      number of values, key (root key's name in front)
//   registry-value    key, value name ("@": the default value), data
//   registry-changed  key, value name, data, the before value's data
// (data as a regedit file writes it), and registry-changed-since
// lines (a key, or key\name, no longer as the installation left it) and
// registry-kept lines (a key or key\name below or in an added key that the
// result does not list: kept, with the keys above it).
std::string RegistryText(const State& st, Report report);

// A 1.44 MB diskette: 2847 clusters of 512 bytes for files.
inline constexpr std::uint64_t kDisketteClusterBytes = 512;
inline constexpr std::uint64_t kDisketteBytes = 2847 * kDisketteClusterBytes;

// How many diskettes the files of these sizes fill when they are moved in
// this order, each taking whole clusters, a file going to the next diskette
// when it does not fit on the current one (a file larger than a diskette
// counts for as many as it would fill). 0 for no file.
int DiskettesFor(const std::vector<std::uint64_t>& sizes);

}  // namespace eraser
