// Inside the registry's sources only: what they share. Every other user
// includes registry.h.
//
// The registry code is split by task: registry_text.cpp (Wine's files as
// text: the reader that keeps every line, escapes, value forms, the value
// lines written back), registry_compare.cpp (two files compared, read whole
// or scanned), regedit_file.cpp (the changes as a regedit file, written and
// read back) and registry_edit.cpp (a removal's and a put-back's edits of a
// parsed file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/registry.h"

namespace common::registry_internal {

inline constexpr std::string_view kWineHeader = "WINE REGISTRY Version 2";
inline constexpr const char* kNoRootLine = "no \";; All keys relative to\" line";

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

inline std::string_view Content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

inline std::string_view TrimFront(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

inline char16_t Fold(char16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
}

inline std::u16string Folded(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Fold(c);
  return out;
}

// Calls f with every ancestor of a folded path, nearest first, until f
// returns false.
template <typename F>
void ForEachAncestor(const std::u16string& path, F f) {
  for (std::size_t cut = path.rfind(u'\\'); cut != std::u16string::npos && cut > 0;
       cut = path.rfind(u'\\', cut - 1)) {
    if (!f(path.substr(0, cut))) return;
  }
}

inline bool DataCanContinue(std::string_view data) {
  return data.starts_with("hex:") || data.starts_with("hex(");
}

// ---- Defined in registry_text.cpp ------------------------------------------

std::vector<std::string> SplitKeepingEnds(std::string_view text);

// Decodes one UTF-8 sequence at s[pos]; a byte that starts no valid
// sequence passes as its own code.
char32_t TakeUtf8(std::string_view s, std::size_t& pos);
void AppendUtf16(std::u16string& out, char32_t cp);

// Reads an escaped string from s[pos] up to the first unescaped end
// character, which pos is left on. False when the text ends first.
bool TakeWineString(std::string_view s, std::size_t& pos, char end, std::u16string& out);
void AppendWineString(std::string& out, std::u16string_view s, std::string_view escaped);

// The units of string data ending in one null; false for data that is not
// such a string (odd length, no final null).
bool StringUnits(const std::string& data, std::u16string& units);

// The data after "hex:" or "hex(N):", with its type; false when s starts
// with neither.
bool TakeHexType(std::string_view& s, std::uint32_t& type, bool& isHex);

// Data in the forms both files share: hex, hex(N) and dword. False in
// handled for data of another form.
bool ParseNumberForms(std::string_view d, RegistryValue& v, bool& handled);

// "str(N):" in front of a quoted string gives its type (REG_SZ without it);
// true when a quoted string follows.
bool TakeStringType(std::string_view& d, std::uint32_t& type);

// A value's data in Wine's form: everything after "=".
bool ParseWineData(std::string_view d, RegistryValue& v);

// Reads the name part of a value line ("name"= or @=) from s; rest is left
// after the "=".
bool TakeValueName(std::string_view s, std::u16string& name, std::string_view& rest,
                   bool wineEscapes);

// The line content of a value, continuation lines joined: each line ending
// in "\" runs on into the next, whose leading blanks are dropped. False when
// the text ends first.
bool JoinValue(const std::vector<std::string>& lines, std::size_t& i, std::string& joined);

// Value lines in both forms: hex bytes (wrapped as Wine wraps them, or on
// one line), the "hex:" or "hex(N):" in front of them, and "dword:...".
void AppendHexBytes(std::string& out, const std::string& data, std::size_t column, bool wrap);
std::string HexPrefix(std::uint32_t type);
std::string DwordText(const std::string& data);

// The second line of a Wine registry file: the root key its keys are under.
std::optional<RegistryFault> TakeRootLine(std::string_view line, RegistryRoot& root);

}  // namespace common::registry_internal
