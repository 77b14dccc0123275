/*
 * Finds the uninstall entries among the registry keys that an installation added, turns one into
 * the words of a command to run, and tells by comparison what such a run took away.
 * FindUninstallEntries reads the changes in State::Registry; UninstallerCommand splits an entry's
 * command with CommandWords and looks for its program on the prefix's drives. WhatIsThere makes a
 * snapshot, wanted once before and once after the run, in which each thing still there has a text
 * id. TookAndLeft and ForgetTakenByUninstaller compare two snapshots by these ids alone, so an id
 * has to come out the same both times.
 */
#include "eraser/uninstaller.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "common/whole_file.h"
#include "formats/ini_lines.h"
#include "formats/registry.h"
#include "platform/cp437.h"
#include "platform/dos.h"

namespace eraser {
namespace {

namespace fs = std::filesystem;

// Folds A to Z only, byte by byte: the bytes of other letters stay as they are, so "É" and "é"
// remain different. Both sides of a comparison have to go through it.
std::string Folded(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::u16string Folded(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// A string value's text: UTF-16LE up to its final null.
std::string StringData(const common::RegistryValue& value) {
  std::u16string text;
  // Stepping by two with i + 1 in range drops an odd last byte instead of reading past the end.
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the
    // high half: E9 00 has to give 0x00E9.
    const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                             static_cast<unsigned char>(value.data[i + 1]) << 8);
    if (c == 0) break;
    text += c;
  }
  return common::Utf8(text);
}

bool IsProductCode(const std::string& text) {
  // 38 is two braces around 36 characters. The search starts after the opening brace, so a result
  // of 37 means that the first character outside the set is the closing brace itself.
  return text.size() == 38 && text.front() == '{' && text.back() == '}' &&
         text.find_first_not_of("0123456789abcdefABCDEF-", 1) == 37;
}

// The key's last name when it is an entry of an Uninstall key of either
// view: "software\[wow6432node\]microsoft\windows\currentversion\uninstall\X".
std::optional<std::u16string> EntryName(const std::u16string& path) {
  static const std::u16string kTail = u"microsoft\\windows\\currentversion\\uninstall\\";
  // Folding keeps the length, so an offset found in the folded path also fits path, and the name
  // returned keeps its own letter case. The Uninstall key itself and keys deeper than one level
  // below it give nothing.
  const std::u16string folded = Folded(path);
  for (const std::u16string head : {u"software\\", u"software\\wow6432node\\"}) {
    const std::u16string start = head + kTail;
    if (folded.rfind(start, 0) == 0 && folded.size() > start.size() &&
        folded.find(u'\\', start.size()) == std::u16string::npos)
      return path.substr(start.size());
  }
  return std::nullopt;
}

bool IsDosPath(const std::string& path) {
  // A full path from the drive's root is needed: "C:\x" and "c:/x" pass, "C:x" and a bare program
  // name do not.
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The host file that a DOS path names on one of the prefix's drives, a
// drive that maps the host's root aside; empty when there is none.
fs::path ProgramOnDrives(const std::string& utf8Path) {
  const std::optional<std::string> cp = cp437::FromUtf8(utf8Path);
  if (!cp || !IsDosPath(*cp)) return {};
  const std::string& dosPath = *cp;
  // Clearing bit 0x20 makes the letter upper case ('c' 0x63 becomes 'C' 0x43). This holds only for
  // letters, which IsDosPath has just made sure of.
  const char letter = static_cast<char>(dosPath[0] & ~0x20);
  bool ownDrive = false;
  for (const dos::Drive& d : dos::Drives()) {
    std::error_code ec;
    // A drive whose root resolves to "/" would make every file of the host count as a program of
    // the prefix. A root that cannot be resolved is refused too, and a letter with no drive leaves
    // ownDrive false.
    if (d.letter == letter) ownDrive = fs::weakly_canonical(d.root, ec) != fs::path("/") && !ec;
  }
  fs::path host;
  if (!ownDrive || dos::HostPath(dosPath, host)) return {};
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file is accepted while a directory is not.
  if (::stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return host;
}

std::string Ending(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder's name: "C:\app.1\setup" has no ending,
  // "C:\app.1\SETUP.EXE" gives ".exe".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Folded(path.substr(dot));
}

bool IsMsiexec(const std::string& program) {
  const std::size_t slash = program.find_last_of("/\\");
  const std::string name = Folded(slash == std::string::npos ? program : program.substr(slash + 1));
  return name == "msiexec" || name == "msiexec.exe";
}

// The live registry file of a result, parsed; false when it does not read.
bool ReadLive(const RegistryResult& r, common::RegistryFile& file) {
  std::ifstream in(dos::Prefix() / std::string(r.file.path), std::ios::binary);
  if (!in) return false;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // ParseRegistry gives a fault when the text does not parse, hence the negation. The roots have
  // to agree, since key paths are relative to the root and would otherwise be compared with those
  // of another one.
  return !common::ParseRegistry(text, file) && file.root == r.changes.root;
}

}  // namespace

std::vector<UninstallEntry> FindUninstallEntries(const State& st) {
  std::vector<UninstallEntry> entries;
  for (const RegistryResult& r : st.Registry) {
    if (r.fault) continue;
    for (const common::RegistryKeyChange& key : r.changes.keys) {
      const std::optional<std::u16string> name = EntryName(key.path);
      // Only a key that the installation made counts; an entry that was there before and merely
      // changed belongs to another program.
      if (!key.added || !name) continue;
      UninstallEntry entry;
      entry.key = std::string(common::RootKeyName(r.changes.root)) + "\\" + common::Utf8(key.path);
      bool package = false;
      for (const common::RegistryValueChange& v : key.values) {
        const std::u16string valueName = Folded(v.value.name);
        if (valueName == u"uninstallstring" &&
            (v.value.type == common::kRegSz || v.value.type == common::kRegExpandSz))
          entry.command = StringData(v.value);
        // The DWORD's bytes are stored lowest first, so a value of 1 has its 1 in data[0].
        if (valueName == u"windowsinstaller" && v.value.type == common::kRegDword &&
            v.value.data.size() == 4 && v.value.data[0] == 1)
          package = true;
      }
      const std::vector<std::string> words = CommandWords(entry.command);
      if (!words.empty() && IsMsiexec(words.front())) package = true;
      // A name in the form of a product code is not enough: the entry must also be marked as a
      // package, by its WindowsInstaller value or by a command that runs msiexec. An entry left
      // with neither a command nor a code is dropped below.
      if (package && IsProductCode(common::Utf8(*name))) entry.productCode = common::Utf8(*name);
      if (!entry.command.empty() || !entry.productCode.empty()) entries.push_back(entry);
    }
  }
  return entries;
}

std::vector<std::string> CommandWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return words;
  // The program: no escapes in its name.
  if (line[i] == '"') {
    // Without a closing quote the rest of the line is the program's name.
    const std::size_t close = line.find('"', i + 1);
    words.push_back(line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    // find_first_of gives npos, the largest value, when no blank follows, so min then picks the
    // line's end.
    const std::size_t end = std::min(line.find_first_of(" \t", i), line.size());
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  std::string word;
  bool inWord = false, quoted = false;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\') {
      // Backslashes are special only before a quote: each pair gives one, and an odd one left over
      // makes the quote a plain character. Three and a quote give \" in the word; two and a quote
      // give one backslash, and the quote is left for the next round, which opens or closes the
      // quoted part. A run before anything else is kept whole, as in C:\dir.
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        word.append(n / 2, '\\');
        if (n % 2 == 1) {
          word += '"';
          ++i;
        }
      } else {
        word.append(n, '\\');
      }
      inWord = true;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      // Set for the quote itself, so that "" gives an empty word instead of none.
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
    ++i;
  }
  if (inWord) words.push_back(word);
  return words;
}

bool UninstallerCommand(const UninstallEntry& entry, const std::vector<std::string>& userWords,
                        const dos::WinePrograms& wine, bool haveWine,
                        std::vector<std::string>& command, std::string& why) {
  // Each failing return comes before command is filled, so false leaves it empty, with the reason
  // in why.
  command.clear();
  std::vector<std::string> words = CommandWords(entry.command);
  if (!entry.productCode.empty()) {
    if (!haveWine) return why = "Wine is not installed", false;
    // The product code goes before the recorded command, whose own switches are dropped: an entry
    // that reads msiexec /I still gets /x.
    command = {wine.loader, "msiexec", "/x", entry.productCode};
  } else if (words.empty()) {
    return why = "the entry names no program", false;
  } else if (IsMsiexec(words.front())) {
    return why = "msiexec without the package's product code", false;
  } else {
    fs::path host = ProgramOnDrives(words.front());
    // Unquoted, a path with blanks: the shortest run of words naming a file.
    const std::string line = entry.command.substr(entry.command.find_first_not_of(" \t"));
    if (host.empty() && line.front() != '"') {
      for (std::size_t blank = line.find(' '); host.empty() && blank != std::string::npos;
           blank = line.find(' ', blank + 1)) {
        const std::size_t next = line.find(' ', blank + 1);
        const std::string program = line.substr(0, next);
        host = ProgramOnDrives(program);
        if (!host.empty()) {
          // The "x" holds the program's place, so that CommandWords reads the rest by the rules
          // for arguments; the line below puts the real path, blanks and all, in its stead.
          words = CommandWords(next == std::string::npos ? "x" : "x" + line.substr(next));
          words.front() = program;
        }
      }
    }
    if (host.empty())
      return why = "\"" + words.front() + "\" is not a file on the prefix's drives", false;
    const std::string ending = Ending(words.front());
    const bool windows = ending == ".exe" || ending == ".bat" || ending == ".cmd";
    if (windows && !haveWine) return why = "Wine is not installed", false;
    // Wine is given the DOS path as the entry has it, while a program with another ending is
    // started by its host path and needs no Wine. The 32-bit loader is used only for a 32-bit
    // program and where there is one.
    if (ending == ".exe")
      command = {dos::Is32BitProgram(host) && !wine.loader32.empty() ? wine.loader32 : wine.loader,
                 words.front()};
    else if (ending == ".bat" || ending == ".cmd")
      command = {wine.loader, "cmd", "/c", words.front()};
    else
      command = {host.string()};
    command.insert(command.end(), words.begin() + 1, words.end());
  }
  // The user's words come last and are passed as they are, not split or unquoted again.
  command.insert(command.end(), userWords.begin(), userWords.end());
  return true;
}

InstalledThere WhatIsThere(const State& st, const std::vector<InstalledIniLine>& iniLines) {
  InstalledThere there;
  auto add = [&](UninstalledKind kind, const std::string& path, std::uint64_t size,
                 const std::string& id) {
    // items and ids grow together: TookAndLeft takes the id at an index for the item at the same
    // index.
    there.items.push_back({kind, path, size, "", ""});
    there.ids.push_back(id);
  };
  for (const AddedItem& item : st.Added) {
    // The state is taken as State::Added holds it, with no new look at the disk, so the list has
    // to be up to date before each snapshot. A path that is too long is still a thing that is
    // there.
    if (item.state != AddedState::kPresent && item.state != AddedState::kTooLong) continue;
    UninstalledKind kind;
    switch (item.kind) {
      case AddedKind::kFile: kind = UninstalledKind::kFile; break;
      case AddedKind::kFolder: kind = UninstalledKind::kFolder; break;
      case AddedKind::kLink: kind = UninstalledKind::kLink; break;
      case AddedKind::kOther: kind = UninstalledKind::kOther; break;
      default: continue;  // changed files, the save directory's
    }
    add(kind, item.path, item.sizeBytes,
        std::to_string(static_cast<int>(kind)) + "|" + Folded(item.path));
  }
  // Each live INI file once, with its lines in their order.
  for (std::size_t i = 0; i < iniLines.size(); ++i) {
    bool seen = false;
    // The first line of a file handles all lines of that file together, so later ones of the same
    // file are passed over.
    for (std::size_t j = 0; j < i; ++j) seen = seen || iniLines[j].file == iniLines[i].file;
    if (seen) continue;
    std::vector<common::AddedIniLine> lines;
    for (const InstalledIniLine& l : iniLines)
      if (l.file == iniLines[i].file) lines.push_back(l.line);
    std::string bytes;
    if (common::ReadWholeFile(iniLines[i].file, bytes)) continue;
    // The lines are taken out of the copy in memory only, to learn which of them are found; the
    // live file is not written.
    for (const common::PlacedIniLine& p : common::TakeOutIniLines(bytes, lines).taken) {
      UninstalledItem item{UninstalledKind::kIniLine, iniLines[i].file, 0, p.section,
                           p.header ? "[" + p.section + "]" : p.text};
      there.items.push_back(item);
      // The "h|" and "l|" keep a section's header apart from a line that reads the same. The text
      // is not folded, so a line changed only in letter case counts as another one.
      there.ids.push_back("ini|" + Folded(std::string(item.path)) + "|" + Folded(p.section) + "|" +
                          (p.header ? "h|" : "l|") + p.text);
    }
  }
  for (const RegistryResult& r : st.Registry) {
    common::RegistryFile live;
    if (r.fault || !ReadLive(r, live)) continue;
    // Each key of the live file, and each key above one (Wine lists no key
    // that holds nothing but keys).
    std::unordered_set<std::u16string> keys;
    for (const common::RegistryKey& k : live.keys) {
      const std::u16string path = Folded(k.path);
      // "software\a\b" adds "software" and "software\a" here, and itself after the loop.
      for (std::size_t at = path.find(u'\\'); at != std::u16string::npos; at = path.find(u'\\', at + 1))
        keys.insert(path.substr(0, at));
      keys.insert(path);
    }
    auto holds = [&](const std::u16string& key, const common::RegistryValue& value) {
      for (const common::RegistryKey& k : live.keys)
        if (Folded(k.path) == Folded(key))
          for (const common::RegistryKey::Value& v : k.values)
            if (Folded(v.value.name) == Folded(value.name)) return v.value == value;
      return false;
    };
    const std::string root = std::string(common::RootKeyName(r.changes.root)) + "\\";
    const std::string stem = "reg|" + Folded(std::string(r.file.stem)) + "|";
    for (const common::RegistryKeyChange& key : r.changes.keys) {
      const std::string path = common::Utf8(key.path);
      if (key.added) {
        const bool found = keys.count(Folded(key.path)) > 0;
        if (found) add(UninstalledKind::kRegistryKey, root + path, 0, stem + Folded(path));
        // An added key that is there but has lost or changed a value is still listed as an item,
        // and both the value's id and the key's go to notAsInstalled. When the key is gone, only
        // its own id goes there.
        bool whole = found;
        for (const common::RegistryValueChange& v : key.values)
          if (found && !holds(key.path, v.value)) {
            whole = false;
            there.notAsInstalled.push_back(stem + Folded(path + "\\" + common::Utf8(v.value.name)));
          }
        if (!whole) there.notAsInstalled.push_back(stem + Folded(path));
        continue;
      }
      // The key was there before the installation, so only its values are looked at and the key
      // itself is never an item.
      for (const common::RegistryValueChange& v : key.values) {
        const std::string name = common::Utf8(v.value.name);
        if (holds(key.path, v.value))
          add(UninstalledKind::kRegistryValue, root + path + "\\" + (name.empty() ? "@" : name), 0,
              stem + Folded(path + "\\" + name));
        else
          there.notAsInstalled.push_back(stem + Folded(path + "\\" + name));
      }
    }
  }
  return there;
}

void TookAndLeft(const InstalledThere& before, const InstalledThere& after,
                 std::vector<UninstalledItem>& took, std::vector<UninstalledItem>& left) {
  const std::unordered_set<std::string> still(after.ids.begin(), after.ids.end());
  // Goes by the earlier snapshot and in its order; what appears only in the later one is in
  // neither list.
  for (std::size_t i = 0; i < before.items.size(); ++i)
    (still.count(before.ids[i]) ? left : took).push_back(before.items[i]);
}

void ForgetTakenByUninstaller(State& st, const InstalledThere& before, const InstalledThere& after) {
  const std::unordered_set<std::string> still(after.ids.begin(), after.ids.end());
  std::unordered_set<std::string> taken;
  for (const std::string& id : before.ids)
    if (!still.count(id)) taken.insert(id);
  // What was no longer as installed only once the uninstaller had run (a
  // key whose values it took, left empty) is its doing, as what it took. A
  // key counts as changed before when it or anything in it was.
  const auto changedBefore = [&](const std::string& id) {
    return std::any_of(before.notAsInstalled.begin(), before.notAsInstalled.end(),
                       [&](const std::string& b) {
                         // The backslash after the id keeps "app" from matching "apple" while
                         // still matching "app\value".
                         return b == id || (b.size() > id.size() && b.rfind(id + "\\", 0) == 0);
                       });
  };
  for (RegistryResult& r : st.Registry) {
    const std::string stem = "reg|" + Folded(std::string(r.file.stem)) + "|";
    // An entry stays only when it was already changed before the run and was not taken by it. If
    // "Software\App\v" was as installed before and the uninstaller deleted it, its id is missing
    // from before.notAsInstalled, so it is no longer reported as changed. changedSince has to be
    // filled by then for this to do anything.
    std::erase_if(r.changedSince, [&](const std::u16string& path) {
      const std::string id = stem + Folded(common::Utf8(path));
      return taken.count(id) > 0 || !changedBefore(id);
    });
  }
  int iniTaken = 0;
  for (const std::string& id : taken) iniTaken += id.rfind("ini|", 0) == 0 ? 1 : 0;
  // The INI lines that the uninstaller took come off the count of those kept, which is held at 0
  // or above.
  st.IniLinesKept = std::max(0, st.IniLinesKept - iniTaken);
}

}  // namespace eraser
