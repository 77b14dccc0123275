// What both programs accept on their command lines.
#pragma once

#include <string>

namespace common {

// The help switches: "/?", "/h" and "/H" exactly, and "--help" and "-h",
// which is what a user of a Linux terminal types first.
bool IsHelpSwitch(const std::string& parameter);

}  // namespace common
