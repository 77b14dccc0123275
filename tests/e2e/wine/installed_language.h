// The messages and key letters of an installed language file, by the
// numbering both programs use (message n on line n, n + 1, n + 2, n + 3 or
// n + 4 of the file, the key lines 8, 11, 37 and 44 between them), so that a
// test on a real prefix follows the shipped wording.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace wine {

struct Language {
  std::map<int, std::string> messages;  // message number -> UTF-8 text
  std::string firstUseKeys, yesNoKeys, removalKeys, finalKeys;

  static Language Load(const std::filesystem::path& mesFile);
  // A piece of message n that fits on one screen row of the narrowest window
  // it is shown in (the eraser's list box is 49 columns wide); empty for a
  // message the file does not have.
  std::string Shown(int n) const;
};

}  // namespace wine
