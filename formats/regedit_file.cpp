// What an installation changed, as a regedit file: written, read back, and
// checked against the before file.
#include "formats/registry.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "formats/registry_internal.h"

namespace common {
using namespace registry_internal;
using namespace std::string_view_literals;

namespace {

// Writes a RegistryChanges as a regedit file and reads it back, then tests the result against a
// before file. What the regedit format cannot express, whether a key was added and what a value
// was before, travels in comment lines starting with ";", which regedit skips and
// ReadRegistryChanges picks up. Those marks and both directions share the constants below, so a
// change to one of them leaves files written earlier unreadable or misread. Text is built and
// parsed as UTF-8 and converted to or from UTF-16LE only at the edges.
constexpr std::string_view kRegeditHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kAddedMark = "; added key";
constexpr std::string_view kExistingMark = "; existing key";
constexpr std::string_view kBeforeMark = "; was: ";

// Low byte first whatever the host's byte order, so it serves both string data (with the final
// null) and the file's own text (without).
std::string StringBytes(std::u16string_view s, bool withNull) {
  std::string out;
  out.reserve(s.size() * 2 + 2);
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  if (withNull) out.append(2, '\0');
  return out;
}

void AppendRegeditEscaped(std::string& out, std::u16string_view s) {
  for (char16_t c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += Utf8(std::u16string_view(&c, 1));
  }
}

// The number forms are tried first, and once one of them claims the text its verdict is final. The
// rest must be a quoted string, whose data gets its final null back.
bool ParseRegeditData(std::string_view d, RegistryValue& v) {
  bool handled = false;
  const bool ok = ParseNumberForms(d, v, handled);
  if (handled) return ok;
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (!d.starts_with("\""sv) || d.size() < 2 || d.back() != '"') return false;
  std::u16string text;
  for (std::size_t pos = 1; pos + 1 < d.size();) {
    // Only a doubled backslash and an escaped quote are escapes; a backslash before anything else
    // stands for itself. "a\\b" gives the three units a\b, so eight bytes with the null.
    if (d[pos] == '\\' && pos + 2 < d.size() && (d[pos + 1] == '\\' || d[pos + 1] == '"'))
      ++pos;
    else if (d[pos] == '"')
      return false;
    AppendUtf16(text, TakeUtf8(d, pos));
  }
  v.type = kRegSz;
  v.data = StringBytes(text, true);
  return true;
}

}  // namespace

const char* RootKeyName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryRoot::kDefaultUser:
      return "HKEY_USERS\\.Default";
  }
  return "";
}

std::string RegeditDataText(const RegistryValue& v) {
  std::string out;
  std::u16string units;
  // Control characters force the hex form: a line break inside quotes would split the value over
  // two lines and the reader would reject it.
  if (v.type == kRegSz && StringUnits(v.data, units) &&
      std::none_of(units.begin(), units.end(), [](char16_t c) { return c < 32; })) {
    out += '"';
    AppendRegeditEscaped(out, units);
    // A dword whose data is not four bytes long falls through to hex, which keeps its bytes as
    // they are.
    out += '"';
  } else if (v.type == kRegDword && v.data.size() == 4) {
    out += DwordText(v.data);
  } else {
    out += HexPrefix(v.type);
    AppendHexBytes(out, v.data, 0, false);
  }
  return out;
}

std::string RegeditValueText(const RegistryValue& v) {
  std::string out;
  if (v.name.empty()) {
    out = "@=";
  } else {
    out = "\"";
    AppendRegeditEscaped(out, v.name);
    out += "\"=";
  }
  return out + RegeditDataText(v);
}

std::string RegeditText(const RegistryChanges& changes) {
  std::string text(kRegeditHeader);
  text += "\r\n";
  const std::string root = RootKeyName(changes.root);
  for (const RegistryKeyChange& k : changes.keys) {
    text += "\r\n";
    text += k.added ? kAddedMark : kExistingMark;
    text += "\r\n[" + root + "\\" + Utf8(k.path) + "]\r\n";
    for (const RegistryValueChange& v : k.values) {
      // The old value goes right before the line it belongs to, because the reader attaches it to
      // the next value.
      if (v.before) text += std::string(kBeforeMark) + RegeditValueText(*v.before) + "\r\n";
      text += RegeditValueText(v.value) + "\r\n";
    }
  }
  text += "\r\n";
  std::string out = "\xFF\xFE";
  out += StringBytes(Utf16(text), false);
  return out;
}

// On a fault out holds the keys read so far and lineOfKey stays empty, except for the last check,
// which runs when both are complete.
std::optional<RegistryFault> ReadRegistryChanges(std::string_view text, RegistryChanges& out,
                                                 std::vector<std::size_t>* lineOfKey) {
  out = RegistryChanges{};
  if (lineOfKey) lineOfKey->clear();
  std::string utf8;
  if (text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE') {
    std::u16string units;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                     (static_cast<unsigned char>(text[i + 1]) << 8));
    // The mark is two bytes, so an odd size means half a unit is left over, which the loop above
    // passed by.
    if (text.size() % 2 != 0) return RegistryFault{0, "the file ends inside a character"};
    utf8 = Utf8(units);
  } else {
    utf8.assign(text);
  }
  const std::vector<std::string> lines = SplitKeepingEnds(utf8);
  if (lines.empty() || Content(lines[0]) != kRegeditHeader)
    return RegistryFault{1, "not a regedit file (no \"Windows Registry Editor Version 5.00\")"};

  bool rootKnown = false;
  bool addedMark = false;
  std::vector<std::size_t> keyLines;  // each key's line
  std::optional<RegistryValue> before;
  std::string joined;
  for (std::size_t i = 1; i < lines.size();) {
    const std::string_view c = Content(lines[i]);
    const std::size_t lineNo = i + 1;
    // Both marks must be tested before the general ";" case below, which would drop them as plain
    // comments.
    if (c == kAddedMark || c == kExistingMark) {
      addedMark = c == kAddedMark;
      ++i;
      continue;
    }
    if (c.starts_with(kBeforeMark)) {
      RegistryValue v;
      std::string_view data;
      if (!TakeValueName(c.substr(kBeforeMark.size()), v.name, data, false) ||
          !ParseRegeditData(data, v))
        return RegistryFault{lineNo, "broken before value"};
      before = std::move(v);
      ++i;
      continue;
    }
    if (c.empty() || c.front() == ';') {
      ++i;
      continue;
    }
    if (c.front() == '[') {
      if (c.size() < 2 || c.back() != ']') return RegistryFault{lineNo, "broken key line"};
      const std::string_view name = c.substr(1, c.size() - 2);
      std::optional<RegistryRoot> root;
      std::size_t cut = 0;
      for (RegistryRoot r :
           {RegistryRoot::kLocalMachine, RegistryRoot::kCurrentUser, RegistryRoot::kDefaultUser}) {
        // The backslash is part of the match, so a longer name that merely starts like a root key
        // is refused. "HKEY_LOCAL_MACHINE\Software\Foo" is cut after 19 characters and leaves
        // "Software\Foo".
        const std::string prefix = std::string(RootKeyName(r)) + "\\";
        if (name.substr(0, prefix.size()) == prefix) {
          root = r;
          cut = prefix.size();
        }
      }
      if (!root) return RegistryFault{lineNo, "unknown root key"};
      // out.root starts as kLocalMachine, so rootKnown is what tells a root read from the file
      // from that default.
      if (rootKnown && *root != out.root) return RegistryFault{lineNo, "a second root key"};
      out.root = *root;
      rootKnown = true;
      out.keys.push_back({Utf16(name.substr(cut)), addedMark, {}});
      keyLines.push_back(lineNo);
      // A mark counts for one key only; a key without one is taken as existing.
      addedMark = false;
      before.reset();
      ++i;
      continue;
    }
    if (out.keys.empty()) return RegistryFault{lineNo, "a value before the first key"};
    // JoinValue moves i past the value and its continuation lines, hence no step of i in this
    // branch and the use of lineNo for faults.
    if (!JoinValue(lines, i, joined))
      return RegistryFault{lines.size(), "the file ends inside a value"};
    RegistryValue v;
    std::string_view data;
    if (!TakeValueName(joined, v.name, data, false) || !ParseRegeditData(data, v))
      return RegistryFault{lineNo, "broken value line"};
    if (before && Folded(before->name) != Folded(v.name))
      return RegistryFault{lineNo, "the value after \"; was:\" is another"};
    out.keys.back().values.push_back({std::move(v), std::move(before)});
    // A moved-from optional still holds a value; without the reset the next value would be checked
    // against this one's name.
    before.reset();
  }
  if (lineOfKey) *lineOfKey = keyLines;
  // A key the installation made cannot hold one that was there before: a
  // removal would take the one with the other.
  std::unordered_map<std::u16string, std::size_t> addedAt;
  // emplace keeps the first line when an added key is listed twice.
  for (std::size_t k = 0; k < out.keys.size(); ++k)
    if (out.keys[k].added) addedAt.emplace(Folded(out.keys[k].path), keyLines[k]);
  std::optional<RegistryFault> fault;
  for (std::size_t k = 0; k < out.keys.size() && !addedAt.empty(); ++k) {
    if (out.keys[k].added) continue;
    ForEachAncestor(Folded(out.keys[k].path), [&](const std::u16string& a) {
      const auto it = addedAt.find(a);
      if (it == addedAt.end()) return true;
      if (!fault || it->second < fault->line)
        fault = RegistryFault{it->second, "an added key above the existing key of line " +
                                              std::to_string(keyLines[k])};
      return false;
    });
  }
  return fault;
}

// Collects every listed key with all its ancestors, since a key may exist only through one below
// it: if before lists just "Software\Foo\Bar", an added "Software\Foo" is still found.
std::optional<std::size_t> AddedKeyHeldBefore(const RegistryChanges& changes,
                                              const RegistryFile& before) {
  std::unordered_set<std::u16string> held;
  for (const RegistryKey& k : before.keys) {
    std::u16string f = Folded(k.path);
    // The walk may stop at an ancestor already held, because everything above that one went in
    // with it.
    ForEachAncestor(f, [&](std::u16string a) { return held.insert(std::move(a)).second; });
    held.insert(std::move(f));
  }
  for (std::size_t i = 0; i < changes.keys.size(); ++i)
    if (changes.keys[i].added && held.count(Folded(changes.keys[i].path))) return i;
  return std::nullopt;
}

}  // namespace common
