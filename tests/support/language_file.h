// The language file of the tests: its message lines read "<N>", so that a
// test finds message N on the screen by its number, whatever the shipped
// wording says.
#pragma once

#include <string>
#include <vector>

namespace test {

// "<N>".
std::string Msg(int n);

// Lines joined as a DOS text file, each ended by CR LF.
std::string Crlf(const std::vector<std::string>& lines);

// The letters of the four key lines.
struct KeyLetters {
  std::string firstUse = "GNQ";  // go on, new directory, quit
  std::string yesNo = "YN";
  std::string removal = "KR";    // keep, remove
  std::string final = "AQF";     // another, quit, forget
};

// A whole language file: the 85 lines of the layout, messages "<N>" in their
// places and the key letters on lines 8, 11, 37 and 44, then the added
// messages.
std::string LanguageFile(const KeyLetters& keys = {});

}  // namespace test
