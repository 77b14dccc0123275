// The snapshot program's driver: start-up, command line and help, the main
// loop of before and after runs, the name dialog, the start of the eraser,
// and the exit handler through which every end passes.
//
// The run state lives in UNINSTAL.INI, [RichiestaNome]: "chiesto" means the
// next run is an after run. A before run leads, after a key, into the after
// run of the same installation; an after run starts the eraser and ends the
// invocation.
#pragma once

#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/screen.h"
#include "snapshot/state.h"

namespace snapshot {

// The whole program: builds the state, runs start-up and the main loop,
// catches a run-time failure once and runs ExitHandler with the end's code.
// Always returns 0.
int SnapshotMain(screen::Screen& scr, const std::vector<std::string>& parameters);

// The start-up steps up to and including the command line: the frame,
// LoadSettings, the banner, ReadRunSettings, CheckParameters. True when the
// main loop is to follow, once the scratch files that a killed run left
// have been cleared (scratch.h); false for an end (exit code 0, ErrorStop
// telling whether it was a refusal).
bool StartUp(State& st);

// The program directory, the self-check, the offer to set up a prefix that
// has no configuration (cli/prefix_setup.h), UNINSTAL.INI's presence and the
// language with its messages. False (ErrorStop set) when one refuses.
bool LoadSettings(State& st);

// [WinDir], [SaveDir], [NomiFile] and [Alberi]. False (ErrorStop set) when
// one is missing or refused.
bool ReadRunSettings(State& st);

// "/?", "/h", "/H": the help; any other parameter: the bilingual parameter
// error; no parameter: nothing.
void CheckParameters(State& st);

// The lines of ProgramDir\<Language>.hel, or the five built-in lines when it
// is missing; a failing read raises.
std::vector<Str255> HelpLines(State& st);
// Writes the help lines.
void ShowHelp(State& st);
// The help without the screen, for standard output that is not a terminal:
// the language is read from UNINSTAL.INI (nothing is written anywhere else),
// the lines go out as UTF-8. The built-in lines when the configuration or
// the help file cannot be read. Gives the exit status (0, or 1 when standard
// output could not be written).
int PrintHelp();

// The turns of the main loop. Returns the exit code of the end: 0 (ErrorStop
// telling whether it was a refusal), or 255 after the eraser has run.
int MainLoop(State& st);

// Reads [RichiestaNome] into AfterRun.
void ReadRunState(State& st);

// The end of a before run with [Installatore] "si": the path of a setup
// program may be typed (Enter alone goes on as a key does); it runs in the
// prefix and is waited for, with Wine. True when it ran, however it ended:
// the after run then follows without a key. A second Ctrl-C sets ErrorStop.
bool RunTypedSetup(State& st);

// For an after run: the pending name from TEMP.DAT into InstallationName,
// and the base number that its before run kept there into
// PendingBaseNumber. Without TEMP.DAT, message 17 and the save directory,
// and false: the after run cannot be done; false too, with a line naming
// TEMP.DAT and its second line, when that line is not a base number.
bool TakePendingName(State& st);

// An after run whose TEMP.DAT is gone gives way to a fresh before run:
// [RichiestaNome] becomes "nonchiesto" (AfterRun false).
void StartFreshBeforeRun(State& st);

// The run whose dialog was answered (InstallationName set): takes the save
// directory's lock and reads the run state again under it (see NameDialog);
// in a before run the name then goes to TEMP.DAT. False (ErrorStop set) when
// it stops.
bool BeginRun(State& st);

// How a run ended: a step refused (ErrorStop), a record file that the run
// had to create was there already (TargetClash), or done.
enum class RunEnd { kStopped, kClash, kDone };

// The run itself, after BeginRun: the installation's number again, the save
// directory, the archive attributes (before run), the directories', trees'
// and INI files' passes, and in an after run that found something new the
// index line (InstallationNumber then the base number) and TEMP.DAT's end;
// then [RichiestaNome] and the lock given back. A step that refuses ends it
// at once (kStopped).
RunEnd RecordRun(State& st);

// Shows the installation's ordinal and asks for its name (before run, kept
// in TEMP.DAT) or confirms the pending one (after run). Once answered it
// takes the save directory's lock for the run (SaveDirLock, given back by the
// main loop when the run's writes are done) and reads the run state again:
// when another program did a run meanwhile, it says so and stops before
// writing. Escape, the first-use prompt's stop key, Escape at the lock's
// notice, a run state changed meanwhile, or a refused number set ErrorStop.
void NameDialog(State& st);

// Run once at every end; gives the save directory's lock back first. 255
// ends silently; 0 shows message 33 and the
// address line after a refusal, otherwise message 33 (after a clash) or 25,
// then waits for a key; any other code gets the failure report, no wait.
void ExitHandler(State& st, int exitCode, common::FailureAddress address);

}  // namespace snapshot
