/*
 * Compares a parameter, letter case included, with five fixed spellings of the help switch.
 */
#include "common/command_line.h"

namespace common {

bool IsHelpSwitch(const std::string& parameter) {
  return parameter == "/?" || parameter == "/h" || parameter == "/H" || parameter == "--help" ||
         parameter == "-h";
}

}  // namespace common
