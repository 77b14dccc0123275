// Purgr17 from the command line, without the screen (cli/options.h):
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
//   --uninstall N --yes [-- ARGS]   the application's own uninstaller
//                   (eraser/uninstaller.h) run in the prefix and waited for
//                   with Wine, then the removal of what it left; the result
//                   names what it took and left; with --dry-run the
//                   uninstaller that would run and the removal's dry run
//
// N is the installation's base number, the first column of --list. Each
// runs the screen's own steps (LoadInstallations, FindInstallation,
// BuildFileList, RemoveChosen; the dry run RemoveChosen's walk with nothing
// done, ForetellRemoval): the same record checks, the same moves with
// the same guarantees, the same lock; the screen's questions are answered
// by the command line (a move that fails is not tried again: the removal
// stops there, as Escape stops it). The steps' lines go to standard error;
// standard output gets the result, as text or with --json as one JSON
// document (eraser/report.h; docs/command-line.md gives its fields).
//
// Exit status: 0 done; 1 done, with something reported (an own uninstaller
// that failed or timed out, a line refused, an
// entry left in place, a folder kept, a record not deleted, a file that
// could not be moved, a registry file left as it was, a registry value
// changed since the installation or a registry key kept for what others
// put in it, the removal stopping there); 2 wrong use,
// or an N that the index does not hold, or --uninstall of one that names no
// uninstaller or one that may not run; 3 a configuration, language, index
// or record file that cannot be used, a busy save directory, a run-time
// failure; 4 Wine's server running on the prefix (before the removal, or
// when the removal stopped at a registry file for it); 5 A: not ready,
// write-protected, full or holding a file of that name (the removal stops
// there); 130 Ctrl-C.
#pragma once

#include <string>
#include <vector>

namespace eraser {

// The whole run from the command line's parameters (host bytes). Gives the
// exit status.
int EraserCommand(const std::vector<std::string>& args);

}  // namespace eraser
