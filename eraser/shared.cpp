#include "eraser/shared.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "common/messages.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "eraser/records.h"
#include "formats/save_dir.h"

namespace eraser {
namespace {

// Letters A to Z folded, as the registry and DOS names compare.
std::string FoldedAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool IsSharedCountKey(const std::u16string& path) {
  const std::string key = FoldedAscii(common::Utf8(path));
  return key == "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHAREDDLLS" ||
         key == "SOFTWARE\\WOW6432NODE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHAREDDLLS";
}

// The file a count names, folded: a 32-bit setup's count (below
// Wow6432Node) names the system folder as a 32-bit program sees it, which
// is syswow64 on the disk.
std::string CountedFile(const common::Config& cfg, const std::u16string& key, const std::u16string& name) {
  std::string path = FoldedAscii(common::Utf8(name));
  const std::string system32 = FoldedAscii(cfg.WindowsDir) + "\\SYSTEM32\\";
  if (FoldedAscii(common::Utf8(key)).rfind("SOFTWARE\\WOW6432NODE\\", 0) == 0 &&
      path.rfind(system32, 0) == 0)
    path.replace(0, system32.size(), FoldedAscii(cfg.WindowsDir) + "\\SYSWOW64\\");
  return path;
}

std::optional<std::uint32_t> Dword(const common::RegistryValue& value) {
  if (value.type != common::kRegDword || value.data.size() != 4) return std::nullopt;
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
  return n;
}

common::RegistryValue DwordValue(const std::u16string& name, std::uint32_t n) {
  common::RegistryValue value{name, common::kRegDword, std::string(4, '\0')};
  for (std::size_t i = 0; i < 4; ++i) value.data[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return value;
}

// The live registry file of a result, read quietly: nothing when it
// cannot be read or holds another root.
std::optional<common::RegistryFile> LiveFile(const RegistryResult& result) {
  const std::optional<std::string> live = dos::DosPathOf(dos::Prefix() / result.file.path);
  std::string text;
  common::RegistryFile file;
  if (!live || common::ReadWholeFile(*live, text) || common::ParseRegistry(text, file) ||
      file.root != result.changes.root)
    return std::nullopt;
  return file;
}

std::optional<std::uint32_t> LiveCount(const common::RegistryFile& file, const std::u16string& key,
                                       const std::u16string& name) {
  const std::string folded = FoldedAscii(common::Utf8(key));
  const std::string foldedName = FoldedAscii(common::Utf8(name));
  for (const common::RegistryKey& k : file.keys) {
    if (FoldedAscii(common::Utf8(k.path)) != folded) continue;
    for (const common::RegistryKey::Value& v : k.values)
      if (FoldedAscii(common::Utf8(v.value.name)) == foldedName) return Dword(v.value);
  }
  return std::nullopt;
}

using Count = SharedFiles::Count;
using LaterLine = SharedFiles::LaterLine;
using LaterFolder = SharedFiles::LaterFolder;

// The counts of this installation's registry results, by the file path
// they count (folded), with the results' changes adjusted as shared.h says.
std::map<std::string, Count> PlanCounts(const common::Config& cfg, std::vector<RegistryResult>& registry) {
  std::map<std::string, Count> counts;
  for (RegistryResult& result : registry) {
    if (result.fault || result.changes.root != common::RegistryRoot::kLocalMachine) continue;
    std::optional<common::RegistryFile> live;
    bool read = false;
    for (common::RegistryKeyChange& key : result.changes.keys) {
      if (!IsSharedCountKey(key.path)) continue;
      if (!read) live = LiveFile(result), read = true;
      if (!live) break;
      common::RegistryKeyChange lowered{key.path, false, {}};
      for (auto v = key.values.begin(); v != key.values.end();) {
        const auto after = Dword(v->value);
        const auto now = LiveCount(*live, key.path, v->value.name);
        if (!after || !now) {
          ++v;
          continue;
        }
        const std::uint32_t before = v->before ? Dword(*v->before).value_or(0) : 0;
        const std::uint32_t part = *after > before ? *after - before : 0;
        counts[CountedFile(cfg, key.path, v->value.name)] = {part, *now};
        if (*now > part) {
          lowered.values.push_back({DwordValue(v->value.name, *now - part), DwordValue(v->value.name, *now)});
          v = key.values.erase(v);
          continue;
        }
        // Spent: the value goes as it stands now, whatever it was before.
        v->value = DwordValue(v->value.name, *now);
        v->before.reset();
        ++v;
      }
      if (!lowered.values.empty()) result.lowered.keys.push_back(std::move(lowered));
    }
    result.changes.keys.erase(
        std::remove_if(result.changes.keys.begin(), result.changes.keys.end(),
                       [](const common::RegistryKeyChange& k) { return !k.added && k.values.empty(); }),
        result.changes.keys.end());
    result.lowered.root = result.changes.root;
  }
  return counts;
}

// The installation's name in its index line: what follows the first blank.
Str255 NameOf(const Str255& indexLine) {
  const std::size_t blank = indexLine.find(' ');
  return blank == std::string::npos ? Str255() : indexLine.substr(blank + 1);
}

// The mark's words for a later installation's line.
std::string UsedByLaterWhy(const State& st, const LaterLine& l) {
  const bool italian = common::IsItalian(st.sup);
  return (italian ? "usato anche dall'installazione " : "used by installation ") +
         std::to_string(l.place) + (italian ? "" : " too") + " (" + l.name + ")";
}

// The lines of the later installations' tree results, by tree stem and
// relative path (folded); the earliest installation's for each. folders
// gets, the same way, each folder that a line names or lies below.
std::map<std::string, LaterLine> LaterLines(const State& st, std::map<std::string, LaterFolder>& folders) {
  std::map<std::string, LaterLine> lines;
  const std::vector<Str255> index = IndexLines(st.sup);
  for (std::size_t i = 0; i < index.size(); ++i) {
    const auto base = common::IndexLineBase(index[i]);
    if (!base || *base <= st.ChosenBase) continue;
    for (const common::WatchedDir& tree : st.sup.config.WatchedTrees) {
      const Str255 path = RecordPath(st.sup, tree.stem, *base + 2);
      common::RecordReader reader;
      if (reader.Open(path)) continue;
      std::string text;
      for (std::size_t n = 0; reader.Next(text); ++n) {
        const auto record = common::ParseTreeLine(text, true);
        if (!record) continue;
        const std::string key = FoldedAscii(tree.stem) + '\\' + FoldedAscii(record->entry.path);
        const LaterLine later{static_cast<int>(i) + 1, NameOf(index[i]), {path, n, text, {}},
                              record->status == common::TreeStatus::kChanged};
        if (record->entry.kind == dos::TreeKind::kFile) lines.try_emplace(key, later);
        if (record->entry.kind == dos::TreeKind::kDirectory) {
          // Its own line wins over one below it of the same installation.
          const auto [at, made] = folders.try_emplace(key, LaterFolder{later, true});
          if (!made && !at->second.own && at->second.line.place == later.place) at->second = {later, true};
        }
        for (std::size_t cut = key.rfind('\\'); cut != std::string::npos && cut > tree.stem.size();
             cut = key.rfind('\\', cut - 1))
          folders.try_emplace(key.substr(0, cut), LaterFolder{later, false});
      }
      reader.Close();
    }
  }
  return lines;
}

// The counts that the later installations' registry results raised, by
// the path counted (folded): the first such installation's base.
std::map<std::string, int> LaterCounts(const State& st) {
  std::map<std::string, int> counts;
  for (const Str255& indexLine : IndexLines(st.sup)) {
    const auto base = common::IndexLineBase(indexLine);
    if (!base || *base <= st.ChosenBase) continue;
    for (const common::WatchedDir& file : st.sup.config.RegistryFiles) {
      std::string text;
      common::RegistryChanges changes;
      if (common::ReadWholeFile(RecordPath(st.sup, file.stem, *base + 2), text) ||
          common::ReadRegistryChanges(text, changes) ||
          changes.root != common::RegistryRoot::kLocalMachine)
        continue;
      for (const common::RegistryKeyChange& key : changes.keys) {
        if (!IsSharedCountKey(key.path)) continue;
        for (const common::RegistryValueChange& v : key.values) {
          const auto after = Dword(v.value);
          const std::uint32_t before = v.before ? Dword(*v.before).value_or(0) : 0;
          if (after && *after > before) counts.try_emplace(CountedFile(st.sup.config, key.path, v.value.name), *base);
        }
      }
    }
  }
  return counts;
}

}  // namespace

SharedFiles SharedFiles::Read(const State& st, std::vector<RegistryResult>& registry) {
  SharedFiles shared;
  shared.counts_ = PlanCounts(st.sup.config, registry);
  shared.laterLines_ = LaterLines(st, shared.laterFolders_);
  shared.laterCounts_ = LaterCounts(st);
  return shared;
}

std::optional<SharedMark> SharedFiles::FolderMarkOf(const State& st, const Str255& stem,
                                                    const std::string& relative,
                                                    const std::string& line) const {
  const auto by = laterFolders_.find(FoldedAscii(stem) + '\\' + FoldedAscii(relative));
  if (by == laterFolders_.end()) return std::nullopt;
  const LaterFolder& f = by->second;
  SharedMark mark;
  mark.usedByLater = true;
  mark.why = UsedByLaterWhy(st, f.line);
  if (!f.own) {
    mark.handOver = f.line.line;
    mark.handOver->inserted = line;
  } else if (f.line.changed) {
    mark.handOver = f.line.line;
  }
  return mark;
}

std::optional<SharedMark> SharedFiles::MarkOf(const State& st, const Str255& stem,
                                              const std::string& relative,
                                              const std::string& path, const std::string& line) const {
  const bool italian = common::IsItalian(st.sup);
  SharedMark mark;
  const auto by = laterLines_.find(FoldedAscii(stem) + '\\' + FoldedAscii(relative));
  if (by != laterLines_.end()) {
    const LaterLine& l = by->second;
    mark.usedByLater = true;
    mark.why = UsedByLaterWhy(st, l);
    if (l.changed) mark.handOver = l.line;
    return mark;
  }
  const auto c = counts_.find(FoldedAscii(path));
  if (c == counts_.end() || c->second.live <= c->second.part) return std::nullopt;
  mark.why = (italian ? "condiviso: contato " : "shared: counted ") + std::to_string(c->second.live) +
             (italian ? " volte, di cui " : " times, this installation's part ") +
             std::to_string(c->second.part) + (italian ? " di questa installazione" : "");
  if (const auto later = laterCounts_.find(FoldedAscii(path)); later != laterCounts_.end())
    mark.handOver = HandOverLine{RecordPath(st.sup, stem, later->second + 2), 0, "", line};
  return mark;
}

void HandOver(State& st, const HandOverLine& h) {
  common::RecordReader reader;
  if (reader.Open(h.result)) return;
  std::vector<Str255> lines;
  std::string text;
  while (reader.Next(text)) lines.push_back(text);
  const bool read = !reader.Error();
  reader.Close();
  if (!read) return;
  if (!h.inserted.empty()) {
    // A folder's line before the first line below it, so that the folder
    // comes before what it holds, as the walk lists them; a file's at the end.
    if (std::find(lines.begin(), lines.end(), h.inserted) != lines.end()) return;
    const auto below = h.text.empty() ? lines.end() : std::find(lines.begin(), lines.end(), h.text);
    if (below == lines.end() && !h.text.empty()) return;
    lines.insert(below, h.inserted);
    st.mover->ReplaceLines(h.result, lines);
    return;
  }
  if (h.line >= lines.size() || lines[h.line] != h.text || h.text.size() < 2) return;
  lines[h.line][0] = static_cast<char>(common::TreeStatus::kNew);
  st.mover->ReplaceLines(h.result, lines);
}

}  // namespace eraser
