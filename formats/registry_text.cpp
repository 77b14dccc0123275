// Wine's registry files as text: the reader that keeps every line with its
// line end, the escapes and value forms, the value lines written back.
#include "formats/registry.h"

#include <cstdio>

#include "formats/records.h"
#include "formats/registry_internal.h"
#include "platform/cp437.h"

namespace common {
using namespace registry_internal;
using namespace std::string_view_literals;

namespace {

// The trailing blank is part of the match, so what TakeRootLine cuts off behind it starts directly
// with the root name.
constexpr std::string_view kRootLine = ";; All keys relative to ";

// Reads one to eight hex digits up to stop and drops both from s; eight digits fill 32 bits, so v
// cannot overflow. It fails, with s unmoved, on no digits, a ninth digit, another character or a
// missing stop. From "2):" with stop ')' it takes 2 and leaves ":".
bool TakeHexNumber(std::string_view& s, char stop, std::uint32_t& v) {
  v = 0;
  std::size_t n = 0;
  while (n < s.size() && s[n] != stop) {
    const int d = HexValue(s[n]);
    if (d < 0 || n >= 8) return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
    ++n;
  }
  if (n == 0 || n >= s.size()) return false;
  s.remove_prefix(n + 1);
  return true;
}

// "01,02,ff" (blanks allowed around the bytes); empty is no byte.
bool ParseHexBytes(std::string_view s, std::string& out) {
  out.clear();
  s = TrimFront(s);
  // Only data that is empty from the start counts as no bytes: after a comma the loop demands
  // another pair, so "01," fails.
  if (s.empty()) return true;
  while (true) {
    s = TrimFront(s);
    if (s.size() < 2 || HexValue(s[0]) < 0 || HexValue(s[1]) < 0) return false;
    out += static_cast<char>(HexValue(s[0]) * 16 + HexValue(s[1]));
    s.remove_prefix(2);
    s = TrimFront(s);
    if (s.empty()) return true;
    if (s.front() != ',') return false;
    s.remove_prefix(1);
  }
}

// A key line "[path] 1798706398": the path, or false for a broken line.
bool ParseKeyLine(std::string_view s, std::u16string& path) {
  path.clear();
  // Starts behind the "[" that ParseRegistry has already seen. An escaped "]" in the path does not
  // end it, since TakeWineString takes the escape as a whole.
  std::size_t pos = 1;
  if (!TakeWineString(s, pos, ']', path)) return false;
  // The number after the "]" is checked but not kept; it survives only in the stored header line.
  for (char c : s.substr(pos + 1))
    if (!IsBlank(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace

namespace registry_internal {

// A last line without '\n' is taken as it is, so the pieces put together give the text back byte
// for byte, which RegistryFile::Text relies on. "a\nb" gives "a\n" and "b"; empty text gives no
// lines.
std::vector<std::string> SplitKeepingEnds(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Needs pos < s.size() and moves pos by at least one byte whatever it finds, so the callers' loops
// come to an end.
char32_t TakeUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t extra = 0;
  // Bytes 0x80 to 0xC1 and those above 0xF4 start no sequence; like ASCII they keep extra at 0 and
  // leave as a single byte below.
  if (b0 >= 0xC2 && b0 <= 0xDF)
    extra = 1;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    extra = 2;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    extra = 3;
  // The mask keeps the lead byte's payload bits. For C3 A9 extra is 1 and the mask 0x1F, which
  // leaves 3; the loop then makes 3 << 6 | 0x29 = 0xE9.
  char32_t cp = extra == 0 ? 0 : (b0 & (0x7F >> (extra + 1)));
  bool whole = extra > 0 && pos + extra < s.size();
  for (std::size_t i = 1; whole && i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    whole = (b & 0xC0) == 0x80;
    cp = (cp << 6) | (b & 0x3F);
  }
  // A lead byte of F4 can still lead above 0x10FFFF, hence the second test. On failure only the
  // lead byte is used up, and the bytes after it are read afresh.
  if (!whole || cp > 0x10FFFF) {
    ++pos;
    return b0;
  }
  pos += extra + 1;
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  // 0x1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// ---- Wine's escaped strings ------------------------------------------------

bool TakeWineString(std::string_view s, std::size_t& pos, char end, std::u16string& out) {
  // Text is added to out, which is not cleared here, so a caller that wants only this string
  // empties it first.
  while (pos < s.size()) {
    // A run of plain ASCII goes over in one step.
    std::size_t run = pos;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80 && s[run] != end &&
           s[run] != '\\')
      ++run;
    // An empty run means that s[pos] is the end character, a backslash or a byte above ASCII, and
    // each of these is handled below.
    if (run > pos) {
      const std::size_t old = out.size();
      out.resize(old + (run - pos));
      for (std::size_t i = pos; i < run; ++i) out[old + i - pos] = static_cast<char16_t>(s[i]);
      pos = run;
      continue;
    }
    const char c = s[pos];
    if (c == end) return true;
    if (c != '\\') {
      AppendUtf16(out, TakeUtf8(s, pos));
      continue;
    }
    if (++pos >= s.size()) return false;
    const char e = s[pos++];
    switch (e) {
      case 'a':
        out += u'\a';
        break;
      case 'b':
        out += u'\b';
        break;
      case 'e':
        out += char16_t{27};
        break;
      case 'f':
        out += u'\f';
        break;
      case 'n':
        out += u'\n';
        break;
      case 'r':
        out += u'\r';
        break;
      case 't':
        out += u'\t';
        break;
      case 'v':
        out += u'\v';
        break;
      // Takes at most four hex digits, which fill one UTF-16 unit. Fewer will do, so a hex digit
      // that belongs to the text would be drawn in; AppendWineString pads for that reason.
      case 'x': {
        unsigned v = 0;
        int n = 0;
        while (n < 4 && pos < s.size() && HexValue(s[pos]) >= 0)
          v = v * 16 + HexValue(s[pos++]), ++n;
        if (n == 0) return false;
        out += static_cast<char16_t>(v);
        break;
      }
      default:
        // One to three octal digits: "\101" is 65, and the largest, "\777", is 511 and fits a
        // unit.
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          for (int n = 1; n < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++n)
            v = v * 8 + static_cast<unsigned>(s[pos++] - '0');
          out += static_cast<char16_t>(v);
        } else {
          // An escaped backslash, quote or "]" lands here and stands for itself.
          AppendUtf16(out, static_cast<unsigned char>(e));
        }
    }
  }
  return false;
}

void AppendWineString(std::string& out, std::u16string_view s, std::string_view escaped) {
  // Indexed by the control character's code: 7 to 13 and 27 have a letter, and a dot sends the
  // others to the octal form.
  static constexpr char kLetters[] = ".......abtnvfr.............e....";
  char buf[16];
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // The next unit decides the padding of a numeric escape; the 0 used at the end of the string
    // is neither an octal nor a hex digit.
    const char16_t next = i + 1 < s.size() ? s[i + 1] : 0;
    if (c < 32) {
      if (kLetters[c] != '.') {
        out += '\\';
        out += kLetters[c];
      } else {
        // The reader takes up to three octal digits, so a digit that follows must be kept out:
        // unit 1 before "5" is written "\0015", but before "x" just "\1".
        std::snprintf(buf, sizeof buf, next >= '0' && next <= '7' ? "\\%03o" : "\\%o", c);
        out += buf;
      }
    } else if (c < 127) {
      if (c == '\\' || escaped.find(static_cast<char>(c)) != std::string_view::npos) out += '\\';
      out += static_cast<char>(c);
    } else {
      // The same care for hex: 0xE9 before "a" becomes "\x00e9a", as "\xe9a" would read back as
      // the one unit 0xE9A. The test against 128 comes before the cast, which would cut a unit
      // such as 0x0141 down to 'A'.
      const bool hexNext = next < 128 && HexValue(static_cast<char>(next)) >= 0;
      std::snprintf(buf, sizeof buf, hexNext ? "\\x%04x" : "\\x%x", c);
      out += buf;
    }
  }
}

bool StringUnits(const std::string& data, std::u16string& units) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  units.clear();
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                   (static_cast<unsigned char>(data[i + 1]) << 8));
  // The size test above leaves at least one unit, so back() is valid. Just the last null is
  // dropped; nulls inside the data, as between the parts of a multi-string, stay in units.
  if (units.back() != 0) return false;
  units.pop_back();
  return true;
}

// Has three outcomes: true with isHex set and s moved behind the prefix, true with isHex clear and
// s untouched when there is no hex prefix, and false for a "hex(" whose number or "):" is broken.
bool TakeHexType(std::string_view& s, std::uint32_t& type, bool& isHex) {
  isHex = false;
  if (s.starts_with("hex:"sv)) {
    type = kRegBinary;
    s.remove_prefix(4);
    isHex = true;
    return true;
  }
  if (s.starts_with("hex("sv)) {
    s.remove_prefix(4);
    if (!TakeHexNumber(s, ')', type) || !s.starts_with(":"sv)) return false;
    s.remove_prefix(1);
    isHex = true;
    return true;
  }
  return true;
}

bool ParseNumberForms(std::string_view d, RegistryValue& v, bool& handled) {
  std::uint32_t type = kRegSz;
  bool isHex = false;
  // Set before the first return, so that a broken hex or dword form counts as handled and
  // ParseWineData does not try it as a string.
  handled = true;
  if (!TakeHexType(d, type, isHex)) return false;
  if (isHex) {
    v.type = type;
    return ParseHexBytes(d, v.data);
  }
  if (!d.starts_with("dword:"sv)) {
    handled = false;
    return false;
  }
  d.remove_prefix(6);
  if (d.empty() || d.size() > 8) return false;
  std::uint32_t n = 0;
  for (char c : d) {
    if (HexValue(c) < 0) return false;
    n = n * 16 + static_cast<std::uint32_t>(HexValue(c));
  }
  v.type = kRegDword;
  v.data.clear();
  // The bytes are stored lowest first on any host: "dword:00000102" gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) v.data += static_cast<char>((n >> (8 * i)) & 0xFF);
  return true;
}

bool TakeStringType(std::string_view& d, std::uint32_t& type) {
  if (d.starts_with("str("sv)) {
    d.remove_prefix(4);
    if (!TakeHexNumber(d, ')', type) || !d.starts_with(":"sv)) return false;
    d.remove_prefix(1);
  }
  return d.starts_with("\""sv);
}

bool ParseWineData(std::string_view d, RegistryValue& v) {
  bool handled = false;
  const bool ok = ParseNumberForms(d, v, handled);
  if (handled) return ok;
  std::uint32_t type = kRegSz;
  if (!TakeStringType(d, type)) return false;
  // TakeStringType leaves d on the opening quote, so the text starts at 1.
  std::size_t pos = 1;
  // Kept from call to call: a file's every value goes through here.
  static thread_local std::u16string text;
  text.clear();
  // The closing quote must be the last character of the data; anything behind it breaks the value.
  if (!TakeWineString(d, pos, '"', text) || pos + 1 != d.size()) return false;
  v.type = type;
  v.data.clear();
  for (char16_t c : text) {
    v.data += static_cast<char>(c & 0xFF);
    v.data += static_cast<char>(c >> 8);
  }
  // The quoted form leaves out the final null, so it is added here; StringUnits takes it off again
  // when the value is written.
  v.data.append(2, '\0');
  return true;
}

bool TakeValueName(std::string_view s, std::u16string& name, std::string_view& rest,
                   bool wineEscapes) {
  name.clear();
  std::size_t pos = 0;
  // "@" leaves the name empty, and WineValueText writes an empty name as "@" again.
  if (s.starts_with("@"sv)) {
    pos = 1;
  } else {
    if (!s.starts_with("\""sv)) return false;
    pos = 1;
    if (wineEscapes) {
      if (!TakeWineString(s, pos, '"', name)) return false;
    } else {
      // regedit's names escape only "\" and the quote.
      while (pos < s.size() && s[pos] != '"') {
        // Stepping over the backslash takes the next character as text, so an escaped quote does
        // not end the loop.
        if (s[pos] == '\\' && pos + 1 < s.size()) ++pos;
        AppendUtf16(name, TakeUtf8(s, pos));
      }
      if (pos >= s.size()) return false;
    }
    ++pos;
  }
  if (pos >= s.size() || s[pos] != '=') return false;
  // rest is a view into s, not a copy, and ParseRegistry works out the data's offset from its
  // length.
  rest = s.substr(pos + 1);
  return true;
}

// On success i is left on the line after the value. The lines "hex:01,\" and "  02" join to
// "hex:01,02".
bool JoinValue(const std::vector<std::string>& lines, std::size_t& i, std::string& joined) {
  std::string_view c = Content(lines[i]);
  joined.assign(c);
  while (!joined.empty() && joined.back() == '\\') {
    joined.pop_back();
    if (++i >= lines.size()) return false;
    joined += TrimFront(Content(lines[i]));
  }
  ++i;
  return true;
}

// ---- Value lines in both forms ---------------------------------------------

void AppendHexBytes(std::string& out, const std::string& data, std::size_t column, bool wrap) {
  char buf[8];
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The break comes before a byte, so the comma stays on the old line with the backslash behind
    // it. A byte started at column 76 ends with its comma at 79, and the backslash makes 80.
    if (wrap && i > 0 && column > 76) {
      out += "\\\n  ";
      column = 2;
    }
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
    out += buf;
    column += 2;
    // No comma follows the last byte, since ParseHexBytes would refuse one.
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
    }
  }
}

std::string HexPrefix(std::uint32_t type) {
  if (type == kRegBinary) return "hex:";
  char buf[24];
  // The type is written in hex because TakeHexNumber reads it so: type 16 gives "hex(10):".
  std::snprintf(buf, sizeof buf, "hex(%x):", type);
  return buf;
}

std::string DwordText(const std::string& data) {
  std::uint32_t n = 0;
  // Reads four bytes without a check, so data must hold at least that many; WineValueText tests
  // the size first.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[i]);
  char buf[24];
  std::snprintf(buf, sizeof buf, "dword:%08x", n);
  return buf;
}

std::optional<RegistryFault> TakeRootLine(std::string_view line, RegistryRoot& root) {
  if (!line.starts_with(kRootLine)) return RegistryFault{2, kNoRootLine};
  const std::string_view name = line.substr(kRootLine.size());
  // The ".Default" name must be tested before the general user prefix, which matches it too and
  // would make it the current user's root.
  if (name == "REGISTRY\\\\Machine")
    root = RegistryRoot::kLocalMachine;
  else if (name == "REGISTRY\\\\User\\\\.Default")
    root = RegistryRoot::kDefaultUser;
  else if (name.starts_with("REGISTRY\\\\User\\\\"sv))
    root = RegistryRoot::kCurrentUser;
  else
    return RegistryFault{2, "unknown root key"};
  return std::nullopt;
}

}  // namespace registry_internal

std::string Utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Only a high surrogate with a low one behind it is joined: 0xD83D 0xDE00 gives 0x1F600. A
    // lone surrogate goes on as its own code.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    cp437::AppendUtf8(out, cp);
  }
  return out;
}

std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  // No sequence gives more units than it has bytes, so this reservation is enough.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) AppendUtf16(out, TakeUtf8(utf8, pos));
  return out;
}

bool IsRegistryFileName(std::string_view name) {
  return !name.empty() && name.size() <= kStr255 && IsBareFileName(std::string(name)) &&
         name.find_first_of("<>|\"") == std::string_view::npos;
}

std::string RegistryFile::Text() const {
  std::string out;
  std::size_t total = 0;
  for (const std::string& l : lines) total += l.size();
  out.reserve(total);
  for (const std::string& l : lines) out += l;
  return out;
}

// Stops at the first fault and returns its line, counted from 1; out then holds only what was read
// before it.
std::optional<RegistryFault> ParseRegistry(std::string_view text, RegistryFile& out) {
  out = RegistryFile{};
  out.lines = SplitKeepingEnds(text);
  const std::vector<std::string>& lines = out.lines;
  if (lines.empty() || Content(lines[0]) != kWineHeader)
    return RegistryFault{1, "not a Wine registry file (no \"WINE REGISTRY Version 2\")"};
  if (lines.size() < 2) return RegistryFault{2, kNoRootLine};
  if (auto fault = TakeRootLine(Content(lines[1]), out.root)) return fault;

  std::string joined;
  for (std::size_t i = 2; i < lines.size();) {
    const std::string_view c = Content(lines[i]);
    // Skipped lines stay in out.lines, so Text still gives them back.
    if (c.empty() || c.front() == '#' || c.front() == ';') {
      ++i;
      continue;
    }
    if (c.front() == '[') {
      // endLine is exclusive: a key runs up to the next header, and the last key keeps the
      // lines.size() set below.
      if (!out.keys.empty()) out.keys.back().endLine = i;
      RegistryKey key;
      if (!ParseKeyLine(c, key.path)) return RegistryFault{i + 1, "broken key line"};
      key.headerLine = i;
      key.endLine = lines.size();
      out.keys.push_back(std::move(key));
      ++i;
      continue;
    }
    if (c.front() != '"' && c.front() != '@') return RegistryFault{i + 1, "broken line"};
    if (out.keys.empty()) return RegistryFault{i + 1, "a value before the first key"};
    const std::size_t first = i;
    RegistryKey::Value v;
    std::string_view data;
    if (!TakeValueName(c, v.value.name, data, true))
      return RegistryFault{i + 1, "broken value line"};
    if (DataCanContinue(data)) {
      // joined begins with the same characters as c, so the data starts at the same offset in
      // both. data still views the first line alone and must be pointed at joined.
      const std::size_t offset = c.size() - data.size();
      if (!JoinValue(lines, i, joined))
        return RegistryFault{lines.size(), "the file ends inside a value"};
      data = std::string_view(joined).substr(offset);
    } else {
      ++i;
    }
    // i has already passed the value here, so the fault names its first line.
    if (!ParseWineData(data, v.value)) return RegistryFault{first + 1, "broken value line"};
    v.firstLine = first;
    v.endLine = i;
    out.keys.back().values.push_back(std::move(v));
  }
  return std::nullopt;
}

std::string WineValueText(const RegistryValue& v) {
  std::string out;
  if (v.name.empty()) {
    out = "@=";
  } else {
    out = "\"";
    AppendWineString(out, v.name, "\"");
    out += "\"=";
  }
  std::u16string units;
  // String data with an odd length or no final null falls through to the hex form, which keeps
  // every byte.
  if ((v.type == kRegSz || v.type == kRegExpandSz || v.type == kRegMultiSz) &&
      StringUnits(v.data, units)) {
    if (v.type != kRegSz) {
      char buf[24];
      std::snprintf(buf, sizeof buf, "str(%x):", v.type);
      out += buf;
    }
    out += '"';
    AppendWineString(out, units, "\"");
    out += '"';
  } else if (v.type == kRegDword && v.data.size() == 4) {
    out += DwordText(v.data);
  } else {
    out += HexPrefix(v.type);
    // out holds nothing but this value so far, so its size is the column where the bytes begin.
    AppendHexBytes(out, v.data, out.size(), true);
  }
  return out;
}

}  // namespace common
