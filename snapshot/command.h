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
// --json the object {"run", "base", "name", "recorded"}, and for an after
// run "relinked": the trees whose root's link leads elsewhere than at the
// before run, which the steps' lines name too (RunJson).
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

struct State;

// The whole run from the command line's parameters (host bytes). Gives the
// exit status.
int SnapshotCommand(const std::vector<std::string>& args);

// The JSON result of a run whose steps are done: base is the base number
// (0 when nothing was recorded). An after run's "relinked" holds one object
// per State::RelinkedTrees, {"tree", "before", "now"}, each place a DOS path
// in UTF-8 or null for no link.
std::string RunJson(const State& st, bool afterRun, bool recorded, int base);

}  // namespace snapshot
