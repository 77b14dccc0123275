// sveltix from the command line, without the screen (cli/options.h):
//
//   sveltix --before NAME   the before run of an installation named NAME
//   sveltix --after         the after run of the installation that waits
//                           for it; it records, and ends (no eraser)
//
// Both run the very steps of the screen's runs (driver.h: LoadSettings,
// ReadRunSettings, BeginRun, RecordRun), the screen's dialog answered by
// the command line: the first use of a save directory without records goes
// on with it. The steps' lines go to standard error; standard output gets
// the installation's base number and name ("4<TAB>DrawPad 2.1"), or with
// --json the object {"run", "base", "name", "recorded"}.
//
// Exit status: 0 done; 1 an after run that found nothing new (nothing is
// recorded); 2 wrong use, or a run that does not fit the run state (--before
// while an after run is due, --after with none due); 3 a configuration,
// language or record file that cannot be used, a record file of the run in
// the way, a busy save directory, a run-time failure; 4 Wine still running
// on the prefix while [Registro] names its registry files; 130 Ctrl-C.
#pragma once

#include <string>
#include <vector>

namespace snapshot {

// The whole run from the command line's parameters (host bytes). Gives the
// exit status.
int SnapshotCommand(const std::vector<std::string>& args);

}  // namespace snapshot
