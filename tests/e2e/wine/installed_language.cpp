/*
 * Reads a message file into numbered UTF-8 texts and four strings of key letters, then cuts a
 * message down to a piece a test can look for on the screen. Load fills the structure once, and
 * Shown works on that copy without reading the file again.
 */
#include "tests/e2e/wine/installed_language.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/host_file.h"

namespace wine {

Language Language::Load(const std::filesystem::path& mesFile) {
  std::vector<std::string> lines;
  std::stringstream in(test::ReadHostFile(mesFile));
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l.substr(0, 255));
  }
  // Padding to 85 lines keeps the fixed indexes below valid for a short file, whose absent lines
  // then read as empty.
  lines.resize(std::max<std::size_t>(lines.size(), 85));
  Language lang;
  for (int n = 1;; ++n) {
    const int line = n <= 7 ? n : n <= 9 ? n + 1 : n <= 34 ? n + 2 : n <= 40 ? n + 3 : n + 4;
    if (line > static_cast<int>(lines.size())) break;
    lang.messages[n] = cp437::ToUtf8(lines[static_cast<std::size_t>(line - 1)]);
  }
  lang.firstUseKeys = lines[7];
  lang.yesNoKeys = lines[10];
  lang.removalKeys = lines[36];
  lang.finalKeys = lines[43];
  return lang;
}

std::string Language::Shown(int n) const {
  auto it = messages.find(n);
  if (it == messages.end()) return "";
  std::string m = it->second;
  auto first = m.find_first_not_of(' ');
  m = first == std::string::npos ? "" : m.substr(first);
  m = m.substr(0, 45);
  // For an empty m, find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is empty.
  return m.substr(0, m.find_last_not_of(' ') + 1);
}

}  // namespace wine
