#include "common/registry.h"

#include <algorithm>
#include <thread>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/records.h"
#include "platform/cp437.h"

namespace common {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kWineHeader = "WINE REGISTRY Version 2";
constexpr std::string_view kRootLine = ";; All keys relative to ";
constexpr std::string_view kRegeditHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kAddedMark = "; added key";
constexpr std::string_view kExistingMark = "; existing key";
constexpr std::string_view kBeforeMark = "; was: ";
// Seconds from 1601-01-01 (the registry's time base) to 1970-01-01.
constexpr std::int64_t kEpochGapSec = 11644473600;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view TrimFront(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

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

// Decodes one UTF-8 sequence at s[pos]; a byte that starts no valid
// sequence passes as its own code.
char32_t TakeUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t extra = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF)
    extra = 1;
  else if (b0 >= 0xE0 && b0 <= 0xEF)
    extra = 2;
  else if (b0 >= 0xF0 && b0 <= 0xF4)
    extra = 3;
  char32_t cp = extra == 0 ? 0 : (b0 & (0x7F >> (extra + 1)));
  bool whole = extra > 0 && pos + extra < s.size();
  for (std::size_t i = 1; whole && i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    whole = (b & 0xC0) == 0x80;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (!whole || cp > 0x10FFFF) {
    ++pos;
    return b0;
  }
  pos += extra + 1;
  return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

char16_t Fold(char16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
}

std::u16string Folded(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Fold(c);
  return out;
}

// ---- Wine's escaped strings ------------------------------------------------

// Reads an escaped string from s[pos] up to the first unescaped end
// character, which pos is left on. False when the text ends first.
bool TakeWineString(std::string_view s, std::size_t& pos, char end, std::u16string& out) {
  while (pos < s.size()) {
    // A run of plain ASCII goes over in one step.
    std::size_t run = pos;
    while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80 && s[run] != end &&
           s[run] != '\\')
      ++run;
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
        if (e >= '0' && e <= '7') {
          unsigned v = static_cast<unsigned>(e - '0');
          for (int n = 1; n < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++n)
            v = v * 8 + static_cast<unsigned>(s[pos++] - '0');
          out += static_cast<char16_t>(v);
        } else {
          AppendUtf16(out, static_cast<unsigned char>(e));
        }
    }
  }
  return false;
}

void AppendWineString(std::string& out, std::u16string_view s, std::string_view escaped) {
  static constexpr char kLetters[] = ".......abtnvfr.............e....";
  char buf[16];
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    const char16_t next = i + 1 < s.size() ? s[i + 1] : 0;
    if (c < 32) {
      if (kLetters[c] != '.') {
        out += '\\';
        out += kLetters[c];
      } else {
        std::snprintf(buf, sizeof buf, next >= '0' && next <= '7' ? "\\%03o" : "\\%o", c);
        out += buf;
      }
    } else if (c < 127) {
      if (c == '\\' || escaped.find(static_cast<char>(c)) != std::string_view::npos) out += '\\';
      out += static_cast<char>(c);
    } else {
      const bool hexNext = next < 128 && HexValue(static_cast<char>(next)) >= 0;
      std::snprintf(buf, sizeof buf, hexNext ? "\\x%04x" : "\\x%x", c);
      out += buf;
    }
  }
}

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

// The units of string data ending in one null; false for data that is not
// such a string (odd length, no final null).
bool StringUnits(const std::string& data, std::u16string& units) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  units.clear();
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                   (static_cast<unsigned char>(data[i + 1]) << 8));
  if (units.back() != 0) return false;
  units.pop_back();
  return true;
}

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

// The data after "hex:" or "hex(N):", with its type; false when s starts
// with neither.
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

// Data in the forms both files share: hex, hex(N) and dword. False in
// handled for data of another form.
bool ParseNumberForms(std::string_view d, RegistryValue& v, bool& handled) {
  std::uint32_t type = kRegSz;
  bool isHex = false;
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
  for (int i = 0; i < 4; ++i) v.data += static_cast<char>((n >> (8 * i)) & 0xFF);
  return true;
}

// "str(N):" in front of a quoted string gives its type (REG_SZ without it);
// true when a quoted string follows.
bool TakeStringType(std::string_view& d, std::uint32_t& type) {
  if (d.starts_with("str("sv)) {
    d.remove_prefix(4);
    if (!TakeHexNumber(d, ')', type) || !d.starts_with(":"sv)) return false;
    d.remove_prefix(1);
  }
  return d.starts_with("\""sv);
}

// A value's data in Wine's form: everything after "=".
bool ParseWineData(std::string_view d, RegistryValue& v) {
  bool handled = false;
  const bool ok = ParseNumberForms(d, v, handled);
  if (handled) return ok;
  std::uint32_t type = kRegSz;
  if (!TakeStringType(d, type)) return false;
  std::size_t pos = 1;
  // Kept from call to call: a file's every value goes through here.
  static thread_local std::u16string text;
  text.clear();
  if (!TakeWineString(d, pos, '"', text) || pos + 1 != d.size()) return false;
  v.type = type;
  v.data.clear();
  for (char16_t c : text) {
    v.data += static_cast<char>(c & 0xFF);
    v.data += static_cast<char>(c >> 8);
  }
  v.data.append(2, '\0');
  return true;
}

// Reads the name part of a value line ("name"= or @=) from s; rest is left
// after the "=".
bool TakeValueName(std::string_view s, std::u16string& name, std::string_view& rest,
                   bool wineEscapes) {
  name.clear();
  std::size_t pos = 0;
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
        if (s[pos] == '\\' && pos + 1 < s.size()) ++pos;
        AppendUtf16(name, TakeUtf8(s, pos));
      }
      if (pos >= s.size()) return false;
    }
    ++pos;
  }
  if (pos >= s.size() || s[pos] != '=') return false;
  rest = s.substr(pos + 1);
  return true;
}

// A key line "[path] 1798706398": the path, or false for a broken line.
bool ParseKeyLine(std::string_view s, std::u16string& path) {
  path.clear();
  std::size_t pos = 1;
  if (!TakeWineString(s, pos, ']', path)) return false;
  for (char c : s.substr(pos + 1))
    if (!IsBlank(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// The line content of a value, continuation lines joined: each line ending
// in "\" runs on into the next, whose leading blanks are dropped. False when
// the text ends first.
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

bool DataCanContinue(std::string_view data) {
  return data.starts_with("hex:"sv) || data.starts_with("hex("sv);
}

// ---- Value lines in both forms ---------------------------------------------

void AppendHexBytes(std::string& out, const std::string& data, std::size_t column, bool wrap) {
  char buf[8];
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (wrap && i > 0 && column > 76) {
      out += "\\\n  ";
      column = 2;
    }
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
    out += buf;
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
    }
  }
}

std::string HexPrefix(std::uint32_t type) {
  if (type == kRegBinary) return "hex:";
  char buf[24];
  std::snprintf(buf, sizeof buf, "hex(%x):", type);
  return buf;
}

std::string DwordText(const std::string& data) {
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[i]);
  char buf[24];
  std::snprintf(buf, sizeof buf, "dword:%08x", n);
  return buf;
}

void AppendRegeditEscaped(std::string& out, std::u16string_view s) {
  for (char16_t c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += Utf8(std::u16string_view(&c, 1));
  }
}

bool ParseRegeditData(std::string_view d, RegistryValue& v) {
  bool handled = false;
  const bool ok = ParseNumberForms(d, v, handled);
  if (handled) return ok;
  if (!d.starts_with("\""sv) || d.size() < 2 || d.back() != '"') return false;
  std::u16string text;
  for (std::size_t pos = 1; pos + 1 < d.size();) {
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

// ---- Paths -----------------------------------------------------------------

// Calls f with every ancestor of a folded path, nearest first, until f
// returns false.
template <typename F>
void ForEachAncestor(const std::u16string& path, F f) {
  for (std::size_t cut = path.rfind(u'\\'); cut != std::u16string::npos && cut > 0;
       cut = path.rfind(u'\\', cut - 1)) {
    if (!f(path.substr(0, cut))) return;
  }
}

bool UnderAny(const std::u16string& folded, const std::vector<std::u16string>& prefixes) {
  for (const std::u16string& p : prefixes) {
    if (folded.size() >= p.size() && folded.compare(0, p.size(), p) == 0 &&
        (folded.size() == p.size() || folded[p.size()] == u'\\'))
      return true;
  }
  return false;
}

// Wine's order of keys: component by component, letters without case, a key
// before the keys below it.
bool KeyPathLess(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t ca = Fold(a[i]), cb = Fold(b[i]);
    if (ca == cb) continue;
    if (ca == u'\\') return true;
    if (cb == u'\\') return false;
    return ca < cb;
  }
  return a.size() < b.size();
}

std::string KeyLineText(std::u16string_view path, std::int64_t nowUnixSec) {
  std::string out = "[";
  AppendWineString(out, path, "[]");
  char buf[64];
  std::snprintf(buf, sizeof buf, "] %lld\n#time=%llx\n", static_cast<long long>(nowUnixSec),
                static_cast<unsigned long long>((nowUnixSec + kEpochGapSec) * 10000000));
  out += buf;
  return out;
}

// The line end of a file's lines: CR LF when its first line has one.
std::string_view LineEnd(const RegistryFile& file) {
  return !file.lines.empty() && file.lines[0].ends_with("\r\n") ? "\r\n"sv : "\n"sv;
}

// Line edits on a file, applied in one pass: lines dropped, lines put in
// front of a line (or at the end). Lines put in end as the file's lines do.
class LineEdits {
 public:
  explicit LineEdits(const RegistryFile& file)
      : file_(file), eol_(LineEnd(file)), drop_(file.lines.size(), false),
        inserts_(file.lines.size() + 1) {}
  void Drop(std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) drop_[i] = true;
  }
  void Insert(std::size_t before, std::string text) {
    if (eol_ != "\n") {
      std::string ended;
      for (char c : text) {
        if (c == '\n')
          ended += eol_;
        else
          ended += c;
      }
      text = std::move(ended);
    }
    inserts_[before].push_back(std::move(text));
  }
  std::string Text() const {
    std::string out;
    for (std::size_t i = 0; i <= file_.lines.size(); ++i) {
      for (const std::string& t : inserts_[i]) {
        if (!out.empty() && out.back() != '\n') out += eol_;
        out += t;
        if (out.back() != '\n') out += eol_;
      }
      if (i < file_.lines.size() && !drop_[i]) out += file_.lines[i];
    }
    return out;
  }

 private:
  const RegistryFile& file_;
  std::string_view eol_;
  std::vector<bool> drop_;
  std::vector<std::vector<std::string>> inserts_;
};

std::size_t KeyInsertLine(const RegistryFile& file, const std::u16string& path) {
  const auto it = std::lower_bound(
      file.keys.begin(), file.keys.end(), path,
      [](const RegistryKey& k, const std::u16string& p) { return KeyPathLess(k.path, p); });
  return it == file.keys.end() ? file.lines.size() : it->headerLine;
}

std::string NewKeyText(const RegistryKeyChange& change, std::int64_t nowUnixSec, bool useBefore) {
  std::string text = KeyLineText(change.path, nowUnixSec);
  // In the order of their names, each name folded once.
  std::vector<std::pair<std::u16string, const RegistryValue*>> values;
  values.reserve(change.values.size());
  for (const RegistryValueChange& v : change.values) {
    const RegistryValue* value = useBefore && v.before ? &*v.before : &v.value;
    values.emplace_back(Folded(value->name), value);
  }
  std::stable_sort(values.begin(), values.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& v : values) text += WineValueText(*v.second) + "\n";
  return text + "\n";
}

struct FileIndex {
  explicit FileIndex(const RegistryFile& file) {
    for (std::size_t i = 0; i < file.keys.size(); ++i) keys.emplace(Folded(file.keys[i].path), i);
  }
  std::unordered_map<std::u16string, std::size_t> keys;
  const RegistryKey* Find(const RegistryFile& file, const std::u16string& path) const {
    const auto it = keys.find(Folded(path));
    return it == keys.end() ? nullptr : &file.keys[it->second];
  }
};

// The values of a file's keys by their folded names, each key's table
// made at its first look-up: an edit that looks up or puts in every value
// of a key of many values takes time linear in them.
class ValueLookup {
 public:
  explicit ValueLookup(const RegistryFile& file) : file_(file) {}

  // The first value of that name (letters without case), or none.
  const RegistryKey::Value* Find(const RegistryKey& key, const std::u16string& name) {
    const Table& t = Of(key);
    const auto it = t.first.find(Folded(name));
    return it == t.first.end() ? nullptr : &key.values[it->second];
  }

  // The line in front of which a value is put into a key: before the first
  // value whose name sorts after it, else after the key's last value or
  // after its header and "#" lines.
  std::size_t InsertLine(const RegistryKey& key, const std::u16string& name) {
    const Table& t = Of(key);
    const std::u16string folded = Folded(name);
    // The greatest name up to each value grows with it: the first value
    // whose name sorts after this one is the first where that greatest
    // name does.
    const auto at = std::partition_point(
        t.greatest.begin(), t.greatest.end(),
        [&](std::size_t g) { return !(t.folded[g] > folded); });
    if (at != t.greatest.end())
      return key.values[static_cast<std::size_t>(at - t.greatest.begin())].firstLine;
    if (!key.values.empty()) return key.values.back().endLine;
    std::size_t i = key.headerLine + 1;
    while (i < key.endLine && Content(file_.lines[i]).starts_with("#"sv)) ++i;
    return i;
  }

 private:
  struct Table {
    std::vector<std::u16string> folded;  // each value's name, in file order
    std::unordered_map<std::u16string, std::size_t> first;
    std::vector<std::size_t> greatest;  // the value of the greatest name up to each one
  };
  const Table& Of(const RegistryKey& key) {
    auto [it, made] = tables_.try_emplace(&key);
    Table& t = it->second;
    if (!made) return t;
    t.folded.reserve(key.values.size());
    t.greatest.reserve(key.values.size());
    for (std::size_t i = 0; i < key.values.size(); ++i) {
      t.folded.push_back(Folded(key.values[i].value.name));
      t.first.emplace(t.folded.back(), i);
      t.greatest.push_back(i == 0 || t.folded[i] > t.folded[t.greatest.back()] ? i
                                                                                : t.greatest.back());
    }
    return t;
  }
  const RegistryFile& file_;
  std::unordered_map<const RegistryKey*, Table> tables_;
};

std::optional<RegistryFault> Reparse(RegistryFile& file, const std::string& text) {
  RegistryFile edited;
  if (auto fault = ParseRegistry(text, edited)) return fault;
  file = std::move(edited);
  return std::nullopt;
}

std::u16string ValuePath(const std::u16string& key, const RegistryValue& v) {
  return key + u"\\" + (v.name.empty() ? u"@" : v.name);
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

std::string Utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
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

namespace {

constexpr const char* kNoRootLine = "no \";; All keys relative to\" line";

// The second line of a Wine registry file: the root key its keys are under.
std::optional<RegistryFault> TakeRootLine(std::string_view line, RegistryRoot& root) {
  if (!line.starts_with(kRootLine)) return RegistryFault{2, kNoRootLine};
  const std::string_view name = line.substr(kRootLine.size());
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

}  // namespace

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
    if (c.empty() || c.front() == '#' || c.front() == ';') {
      ++i;
      continue;
    }
    if (c.front() == '[') {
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
      const std::size_t offset = c.size() - data.size();
      if (!JoinValue(lines, i, joined))
        return RegistryFault{lines.size(), "the file ends inside a value"};
      data = std::string_view(joined).substr(offset);
    } else {
      ++i;
    }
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
    AppendHexBytes(out, v.data, out.size(), true);
  }
  return out;
}

std::vector<std::u16string> WineVolatileKeys(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kLocalMachine:
      return {u"system\\currentcontrolset\\control\\class",
              u"system\\currentcontrolset\\control\\deviceclasses",
              u"system\\currentcontrolset\\enum",
              u"software\\microsoft\\windows nt\\currentversion\\networkcards"};
    case RegistryRoot::kCurrentUser:
      return {u"software\\wine\\fonts"};
    case RegistryRoot::kDefaultUser:
      return {};
  }
  return {};
}

std::vector<std::u16string> KeysLeftOut(RegistryRoot root, const std::vector<std::string>& lines) {
  std::vector<std::u16string> out = WineVolatileKeys(root);
  static const struct {
    const char* name;
    RegistryRoot root;
  } kRoots[] = {{"HKEY_LOCAL_MACHINE\\", RegistryRoot::kLocalMachine},
                {"HKLM\\", RegistryRoot::kLocalMachine},
                {"HKEY_CURRENT_USER\\", RegistryRoot::kCurrentUser},
                {"HKCU\\", RegistryRoot::kCurrentUser},
                {"HKEY_USERS\\.Default\\", RegistryRoot::kDefaultUser},
                {"HKU\\.Default\\", RegistryRoot::kDefaultUser}};
  for (const std::string& line : lines) {
    std::u16string key = Folded(Utf16(line));
    bool mine = true;
    for (const auto& r : kRoots) {
      const std::u16string prefix = Folded(Utf16(r.name));
      if (key.starts_with(prefix)) {
        mine = r.root == root;
        key.erase(0, prefix.size());
        break;
      }
    }
    while (!key.empty() && key.back() == u'\\') key.pop_back();
    while (!key.empty() && key.front() == u'\\') key.erase(0, 1);
    if (mine && !key.empty()) out.push_back(key);
  }
  return out;
}

RegistryChanges CompareRegistry(const RegistryFile& before, const RegistryFile& after,
                                const std::vector<std::u16string>& ignored) {
  std::vector<std::u16string> skip;
  for (const std::u16string& p : ignored) skip.push_back(Folded(p));

  std::unordered_map<std::u16string, const RegistryKey*> listedBefore;
  std::unordered_set<std::u16string> existedBefore;
  for (const RegistryKey& k : before.keys) {
    std::u16string f = Folded(k.path);
    listedBefore.emplace(f, &k);
    existedBefore.insert(f);
    ForEachAncestor(f, [&](std::u16string a) { return existedBefore.insert(std::move(a)).second; });
  }
  std::unordered_set<std::u16string> listedAfter;
  for (const RegistryKey& k : after.keys) listedAfter.insert(Folded(k.path));

  RegistryChanges changes;
  changes.root = after.root;
  std::unordered_set<std::u16string> added;
  for (const RegistryKey& k : after.keys) {
    const std::u16string f = Folded(k.path);
    if (UnderAny(f, skip)) continue;
    if (existedBefore.count(f) == 0) {
      // New keys that exist only through this one come first, outermost first.
      std::vector<std::size_t> cuts;
      ForEachAncestor(f, [&](const std::u16string& a) {
        if (existedBefore.count(a) || added.count(a)) return false;
        if (!listedAfter.count(a)) cuts.push_back(a.size());
        return true;
      });
      for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        added.insert(f.substr(0, *it));
        changes.keys.push_back({k.path.substr(0, *it), true, {}});
      }
      if (!added.insert(f).second) continue;
      RegistryKeyChange change{k.path, true, {}};
      for (const RegistryKey::Value& v : k.values) change.values.push_back({v.value, std::nullopt});
      changes.keys.push_back(std::move(change));
      continue;
    }
    const auto was = listedBefore.find(f);
    std::unordered_map<std::u16string, const RegistryValue*> old;
    if (was != listedBefore.end())
      for (const RegistryKey::Value& v : was->second->values)
        old.emplace(Folded(v.value.name), &v.value);
    RegistryKeyChange change{k.path, false, {}};
    for (const RegistryKey::Value& v : k.values) {
      const auto o = old.find(Folded(v.value.name));
      if (o == old.end()) {
        change.values.push_back({v.value, std::nullopt});
      } else if (o->second->type != v.value.type || o->second->data != v.value.data) {
        change.values.push_back({v.value, *o->second});
      }
    }
    if (!change.values.empty()) changes.keys.push_back(std::move(change));
  }
  return changes;
}

namespace {

// The lines of a text with their line ends, as SplitKeepingEnds cuts them.
struct LineCursor {
  std::string_view text;
  std::size_t pos = 0;
  std::size_t index = 0;  // of the next line
  bool Next(std::string_view& line) {
    if (pos >= text.size()) return false;
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    line = text.substr(pos, end - pos);
    pos = end;
    ++index;
    return true;
  }
};

constexpr std::uint64_t kHashStart = 1469598103934665603ull;
std::uint64_t HashStep(std::uint64_t h, char16_t c) {
  return (h ^ c) * 1099511628211ull;
}
std::uint64_t HashOf(std::u16string_view folded) {
  std::uint64_t h = kHashStart;
  for (char16_t c : folded) h = HashStep(h, c);
  return h;
}

// Whether TakeWineString would read a string from s[pos] up to the end
// character (pos is left on it), without decoding it.
bool SkipWineString(std::string_view s, std::size_t& pos, char end) {
  while (pos < s.size()) {
    // Straight to the end character when no escape comes before it.
    const char* from = s.data() + pos;
    const auto* stop = static_cast<const char*>(std::memchr(from, end, s.size() - pos));
    const std::size_t span = stop == nullptr ? s.size() - pos : static_cast<std::size_t>(stop - from);
    const auto* escape = static_cast<const char*>(std::memchr(from, '\\', span));
    if (escape == nullptr) {
      pos += span;
      return stop != nullptr;
    }
    pos += static_cast<std::size_t>(escape - from);
    const char c = s[pos];
    ++pos;
    if (c != '\\') continue;
    if (pos >= s.size()) return false;
    const char e = s[pos++];
    if (e == 'x') {
      int n = 0;
      while (n < 4 && pos < s.size() && HexValue(s[pos]) >= 0) ++pos, ++n;
      if (n == 0) return false;
    } else if (e >= '0' && e <= '7') {
      for (int n = 1; n < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++n) ++pos;
    }
  }
  return false;
}

// Whether ParseHexBytes reads s, without keeping the bytes.
bool CheckHexBytes(std::string_view s) {
  s = TrimFront(s);
  if (s.empty()) return true;
  while (true) {
    s = TrimFront(s);
    if (s.size() < 2 || HexValue(s[0]) < 0 || HexValue(s[1]) < 0) return false;
    s.remove_prefix(2);
    s = TrimFront(s);
    if (s.empty()) return true;
    if (s.front() != ',') return false;
    s.remove_prefix(1);
  }
}

// Whether ParseWineData reads the data; strings and hex data are checked,
// not decoded.
bool CheckWineData(std::string_view d, RegistryValue& scratch) {
  if (d.starts_with("hex:"sv) || d.starts_with("hex("sv)) {
    std::uint32_t type = kRegSz;
    bool isHex = false;
    return TakeHexType(d, type, isHex) && CheckHexBytes(d);
  }
  bool handled = false;
  const bool ok = ParseNumberForms(d, scratch, handled);
  if (handled) return ok;
  std::uint32_t type = kRegSz;
  if (!TakeStringType(d, type)) return false;
  std::size_t pos = 1;
  return SkipWineString(d, pos, '"') && pos + 1 == d.size();
}

// Whether TakeValueName (Wine's escapes) reads a name; rest as it gives it.
bool CheckValueName(std::string_view s, std::string_view& rest) {
  std::size_t pos = 1;
  if (!s.starts_with("@"sv)) {
    if (!s.starts_with("\""sv) || !SkipWineString(s, pos, '"')) return false;
    ++pos;
  }
  if (pos >= s.size() || s[pos] != '=') return false;
  rest = s.substr(pos + 1);
  return true;
}

// The hash of a key's folded path straight from its escaped text, and of
// each ancestor (f(hash, length) for the prefix before each "\\" after the
// first unit), for paths of plain ASCII whose only escape is the doubled
// backslash; false for any other path (then nothing is told).
template <typename F>
bool PlainPathHashes(std::string_view raw, std::uint64_t& full, F ancestor) {
  std::uint64_t h = kHashStart;
  std::size_t units = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b >= 0x80) return false;
    if (b != '\\') {
      h = HashStep(h, Fold(static_cast<char16_t>(b)));
      ++units;
      continue;
    }
    if (i + 1 >= raw.size() || raw[i + 1] != '\\') return false;
    ++i;
    if (units > 0) ancestor(h, units);
    h = HashStep(h, u'\\');
    ++units;
  }
  full = h;
  return true;
}

// One value line at `first` (its content c), joined with its continuation
// lines from the cursor; false with the fault's line when it does not read.
// With check, the value is only checked (v serves as scratch room).
bool TakeScannedValue(std::string_view c, LineCursor& cursor, std::size_t first, std::string& joined,
                      RegistryValue& v, RegistryFault& fault, bool check = false) {
  fault = RegistryFault{first + 1, "broken value line"};
  std::string_view data;
  if (!(check ? CheckValueName(c, data) : TakeValueName(c, v.name, data, true))) return false;
  if (DataCanContinue(data) && c.ends_with('\\')) {
    const std::size_t offset = c.size() - data.size();
    joined.assign(c);
    std::string_view next;
    while (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      if (!cursor.Next(next)) {
        fault = RegistryFault{cursor.index, "the file ends inside a value"};
        return false;
      }
      joined += TrimFront(Content(next));
    }
    data = std::string_view(joined).substr(offset);
  }
  return check ? CheckWineData(data, v) : ParseWineData(data, v);
}

// The path of a scanned key, as written and folded.
void KeyPath(const RegistryScan& scan, const RegistryScan::Key& k, std::u16string& path) {
  path.clear();
  std::size_t pos = k.pathBegin;
  TakeWineString(scan.text, pos, ']', path);
}

// The values of a scanned key (checked by the scan already), in file order.
void KeyValues(const RegistryScan& scan, const RegistryScan::Key& k, std::vector<RegistryValue>& out) {
  out.clear();
  LineCursor cursor{scan.text.substr(0, k.bodyEnd), k.bodyBegin, k.bodyLine};
  std::string joined;
  std::string_view line;
  RegistryFault fault;
  while (cursor.Next(line)) {
    const std::string_view c = Content(line);
    if (c.empty() || c.front() == '#' || c.front() == ';') continue;
    RegistryValue v;
    if (TakeScannedValue(c, cursor, cursor.index - 1, joined, v, fault)) out.push_back(std::move(v));
  }
}

// An open-addressing table of 64-bit hashes to entries; `same` tells
// whether an entry is the one looked for.
class HashTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  explicit HashTable(std::size_t expected) {
    std::size_t size = 16;
    while (3 * size < 4 * expected + 4) size *= 2;  // at most three quarters full
    slots_.assign(size, Slot{});
  }
  template <typename Same>
  std::uint32_t Find(std::uint64_t hash, Same same) const {
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (slot.entry == kNone) return kNone;
      if (slot.hash == hash && same(slot.entry)) return slot.entry;
    }
  }
  // Adds the entry unless one that is the same is there; true when added.
  template <typename Same>
  bool Add(std::uint64_t hash, std::uint32_t entry, Same same) {
    std::size_t i = hash & (slots_.size() - 1);
    for (; slots_[i].entry != kNone; i = (i + 1) & (slots_.size() - 1))
      if (slots_[i].hash == hash && same(slots_[i].entry)) return false;
    slots_[i] = Slot{hash, entry};
    if (4 * ++count_ > 3 * slots_.size()) Grow();
    return true;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t entry = kNone;
  };
  void Grow() {
    std::vector<Slot> slots(2 * slots_.size(), Slot{});
    for (const Slot& s : slots_) {
      if (s.entry == kNone) continue;
      std::size_t j = s.hash & (slots.size() - 1);
      while (slots[j].entry != kNone) j = (j + 1) & (slots.size() - 1);
      slots[j] = s;
    }
    slots_.swap(slots);
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace

std::optional<RegistryFault> ScanRegistry(std::string_view text, RegistryScan& out) {
  out = RegistryScan{};
  out.text = text;
  out.keys.reserve(text.size() / 128 + 16);  // a key of a used registry takes some 190 bytes
  LineCursor cursor{text};
  std::string_view line;
  if (!cursor.Next(line) || Content(line) != kWineHeader)
    return RegistryFault{1, "not a Wine registry file (no \"WINE REGISTRY Version 2\")"};
  if (!cursor.Next(line)) return RegistryFault{2, kNoRootLine};
  if (auto fault = TakeRootLine(Content(line), out.root)) return fault;

  std::u16string path;
  std::string joined;
  RegistryValue value;
  RegistryFault fault;
  for (;;) {
    const std::size_t start = cursor.pos;
    const std::size_t i = cursor.index;
    if (!cursor.Next(line)) break;
    const std::string_view c = Content(line);
    if (c.empty() || c.front() == '#' || c.front() == ';') continue;
    if (c.front() == '[') {
      if (!out.keys.empty()) out.keys.back().bodyEnd = start;
      // As ParseKeyLine reads it; a plain path is hashed from its text.
      RegistryScan::Key key;
      std::size_t pos = 1;
      std::size_t units = 0;
      std::uint64_t h = kHashStart;
      key.plain = true;
      for (; pos < c.size() && c[pos] != ']'; ++pos, ++units) {
        const auto b = static_cast<unsigned char>(c[pos]);
        if (b >= 0x80 || (b == '\\' && (pos + 1 >= c.size() || c[pos + 1] != '\\'))) {
          key.plain = false;
          break;
        }
        if (b == '\\') ++pos;
        h = HashStep(h, Fold(static_cast<char16_t>(b)));
      }
      if (!key.plain || pos >= c.size()) {
        key.plain = false;
        path.clear();
        pos = 1;
        if (!TakeWineString(c, pos, ']', path)) return RegistryFault{i + 1, "broken key line"};
        h = kHashStart;
        for (char16_t u : path) h = HashStep(h, Fold(u));
        units = path.size();
      }
      for (char b : c.substr(pos + 1))
        if (!IsBlank(b) && !(b >= '0' && b <= '9')) return RegistryFault{i + 1, "broken key line"};
      key.hash = h;
      key.pathBegin = start + 1;
      key.pathEnd = start + pos;
      key.bodyBegin = cursor.pos;
      key.bodyEnd = text.size();
      key.bodyLine = cursor.index;
      key.foldedLength = static_cast<std::uint32_t>(units);
      out.keys.push_back(key);
      continue;
    }
    if (c.front() != '"' && c.front() != '@') return RegistryFault{i + 1, "broken line"};
    if (out.keys.empty()) return RegistryFault{i + 1, "a value before the first key"};
    if (!TakeScannedValue(c, cursor, i, joined, value, fault, true)) return fault;
  }
  return std::nullopt;
}

RegistryChanges CompareRegistry(const RegistryScan& before, const RegistryScan& after,
                                const std::vector<std::u16string>& ignored) {
  std::vector<std::u16string> skip;
  for (const std::u16string& p : ignored) skip.push_back(Folded(p));
  auto rawPath = [](const RegistryScan& scan, const RegistryScan::Key& k) {
    return scan.text.substr(k.pathBegin, k.pathEnd - k.pathBegin);
  };
  auto folded = [](const RegistryScan& scan, const RegistryScan::Key& k, std::u16string& out) {
    KeyPath(scan, k, out);
    for (char16_t& c : out) c = Fold(c);
  };
  // Calls f(hash, length) for every ancestor of a scanned key's folded path.
  std::u16string work;
  auto ancestors = [&](const RegistryScan& scan, const RegistryScan::Key& k, auto f) {
    std::uint64_t full = 0;
    if (PlainPathHashes(rawPath(scan, k), full, f)) return;
    folded(scan, k, work);
    std::uint64_t h = kHashStart;
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (work[i] == u'\\' && i > 0) f(h, i);
      h = HashStep(h, work[i]);
    }
  };
  // Per thread: room for two folded paths.
  struct Room {
    std::u16string one, two;
  };
  auto samePath = [&](Room& room, const RegistryScan& a, const RegistryScan::Key& ka,
                      const RegistryScan& b, const RegistryScan::Key& kb) {
    if (ka.hash != kb.hash || ka.foldedLength != kb.foldedLength) return false;
    if (rawPath(a, ka) == rawPath(b, kb)) return true;
    folded(a, ka, room.one);
    folded(b, kb, room.two);
    return room.one == room.two;
  };

  // The before file's keys by folded path (the first of each).
  Room mainRoom;
  HashTable listedBefore(before.keys.size());
  for (std::uint32_t key = 0; key < before.keys.size(); ++key)
    listedBefore.Add(before.keys[key].hash, key, [&](std::uint32_t other) {
      return samePath(mainRoom, before, before.keys[key], before, before.keys[other]);
    });

  // Each after key's before key (or none), and whether its lines are the
  // same: the keys come in the same order in both files as a rule, so the
  // key after the last one found is tried first. Two threads, each half.
  constexpr std::uint32_t kUnlisted = HashTable::kNone;
  std::vector<std::uint32_t> match(after.keys.size(), kUnlisted);
  std::vector<char> sameLines(after.keys.size(), 0);
  auto matchRange = [&](std::size_t from, std::size_t to) {
    Room room;
    std::uint32_t guess = 0;
    for (std::size_t j = from; j < to; ++j) {
      const RegistryScan::Key& k = after.keys[j];
      std::uint32_t was = kUnlisted;
      if (guess < before.keys.size() && samePath(room, before, before.keys[guess], after, k) &&
          listedBefore.Find(k.hash, [&](std::uint32_t key) { return key == guess; }) == guess) {
        was = guess;
      } else {
        was = listedBefore.Find(k.hash, [&](std::uint32_t key) {
          return samePath(room, before, before.keys[key], after, k);
        });
      }
      match[j] = was;
      if (was == kUnlisted) continue;
      guess = was + 1;
      const RegistryScan::Key& b = before.keys[was];
      sameLines[j] = before.text.substr(b.bodyBegin, b.bodyEnd - b.bodyBegin) ==
                after.text.substr(k.bodyBegin, k.bodyEnd - k.bodyBegin);
    }
  };
  {
    const std::size_t half = after.keys.size() / 2;
    std::thread beside([&] { matchRange(half, after.keys.size()); });
    matchRange(0, half);
    beside.join();
  }

  // The after keys that no before key lists, and every ancestor of theirs:
  // whether a key existed before (listed, or above a listed key) is asked
  // only of these, so the before file is walked for them alone.
  std::vector<std::u16string> asked;  // folded
  HashTable askedTable(64);
  auto ask = [&](std::u16string_view p) {
    if (askedTable.Add(HashOf(p), static_cast<std::uint32_t>(asked.size()),
                       [&](std::uint32_t e) { return asked[e] == p; }))
      asked.emplace_back(p);
  };
  std::u16string f;
  for (std::uint32_t key = 0; key < after.keys.size(); ++key) {
    if (match[key] != kUnlisted) continue;
    folded(after, after.keys[key], f);
    ask(f);
    for (std::size_t cut = f.rfind(u'\\'); cut != std::u16string::npos && cut > 0;
         cut = f.rfind(u'\\', cut - 1))
      ask(std::u16string_view(f).substr(0, cut));
  }
  std::vector<bool> existedBefore(asked.size(), false);
  if (!asked.empty()) {
    std::u16string p;
    // A before key's path or ancestor whose hash is one asked about is
    // compared as a folded path before it counts.
    auto mark = [&](const RegistryScan::Key& k, std::uint64_t hash, std::size_t length) {
      // Only a path asked about and not yet found is worth the look.
      bool open = false;
      askedTable.Find(hash, [&](std::uint32_t i) {
        open = open || (asked[i].size() == length && !existedBefore[i]);
        return false;
      });
      if (!open) return;
      folded(before, k, p);
      const std::u16string_view prefix = std::u16string_view(p).substr(0, length);
      const std::uint32_t e = askedTable.Find(hash, [&](std::uint32_t i) { return asked[i] == prefix; });
      if (e != HashTable::kNone) existedBefore[e] = true;
    };
    for (const RegistryScan::Key& k : before.keys) {
      mark(k, k.hash, k.foldedLength);
      ancestors(before, k, [&](std::uint64_t hash, std::size_t length) { mark(k, hash, length); });
    }
  }
  auto existed = [&](std::u16string_view p) {
    const std::uint32_t e = askedTable.Find(HashOf(p), [&](std::uint32_t i) { return asked[i] == p; });
    return e != HashTable::kNone && existedBefore[e];
  };

  // Listed after, made at the first new key (it serves only those).
  std::optional<HashTable> listedAfter;
  std::u16string other;
  auto listedAfterHas = [&](std::u16string_view p) {
    if (!listedAfter) {
      listedAfter.emplace(after.keys.size());
      for (std::uint32_t key = 0; key < after.keys.size(); ++key)
        listedAfter->Add(after.keys[key].hash, key, [](std::uint32_t) { return false; });
    }
    return listedAfter->Find(HashOf(p), [&](std::uint32_t key) {
             if (after.keys[key].foldedLength != p.size()) return false;
             folded(after, after.keys[key], other);
             return other == p;
           }) != HashTable::kNone;
  };

  // The skipped prefixes as a plain path reads them (backslashes doubled),
  // to pass over most keys without a look at their folded path: a plain
  // path is under a prefix only when its text starts with it, letters
  // without case.
  std::vector<std::string> skipText;
  bool skipPlain = true;
  for (const std::u16string& p : skip) {
    std::string t;
    for (char16_t c : p) {
      skipPlain = skipPlain && c < 0x80;
      t += static_cast<char>(c);
      if (c == u'\\') t += '\\';
    }
    skipText.push_back(std::move(t));
  }
  auto mayBeSkipped = [&](const RegistryScan::Key& k) {
    if (skip.empty()) return false;
    if (!k.plain || !skipPlain) return true;
    const std::string_view raw = rawPath(after, k);
    for (const std::string& t : skipText) {
      if (raw.size() < t.size()) continue;
      bool same = true;
      for (std::size_t i = 0; same && i < t.size(); ++i)
        same = Fold(static_cast<char16_t>(static_cast<unsigned char>(raw[i]))) == static_cast<unsigned char>(t[i]);
      if (same) return true;
    }
    return false;
  };

  RegistryChanges changes;
  changes.root = after.root;
  std::unordered_set<std::u16string> added;
  std::u16string path;
  std::vector<RegistryValue> values, oldValues;
  for (std::uint32_t key = 0; key < after.keys.size(); ++key) {
    if (sameLines[key]) continue;  // the same lines: the same values
    const RegistryScan::Key& k = after.keys[key];
    const std::uint32_t was = match[key];
    const bool isUnlisted = was == kUnlisted;
    if (mayBeSkipped(k)) {
      folded(after, k, f);
      if (UnderAny(f, skip)) continue;
    }
    KeyPath(after, k, path);
    f = Folded(path);
    if (isUnlisted && !existed(f)) {
      // New keys that exist only through this one come first, outermost first.
      std::vector<std::size_t> newCuts;
      for (std::size_t cut = f.rfind(u'\\'); cut != std::u16string::npos && cut > 0;
           cut = f.rfind(u'\\', cut - 1)) {
        const std::u16string_view a = std::u16string_view(f).substr(0, cut);
        if (existed(a) || added.count(std::u16string(a))) break;
        if (!listedAfterHas(a)) newCuts.push_back(cut);
      }
      for (auto it = newCuts.rbegin(); it != newCuts.rend(); ++it) {
        added.insert(f.substr(0, *it));
        changes.keys.push_back({path.substr(0, *it), true, {}});
      }
      if (!added.insert(f).second) continue;
      RegistryKeyChange change{path, true, {}};
      KeyValues(after, k, values);
      for (RegistryValue& v : values) change.values.push_back({std::move(v), std::nullopt});
      changes.keys.push_back(std::move(change));
      continue;
    }
    if (was != HashTable::kNone)
      KeyValues(before, before.keys[was], oldValues);
    else
      oldValues.clear();  // a key that existed through its subkeys alone
    std::unordered_map<std::u16string, const RegistryValue*> old;
    for (const RegistryValue& v : oldValues) old.emplace(Folded(v.name), &v);
    KeyValues(after, k, values);
    RegistryKeyChange change{path, false, {}};
    for (RegistryValue& v : values) {
      const auto o = old.find(Folded(v.name));
      if (o == old.end()) {
        change.values.push_back({std::move(v), std::nullopt});
      } else if (o->second->type != v.type || o->second->data != v.data) {
        change.values.push_back({std::move(v), *o->second});
      }
    }
    if (!change.values.empty()) changes.keys.push_back(std::move(change));
  }
  return changes;
}

std::string RegeditDataText(const RegistryValue& v) {
  std::string out;
  std::u16string units;
  if (v.type == kRegSz && StringUnits(v.data, units) &&
      std::none_of(units.begin(), units.end(), [](char16_t c) { return c < 32; })) {
    out += '"';
    AppendRegeditEscaped(out, units);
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
      if (v.before) text += std::string(kBeforeMark) + RegeditValueText(*v.before) + "\r\n";
      text += RegeditValueText(v.value) + "\r\n";
    }
  }
  text += "\r\n";
  std::string out = "\xFF\xFE";
  out += StringBytes(Utf16(text), false);
  return out;
}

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
        const std::string prefix = std::string(RootKeyName(r)) + "\\";
        if (name.substr(0, prefix.size()) == prefix) {
          root = r;
          cut = prefix.size();
        }
      }
      if (!root) return RegistryFault{lineNo, "unknown root key"};
      if (rootKnown && *root != out.root) return RegistryFault{lineNo, "a second root key"};
      out.root = *root;
      rootKnown = true;
      out.keys.push_back({Utf16(name.substr(cut)), addedMark, {}});
      keyLines.push_back(lineNo);
      addedMark = false;
      before.reset();
      ++i;
      continue;
    }
    if (out.keys.empty()) return RegistryFault{lineNo, "a value before the first key"};
    if (!JoinValue(lines, i, joined))
      return RegistryFault{lines.size(), "the file ends inside a value"};
    RegistryValue v;
    std::string_view data;
    if (!TakeValueName(joined, v.name, data, false) || !ParseRegeditData(data, v))
      return RegistryFault{lineNo, "broken value line"};
    if (before && Folded(before->name) != Folded(v.name))
      return RegistryFault{lineNo, "the value after \"; was:\" is another"};
    out.keys.back().values.push_back({std::move(v), std::move(before)});
    before.reset();
  }
  if (lineOfKey) *lineOfKey = keyLines;
  // A key the installation made cannot hold one that was there before: a
  // removal would take the one with the other.
  std::unordered_map<std::u16string, std::size_t> addedAt;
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

std::optional<std::size_t> AddedKeyHeldBefore(const RegistryChanges& changes,
                                              const RegistryFile& before) {
  std::unordered_set<std::u16string> held;
  for (const RegistryKey& k : before.keys) {
    std::u16string f = Folded(k.path);
    ForEachAncestor(f, [&](std::u16string a) { return held.insert(std::move(a)).second; });
    held.insert(std::move(f));
  }
  for (std::size_t i = 0; i < changes.keys.size(); ++i)
    if (changes.keys[i].added && held.count(Folded(changes.keys[i].path))) return i;
  return std::nullopt;
}

std::optional<RegistryFault> RemoveChanges(RegistryFile& file, const RegistryChanges& changes,
                                           RegistryChanges& taken,
                                           std::vector<std::u16string>& changedSince,
                                           std::int64_t nowUnixSec,
                                           std::vector<std::u16string>* kept) {
  taken = RegistryChanges{};
  taken.root = file.root;
  changedSince.clear();
  if (kept) kept->clear();
  const FileIndex index(file);
  ValueLookup lookup(file);
  LineEdits edits(file);

  // The keys the result says the installation made, each with the names of
  // the values it lists there; and the keys it says were there.
  struct AddedKey {
    const RegistryKeyChange* change = nullptr;
    std::unordered_set<std::u16string> names;
  };
  std::unordered_map<std::u16string, AddedKey> addedKeys;
  std::unordered_set<std::u16string> existingKeys;
  for (const RegistryKeyChange& k : changes.keys) {
    if (!k.added) {
      existingKeys.insert(Folded(k.path));
      continue;
    }
    auto [it, made] = addedKeys.try_emplace(Folded(k.path));
    if (!made) continue;
    it->second.change = &k;
    for (const RegistryValueChange& v : k.values) it->second.names.insert(Folded(v.value.name));
  }
  auto underAdded = [&](const std::u16string& folded) {
    bool under = false;
    ForEachAncestor(folded, [&](const std::u16string& a) {
      under = addedKeys.count(a) > 0;
      return !under;
    });
    return under;
  };

  // What was taken, in the order of the file.
  std::vector<std::pair<std::size_t, RegistryKeyChange>> took;

  // Keys at or below an added key. What the result lists goes; a key below
  // it that the result does not list, or a value in it that the result does
  // not list, was put there by something else since: it stays, and every
  // key above it stays with it, so that its path does.
  std::vector<const AddedKey*> own(file.keys.size(), nullptr);
  std::unordered_set<std::u16string> holding;  // keys above something that stays
  std::unordered_set<std::u16string> namedKeys;
  auto hold = [&](const std::u16string& folded) {
    ForEachAncestor(folded, [&](std::u16string a) { return holding.insert(std::move(a)).second; });
  };
  for (std::size_t i = 0; i < file.keys.size(); ++i) {
    const RegistryKey& key = file.keys[i];
    const std::u16string f = Folded(key.path);
    const auto it = addedKeys.find(f);
    if (it == addedKeys.end()) {
      if (!underAdded(f)) continue;
      hold(f);
      bool named = existingKeys.count(f) > 0;
      ForEachAncestor(f, [&](const std::u16string& a) {
        named = named || namedKeys.count(a) > 0;
        return !named;
      });
      if (!named && kept) kept->push_back(key.path);
      namedKeys.insert(f);
      continue;
    }
    own[i] = &it->second;
    bool keepsValue = false;
    for (const RegistryKey::Value& v : key.values) {
      if (it->second.names.count(Folded(v.value.name))) continue;
      keepsValue = true;
      if (kept) kept->push_back(ValuePath(key.path, v.value));
    }
    if (keepsValue) {
      hold(f);
      holding.insert(f);
    }
  }
  std::vector<bool> dropped(file.keys.size(), false);
  for (std::size_t i = 0; i < file.keys.size(); ++i) {
    if (own[i] == nullptr) continue;
    const RegistryKey& key = file.keys[i];
    const AddedKey& added = *own[i];
    const bool stays = holding.count(Folded(key.path)) > 0;
    RegistryKeyChange was{key.path, true, {}};
    for (const RegistryKey::Value& v : key.values) {
      if (!added.names.count(Folded(v.value.name))) continue;
      was.values.push_back({v.value, std::nullopt});
      if (stays) edits.Drop(v.firstLine, v.endLine);
    }
    bool same = true;
    for (const RegistryValueChange& v : added.change->values) {
      const RegistryKey::Value* live = lookup.Find(key, v.value.name);
      if (live == nullptr || !(live->value == v.value)) same = false;
    }
    if (!same) changedSince.push_back(key.path);
    if (!stays) {
      dropped[i] = true;
      edits.Drop(key.headerLine, key.endLine);
    }
    if (!stays || !was.values.empty()) took.emplace_back(key.headerLine, std::move(was));
  }
  for (const RegistryKeyChange& k : changes.keys)
    if (k.added && !k.values.empty() && index.Find(file, k.path) == nullptr)
      changedSince.push_back(k.path);

  // Wine leaves out a key without values once it has subkeys: the key that
  // held an added key may be there only through it. Such a key was there
  // before the installation, so it is listed again, empty, when nothing
  // else below it stays.
  std::unordered_set<std::u16string> staying;
  for (std::size_t i = 0; i < file.keys.size(); ++i) {
    if (dropped[i]) continue;
    std::u16string f = Folded(file.keys[i].path);
    ForEachAncestor(f, [&](std::u16string a) { return staying.insert(std::move(a)).second; });
    staying.insert(std::move(f));
  }
  for (std::size_t i = 0; i < file.keys.size(); ++i) {
    if (!dropped[i]) continue;
    const std::u16string& path = file.keys[i].path;
    const std::size_t cut = path.rfind(u'\\');
    if (cut == std::u16string::npos || cut == 0) continue;
    const std::u16string parent = path.substr(0, cut);
    std::u16string folded = Folded(parent);
    if (addedKeys.count(folded) || staying.count(folded) || underAdded(folded)) continue;
    edits.Insert(file.keys[i].headerLine, NewKeyText({parent, true, {}}, nowUnixSec, false));
    ForEachAncestor(folded, [&](std::u16string a) { return staying.insert(std::move(a)).second; });
    staying.insert(std::move(folded));
  }

  // Values in keys that were there before.
  for (const RegistryKeyChange& k : changes.keys) {
    if (k.added) continue;
    const RegistryKey* key = index.Find(file, k.path);
    RegistryKeyChange was{key ? key->path : k.path, false, {}};
    RegistryKeyChange remade{k.path, false, {}};
    for (const RegistryValueChange& v : k.values) {
      const RegistryKey::Value* live = key ? lookup.Find(*key, v.value.name) : nullptr;
      // A changed value that holds its before value again has nothing to
      // give back: a removal that was broken off did it already.
      if (v.before && live != nullptr && live->value == *v.before) continue;
      if (live == nullptr || !(live->value == v.value))
        changedSince.push_back(ValuePath(k.path, v.value));
      if (live != nullptr) {
        edits.Drop(live->firstLine, live->endLine);
        if (v.before) edits.Insert(live->firstLine, WineValueText(*v.before));
        was.values.push_back({live->value, v.before});
      } else if (v.before) {
        if (key)
          edits.Insert(lookup.InsertLine(*key, v.before->name), WineValueText(*v.before));
        else
          remade.values.push_back({*v.before, std::nullopt});
      }
    }
    if (!remade.values.empty())
      edits.Insert(KeyInsertLine(file, k.path), NewKeyText(remade, nowUnixSec, false));
    if (!was.values.empty())
      took.emplace_back(key ? key->headerLine : file.lines.size(), std::move(was));
  }
  std::stable_sort(took.begin(), took.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& t : took) taken.keys.push_back(std::move(t.second));
  return Reparse(file, edits.Text());
}

std::optional<RegistryFault> PutBackChanges(RegistryFile& file, const RegistryChanges& changes,
                                            std::int64_t nowUnixSec) {
  const FileIndex index(file);
  ValueLookup lookup(file);
  LineEdits edits(file);
  std::vector<const RegistryKeyChange*> newKeys;
  for (const RegistryKeyChange& k : changes.keys) {
    const RegistryKey* key = index.Find(file, k.path);
    if (key == nullptr) {
      newKeys.push_back(&k);
      continue;
    }
    for (const RegistryValueChange& v : k.values) {
      if (const RegistryKey::Value* live = lookup.Find(*key, v.value.name)) {
        edits.Drop(live->firstLine, live->endLine);
        edits.Insert(live->firstLine, WineValueText(v.value));
      } else {
        edits.Insert(lookup.InsertLine(*key, v.value.name), WineValueText(v.value));
      }
    }
  }
  std::stable_sort(newKeys.begin(), newKeys.end(),
                   [](const RegistryKeyChange* a, const RegistryKeyChange* b) {
                     return KeyPathLess(a->path, b->path);
                   });
  for (const RegistryKeyChange* k : newKeys)
    edits.Insert(KeyInsertLine(file, k->path), NewKeyText(*k, nowUnixSec, false));
  return Reparse(file, edits.Text());
}

}  // namespace common
