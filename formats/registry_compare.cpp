// Two registry files compared: read whole, or scanned at scale.
#include "formats/registry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "formats/registry_internal.h"

namespace common {
using namespace registry_internal;
using namespace std::string_view_literals;

namespace {

bool UnderAny(const std::u16string& folded, const std::vector<std::u16string>& prefixes) {
  for (const std::u16string& p : prefixes) {
    if (folded.size() >= p.size() && folded.compare(0, p.size(), p) == 0 &&
        (folded.size() == p.size() || folded[p.size()] == u'\\'))
      return true;
  }
  return false;
}

}  // namespace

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

// The hash that keys and their ancestors are matched by (PathHash): of the
// text that a plain path's key line holds for the folded path (ASCII, the
// letters A to Z folded, each backslash doubled), taken eight bytes at a
// time, so that a key line's path, and each of its ancestors, is hashed
// straight from its text with one multiply for eight bytes.
constexpr std::uint64_t kHashStart = 1469598103934665603ull;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The high bit of each byte of w that is c.
std::uint64_t BytesThatAre(std::uint64_t w, unsigned char c) {
  const std::uint64_t t = w ^ (kEveryByte * c);
  return ~(((t & ~kHighBits) + ~kHighBits) | t) & kHighBits;
}

// w with its letters A to Z made lower case (bytes of 0x80 and more kept).
std::uint64_t FoldBytes(std::uint64_t w) {
  const std::uint64_t low = w & ~kHighBits;
  const std::uint64_t atLeastA = low + kEveryByte * (0x80 - 'A');
  const std::uint64_t pastZ = low + kEveryByte * (0x80 - 'Z' - 1);
  return w | (((atLeastA & ~pastZ & ~w) & kHighBits) >> 2);
}

// The bytes of s from i on, at most eight, as one word (zeros past its end).
std::uint64_t WordAt(std::string_view s, std::size_t i) {
  std::uint64_t w = 0;
  if (s.size() - i >= 8)
    std::memcpy(&w, s.data() + i, 8);  // one load
  else
    std::memcpy(&w, s.data() + i, s.size() - i);
  return w;
}

std::uint64_t HashWord(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

// The hash of a text of n bytes from the state after its whole words and
// its last part word (its bytes past the text zero).
std::uint64_t HashEnd(std::uint64_t h, std::uint64_t tail, std::size_t n) {
  h = HashWord(h, tail) ^ (n * 0xbf58476d1ce4e5b9ull);
  h *= 0x94d049bb133111ebull;
  return h ^ (h >> 29);
}

// The PathHash of a text, and f(hash, bytes) for each prefix of it that
// ends before a doubled backslash (an ancestor's), nearest the start first.
// The text holds its backslashes in pairs.
template <typename F>
std::uint64_t HashText(std::string_view text, F prefix) {
  std::uint64_t h = kHashStart;
  bool second = false;  // the next backslash is the second of its pair
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t w = FoldBytes(WordAt(text, i));
    for (std::uint64_t m = BytesThatAre(w, '\\'); m != 0; m &= m - 1) {
      second = !second;
      const auto b = static_cast<unsigned>(__builtin_ctzll(m)) / 8;
      if (second && i + b > 0)
        prefix(HashEnd(h, w & ((std::uint64_t{1} << (8 * b)) - 1), i + b), i + b);
    }
    h = HashWord(h, w);
  }
  const std::uint64_t w = i < text.size() ? FoldBytes(WordAt(text, i)) : 0;
  for (std::uint64_t m =
           BytesThatAre(w, '\\') & ((std::uint64_t{1} << (8 * (text.size() - i))) - 1);
       m != 0; m &= m - 1) {
    second = !second;
    const auto b = static_cast<unsigned>(__builtin_ctzll(m)) / 8;
    if (second && i + b > 0)
      prefix(HashEnd(h, w & ((std::uint64_t{1} << (8 * b)) - 1), i + b), i + b);
  }
  return HashEnd(h, w, text.size());
}

std::uint64_t HashText(std::string_view text) {
  return HashText(text, [](std::uint64_t, std::size_t) {});
}

// Whether a key line's path text (between "[" and "]") is plain: ASCII, its
// only escape the doubled backslash; then units tells its length in UTF-16
// units and hash its PathHash.
bool PlainPath(std::string_view raw, std::size_t& units, std::uint64_t& hash) {
  std::size_t pairs = 0;
  bool open = false;  // a backslash waits for its second
  std::size_t openAt = 0;
  for (std::size_t i = 0; i < raw.size(); i += 8) {
    const std::uint64_t w = WordAt(raw, i);
    if (w & kHighBits) return false;
    for (std::uint64_t m = BytesThatAre(w, '\\'); m != 0; m &= m - 1) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
      if (!open) {
        open = true;
        openAt = at;
      } else if (at == openAt + 1) {
        open = false;
        ++pairs;
      } else {
        return false;
      }
    }
  }
  if (open) return false;
  units = raw.size() - pairs;
  hash = HashText(raw);
  return true;
}

// A folded path as a plain path's text writes it; a unit of 0x80 or more
// as three bytes of 0x80 or more (six of its bits each), which no plain
// path's text holds and none of which reads as a backslash. unitAt,
// when given, receives for each byte of the text the unit it stands for.
std::string PathText(std::u16string_view folded, std::vector<std::uint32_t>* unitAt = nullptr) {
  std::string text;
  text.reserve(folded.size() + 8);
  for (std::size_t u = 0; u < folded.size(); ++u) {
    const char16_t c = folded[u];
    if (c < 0x80) {
      text += static_cast<char>(c);
      if (c == u'\\') text += '\\';
    } else {
      text += {static_cast<char>(0x80 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
    if (unitAt != nullptr) unitAt->resize(text.size(), static_cast<std::uint32_t>(u));
  }
  return text;
}

std::uint64_t PathHashOf(std::u16string_view folded) {
  return HashText(PathText(folded));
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

// Whether c is a hexadecimal digit, by a table: hex data is most of the
// bytes of many registry files.
bool IsHexDigit(char c) {
  static constexpr auto kDigits = [] {
    std::array<bool, 256> t{};
    for (int d = 0; d < 256; ++d)
      t[d] = (d >= '0' && d <= '9') || (d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F');
    return t;
  }();
  return kDigits[static_cast<unsigned char>(c)];
}

// Whether ParseHexBytes reads s, without keeping the bytes.
bool CheckHexBytes(std::string_view s) {
  s = TrimFront(s);
  if (s.empty()) return true;
  while (true) {
    // The usual form first: two digits and a comma, no blanks.
    while (s.size() >= 3 && IsHexDigit(s[0]) && IsHexDigit(s[1]) && s[2] == ',') s.remove_prefix(3);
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
  // A hint: the slot where a look-up of hash begins is wanted soon.
  void Prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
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
      std::size_t pos = c.find(']', 1);
      std::size_t units = 0;
      std::uint64_t h = 0;
      key.plain = pos != std::string_view::npos && PlainPath(c.substr(1, pos - 1), units, h);
      if (!key.plain) {
        path.clear();
        pos = 1;
        if (!TakeWineString(c, pos, ']', path)) return RegistryFault{i + 1, "broken key line"};
        for (char16_t& u : path) u = Fold(u);
        h = PathHashOf(path);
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
  // Calls f(PathHash, length) for every ancestor of a scanned key's folded
  // path, then for the path itself.
  std::u16string work;
  std::vector<std::uint32_t> unitAt;
  auto ancestors = [&](const RegistryScan& scan, const RegistryScan::Key& k, auto f) {
    if (k.plain) {
      // Each pair of backslashes before the prefix's end stands for one unit.
      std::size_t pairs = 0;
      HashText(rawPath(scan, k), [&](std::uint64_t hash, std::size_t bytes) {
        f(hash, bytes - pairs);
        ++pairs;
      });
      f(k.hash, k.foldedLength);
      return;
    }
    folded(scan, k, work);
    unitAt.clear();
    const std::string text = PathText(work, &unitAt);
    HashText(text, [&](std::uint64_t hash, std::size_t bytes) { f(hash, unitAt[bytes]); });
    f(k.hash, k.foldedLength);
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

  // The before file's keys by folded path (the first of each, which
  // firstOfPath marks: a guess that is one needs no look in the table).
  // The slots are fetched some keys ahead: the table is far larger than
  // the cache, and each key's slot is a random place in it.
  Room mainRoom;
  HashTable listedBefore(before.keys.size());
  std::vector<char> firstOfPath(before.keys.size(), 0);
  constexpr std::size_t kAhead = 16;
  for (std::uint32_t key = 0; key < before.keys.size(); ++key) {
    if (key + kAhead < before.keys.size()) listedBefore.Prefetch(before.keys[key + kAhead].hash);
    firstOfPath[key] = listedBefore.Add(before.keys[key].hash, key, [&](std::uint32_t other) {
      return samePath(mainRoom, before, before.keys[key], before, before.keys[other]);
    });
  }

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
      if (guess < before.keys.size() && firstOfPath[guess] &&
          samePath(room, before, before.keys[guess], after, k)) {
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
    if (askedTable.Add(PathHashOf(p), static_cast<std::uint32_t>(asked.size()),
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
      ancestors(before, k, [&](std::uint64_t hash, std::size_t length) { mark(k, hash, length); });
    }
  }
  auto existed = [&](std::u16string_view p) {
    const std::uint32_t e =
        askedTable.Find(PathHashOf(p), [&](std::uint32_t i) { return asked[i] == p; });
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
    return listedAfter->Find(PathHashOf(p), [&](std::uint32_t key) {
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

}  // namespace common
