#include "tests/e2e/wine/prefix_state.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/host_file.h"

namespace wine {

namespace fs = std::filesystem;

namespace {

std::string Folded(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EndsWithIni(const std::string& name) {
  return name.size() > 4 && Folded(name.substr(name.size() - 4)) == ".ini";
}

std::map<std::string, std::string> XattrsOf(const fs::path& path) {
  std::map<std::string, std::string> out;
  ssize_t n = llistxattr(path.c_str(), nullptr, 0);
  if (n <= 0) return out;
  std::string names(static_cast<std::size_t>(n), '\0');
  n = llistxattr(path.c_str(), names.data(), names.size());
  if (n <= 0) return out;
  names.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < names.size();) {
    std::string name = names.c_str() + i;
    i += name.size() + 1;
    ssize_t len = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    std::string value(len > 0 ? static_cast<std::size_t>(len) : 0, '\0');
    if (len > 0) lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    out[name] = value;
  }
  return out;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::stringstream in(bytes);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

EntryState StateOf(const fs::path& path) {
  EntryState e;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return e;
  e.mode = st.st_mode & 07777;
  if (S_ISLNK(st.st_mode)) {
    e.kind = 'l';
    e.linkTarget = fs::read_symlink(path).string();
  } else if (S_ISDIR(st.st_mode)) {
    e.kind = 'd';
  } else if (S_ISREG(st.st_mode)) {
    e.kind = 'f';
    e.mode &= ~0111u;
    e.sizeBytes = static_cast<std::uintmax_t>(st.st_size);
    const std::string bytes = test::ReadHostFile(path);
    e.bytesHash = std::hash<std::string>{}(bytes);
    if (EndsWithIni(path.filename().string())) e.lines = LinesOf(bytes);
  } else {
    e.kind = 'o';
  }
  for (auto& [name, value] : XattrsOf(path)) {
    if (name == "user.DOSATTRIB")
      e.dosBits = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 16)) & 0x06u;
    else if (name.rfind("user.sveltix.", 0) != 0)
      e.otherXattrs[name] = value;
  }
  return e;
}

// Every entry below top; `skip` leaves out entries of the top itself.
Entries Walk(const fs::path& top, const std::function<bool(const fs::path&)>& skip,
             std::string& error) {
  Entries out;
  std::error_code ec;
  auto it = fs::recursive_directory_iterator(top, fs::directory_options::none, ec);
  if (ec) {
    error += "cannot list " + top.string() + ": " + ec.message() + "\n";
    return out;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      error += "cannot list below " + top.string() + ": " + ec.message() + "\n";
      break;
    }
    if (it.depth() == 0 && skip(it->path())) continue;
    out[fs::relative(it->path(), top).generic_string()] = StateOf(it->path());
  }
  return out;
}

// A quoted name of a value line, from the quote at `at`; the index after its
// closing quote, or npos.
std::size_t QuotedEnd(const std::string& line, std::size_t at) {
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\')
      ++i;
    else if (line[i] == '"')
      return i + 1;
  }
  return std::string::npos;
}

// A key path as the file writes it ("Software\\Wine") with single "\"
// between its names; other escapes are left as written.
std::string KeyPath(const std::string& escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    out += escaped[i];
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') ++i;
  }
  return out;
}

void AddKey(Registry& reg, const std::string& path) {
  for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
    const std::string parent = path.substr(0, at);
    reg.keys.try_emplace(Folded(parent));
    reg.names.try_emplace(Folded(parent), parent);
  }
  reg.keys.try_emplace(Folded(path));
  reg.names.try_emplace(Folded(path), path);
}

bool Excepted(const std::set<std::string>& paths, const std::string& path, char separator) {
  for (std::string p = path;;) {
    if (paths.count(p)) return true;
    const std::size_t at = p.rfind(separator);
    if (at == std::string::npos) return false;
    p.resize(at);
  }
}

std::string ValueId(const std::string& foldedKey, const std::string& name) {
  return foldedKey + "\n" + Folded(name);
}

// Files and folders that differ; with `lines`, the INI files' lines.
void CompareEntries(const Entries& before, const Entries& after,
                    const std::set<std::string>& except, std::vector<Difference>& files,
                    std::vector<Difference>& folders, std::vector<Difference>* lines) {
  std::set<std::string> paths;
  for (const auto& [p, e] : before) paths.insert(p);
  for (const auto& [p, e] : after) paths.insert(p);
  for (const std::string& p : paths) {
    if (Excepted(except, p, '/')) continue;
    auto b = before.find(p), a = after.find(p);
    const EntryState* was = b == before.end() ? nullptr : &b->second;
    const EntryState* now = a == after.end() ? nullptr : &a->second;
    const EntryState& any = now ? *now : *was;
    auto& group = any.kind == 'd' && (!was || was->kind == 'd') ? folders : files;
    if (!was || !now) {
      group.push_back({was ? '-' : '+', p, p});
      continue;
    }
    if (*was == *now) continue;
    // An INI file that only gained or lost lines counts its lines; one whose
    // lines are as they were but whose bytes are not (line ends, order)
    // counts as a changed file.
    if (lines && was->kind == 'f' && now->kind == 'f' && EndsWithIni(p) && was->mode == now->mode &&
        was->dosBits == now->dosBits && was->otherXattrs == now->otherXattrs) {
      std::multiset<std::string> gone(was->lines.begin(), was->lines.end());
      std::vector<std::string> added;
      for (const std::string& l : now->lines) {
        auto it = gone.find(l);
        if (it != gone.end())
          gone.erase(it);
        else
          added.push_back(l);
      }
      for (const std::string& l : added) lines->push_back({'+', p + ": " + l, p});
      for (const std::string& l : gone) lines->push_back({'-', p + ": " + l, p});
      if (!added.empty() || !gone.empty()) continue;
    }
    group.push_back({'~', p, p});
  }
}

}  // namespace

std::string ReadRegistryFile(const fs::path& file, const std::string& root, Registry& reg) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read " + file.string();
  std::string line;
  if (!std::getline(in, line) || line.rfind("WINE REGISTRY Version 2", 0) != 0)
    return file.string() + ": not a Wine registry file";
  std::string key;  // folded; empty before the first key
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == '\\') {  // a hex value runs on
      std::string next;
      if (!std::getline(in, next)) break;
      ++number;
      if (!next.empty() && next.back() == '\r') next.pop_back();
      line.pop_back();
      line += next.substr(std::min(next.find_first_not_of(' '), next.size()));
    }
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::size_t close = line.rfind(']');
      if (close == std::string::npos)
        return file.string() + ":" + std::to_string(number) + ": bad key line";
      const std::string path = root + "\\" + KeyPath(line.substr(1, close - 1));
      AddKey(reg, path);
      key = Folded(path);
      continue;
    }
    if (key.empty())
      return file.string() + ":" + std::to_string(number) + ": a value before any key";
    std::string name;
    std::size_t eq;
    if (line[0] == '@') {
      name = "@";
      eq = 1;
    } else if (line[0] == '"') {
      eq = QuotedEnd(line, 0);
      if (eq == std::string::npos)
        return file.string() + ":" + std::to_string(number) + ": bad value name";
      name = line.substr(1, eq - 2);
    } else {
      return file.string() + ":" + std::to_string(number) + ": unknown line";
    }
    if (eq >= line.size() || line[eq] != '=')
      return file.string() + ":" + std::to_string(number) + ": no '=' after the value name";
    reg.keys[key][name] = line.substr(eq + 1);
  }
  return "";
}

State Measure(const Prefix& w) {
  State s;
  s.prefix = Walk(
      w.Path(), [](const fs::path& p) { return p.extension() == ".reg"; }, s.error);
  s.home = Walk(
      w.Home(), [](const fs::path&) { return false; }, s.error);
  for (const auto& [file, root] : {std::pair<const char*, const char*>{"system.reg", "HKLM"},
                                   {"user.reg", "HKCU"},
                                   {"userdef.reg", "HKU\\.Default"}}) {
    std::string e = ReadRegistryFile(w.Path() / file, root, s.registry);
    if (!e.empty()) s.error += e + "\n";
  }
  return s;
}

void Exceptions::Add(const Exceptions& other) {
  prefixPaths.insert(other.prefixPaths.begin(), other.prefixPaths.end());
  homePaths.insert(other.homePaths.begin(), other.homePaths.end());
  registryKeys.insert(other.registryKeys.begin(), other.registryKeys.end());
  registryValues.insert(other.registryValues.begin(), other.registryValues.end());
}

bool Differences::Empty() const {
  return files.empty() && folders.empty() && hostFiles.empty() && hostFolders.empty() &&
         iniLines.empty() && keys.empty() && values.empty();
}

std::string Differences::Describe() const {
  std::string out;
  const std::pair<const char*, const std::vector<Difference>*> groups[] = {
      {"file", &files},           {"folder", &folders},
      {"host file", &hostFiles},  {"host folder", &hostFolders},
      {"INI line", &iniLines},    {"registry key", &keys},
      {"registry value", &values}};
  for (const auto& [kind, list] : groups)
    for (const Difference& d : *list)
      out += std::string(1, d.sign) + " " + kind + " " + d.what + "\n";
  return out.empty() ? "(no difference)\n" : out;
}

std::string Differences::Counts() const {
  std::ostringstream s;
  s << "files " << files.size() << ", folders " << folders.size() << ", host files "
    << hostFiles.size() << ", host folders " << hostFolders.size() << ", INI lines "
    << iniLines.size() << ", registry keys " << keys.size() << ", registry values "
    << values.size();
  return s.str();
}

Exceptions Differences::AsExceptions() const {
  Exceptions e;
  for (const auto* list : {&files, &folders, &iniLines})
    for (const Difference& d : *list) e.prefixPaths.insert(d.id);
  for (const auto* list : {&hostFiles, &hostFolders})
    for (const Difference& d : *list) e.homePaths.insert(d.id);
  for (const Difference& d : keys) e.registryKeys.insert(d.id);
  for (const Difference& d : values) e.registryValues.insert(d.id);
  return e;
}

Differences Compare(const State& before, const State& after, const Exceptions& except) {
  Differences d;
  CompareEntries(before.prefix, after.prefix, except.prefixPaths, d.files, d.folders, &d.iniLines);
  CompareEntries(before.home, after.home, except.homePaths, d.hostFiles, d.hostFolders, nullptr);

  const Registry &rb = before.registry, &ra = after.registry;
  std::set<std::string> keys;
  for (const auto& [k, v] : rb.keys) keys.insert(k);
  for (const auto& [k, v] : ra.keys) keys.insert(k);
  for (const std::string& k : keys) {
    if (Excepted(except.registryKeys, k, '\\')) continue;
    auto b = rb.keys.find(k), a = ra.keys.find(k);
    if (b == rb.keys.end() || a == ra.keys.end()) {
      const bool added = b == rb.keys.end();
      d.keys.push_back({added ? '+' : '-', (added ? ra : rb).names.at(k), k});
      continue;
    }
    struct Both {
      std::string name;  // as written
      const std::string *was = nullptr, *now = nullptr;
    };
    std::map<std::string, Both> values;  // by folded name
    for (const auto& [n, v] : b->second) values[Folded(n)] = {n, &v, nullptr};
    for (const auto& [n, v] : a->second) {
      Both& both = values[Folded(n)];
      both.name = n;
      both.now = &v;
    }
    for (const auto& [folded, both] : values) {
      const std::string *was = both.was, *now = both.now;
      if (was && now && *was == *now) continue;
      const std::string id = ValueId(k, folded);
      if (except.registryValues.count(id)) continue;
      std::string shown = ra.names.at(k) + ": " + both.name;
      if (now) shown += "=" + *now;
      if (was) shown += " (was " + *was + ")";
      d.values.push_back({!was ? '+' : !now ? '-' : '~', shown, id});
    }
  }
  return d;
}

}  // namespace wine
