// The eraser program: start-up, command line, help, banner, the main loop
// that runs the menu, the browser and the removal once per chosen
// installation, the closing question, and the ends.
//
// Every end passes through common::ExitHandler exactly once: a normal end
// (exit code 0), the quit letter (255), Ctrl-Break (255), or a run-time
// failure (a RunError's code, 203 for exhausted memory). The process always
// ends with exit code 0.
#pragma once

#include <string>
#include <vector>

#include "eraser/state.h"
#include "platform/screen.h"

namespace eraser {

// The program. args are the command-line parameters (without the program's
// own name): none, "/?", "/h", "/H", or the save directory.
void EraserMain(screen::Screen& scr, const std::vector<std::string>& args);

// Start-up up to StartPrompt (with the offer to set up a prefix that has no
// configuration, cli/prefix_setup.h, before UNINSTAL.INI is required), the clearing of scratch files that a killed
// run left (scratch.h), then the main loop. Gives the exit code that
// the end carries (0, or 255 for the quit letter); failures raise.
int RunEraser(State& st, const std::vector<std::string>& args);

// The main loop alone, from a started program (messages, SaveDir and the
// screen geometry known): one pass per chosen installation. A removal holds
// the save directory's lock for its moves and the index rewrite; Escape at
// the lock's notice leaves it undone. Gives 0 when a
// step ended the program, 255 for the quit letter.
int RunPasses(State& st);

// The command line: help, the two forms of the parameter error (ErrorStop
// set), or the save directory (SaveDirFromCommandLine).
void CheckEraserParameters(State& st, const std::vector<std::string>& args);

// The help lines: the twelve of the syntax, the put-back switch /R, then
// the command line's options and exit statuses.
std::vector<Str255> EraserHelpLines();
// The help's own twelve lines; with an empty line and the two of /R, the
// lines that the screen shows where they fit.
inline constexpr std::size_t kHelpLines = 12;
inline constexpr std::size_t kScreenHelpLines = 15;
// Writes the twelve help lines, then, where the window has room for them
// below with the exit handler's line, the rest of the screen's lines and a
// line that tells how to print them all; sets ErrorStop.
void ShowEraserHelp(State& st);
// True when the command line asks for the help (one help switch).
bool HelpAsked(const std::vector<std::string>& args);
// The help lines to standard output as UTF-8, for an output that is not a
// terminal. Gives the exit status (0, or 1 when it could not be written).
int PrintEraserHelp();

// Message 34 and one key; Escape sets ErrorStop.
void StartPrompt(State& st);

// Message 41 at (4, R - 2) and keys until one of the FinalKeys: gives 1
// (another installation), 2 (quit) or 3 (forget the records).
int ClosingQuestion(State& st);

}  // namespace eraser
