// What both programs accept on their command lines.
#pragma once

#include <string>
#include <vector>

namespace common {

// The help switches: "/?", "/h" and "/H" exactly, and "--help" and "-h",
// which is what a user of a Linux terminal types first.
bool IsHelpSwitch(const std::string& parameter);

// Writes CP437 lines to standard output as UTF-8, each ended by a line feed
// (the help when standard output is a pipe or a file). Gives the exit
// status: 0, or 1 when the output could not be written.
int PrintLines(const std::vector<std::string>& lines);

}  // namespace common
