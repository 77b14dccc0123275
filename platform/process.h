// Starting a program the way the programs' command interpreter would.
#pragma once

#include <string>
#include <vector>

#include "platform/dos.h"

namespace dos {

// Carries out "/C <program> [arguments]", the one form of the command
// interpreter the programs use. The program is a DOS path, resolved through
// the drive map as given, then with ".EXE" and ".COM" appended (letters
// without case). It is started directly with an argument vector (arguments
// split at blanks), never through a host shell; COMSPEC is passed along in
// the environment. Waits for the program to end and gives the terminal back.
// Errors: 2 (no such program), 3 (path), 15, 152, 5 (not executable),
// 1 (a command line that is not "/C ...").
DosError RunCommand(const std::string& commandLine);

// Starts the program at a DOS path (resolved as RunCommand resolves it) with
// the given arguments, each passed as one argument whatever it holds, waits
// for it and gives the terminal back. The path itself is one unit: blanks in
// it never split it.
DosError RunProgram(const std::string& programPath, const std::vector<std::string>& args);

}  // namespace dos
