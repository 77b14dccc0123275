/*
 * Builds the names and paths used in a save directory and on A:, and checks the base numbers that
 * go into them. Paths are plain string joins: RecordPath goes through RecordName and
 * ExtensionText, while IndexLineBase cuts out the number text for BaseNumberOf. Nothing here
 * touches the disk or keeps state.
 */
#include "formats/save_dir.h"

namespace common {
namespace {

// A DOS path is at most this long; a longer one is cut.
constexpr std::size_t kMaxPath = 255;

std::string InSaveDir(std::string_view saveDir, std::string_view name) {
  std::string path(saveDir);
  path += '\\';
  path += name;
  return path;
}

}  // namespace

std::string IndexPath(std::string_view saveDir) { return InSaveDir(saveDir, kIndexName); }

std::string TempPath(std::string_view saveDir) { return InSaveDir(saveDir, kTempName); }

std::string BaseNumbersText() {
  return "1, 4, 7, ... " + std::to_string(kHighestBaseNumber);
}

std::optional<int> BaseNumberOf(std::string_view numberText) {
  std::size_t i = numberText.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  int value = 0;
  for (; i < numberText.size(); ++i) {
    const char c = numberText[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Testing the limit after each digit keeps value small, so a long run of digits cannot
    // overflow the int.
    if (value > kHighestBaseNumber) return std::nullopt;
  }
  if (value < 1 || value % 3 != 1) return std::nullopt;
  return value;
}

std::optional<int> IndexLineBase(std::string_view indexLine) {
  // Without a blank, find gives npos and substr takes the whole line.
  return BaseNumberOf(indexLine.substr(0, indexLine.find(' ')));
}

std::string ExtensionText(std::int32_t n) {
  std::string text = std::to_string(n);
  if (n >= 0 && n < 10) return "00" + text;
  if (n >= 0 && n < 100) return "0" + text;
  return text;
}

std::string RecordName(std::string_view stem, int n) {
  std::string name(stem);
  name += '.';
  name += ExtensionText(n);
  return name;
}

std::string RecordPath(std::string_view saveDir, std::string_view stem, int n) {
  std::string path = InSaveDir(saveDir, RecordName(stem, n));
  if (path.size() > kMaxPath) path.resize(kMaxPath);
  return path;
}

std::string InstallationFolderOnA(int base) { return "A:\\INST" + ExtensionText(base); }

}  // namespace common
