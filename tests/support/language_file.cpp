#include "tests/support/language_file.h"

#include "common/support.h"

namespace test {

std::string Msg(int n) { return "<" + std::to_string(n) + ">"; }

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string LanguageFile(const KeyLetters& keys) {
  std::vector<std::string> lines;
  for (int line = 1; line <= 85; ++line) {
    if (line == 8) {
      lines.push_back(keys.firstUse);
    } else if (line == 11) {
      lines.push_back(keys.yesNo);
    } else if (line == 37) {
      lines.push_back(keys.removal);
    } else if (line == 44) {
      lines.push_back(keys.final);
    } else {
      // File line L holds message L up to 7, then one, two, three and four
      // less past each key line.
      const int n = line <= 7 ? line : line <= 10 ? line - 1 : line <= 36 ? line - 2
                    : line <= 43 ? line - 3 : line - 4;
      lines.push_back(Msg(n));
    }
  }
  // The messages added after the layout: message n on line n + 4.
  for (int n = common::kFirstAddedMessage; n <= common::kLastMessage; ++n) lines.push_back(Msg(n));
  return Crlf(lines);
}

}  // namespace test
