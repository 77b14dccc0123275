#include "eraser/put_back.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cli/config_screen.h"
#include "common/copy.h"
#include "common/failure.h"
#include "formats/ini_lines.h"
#include "formats/manifest.h"
#include "common/whole_file.h"
#include "common/messages.h"
#include "formats/records.h"
#include "formats/save_dir.h"
#include "common/save_lock.h"
#include "common/window.h"
#include "eraser/journal.h"
#include "eraser/menu.h"
#include "eraser/records.h"
#include "eraser/registry.h"
#include "eraser/moves.h"
#include "platform/replace.h"
#include "platform/tree_walk.h"

namespace eraser {
namespace {

using common::ManifestEntry;
using common::ManifestKind;

void Say(State& st, int colour, const Str255& text) {
  st.sup.screen.SetTextColour(colour);
  st.sup.screen.WriteText(common::Cut255(text));
  st.sup.screen.EndLine();
}

Str255 Bilingual(const State& st, const std::string& italian, const std::string& english) {
  return common::IsItalian(st.sup) ? italian : english;
}

}  // namespace

std::vector<Found> FindManifests(const common::Config& cfg) {
  const common::ManifestCheck check = WatchedPlacesCheck(cfg);
  std::vector<Found> found;
  dos::SearchRec rec;
  for (dos::DosError e = dos::FindFirst(common::kInstallationFoldersOnA, dos::kAttrAnyFile, rec); e.ok();
       e = dos::FindNext(rec)) {
    if (!(rec.attr & dos::kAttrDirectory) || rec.name.size() != 7) continue;
    const Str255 folder = "A:\\" + rec.name;
    Found f{folder, {}};
    if (common::ReadManifest(ManifestPath(folder), folder, f.read, check).ok())
      found.push_back(std::move(f));
  }
  return found;
}

namespace {

// A full DOS path as its drive ("C:") and its components, "." dropped and
// ".." taking the component before it. Nothing for a path that is not a
// full one.
std::optional<std::vector<std::string>> Components(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return std::nullopt;
  std::vector<std::string> parts{{common::UpCase(path[0]), ':'}};
  std::string part;
  auto take = [&] {
    if (part == "..") {
      if (parts.size() > 1) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (std::size_t i = 2; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/')
      take();
    else
      part += path[i];
  }
  take();
  return parts;
}

// The first n of parts, each compared as DOS names compare (letters a to z
// without case).
bool SameStart(const std::vector<std::string>& a, const std::vector<std::string>& b,
               std::size_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!common::SameText(a[i], b[i])) return false;
  return true;
}

bool Same(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && SameStart(a, b, a.size());
}

struct Place {
  Str255 path;
  std::vector<std::string> parts;
};

std::vector<Place> PlacesOf(const std::vector<Str255>& paths) {
  std::vector<Place> out;
  for (const Str255& p : paths)
    if (auto parts = Components(p)) out.push_back({p, std::move(*parts)});
  return out;
}

// True when parts lie below the place (not the place itself); with
// directly, right in it.
bool Below(const std::vector<std::string>& parts, const Place& place, bool directly) {
  const std::size_t n = place.parts.size();
  if (parts.size() <= n || (directly && parts.size() != n + 1)) return false;
  return SameStart(parts, place.parts, n);
}

struct Watched {
  std::vector<Place> dirs, trees, iniFiles, never;
  // For each of trees: what a shallow tree never covers (TreeExclusions);
  // empty for any other tree.
  std::vector<std::vector<Place>> shallowExclusions;
  std::optional<Place> saveDir;
  std::vector<Str255> registryFiles;
  // Whether a folder that is there lies in a directory or tree, by the
  // folder's and the place's DOS paths.
  std::map<std::pair<std::string, std::string>, bool> within;

  // The deepest folder of the way to parts below place (parts itself with
  // self) that is there now lies in place, links followed.
  bool WayStaysIn(const std::vector<std::string>& parts, const Place& place, bool self) {
    std::size_t n = self ? parts.size() : parts.size() - 1;
    for (; n > place.parts.size(); --n) {
      std::string folder = parts[0];
      for (std::size_t i = 1; i < n; ++i) folder += "\\" + parts[i];
      dos::DirEntry entry;
      if (!dos::EntryOf(folder, entry).ok() || !(entry.attr & dos::kAttrDirectory)) continue;
      const auto key = std::make_pair(folder, place.path);
      const auto it = within.find(key);
      if (it != within.end()) return it->second;
      return within[key] = dos::DirectoryWithin(folder, place.path);
    }
    return true;  // nothing of the way is there below the place itself
  }

  bool InIniFiles(const std::vector<std::string>& parts) const {
    return std::any_of(iniFiles.begin(), iniFiles.end(),
                       [&](const Place& f) { return Same(f.parts, parts); });
  }

  // The place of what shallow tree i never covers that parts (below it)
  // land in: by their DOS path, or by the deepest folder of their way (parts
  // itself with self) that is there now, links followed, so that another
  // name of the prefix or of another tree is met too. Nothing for none.
  const Place* ShallowExclusionOf(std::size_t i, const std::vector<std::string>& parts, bool self) {
    const Place& tree = trees[i];
    for (const Place& x : shallowExclusions[i])
      if (Same(x.parts, parts) || Below(parts, x, false)) return &x;
    for (std::size_t n = self ? parts.size() : parts.size() - 1; n > tree.parts.size(); --n) {
      std::string folder = parts[0];
      for (std::size_t k = 1; k < n; ++k) folder += "\\" + parts[k];
      dos::DirEntry entry;
      if (!dos::EntryOf(folder, entry).ok() || !(entry.attr & dos::kAttrDirectory)) continue;
      for (const Place& x : shallowExclusions[i]) {
        const auto key = std::make_pair(folder, x.path);
        const auto it = within.find(key);
        if (it == within.end() ? (within[key] = dos::DirectoryWithin(folder, x.path)) : it->second) return &x;
      }
      return nullptr;
    }
    return nullptr;
  }

  // A file or folder of a watched directory or tree. A shallow tree never
  // writes into what it does not cover (another tree may, as its own): why
  // says so.
  bool InDirOrTree(const std::vector<std::string>& parts, bool folder, common::ManifestCheckWhy& why) {
    std::vector<bool> excluded(trees.size(), false);
    for (std::size_t i = 0; i < trees.size(); ++i) {
      if (shallowExclusions[i].empty() || !Below(parts, trees[i], false)) continue;
      if (const Place* x = ShallowExclusionOf(i, parts, folder)) {
        excluded[i] = true;
        why = {"dentro " + x->path + ", che l'albero basso " + trees[i].path + " non comprende mai",
               "inside " + x->path + ", which the shallow tree " + trees[i].path + " never covers"};
      }
    }
    for (const Place& n : never)
      if (Same(n.parts, parts) || Below(parts, n, false)) return false;
    if (!folder)
      for (const Place& d : dirs)
        if (Below(parts, d, true)) return WayStaysIn(parts, d, false);
    for (std::size_t i = 0; i < trees.size(); ++i)
      if (!excluded[i] && Below(parts, trees[i], false)) return WayStaysIn(parts, trees[i], folder);
    return false;
  }

  bool Allows(const ManifestEntry& e, common::ManifestCheckWhy& why) {
    if (e.kind == ManifestKind::kRegistry)
      return std::any_of(registryFiles.begin(), registryFiles.end(),
                         [&](const Str255& f) { return common::SameText(f, e.path); });
    const auto parts = Components(e.path);
    if (!parts) return false;
    switch (e.kind) {
      case ManifestKind::kFile:
        return InIniFiles(*parts) || InDirOrTree(*parts, false, why);
      case ManifestKind::kLink:
        return InDirOrTree(*parts, false, why);
      case ManifestKind::kDirectory:
        return InDirOrTree(*parts, true, why);
      case ManifestKind::kRecord:
        return saveDir && Below(*parts, *saveDir, true);
      case ManifestKind::kSavedIni:
      case ManifestKind::kIniPutBack:
      case ManifestKind::kIniSection:
      case ManifestKind::kIniLine:
        return InIniFiles(*parts);
      case ManifestKind::kRegistry:
        break;
    }
    return false;
  }
};

enum class Back { kBack, kLeft, kCancelled };


bool Matches(const Str255& path, const ManifestEntry& e) {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  return common::FileCrc32(path, size, crc).ok() && size == e.size && crc == e.crc;
}

// One file from its place on A: to target. With replace, a file of other
// bytes at target gives way (a record that the removal rewrote in place).
Back PutFileBack(State& st, const ManifestEntry& e, const Str255& target, bool replace = false) {
  dos::DirEntry entry;
  const bool onA = FindEntry(e.place, entry) && !(entry.attr & dos::kAttrDirectory);
  bool targetThere = FindEntry(target, entry);
  if (targetThere && Matches(target, e)) {
    // Back already (a put-back killed before it deleted the copy on A:, or a
    // removal killed before the file moved).
    if (onA) dos::DeleteFile(e.place);
    return Back::kBack;
  }
  if (!onA) {
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kLeftNotAsRecorded]);
    Say(st, screen::kYellow, e.place);
    return Back::kLeft;
  }
  if (targetThere && replace && onA && Matches(e.place, e) &&
      !(entry.attr & dos::kAttrDirectory)) {
    if (dos::DosError err = dos::DeleteFile(target)) {
      common::ErrorReport(st.sup, err.code);
      return Back::kLeft;
    }
    targetThere = false;
  }
  if (targetThere) {
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kLeftOtherFileThere]);
    Say(st, screen::kYellow, target);
    return Back::kLeft;
  }
  if (!Matches(e.place, e)) {
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kLeftNotAsRecorded]);
    Say(st, screen::kYellow, e.place);
    return Back::kLeft;
  }
  for (;;) {
    MakeFolders(target);
    st.sup.screen.SetTextColour(screen::kYellow);
    const std::int16_t r =
        common::CopyFile(st.sup, e.place, target, false, st.sup.config.Language, false);
    if (r == common::kCopyOk) break;
    common::ErrorReport(st.sup, r);
    if (!st.questions->TryAgain()) return Back::kCancelled;
  }
  if (!Matches(target, e)) {
    dos::DeleteFile(target);
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kLeftNotAsRecorded]);
    Say(st, screen::kYellow, e.place);
    return Back::kLeft;
  }
  if (dos::DosError err = dos::DeleteFile(e.place)) common::ErrorReport(st.sup, err.code);
  return Back::kBack;
}

// Every line of e goes (a line repeated as it stood is one thing).
void Drop(common::Manifest& m, const ManifestEntry& e) { common::DropManifestEntries(m, {e}); }

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The path with the letters of its last name spelled exactly (each one an
// escape of its byte, platform/dos.h), so that it never reaches a name that
// differs from it only in letter case.
Str255 ExactLastName(const Str255& path) {
  const std::size_t name = path.find_last_of('\\') + 1;
  std::string out = path.substr(0, name);
  static const char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = name; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '|') {  // an escape already: kept as it stands
      const std::size_t close = path.find('|', i + 1);
      const std::size_t end = close == std::string::npos ? path.size() : close + 1;
      out += path.substr(i, end - i);
      i = end - 1;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      const auto b = static_cast<unsigned char>(c);
      out += '|';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
      out += '|';
    } else {
      out += c;
    }
  }
  return out.size() <= common::kStr255 ? out : path;
}

// The files that are back leave the manifest a batch at a time: it is
// written whole once as many are back as it still names besides (and at
// least kAtLeast), so that the writes stay in proportion to the files. A
// kill in between leaves lines of files that are back already: the put-back
// run again knows them by their size and CRC-32.
class BackFiles {
 public:
  static constexpr std::size_t kAtLeast = 256;
  explicit BackFiles(State& st) : st_(st) {}
  // False when the manifest could not be written (cancelled).
  bool Add(const ManifestEntry& e) {
    back_.push_back(e);
    if (back_.size() < std::max(kAtLeast, st_.Journal->entries.size() - back_.size())) return true;
    return Save();
  }
  bool Save() {
    if (back_.empty()) return true;
    common::DropManifestEntries(*st_.Journal, back_);
    back_.clear();
    return SaveJournal(st_);
  }

 private:
  State& st_;
  std::vector<ManifestEntry> back_;
};

std::vector<ManifestEntry> OfKind(const common::Manifest& m, ManifestKind kind) {
  std::vector<ManifestEntry> out;
  for (const ManifestEntry& e : m.entries)
    if (e.kind == kind) out.push_back(e);
  return out;
}


// The INI lines of one file back in. False when the manifest could not be
// written (cancelled).
bool PutIniLinesBack(State& st, const Str255& file) {
  common::Manifest& m = *st.Journal;
  std::vector<common::PlacedIniLine> lines;
  std::vector<ManifestEntry> named;
  const ManifestEntry* done = nullptr;
  for (const ManifestEntry& e : m.entries) {
    if (!common::SameText(e.path, file)) continue;
    if (e.kind == ManifestKind::kIniLine || e.kind == ManifestKind::kIniSection) {
      lines.push_back({e.section, e.kind == ManifestKind::kIniSection, e.offset, e.line, e.text});
      named.push_back(e);
    } else if (e.kind == ManifestKind::kIniPutBack) {
      done = &e;
    }
  }
  std::string bytes;
  if (dos::DosError err = common::ReadWholeFile(file, bytes)) {
    common::ErrorReport(st.sup, err.code);
    return true;  // the lines stay named
  }
  if (common::IsUtf16Text(bytes)) {
    // Turned UTF-16 since: lines of bytes would break it. They stay on A:.
    Say(st, screen::kLightRed, common::Cut255(file + Bilingual(st, " in UTF-16: righe lasciate su A:.",
                                                " in UTF-16: lines left on A:.")));
    return true;
  }
  const bool already = done && done->size == bytes.size() && done->crc == common::Crc32(bytes);
  if (!already) {
    const common::IniPutBack back = common::PutBackIniLines(bytes, lines);
    ManifestEntry p;
    p.kind = ManifestKind::kIniPutBack;
    p.path = file;
    p.size = back.bytes.size();
    p.crc = common::Crc32(back.bytes);
    common::AddManifestEntry(m, p);
    if (!SaveJournal(st)) return false;
    if (dos::DosError err = dos::ReplaceFileBytes(file, back.bytes)) {
      common::ErrorReport(st.sup, err.code);
      return true;
    }
  }
  for (const ManifestEntry& e : named) Drop(m, e);
  for (const ManifestEntry& e : OfKind(m, ManifestKind::kIniPutBack))
    if (common::SameText(e.path, file)) Drop(m, e);
  return true;
}

// True when a refused manifest line may be one of file's INI lines: an I,
// H or P line, or any line that names the file.
bool MayBeLineOf(const std::string& line, const Str255& file) {
  if (!line.empty() && (line.front() == 'I' || line.front() == 'H' || line.front() == 'P'))
    return true;
  auto up = [](std::string text) {
    for (char& c : text) c = common::UpCase(c);
    return text;
  };
  return up(line).find(up(file)) != std::string::npos;
}

// The record file's new name: its own stem and the number of the new base.
std::optional<Str255> NewRecordPath(const State& st, const ManifestEntry& e, int oldBase,
                                    int newBase) {
  const Str255 name = FileNamePart(e.path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return std::nullopt;
  int n = 0;
  for (char c : name.substr(dot + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < oldBase || n > oldBase + 2) return std::nullopt;
  return common::RecordPath(st.sup.config.SaveDir, name.substr(0, dot), newBase + n - oldBase);
}

bool RecordNumberTaken(const State& st, int base) {
  for (int n = base; n <= base + 2; ++n) {
    dos::SearchRec rec;
    if (dos::FindFirst(st.sup.config.SaveDir + "\\" + common::RecordName("*", n),
                       dos::kAttrAnyFile, rec)
            .ok())
      return true;
  }
  return false;
}

// Removes the folders below folder that are empty, deepest first, then the
// folder itself.
void RemoveEmptyFolders(const Str255& folder) {
  dos::SearchRec rec;
  std::vector<Str255> folders;
  for (dos::DosError e = dos::FindFirst(folder + "\\*.*", dos::kAttrAnyFile, rec); e.ok();
       e = dos::FindNext(rec))
    if ((rec.attr & dos::kAttrDirectory) && rec.name != "." && rec.name != "..")
      folders.push_back(folder + "\\" + rec.name);
  for (const Str255& f : folders) RemoveEmptyFolders(f);
  dos::RemoveDirectory(folder);
}

void ShowFaults(State& st, const Found& f) {
  for (const common::ManifestFault& fault : f.read.faults) {
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kManifestLineRefused]);
    Say(st, screen::kYellow, Bilingual(st, "riga ", "line ") + std::to_string(fault.lineNumber) + ": " + fault.line);
    Say(st, screen::kYellow, "(" + (common::IsItalian(st.sup) ? fault.italian : fault.english) + ")");
  }
}

bool AskYes(State& st) {
  const common::Messages& msg = st.sup.messages;
  if (st.sup.Unattended) return true;  // the command is the answer
  Say(st, screen::kRed, msg[common::Msg::kAskPutBack]);
  for (;;) {
    const char key = static_cast<char>(ReadAnswerKey(st.sup.screen));
    if (key == 0) continue;
    if (common::KeyIs(key, msg.YesNoKeys[0])) return true;
    if (common::KeyIs(key, msg.YesNoKeys[1]) || key == 27) return false;
  }
}

// Everything of the chosen manifest back, in the order of the header.
void PutAllBack(State& st) {
  common::Manifest& m = *st.Journal;
  const auto oldBase = common::IndexLineBase(m.indexLine);
  if (!m.putBackBase && !m.ended && oldBase) {
    // Not dropped from the index (a removal broken off, or one that left
    // entries in place): the installation keeps its number and its line.
    const std::vector<Str255> lines = IndexLines(st.sup);
    if (std::find(lines.begin(), lines.end(), m.indexLine) != lines.end()) {
      m.putBackBase = *oldBase;
      if (!SaveJournal(st)) return;
    }
  }
  if (!m.putBackBase) {
    const auto base =
        NextFreeBase(IndexLines(st.sup), [&](int b) { return RecordNumberTaken(st, b); });
    if (!base) {
      Say(st, screen::kLightRed,
          Bilingual(st,
                    std::string("Nessun numero di installazione libero nel file ") +
                        common::kIndexName + ".",
                    std::string("No free installation number in ") + common::kIndexName + "."));
      return;
    }
    m.putBackBase = *base;
    if (!SaveJournal(st)) return;
  }
  const int newBase = *m.putBackBase;

  std::vector<ManifestEntry> dirs = OfKind(m, ManifestKind::kDirectory);
  std::stable_sort(dirs.begin(), dirs.end(), [](const ManifestEntry& a, const ManifestEntry& b) {
    return std::count(a.path.begin(), a.path.end(), '\\') < std::count(b.path.begin(), b.path.end(), '\\');
  });
  for (const ManifestEntry& d : dirs) MakeFolders(d.path + "\\");
  common::DropManifestEntries(m, dirs);
  if (!dirs.empty() && !SaveJournal(st)) return;

  // The links the removal took away, made again where nothing stands now.
  for (const ManifestEntry& e : OfKind(m, ManifestKind::kLink)) {
    if (dos::DosError err = dos::MakeLink(e.path, e.text)) {
      Say(st, screen::kLightRed, Bilingual(st, "Collegamento non rifatto, errore n. ", "Link not made again, error n. ") +
                      std::to_string(err.code) + ":");
      Say(st, screen::kYellow, dos::ShownName(e.path));
      continue;
    }
    Drop(m, e);
    if (!SaveJournal(st)) return;
  }

  // Files whose originals differ only in letter case (a host folder held
  // both) go back each to its own spelling.
  const std::vector<ManifestEntry> files = OfKind(m, ManifestKind::kFile);
  std::unordered_map<std::string, std::unordered_set<std::string>> spellings;
  for (const ManifestEntry& e : files) spellings[Upper(e.path)].insert(e.path);
  BackFiles back(st);
  for (const ManifestEntry& e : files) {
    const bool twin = spellings[Upper(e.path)].size() > 1;
    const Back b = PutFileBack(st, e, twin ? ExactLastName(e.path) : e.path);
    if (b == Back::kCancelled) {
      back.Save();
      return;
    }
    if (b == Back::kBack && !back.Add(e)) return;
  }
  if (!back.Save()) return;

  std::vector<Str255> iniFiles;
  for (const ManifestEntry& e : m.entries)
    if ((e.kind == ManifestKind::kIniLine || e.kind == ManifestKind::kIniSection) &&
        std::none_of(iniFiles.begin(), iniFiles.end(),
                     [&](const Str255& f) { return common::SameText(f, e.path); }))
      iniFiles.push_back(e.path);
  for (const Str255& file : iniFiles) {
    if (!PutIniLinesBack(st, file)) return;
    if (!SaveJournal(st)) return;
  }
  // The copies of the INI files as they were, once their lines are back. A
  // refused line that may be one of a file's lines keeps its copy: the copy
  // is then the one whole record of what the file held.
  for (const ManifestEntry& s : OfKind(m, ManifestKind::kSavedIni)) {
    const bool linesLeft =
        std::any_of(m.entries.begin(), m.entries.end(),
                    [&](const ManifestEntry& e) {
                      return (e.kind == ManifestKind::kIniLine ||
                              e.kind == ManifestKind::kIniSection) &&
                             common::SameText(e.path, s.path);
                    }) ||
        std::any_of(m.kept.begin(), m.kept.end(),
                    [&](const std::string& line) { return MayBeLineOf(line, s.path); });
    if (linesLeft) continue;
    // The file goes before its line: the manifest never leaves a file on A:
    // unnamed.
    dos::DeleteFile(s.place);
    Drop(m, s);
    if (!SaveJournal(st)) return;
  }

  // What was taken out of Wine's registry files, back into them.
  for (const ManifestEntry& e : OfKind(m, ManifestKind::kRegistry)) {
    const RegistryBack b = PutRegistryBack(st, e);
    if (b == RegistryBack::kStopped) return;
    if (b == RegistryBack::kBack) {
      Drop(m, e);
      if (!SaveJournal(st)) return;
    }
  }

  for (const ManifestEntry& e : OfKind(m, ManifestKind::kRecord)) {
    const auto target = oldBase ? NewRecordPath(st, e, *oldBase, newBase) : std::nullopt;
    if (!target) continue;
    const Back b = PutFileBack(st, e, *target, oldBase == newBase);
    if (b == Back::kCancelled) return;
    if (b == Back::kBack) {
      Drop(m, e);
      if (!SaveJournal(st)) return;
    }
  }

  // The installation back in the index, once.
  const IndexLine parts = SplitIndexLine(m.indexLine);
  const Str255 line = common::Cut255(std::to_string(newBase) + " " + parts.name);
  std::vector<Str255> lines = IndexLines(st.sup);
  if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
    lines.push_back(line);
    if (dos::DosError err = dos::ReplaceTextFile(common::IndexPath(st.sup.config.SaveDir), lines)) {
      common::ErrorReport(st.sup, err.code);
      return;
    }
  }
  Say(st, screen::kYellow, st.sup.messages[common::Msg::kBackInIndex] + " " + line);

  if (m.entries.empty() && m.kept.empty()) {
    // The empty folders first, the manifest last but the folder itself: a
    // kill in between leaves at most an empty folder.
    RemoveEmptyFolders(st.JournalFolder);
    dos::DeleteFile(ManifestPath(st.JournalFolder));
    dos::RemoveDirectory(st.JournalFolder);
    Say(st, screen::kYellow, st.sup.messages[common::Msg::kAllPutBack]);
  }
}

}  // namespace

common::ManifestCheck WatchedPlacesCheck(const common::Config& cfg) {
  auto w = std::make_shared<Watched>();
  std::vector<Str255> dirs, ini;
  for (int i = 0; i < std::clamp<int>(cfg.DirCount, 0, common::kMaxListEntries); ++i)
    dirs.push_back(cfg.WatchedDirs[static_cast<std::size_t>(i)].path);
  for (int i = 0; i < std::clamp<int>(cfg.IniCount, 0, common::kMaxListEntries); ++i)
    ini.push_back(cfg.WindowsDir + "\\" + cfg.IniNames[static_cast<std::size_t>(i)] + ".ini");
  w->dirs = PlacesOf(dirs);
  for (const common::WatchedDir& t : cfg.WatchedTrees) {
    std::vector<Place> place = PlacesOf({common::TreePlace(t)});
    if (place.empty()) continue;
    w->trees.push_back(std::move(place.front()));
    w->shallowExclusions.push_back(t.shallow ? PlacesOf(common::TreeExclusions(cfg, t)) : std::vector<Place>{});
  }
  w->iniFiles = PlacesOf(ini);
  w->never = PlacesOf(common::NeverInTrees(cfg));
  if (auto save = PlacesOf({cfg.SaveDir}); !save.empty()) w->saveDir = save.front();
  for (const common::WatchedDir& f : cfg.RegistryFiles) w->registryFiles.push_back(f.path);
  return [w](const ManifestEntry& e, common::ManifestCheckWhy& why) { return w->Allows(e, why); };
}

bool ReadWatchedPlaces(common::Support& sup) {
  if (!common::ReadSection(sup, "[NomiFile]") || !common::ReadTrees(sup)) return false;
  common::ReadWindowsDirQuietly(sup);
  return common::ReadRegistrySections(sup);
}

std::optional<int> NextFreeBase(const std::vector<Str255>& indexLines,
                                const std::function<bool(int)>& taken) {
  int base = 1;
  if (!indexLines.empty()) {
    const auto last = BaseNumberOf(SplitIndexLine(indexLines.back()).number);
    if (!last) return std::nullopt;
    base = *last + 3;
  }
  while (base <= common::kHighestBaseNumber && taken(base)) base += 3;
  if (base > common::kHighestBaseNumber) return std::nullopt;
  return base;
}

int RunPutBack(State& st) {
  common::Support& sup = st.sup;
  screen::Screen& scr = sup.screen;
  common::FINESTRA(scr, 2, 2, 79, scr.RowsMinusOne(), 1, screen::kYellow, screen::kBlue, screen::kYellow,
                   screen::kBlue, "");
  std::vector<Found> found = FindManifests(sup.config);
  if (found.empty()) {
    Say(st, screen::kYellow, sup.messages[common::Msg::kNothingToPutBack]);
    return 0;
  }
  st.InstallationEntries.clear();
  for (const Found& f : found)
    st.InstallationEntries.push_back(f.read.usable ? f.read.manifest.indexLine
                                                   : f.folder.substr(3) + " ?");
  st.EntryCount = static_cast<int>(found.size());
  const Str255 heading = sup.messages[common::Msg::kInstallationMenu];
  sup.messages[common::Msg::kInstallationMenu] = sup.messages[common::Msg::kPutBackMenu];
  const MenuEnd end = ChooseInstallation(st);
  sup.messages[common::Msg::kInstallationMenu] = heading;
  if (end != MenuEnd::kGoOn) return 0;
  const Found& chosen = found[static_cast<std::size_t>(st.SelectedEntry - 1)];
  scr.SetBackground(screen::kBlue);
  scr.ClearWindow();
  PutBack(st, chosen);
  st.Journal.reset();
  return 0;
}

PutBackEnd PutBack(State& st, const Found& chosen) {
  common::Support& sup = st.sup;
  screen::Screen& scr = sup.screen;
  Say(st, screen::kYellow,
      sup.messages[common::Msg::kPuttingBackFrom] + " " + chosen.folder + ": " +
          chosen.read.manifest.indexLine);
  scr.EndLine();
  ShowFaults(st, chosen);
  if (!chosen.read.usable) {
    Say(st, screen::kLightRed, sup.messages[common::Msg::kManifestUnusable]);
    return PutBackEnd::kUnusable;
  }
  dos::DirEntry entry;
  if (FindEntry(common::TempPath(sup.config.SaveDir), entry)) {
    Say(st, screen::kLightRed, sup.messages[common::Msg::kBeforeRunWaiting]);
    return PutBackEnd::kRunPending;
  }
  int files = 0, ini = 0, registry = 0;
  for (const ManifestEntry& e : chosen.read.manifest.entries) {
    files += e.kind == ManifestKind::kFile ? 1 : 0;
    ini += e.kind == ManifestKind::kIniLine || e.kind == ManifestKind::kIniSection ? 1 : 0;
    registry += e.kind == ManifestKind::kRegistry ? 1 : 0;
  }
  Say(st, screen::kYellow, Bilingual(st, "File: ", "Files: ") + std::to_string(files) +
                  Bilingual(st, ", righe INI: ", ", INI lines: ") + std::to_string(ini) +
                  (registry == 0 ? std::string()
                                 : Bilingual(st, ", file del registro: ", ", registry files: ") +
                                       std::to_string(registry)) +
                  (chosen.read.faults.empty()
                       ? std::string()
                       : Bilingual(st, ", righe rifiutate: ", ", refused lines: ") +
                             std::to_string(chosen.read.faults.size())));
  if (!AskYes(st)) return PutBackEnd::kNotDone;

  // Held for the records and the index, as a removal holds it.
  dos::DirectoryLock lock;
  if (!common::TakeSaveDirLock(sup, lock)) return PutBackEnd::kBusy;
  st.JournalFolder = chosen.folder;
  st.Journal = chosen.read.manifest;
  ClearFolderScratch(st.JournalFolder);
  PutAllBack(st);
  return PutBackEnd::kDone;
}

}  // namespace eraser
