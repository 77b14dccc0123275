// The edits of a removal and a put-back on a parsed registry file.
#include "formats/registry.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "formats/registry_internal.h"

namespace common {
using namespace registry_internal;
using namespace std::string_view_literals;

namespace {

// Seconds from 1601-01-01 (the registry's time base) to 1970-01-01.
constexpr std::int64_t kEpochGapSec = 11644473600;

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
