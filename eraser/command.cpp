#include "eraser/command.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/command_run.h"
#include "common/config.h"
#include "common/copy.h"
#include "common/failure.h"
#include "common/ini_lines.h"
#include "common/manifest.h"
#include "common/json.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/save_dir.h"
#include "common/save_lock.h"
#include "common/self_check.h"
#include "eraser/browser.h"
#include "eraser/driver.h"
#include "eraser/menu.h"
#include "eraser/put_back.h"
#include "eraser/records.h"
#include "eraser/registry.h"
#include "eraser/removal.h"
#include "platform/dos.h"
#include "platform/wine.h"

namespace eraser {
namespace {

using common::JsonWriter;
using common::Tell;
using common::Utf8;

Str255 IndexPath(const State& st) { return common::IndexPath(st.sup.config.SaveDir); }

const char* StateName(AddedState state) {
  switch (state) {
    case AddedState::kPresent:
      return "present";
    case AddedState::kMissing:
      return "missing";
    case AddedState::kRefused:
      return "refused";
    case AddedState::kTooLong:
      return "too_long";
  }
  return "";
}

const char* KindName(AddedKind kind) {
  switch (kind) {
    case AddedKind::kFile:
      return "file";
    case AddedKind::kFolder:
      return "folder";
    case AddedKind::kLink:
      return "link";
    case AddedKind::kOther:
      return "other";
    case AddedKind::kChanged:
      return "changed";
    case AddedKind::kIniCopy:
      return "ini_copy";
    case AddedKind::kRecord:
      return "record";
  }
  return "";
}

bool HasSize(const AddedItem& item) {
  return item.kind != AddedKind::kFolder &&
         (item.state == AddedState::kPresent || item.state == AddedState::kTooLong);
}

// A DOS path as the results give it: the drive letter in capitals (the
// moves name A: in either case), UTF-8.
std::string PathText(const std::string& dosPath) {
  std::string text = dosPath;
  if (text.size() >= 2 && text[1] == ':' && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return Utf8(text);
}

// A host path whose bytes are not UTF-8 has no JSON text that names it: it
// is null, and its bytes follow in hex.
void HostPathMembers(JsonWriter& json, const std::string& host, const std::string& prefix) {
  if (host.empty()) {
    json.Null(prefix + "host_path");
  } else if (common::IsUtf8(host)) {
    json.Text(prefix + "host_path", host);
  } else {
    json.Null(prefix + "host_path");
    json.Text(prefix + "host_path_bytes", common::HexText(host));
  }
}

void PathMembers(JsonWriter& json, const std::string& dosPath, const std::string& prefix) {
  json.Text(prefix + "path", PathText(dosPath));
  HostPathMembers(json, common::HostPathBytes(dosPath), prefix);
}

void ItemObject(JsonWriter& json, const AddedItem& item, bool withTarget) {
  json.BeginObject().Text("kind", KindName(item.kind));
  PathMembers(json, item.path, "");
  if (HasSize(item))
    json.Number("size", static_cast<std::int64_t>(item.sizeBytes));
  else
    json.Null("size");
  json.Text("state", StateName(item.state));
  if (withTarget && !item.target.empty()) PathMembers(json, item.target, "target_");
  json.EndObject();
}

template <typename Pick>
void ItemArray(JsonWriter& json, std::string_view key, const State& st, bool withTarget, Pick pick) {
  json.BeginArray(key);
  for (const AddedItem& item : st.Added)
    if (pick(item)) ItemObject(json, item, withTarget);
  json.EndArray();
}

// One line of a text result: the fields with a tab between, the DOS path
// and the host path last but one and last.
std::string TextLine(const std::string& what, const AddedItem& item, bool withTarget) {
  std::string line = what + "\t" + (HasSize(item) ? std::to_string(item.sizeBytes) : "-") + "\t" +
                     PathText(item.path);
  if (withTarget && !item.target.empty()) line += "\t" + PathText(item.target);
  if (item.state != AddedState::kPresent) line += "\t" + std::string(StateName(item.state));
  return line + "\n";
}

bool RecordDeleted(const AddedItem& item) {
  return item.kind == AddedKind::kRecord && item.outcome == AddedOutcome::kDeleted;
}

bool RecordKept(const AddedItem& item) {
  return item.kind == AddedKind::kRecord &&
         (item.outcome == AddedOutcome::kKept || item.outcome == AddedOutcome::kNone);
}

// What a removal leaves where it is, and keeps recorded or never acts on.
bool Stays(const AddedItem& item) {
  return item.keepsRecord || item.state == AddedState::kRefused ||
         item.state == AddedState::kTooLong;
}

// A symbolic link that a removal takes away (the link itself).
bool LinkToRemove(const AddedItem& item) {
  return item.kind == AddedKind::kLink && item.state == AddedState::kPresent;
}

// A tree's new folder, which a removal takes away once it is empty.
bool FolderToRemove(const AddedItem& item) {
  return item.kind == AddedKind::kFolder && !item.keepsRecord &&
         item.state == AddedState::kPresent;
}

std::uint64_t MovedBytes(const State& st) {
  std::uint64_t bytes = 0;
  for (const AddedItem& item : st.Added)
    if (item.kind == AddedKind::kFile && item.outcome == AddedOutcome::kMoved) bytes += item.sizeBytes;
  return bytes;
}

// The diskettes that the moves fill, in the order they are made.
int DiskettesOf(const State& st) {
  std::vector<std::uint64_t> sizes;
  for (const AddedItem& item : st.Added)
    if (item.outcome == AddedOutcome::kMoved) sizes.push_back(item.sizeBytes);
  return DiskettesFor(sizes);
}

bool IndexHolds(const State& st, const Str255& line) {
  dos::DirEntry entry;
  if (!FindEntry(IndexPath(st), entry)) return false;
  dos::TextReader reader;
  if (reader.Open(IndexPath(st))) return true;  // unreadable: say it stayed
  bool found = false;
  while (!found && !reader.AtEnd()) {
    Str255 text;
    if (reader.ReadLine(text)) break;
    found = text == line;
  }
  reader.Close();
  return found;
}

// The lines that the installation added to the INI files, as its marked
// copies (b + 2) record them, with the live file each belongs to.
struct IniLine {
  Str255 file;
  common::AddedIniLine line;
};

std::vector<IniLine> IniLinesOf(const State& st) {
  std::vector<IniLine> lines;
  const common::Config& cfg = st.sup.config;
  const int iniCount = std::clamp<int>(cfg.IniCount, 0, common::kMaxListEntries);
  for (int j = 0; j < iniCount; ++j) {
    const Str255& name = cfg.IniNames[static_cast<std::size_t>(j)];
    const Str255 marked = RecordPath(st.sup, name, st.ChosenBase + 2);
    dos::DirEntry entry;
    if (!FindEntry(marked, entry) || (entry.attr & dos::kAttrDirectory)) continue;
    std::vector<std::string> copy;
    dos::TextReader reader;
    if (dos::DosError e = reader.Open(marked)) RAISE(e.code);
    while (!reader.AtEnd()) {
      std::string text;
      if (dos::DosError e = reader.ReadLine(text)) RAISE(e.code);
      copy.push_back(text);
    }
    reader.Close();
    const Str255 live = common::Cut255(cfg.WindowsDir + "\\" + name + ".ini");
    for (const common::AddedIniLine& added : common::AddedLinesOf(copy)) lines.push_back({live, added});
  }
  return lines;
}

void IniLineArray(JsonWriter& json, std::string_view key, const std::vector<IniLine>& lines) {
  json.BeginArray(key);
  for (const IniLine& l : lines) {
    json.BeginObject();
    PathMembers(json, l.file, "file_");
    json.Text("section", Utf8(l.line.section))
        .Bool("header", l.line.header)
        .Text("text", Utf8(l.line.text))
        .EndObject();
  }
  json.EndArray();
}

std::string IniLineText(const IniLine& l) {
  return std::string(l.line.header ? "ini-section" : "ini-line") + "\t" + PathText(l.file) + "\t[" +
         Utf8(l.line.section) + "]\t" + Utf8(l.line.text) + "\n";
}

// ---- Wine's registry ([Registro]): st.Registry, as the walk left it ----

std::string KeyText(const common::RegistryChanges& changes, const std::u16string& path) {
  return std::string(common::RootKeyName(changes.root)) + "\\" + Utf8(path);
}

// A value's name as the text lines give it: "@" for the default value.
std::string NameText(const common::RegistryValue& value) {
  return value.name.empty() ? "@" : Utf8(value.name);
}

// The live file in the prefix's root: its name, its DOS path (null without
// a drive that reaches it) and its host path.
void LiveFileMembers(JsonWriter& json, const Str255& name) {
  json.Text("file", Utf8(name));
  const std::filesystem::path host = dos::Prefix() / name;
  if (const std::optional<std::string> dosPath = dos::DosPathOf(host))
    json.Text("file_path", PathText(*dosPath));
  else
    json.Null("file_path");
  HostPathMembers(json, host.string(), "file_");
}

void ValueMembers(JsonWriter& json, const common::RegistryValue& value, const std::string& prefix) {
  json.Number(prefix + "type", value.type).Text(prefix + "data", common::RegeditDataText(value));
}

// keys: the keys made (each with its values); values: the values added to
// keys that were there; changed: the values changed there, with their
// before values.
void ChangeArrays(JsonWriter& json, const common::RegistryChanges& changes) {
  json.BeginArray("keys");
  for (const common::RegistryKeyChange& key : changes.keys) {
    if (!key.added) continue;
    json.BeginObject()
        .Text("path", KeyText(changes, key.path))
        .Number("value_count", static_cast<std::int64_t>(key.values.size()))
        .BeginArray("values");
    for (const common::RegistryValueChange& v : key.values) {
      json.BeginObject().Text("name", Utf8(v.value.name));
      ValueMembers(json, v.value, "");
      json.EndObject();
    }
    json.EndArray().EndObject();
  }
  json.EndArray();
  for (const bool changed : {false, true}) {
    json.BeginArray(changed ? "changed" : "values");
    for (const common::RegistryKeyChange& key : changes.keys) {
      if (key.added) continue;
      for (const common::RegistryValueChange& v : key.values) {
        if (v.before.has_value() != changed) continue;
        json.BeginObject().Text("key", KeyText(changes, key.path)).Text("name", Utf8(v.value.name));
        ValueMembers(json, v.value, "");
        if (v.before) ValueMembers(json, *v.before, "before_");
        json.EndObject();
      }
    }
    json.EndArray();
  }
}

std::string ChangeLines(const common::RegistryChanges& changes) {
  std::string text;
  for (const common::RegistryKeyChange& key : changes.keys) {
    const std::string path = KeyText(changes, key.path);
    if (key.added) {
      text += "registry-key\t" + std::to_string(key.values.size()) + "\t" + path + "\n";
      continue;
    }
    for (const common::RegistryValueChange& v : key.values) {
      text += std::string(v.before ? "registry-changed\t" : "registry-value\t") + path + "\t" +
              NameText(v.value) + "\t" + common::RegeditDataText(v.value);
      if (v.before) text += "\t" + common::RegeditDataText(*v.before);
      text += "\n";
    }
  }
  return text;
}

const char* OutcomeName(RegistryOutcome outcome) {
  switch (outcome) {
    case RegistryOutcome::kNone:
      return "none";
    case RegistryOutcome::kTaken:
      return "taken";
    case RegistryOutcome::kNothingLeft:
      return "nothing_left";
    case RegistryOutcome::kLeft:
      return "left";
    case RegistryOutcome::kStopped:
      return "stopped";
  }
  return "";
}

void RegistryArray(JsonWriter& json, const State& st, Report report) {
  json.BeginArray("registry");
  for (const RegistryResult& r : st.Registry) {
    json.BeginObject();
    LiveFileMembers(json, r.file.path);
    json.Text("stem", Utf8(r.file.stem));
    PathMembers(json, r.resultPath, "result_");
    if (r.fault)
      json.BeginObject("fault")
          .Number("line", static_cast<std::int64_t>(r.fault->line))
          .Text("what", r.fault->what)
          .EndObject();
    else
      json.Null("fault");
    const bool taken = report == Report::kRemove;
    if (report != Report::kShow && !r.fault) PathMembers(json, r.target, "target_");
    if (taken) {
      json.Text("outcome", OutcomeName(r.outcome));
      if (r.outcome == RegistryOutcome::kLeft) {
        json.Text("reason", r.leftReason);
        if (r.leftLine > 0)
          json.Number("line", static_cast<std::int64_t>(r.leftLine));
        else
          json.Null("line");
      } else {
        json.Null("reason").Null("line");
      }
      json.Bool("result_kept", r.outcome == RegistryOutcome::kLeft);
    }
    json.Text("root", common::RootKeyName(r.changes.root));
    ChangeArrays(json, taken ? r.taken : r.changes);
    if (taken) {
      json.BeginArray("changed_since");
      for (const std::u16string& path : r.changedSince) json.Text("", KeyText(r.changes, path));
      json.EndArray().BeginArray("kept");
      for (const std::u16string& path : r.kept) json.Text("", KeyText(r.changes, path));
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

std::string RegistryText(const State& st, Report report) {
  std::string text;
  for (const RegistryResult& r : st.Registry) {
    const std::string name = Utf8(r.file.path);
    const std::string result = PathText(r.resultPath);
    if (report == Report::kShow) {
      text += "registry-file\t" + name + "\t" + result + (r.fault ? "\tunreadable\n" : "\n");
      text += ChangeLines(r.changes);
      continue;
    }
    // A dry run tells what the removal would come to, in its own words.
    const bool done = report == Report::kRemove;
    switch (r.outcome) {
      case RegistryOutcome::kTaken:
        text += std::string(done ? "registry-taken\t" : "registry-take\t") + name + "\t" +
                PathText(r.target) + "\n" + ChangeLines(r.taken);
        for (const std::u16string& path : r.changedSince)
          text += "registry-changed-since\t" + KeyText(r.changes, path) + "\n";
        for (const std::u16string& path : r.kept)
          text += "registry-kept\t" + KeyText(r.changes, path) + "\n";
        break;
      case RegistryOutcome::kNothingLeft:
        text += "registry-nothing-left\t" + name + "\n";
        for (const std::u16string& path : r.kept)
          text += "registry-kept\t" + KeyText(r.changes, path) + "\n";
        break;
      case RegistryOutcome::kLeft:
        text += std::string(done ? "registry-left\t" : "registry-leave\t") + name + "\t" +
                r.leftReason + "\t" + result + "\n";
        break;
      case RegistryOutcome::kStopped:
        text += std::string(done ? "registry-stopped\t" : "registry-stop\t") + name + "\n";
        break;
      case RegistryOutcome::kNone:
        break;
    }
  }
  return text;
}

namespace {

bool IsDisketteFailure(int code) {
  return code == dos::kDiskWriteFault.code || code == common::kCopyTargetExists ||
         (code >= dos::kWriteProtected.code && code <= dos::kGeneralFailure.code);
}

// The start of the screen's run, without its banner and prompt. False when
// a step refused (its report told).
bool StartUp(State& st) {
  common::Support& sup = st.sup;
  dos::SetVerify(true);
  common::FindProgramDirectory(sup);
  if (!common::SelfCheckPasses(sup)) {
    common::ShowSelfCheckWarning(sup);
    return false;
  }
  if (!common::RequireConfigFile(sup)) return false;
  common::LoadMessages(sup);
  if (sup.ErrorStop) return false;
  common::ReadSection(sup, "[SaveDir]");
  if (sup.ErrorStop) return false;
  common::ReadWindowsDirQuietly(sup);  // the INI files' own place, for the results
  common::ClearLeftScratchFiles(sup);
  return true;
}

int SettingsStop(State& st) {
  const Str255 path = common::ConfigPath(st.sup);
  Tell(st.sup, "(Impostazioni: " + path + ")", "(Settings: " + path + ")");
  return common::kExitUnreadable;
}

// The installation of base number `base`, chosen as the menu's Enter
// chooses it, and found again by FindInstallation. An exit status, or -1
// when chosen.
int Choose(State& st, int base) {
  common::Support& sup = st.sup;
  LoadInstallations(st);
  const bool indexThere = !sup.ErrorStop;
  sup.ErrorStop = false;
  const Str255* chosen = nullptr;
  for (const Str255& line : st.InstallationEntries) {
    if (indexThere && BaseNumberOf(SplitIndexLine(line).number) == base) {
      chosen = &line;
      break;
    }
  }
  if (chosen == nullptr) {
    const std::string n = std::to_string(base);
    Tell(sup, "L'installazione " + n + " non \x8A registrata in " + IndexPath(st) + ".",
         "Installation " + n + " is not recorded in " + IndexPath(st) + ".");
    return common::kExitWrongUse;
  }
  st.ChosenLine = *chosen;
  st.ChosenName = SplitIndexLine(*chosen).name;
  FindInstallation(st);
  if (sup.ErrorStop) return SettingsStop(st);
  return -1;
}

void Header(JsonWriter& json, const State& st) {
  json.Number("base", st.ChosenBase)
      .Text("name", Utf8(st.ChosenName))
      .Text("index_line", Utf8(st.ChosenLine));
}

std::string TextHeader(const State& st) {
  return std::to_string(st.ChosenBase) + "\t" + Utf8(st.ChosenName) + "\n";
}

int List(State& st, const common::Options& options) {
  common::Support& sup = st.sup;
  LoadInstallations(st);
  if (sup.ErrorStop) st.InstallationEntries.clear();  // no index: none recorded
  sup.ErrorStop = false;
  const std::vector<Str255> entries = st.InstallationEntries;
  struct Row {
    int base;
    Str255 name, line;
    int files, missing;
    std::int64_t bytes;
  };
  std::vector<Row> rows;
  std::vector<Str255> refused;
  for (const Str255& line : entries) {
    if (common::IsBlankLine(line)) continue;
    const IndexLine parts = SplitIndexLine(line);
    if (!BaseNumberOf(parts.number)) {
      Tell(sup, "Riga dell'indice senza numero di installazione: \"" + line + "\"",
           "Index line without an installation number: \"" + line + "\"");
      refused.push_back(line);
      continue;
    }
    st.ChosenLine = line;
    st.ChosenName = parts.name;
    st.TotalBytes = 0;
    FindInstallation(st);
    if (sup.ErrorStop) return SettingsStop(st);
    BuildFileList(st);
    common::ListFree(st.List);
    Row row{st.ChosenBase, st.ChosenName, line, 0, 0, st.TotalBytes};
    for (const AddedItem& item : st.Added) {
      if (item.kind != AddedKind::kFile) continue;
      if (item.state == AddedState::kPresent) ++row.files;
      if (item.state == AddedState::kMissing) ++row.missing;
    }
    rows.push_back(row);
  }
  std::string result;
  if (options.json) {
    JsonWriter json;
    json.BeginObject();
    PathMembers(json, sup.config.SaveDir, "save_dir_");
    json.BeginArray("installations");
    for (const Row& row : rows) {
      json.BeginObject()
          .Number("base", row.base)
          .Text("name", Utf8(row.name))
          .Text("index_line", Utf8(row.line))
          .Number("files", row.files)
          .Number("missing_files", row.missing)
          .Number("total_bytes", row.bytes)
          .EndObject();
    }
    json.EndArray().BeginArray("refused_lines");
    for (const Str255& line : refused) json.Text("", Utf8(line));
    json.EndArray().EndObject();
    result = json.Document();
  } else {
    for (const Row& row : rows)
      result += std::to_string(row.base) + "\t" + Utf8(row.name) + "\t" +
                std::to_string(row.files) + "\t" + std::to_string(row.bytes) + "\n";
  }
  if (!common::PrintResult(result)) return common::kExitUnreadable;
  return refused.empty() ? common::kExitDone : common::kExitReported;
}

std::string ShowText(const State& st) {
  std::string text = TextHeader(st);
  const struct {
    AddedKind kind;
    const char* what;
  } groups[] = {{AddedKind::kFile, "file"},       {AddedKind::kFolder, "folder"},
                {AddedKind::kLink, "link"},       {AddedKind::kOther, "other"},
                {AddedKind::kChanged, "changed"}, {AddedKind::kIniCopy, "ini-copy"}};
  for (const auto& group : groups)
    for (const AddedItem& item : st.Added)
      if (item.kind == group.kind) text += TextLine(group.what, item, false);
  for (const IniLine& l : IniLinesOf(st)) text += IniLineText(l);
  text += RegistryText(st, Report::kShow);
  return text + "total\t" + std::to_string(st.TotalBytes) + "\n";
}

std::string ShowJson(const State& st) {
  JsonWriter json;
  json.BeginObject();
  Header(json, st);
  PathMembers(json, st.sup.config.SaveDir, "save_dir_");
  auto kindIs = [](AddedKind kind) { return [kind](const AddedItem& i) { return i.kind == kind; }; };
  ItemArray(json, "files", st, false, kindIs(AddedKind::kFile));
  ItemArray(json, "folders", st, false, kindIs(AddedKind::kFolder));
  ItemArray(json, "other_entries", st, false, [](const AddedItem& i) {
    return i.kind == AddedKind::kLink || i.kind == AddedKind::kOther;
  });
  ItemArray(json, "changed_files", st, false, kindIs(AddedKind::kChanged));
  ItemArray(json, "ini_copies", st, false, kindIs(AddedKind::kIniCopy));
  ItemArray(json, "records", st, false, kindIs(AddedKind::kRecord));
  IniLineArray(json, "ini_lines", IniLinesOf(st));
  RegistryArray(json, st, Report::kShow);
  json.Number("total_bytes", st.TotalBytes).EndObject();
  return json.Document();
}

// The result of a dry run (what the removal would do, foretold by the
// removal's own walk: ForetellRemoval) or of a removal (what it did): both
// read the items' outcomes, and differ only in their words.
std::string RemovalText(const State& st, bool done, bool indexKept) {
  std::string text = TextHeader(st);
  for (const AddedItem& item : st.Added)
    if (item.outcome == AddedOutcome::kMoved) text += TextLine(done ? "moved" : "move", item, true);
  for (const AddedItem& item : st.Added) {
    if (!FolderToRemove(item)) continue;
    if (item.outcome == AddedOutcome::kRemoved)
      text += TextLine(done ? "folder-removed" : "remove-folder", item, false);
    else if (item.outcome == AddedOutcome::kKept)
      text += TextLine(done ? "folder-kept" : "keep-folder", item, false);
  }
  for (const AddedItem& item : st.Added)
    if (LinkToRemove(item) && item.outcome == AddedOutcome::kRemoved)
      text += TextLine(done ? "link-removed" : "remove-link", item, false);
  for (const AddedItem& item : st.Added) {
    if (RecordDeleted(item))
      text += TextLine(done ? "record-deleted" : "delete-record", item, false);
    else if (RecordKept(item))
      text += TextLine(done ? "record-kept" : "keep-record", item, false);
  }
  for (const AddedItem& item : st.Added)
    if (Stays(item)) text += TextLine(done ? "left" : "leave", item, false);
  if (!done && st.sup.config.TakeIniLinesOut)
    for (const State::IniLineTaken& l : st.IniTaken) text += "take-out\t" + IniLineText({l.file, l.line});
  if (st.sup.config.TakeIniLinesOut)
    text += std::string(done ? "ini-lines-taken-out\t" + std::to_string(st.IniLinesTaken) + "\n" : "") +
            (done ? "ini-lines-kept\t" : "ini-lines-to-keep\t") + std::to_string(st.IniLinesKept) + "\n";
  text += RegistryText(st, done ? Report::kRemove : Report::kDryRun);
  text += "total\t" + std::to_string(MovedBytes(st)) + "\n";
  if (!done) text += "diskettes\t" + std::to_string(DiskettesOf(st)) + "\n";
  if (!done && st.RemovalCancelled) text += "stop\t" + std::to_string(st.sup.LastFailure) + "\n";
  return text + "index\t" + (indexKept ? "kept" : "dropped") + "\n";
}

std::string RemovalJson(const State& st, bool done, bool indexKept) {
  JsonWriter json;
  json.BeginObject();
  Header(json, st);
  json.Bool("done", done);
  const auto folder = FolderToRemove;
  ItemArray(json, done ? "moved" : "moves", st, true,
            [](const AddedItem& i) { return i.outcome == AddedOutcome::kMoved; });
  ItemArray(json, "folders_removed", st, false,
            [&](const AddedItem& i) { return folder(i) && i.outcome == AddedOutcome::kRemoved; });
  ItemArray(json, "folders_kept", st, false,
            [&](const AddedItem& i) { return folder(i) && i.outcome == AddedOutcome::kKept; });
  ItemArray(json, "links_removed", st, false, [](const AddedItem& i) {
    return LinkToRemove(i) && i.outcome == AddedOutcome::kRemoved;
  });
  ItemArray(json, "records_deleted", st, false,
            [](const AddedItem& i) { return RecordDeleted(i); });
  ItemArray(json, "records_kept", st, false, RecordKept);
  if (done) {
    json.Number("ini_lines_taken_out", st.IniLinesTaken);
  } else if (st.sup.config.TakeIniLinesOut) {
    std::vector<IniLine> lines;
    for (const State::IniLineTaken& l : st.IniTaken) lines.push_back({l.file, l.line});
    IniLineArray(json, "ini_lines_to_take_out", lines);
  }
  if (done || st.sup.config.TakeIniLinesOut) json.Number("ini_lines_kept", st.IniLinesKept);
  ItemArray(json, "left", st, false, Stays);
  RegistryArray(json, st, Report::kRemove);
  json.Number("total_bytes", static_cast<std::int64_t>(MovedBytes(st)));
  if (!done) json.Number("diskettes", DiskettesOf(st));
  json.Bool("index_line_dropped", !indexKept);
  json.Bool("stopped", st.RemovalCancelled);
  if (st.RemovalCancelled && st.sup.LastFailure != 0)
    json.Number("failure", st.sup.LastFailure);
  else
    json.Null("failure");
  json.EndObject();
  return json.Document();
}

int Show(State& st, const common::Options& options, Report report) {
  const int chosen = Choose(st, options.base);
  if (chosen >= 0) return chosen;
  bool indexKept = false;
  if (report == Report::kRemove) {
    if (!RemoveChosen(st))
      return HasRegistryResults(st) && dos::WineServerRunning(dos::Prefix())
                 ? common::kExitWineRunning
                 : common::kExitUnreadable;
    indexKept = IndexHolds(st, st.ChosenLine);
  } else if (report == Report::kDryRun) {
    ForetellRemoval(st);
    indexKept = st.RemovalCancelled || st.LeftInPlace;
  } else {
    BuildFileList(st);
  }
  common::ListFree(st.List);

  bool reported = report != Report::kShow && indexKept;
  bool wineStopped = false;
  for (const RegistryResult& r : st.Registry) {
    if (r.fault || !r.changedSince.empty() || !r.kept.empty()) reported = true;
    wineStopped = wineStopped || r.outcome == RegistryOutcome::kStopped;
  }
  for (const AddedItem& item : st.Added) {
    if (item.state == AddedState::kRefused) reported = true;
    if (report == Report::kShow) continue;
    if (Stays(item) || (FolderToRemove(item) && item.outcome == AddedOutcome::kKept)) reported = true;
    if (item.kind == AddedKind::kRecord &&
        item.outcome == AddedOutcome::kNone && !st.RemovalCancelled)
      reported = true;
  }
  if (report != Report::kShow && (st.RemovalCancelled || st.IniLinesKept > 0)) reported = true;

  std::string result;
  if (report == Report::kShow)
    result = options.json ? ShowJson(st) : ShowText(st);
  else if (report == Report::kDryRun)
    result = options.json ? RemovalJson(st, false, indexKept) : RemovalText(st, false, indexKept);
  else
    result = options.json ? RemovalJson(st, true, indexKept) : RemovalText(st, true, indexKept);
  if (!common::PrintResult(result)) return common::kExitUnreadable;
  if (report == Report::kRemove && st.RemovalCancelled && IsDisketteFailure(st.sup.LastFailure))
    return common::kExitDiskette;
  // A removal stopped at a registry file because Wine's server started.
  if (report == Report::kRemove && wineStopped && dos::WineServerRunning(dos::Prefix()))
    return common::kExitWineRunning;
  return reported ? common::kExitReported : common::kExitDone;
}

// The removal on A: that the command names: its base number (the folder
// A:\INST<nnn>), or the installation's name as its manifest holds it.
int ChooseRemoval(State& st, const std::vector<Found>& found, const std::string& wanted,
                  const Found*& chosen) {
  common::Support& sup = st.sup;
  chosen = nullptr;
  const bool byNumber = wanted.find_first_not_of("0123456789") == std::string::npos;
  int matches = 0;
  for (const Found& f : found) {
    const bool match =
        byNumber ? common::SameText(f.folder, common::InstallationFolderOnA(std::stoi(wanted)))
                 : f.read.usable &&
                       common::SameText(SplitIndexLine(f.read.manifest.indexLine).name, wanted);
    if (!match) continue;
    if (chosen == nullptr) chosen = &f;
    ++matches;
  }
  if (found.empty()) {
    Tell(sup, sup.messages[common::Msg::kNothingToPutBack],
         sup.messages[common::Msg::kNothingToPutBack]);
    return common::kExitWrongUse;
  }
  if (chosen == nullptr) {
    Tell(sup, "Nessuna rimozione di \"" + wanted + "\" su A:.", "No removal of \"" + wanted + "\" on A:.");
    return common::kExitWrongUse;
  }
  if (matches > 1) {
    Tell(sup, "Su A: ci sono pi\x97 rimozioni di \"" + wanted + "\": darne il numero.",
         "A: holds more than one removal of \"" + wanted + "\": give its number.");
    return common::kExitWrongUse;
  }
  return -1;
}

void EntryObject(JsonWriter& json, const common::ManifestEntry& e) {
  json.BeginObject().Text("kind", e.kind == common::ManifestKind::kFile ? "file" : "record");
  PathMembers(json, e.path, "");
  json.Number("size", static_cast<std::int64_t>(e.size));
  PathMembers(json, e.place, "from_");
  json.EndObject();
}

// What was taken out of a registry file (a G line): the live file by its
// name in the prefix's root, the regedit file on A:.
void RegistryEntryObject(JsonWriter& json, const common::ManifestEntry& e) {
  json.BeginObject();
  LiveFileMembers(json, e.path);
  json.Number("size", static_cast<std::int64_t>(e.size));
  PathMembers(json, e.place, "from_");
  json.EndObject();
}

std::string RegistryEntryLine(const std::string& what, const common::ManifestEntry& e) {
  return what + "\t" + std::to_string(e.size) + "\t" + Utf8(e.path) + "\t" + PathText(e.place) +
         "\n";
}

bool IsRegistry(const common::ManifestEntry& e) { return e.kind == common::ManifestKind::kRegistry; }

bool Movable(const common::ManifestEntry& e) {
  return e.kind == common::ManifestKind::kFile || e.kind == common::ManifestKind::kRecord;
}

int PutBackCommand(State& st, const common::Options& options) {
  common::Support& sup = st.sup;
  dos::SearchRec rec;
  const dos::DosError onA = dos::FindFirst("A:\\*.*", dos::kAttrAnyFile, rec);
  if (onA == dos::kInvalidDrive || onA.code >= dos::kWriteProtected.code) {
    common::ErrorReport(sup, onA.code);
    return common::kExitDiskette;
  }
  if (!ReadWatchedPlaces(sup)) return SettingsStop(st);
  const std::vector<Found> found = FindManifests(sup.config);
  const Found* chosen = nullptr;
  if (const int status = ChooseRemoval(st, found, options.putBack, chosen); status >= 0)
    return status;
  const PutBackEnd end = PutBack(st, *chosen);
  switch (end) {
    case PutBackEnd::kUnusable:
      return common::kExitUnreadable;
    case PutBackEnd::kRunPending:
      return common::kExitWrongUse;
    case PutBackEnd::kBusy:
    case PutBackEnd::kNotDone:
      return common::kExitUnreadable;
    case PutBackEnd::kDone:
      break;
  }
  const common::Manifest before = chosen->read.manifest;
  const common::Manifest after = *st.Journal;
  st.Journal.reset();
  std::unordered_set<std::string> left;
  for (const common::ManifestEntry& e : after.entries) left.insert(common::ManifestLine(e));
  auto stillThere = [&](const common::ManifestEntry& e) {
    return left.count(common::ManifestLine(e)) != 0;
  };
  int iniBack = 0;
  for (const common::ManifestEntry& e : before.entries)
    if ((e.kind == common::ManifestKind::kIniLine || e.kind == common::ManifestKind::kIniSection) &&
        !stillThere(e))
      ++iniBack;
  // Refused lines stay on A: with what they name.
  const bool complete = after.entries.empty() && after.kept.empty();
  const Str255 name = SplitIndexLine(before.indexLine).name;
  const std::optional<int> base = after.putBackBase;

  std::string result;
  if (options.json) {
    JsonWriter json;
    json.BeginObject();
    if (base)
      json.Number("base", *base);
    else
      json.Null("base");
    json.Text("name", Utf8(name)).Text("removed_index_line", Utf8(before.indexLine));
    PathMembers(json, chosen->folder, "folder_");
    json.BeginArray("back");
    for (const common::ManifestEntry& e : before.entries)
      if (Movable(e) && !stillThere(e)) EntryObject(json, e);
    json.EndArray().BeginArray("left");
    for (const common::ManifestEntry& e : after.entries)
      if (Movable(e)) EntryObject(json, e);
    json.EndArray().Number("ini_lines_back", iniBack).BeginArray("registry_back");
    for (const common::ManifestEntry& e : before.entries)
      if (IsRegistry(e) && !stillThere(e)) RegistryEntryObject(json, e);
    json.EndArray().BeginArray("registry_left");
    for (const common::ManifestEntry& e : after.entries)
      if (IsRegistry(e)) RegistryEntryObject(json, e);
    json.EndArray().BeginArray("refused_lines");
    for (const common::ManifestFault& f : chosen->read.faults) {
      json.BeginObject()
          .Number("line", f.lineNumber)
          .Text("text", Utf8(f.line))
          .Text("reason", Utf8(common::IsItalian(sup) ? f.italian : f.english))
          .EndObject();
    }
    json.EndArray().Bool("done", complete).EndObject();
    result = json.Document();
  } else {
    if (base) result = std::to_string(*base) + "\t" + Utf8(name) + "\n";
    for (const common::ManifestEntry& e : before.entries)
      if (Movable(e) && !stillThere(e))
        result += "back\t" + std::to_string(e.size) + "\t" + PathText(e.path) + "\t" +
                  PathText(e.place) + "\n";
    for (const common::ManifestEntry& e : after.entries)
      if (Movable(e))
        result += "left\t" + std::to_string(e.size) + "\t" + PathText(e.path) + "\t" +
                  PathText(e.place) + "\n";
    result += "ini-lines-back\t" + std::to_string(iniBack) + "\n";
    for (const common::ManifestEntry& e : before.entries)
      if (IsRegistry(e) && !stillThere(e)) result += RegistryEntryLine("registry-back", e);
    for (const common::ManifestEntry& e : after.entries)
      if (IsRegistry(e)) result += RegistryEntryLine("registry-left", e);
    for (const common::ManifestFault& f : chosen->read.faults)
      result += "refused\t" + std::to_string(f.lineNumber) + "\t" + Utf8(f.line) + "\n";
  }
  if (!common::PrintResult(result)) return common::kExitUnreadable;
  if (complete && chosen->read.faults.empty()) return common::kExitDone;
  if (!complete && IsDisketteFailure(sup.LastFailure)) return common::kExitDiskette;
  return common::kExitReported;
}

int Run(State& st, const common::Options& options) {
  if (!StartUp(st)) return SettingsStop(st);
  switch (options.command) {
    case common::Command::kList:
      return List(st, options);
    case common::Command::kShow:
      return Show(st, options, Report::kShow);
    case common::Command::kDryRun:
      return Show(st, options, Report::kDryRun);
    case common::Command::kRemove:
      return Show(st, options, Report::kRemove);
    case common::Command::kPutBack:
      return PutBackCommand(st, options);
    default:
      break;
  }
  Tell(st.sup, "Comando non disponibile.", "Command not available.");
  return common::kExitWrongUse;
}

}  // namespace

int DiskettesFor(const std::vector<std::uint64_t>& sizes) {
  int diskettes = 0;
  std::uint64_t free = 0;
  for (std::uint64_t size : sizes) {
    const std::uint64_t clusters = (size + kDisketteClusterBytes - 1) / kDisketteClusterBytes;
    const std::uint64_t bytes = clusters * kDisketteClusterBytes;
    if (diskettes == 0) {
      diskettes = 1;
      free = kDisketteBytes;
    }
    if (bytes <= free) {
      free -= bytes;
      continue;
    }
    // The next diskettes, as many as the file fills; an empty one in the
    // drive is the first of them.
    const std::uint64_t filled = (bytes + kDisketteBytes - 1) / kDisketteBytes;
    diskettes += static_cast<int>(free == kDisketteBytes ? filled - 1 : filled);
    free = filled * kDisketteBytes - bytes;
  }
  return diskettes;
}

int EraserCommand(const std::vector<std::string>& args) {
  common::CommandRun run(common::Program::kEraser);
  common::Support& sup = run.sup;
  common::Options options;
  common::OptionError error;
  if (!common::ParseOptions(common::Program::kEraser, args, options, error)) {
    if (run.LearnLanguage())
      Tell(sup, error.italian, error.english);
    else
      common::TellBoth(sup, error.italian, error.english);
    return common::kExitWrongUse;
  }
  if (options.command == common::Command::kHelp) return PrintEraserHelp();
  if (!common::TakePlaces(sup, options)) return common::kExitWrongUse;
  State st(sup);
  st.questions = &st.fixedAnswers;
  int status = common::kExitDone;
  try {
    status = Run(st, options);
  } catch (const dos::RunError& e) {
    status = common::FailureStatus(sup, e.Code(), &e);
  } catch (const std::bad_alloc&) {
    status = common::FailureStatus(sup, common::kFailureNoMemory, nullptr);
  }
  common::ListFree(st.List);
  return status;
}

}  // namespace eraser
