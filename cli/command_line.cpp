/*
 * Matches help switches by exact spelling, and turns CP437 lines into UTF-8 for standard output.
 */
#include "cli/command_line.h"

#include <cstdio>

#include "platform/cp437.h"

namespace common {

bool IsHelpSwitch(const std::string& parameter) {
  return parameter == "/?" || parameter == "/h" || parameter == "/H" || parameter == "--help" ||
         parameter == "-h";
}

int PrintLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string text = cp437::ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // Flushing first brings out a write error still hidden in the buffer.
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

}  // namespace common
