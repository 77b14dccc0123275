/*
 * Turns what a walk, a removal, an uninstaller run or a put-back left in the state into result
 * structs, and writes those structs as tab-separated text or as one JSON document. The work goes
 * in two steps: the ...Of functions copy and sort facts out of the state, and TextOf and JsonOf
 * work from the struct alone. The walk must therefore be over before a result is built, and the
 * put-back's result also needs the journal still open. Dry run and removal share one builder and
 * one pair of writers, with the done flag choosing the wording.
 */
#include "eraser/report.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "cli/command_run.h"
#include "cli/config_screen.h"
#include "common/failure.h"
#include "cli/json.h"
#include "common/messages.h"
#include "eraser/menu.h"
#include "eraser/records.h"
#include "platform/dos.h"

namespace eraser {
// These words go into the JSON of each item and, for states other than present, into its text
// line, so changing one changes both formats. The empty string after the switch is reached just
// for a value outside the cases; a new state needs its own case here.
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
    case AddedState::kChangedSince:
      return "changed_since";
  }
  return "";
}

// The JSON form of the kind, with underscores. The text lines do not use it: their callers pass
// their own first word, so an INI copy is "ini_copy" here but "ini-copy" in the text of --show.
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

namespace {

using common::JsonWriter;
using common::Utf8;

// ---- Fields shared by the results ----

bool HasSize(const AddedItem& item) {
  // A folder has no size in any state, and a missing or refused item has none to report. ItemLine
  // then writes "-" and ItemObject null, which keeps "no size" apart from a file of 0 bytes.
  return item.kind != AddedKind::kFolder &&
         (item.state == AddedState::kPresent || item.state == AddedState::kTooLong ||
          item.state == AddedState::kChangedSince);
}

// A DOS path as the results give it: the drive letter in capitals (the
// moves name A: in either case), UTF-8.
std::string PathText(const std::string& dosPath) {
  std::string text = Utf8(dosPath);  // keeps ASCII as it stands, the drive too
  // Changes just the letter before a colon in second place: "a:\Games\x.dat" becomes
  // "A:\Games\x.dat", and the case of the rest stays. Text too short to hold a drive passes
  // through as it is.
  if (text.size() >= 2 && text[1] == ':' && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// A member's key: prefix and name, put together (in room) only when there is a prefix.
std::string_view Key(const std::string& prefix, std::string_view name, std::string& room) {
  // The view returned points into name or into room, so it is good until the next call with the
  // same room and must be used up before that. Prefix "target_" with name "path" gives
  // "target_path".
  if (prefix.empty()) return name;
  return room.assign(prefix).append(name);
}

// A host path whose bytes are not UTF-8 has no JSON text that names it: it
// is null, and its bytes follow in hex.
void HostPathMembers(JsonWriter& json, const std::string& host, const std::string& prefix) {
  // One buffer serves both keys below in turn, since the first key has been written by the time
  // the second is put together.
  std::string room;
  auto key = [&](std::string_view name) { return Key(prefix, name, room); };
  // No host path at all gives null without the hex member. A reader can thus tell it from a path
  // whose bytes are not UTF-8, where the null is followed by host_path_bytes.
  if (host.empty()) {
    json.Null(key("host_path"));
  } else if (common::IsUtf8(host)) {
    json.Text(key("host_path"), host);
  } else {
    json.Null(key("host_path"));
    json.Text(key("host_path_bytes"), common::HexText(host));
  }
}

// knownHost: the path's host path as a look-up already found it.
void PathMembers(JsonWriter& json, const std::string& dosPath, const std::string& prefix,
                 const std::string& knownHost = {}) {
  // Writes the DOS path and its host path under one prefix: "file_" gives file_path and
  // file_host_path, an empty prefix plain path and host_path.
  std::string room;
  json.Text(Key(prefix, "path", room), PathText(dosPath));
  // An empty knownHost means the caller has no look-up to hand on, and the host path is then
  // looked up here from the DOS path.
  if (!knownHost.empty())
    HostPathMembers(json, knownHost, prefix);
  else
    HostPathMembers(json, common::HostPathBytes(dosPath), prefix);
}

// The head of --show's, --dry-run's and --remove's results.
ChosenInstallation ChosenOf(const State& st) {
  return {st.ChosenBase, st.ChosenName, st.ChosenLine};
}

// The opening line of the text results for one installation: base 4 named DEMO gives "4", a tab,
// "DEMO". It ends its line itself, so callers append the next lines directly.
std::string ChosenText(const ChosenInstallation& c) {
  return std::to_string(c.base) + "\t" + Utf8(c.name) + "\n";
}

void ChosenMembers(JsonWriter& json, const ChosenInstallation& c) {
  json.Number("base", c.base).Text("name", Utf8(c.name)).Text("index_line", Utf8(c.indexLine));
}

// One item's line: its kind word and fields with a tab between, the size
// ("-" for none), the path, the target (withTarget, when it has one) and the
// state when it is not "present".
std::string ItemLine(const std::string& what, const AddedItem& item, bool withTarget) {
  // The first three fields are there on each line: the word, the size or "-", and the path. Up to
  // three more follow in a fixed order, each left out when it has nothing to say, so a line has
  // three to six fields and a later field's position depends on which earlier ones are present.
  std::string line = what + "\t" + (HasSize(item) ? std::to_string(item.sizeBytes) : "-") + "\t" +
                     PathText(item.path);
  if (withTarget && !item.target.empty()) line += "\t" + PathText(item.target);
  if (item.state != AddedState::kPresent) line += "\t" + std::string(StateName(item.state));
  // The reason a later installation shares the item comes last. Callers that want the line without
  // it clear sharedWhy in their copy first, as RemovalResultOf does for moved items and folders.
  if (!item.sharedWhy.empty()) line += "\t" + Utf8(item.sharedWhy);
  return line + "\n";
}

// Unlike the text line, the object gives the state even when it is "present" and gives size as
// null when there is none. The target and the why are still left out when empty, so a reader must
// allow for their absence.
void ItemObject(JsonWriter& json, const AddedItem& item, bool withTarget) {
  json.BeginObject().Text("kind", KindName(item.kind));
  PathMembers(json, item.path, "", item.hostPath);
  if (HasSize(item))
    json.Number("size", static_cast<std::int64_t>(item.sizeBytes));
  else
    json.Null("size");
  json.Text("state", StateName(item.state));
  if (withTarget && !item.target.empty()) PathMembers(json, item.target, "target_");
  if (!item.sharedWhy.empty()) json.Text("why", Utf8(item.sharedWhy));
  json.EndObject();
}

// The items of a group; PickedArray: those of them that pick takes.
void ItemArray(JsonWriter& json, std::string_view key, const std::vector<AddedItem>& items,
               bool withTarget) {
  json.BeginArray(key);
  for (const AddedItem& item : items) ItemObject(json, item, withTarget);
  json.EndArray();
}

// Splits one group of a result into several arrays by a test on each item, as RemovalMembers does
// for folders and records. Targets are not written here, so a group whose items have a target to
// show belongs in ItemArray.
template <typename Pick>
void PickedArray(JsonWriter& json, std::string_view key, const std::vector<AddedItem>& items,
                 Pick pick) {
  json.BeginArray(key);
  for (const AddedItem& item : items)
    if (pick(item)) ItemObject(json, item, false);
  json.EndArray();
}

// Finds the INI lines the installation added by reading the marked copies, the files with the
// extension of base + 2 in the save directory, and not the live INI files. Each line found is
// paired with the path of the live file it belongs to. The disk is read at the time of the call,
// so the copies must still be there.
std::vector<IniLine> IniLinesOf(const State& st) {
  std::vector<IniLine> lines;
  const common::Config& cfg = st.sup.config;
  // The clamp keeps j inside the list's limit whatever count the configuration holds; a negative
  // count simply gives no turns.
  const int iniCount = std::clamp<int>(cfg.IniCount, 0, common::kMaxListEntries);
  for (int j = 0; j < iniCount; ++j) {
    const Str255& name = cfg.IniNames[static_cast<std::size_t>(j)];
    const Str255 marked = RecordPath(st.sup, name, st.ChosenBase + 2);
    dos::DirEntry entry;
    // An INI file without a marked copy has nothing to report and is passed over, as is a
    // directory that bears the copy's name.
    if (!FindEntry(marked, entry) || (entry.attr & dos::kAttrDirectory)) continue;
    std::vector<std::string> copy;
    dos::TextReader reader;
    // A copy that is there but cannot be opened or read is a failure, unlike a missing one: its
    // DOS code is raised instead of giving a list that silently lacks lines.
    if (dos::DosError e = reader.Open(marked)) RAISE(e.code);
    while (!reader.AtEnd()) {
      std::string text;
      if (dos::DosError e = reader.ReadLine(text)) RAISE(e.code);
      copy.push_back(text);
    }
    reader.Close();
    // The path is cut to what a Str255 holds. It names the live file for the report; nothing is
    // opened under it here.
    const Str255 live = common::Cut255(cfg.WindowsDir + "\\" + name + ".ini");
    for (const common::AddedIniLine& added : common::AddedLinesOf(copy))
      lines.push_back({live, added});
  }
  return lines;
}

// The word tells a section heading that was itself added from a line added under a heading. The
// section stands in brackets in both cases, and the removal's "take-out" lines put their word in
// front of this same text.
std::string IniLineText(const IniLine& l) {
  return std::string(l.line.header ? "ini-section" : "ini-line") + "\t" + PathText(l.file) + "\t[" +
         Utf8(l.line.section) + "]\t" + Utf8(l.line.text) + "\n";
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

// ---- Wine's registry ([Registro]) ----

std::string KeyText(common::RegistryRoot root, const std::u16string& path) {
  // Joins root and path with one backslash. The path is kept as UTF-16 and has no code page form,
  // so it goes to UTF-8 directly and not through PathText, which is for DOS paths.
  return std::string(common::RootKeyName(root)) + "\\" + Utf8(path);
}

// A value's name as the text lines give it: "@" for the default value.
std::string NameText(const common::RegistryValue& value) {
  // The "@" belongs to the text lines. ChangeArrays writes the default value's name as the empty
  // string it is.
  return value.name.empty() ? "@" : Utf8(value.name);
}

// The live file in the prefix's root: its name, its DOS path (null without
// a drive that reaches it) and its host path.
void LiveFileMembers(JsonWriter& json, const Str255& name) {
  // The name is joined to the prefix's root without looking whether the file exists, so a live
  // file that is gone is still named with its paths.
  json.Text("file", Utf8(name));
  const std::filesystem::path host = dos::Prefix() / name;
  if (const std::optional<std::string> dosPath = dos::DosPathOf(host))
    json.Text("file_path", PathText(*dosPath));
  else
    json.Null("file_path");
  // Taken from the prefix and not from the DOS path, so the host path is given even when no drive
  // reaches the file and file_path is null.
  HostPathMembers(json, host.string(), "file_");
}

// The prefix lets one object carry a value twice: type and data as the installation left them,
// before_type and before_data as they were.
void ValueMembers(JsonWriter& json, const common::RegistryValue& value, const std::string& prefix) {
  json.Number(prefix + "type", value.type).Text(prefix + "data", common::RegeditDataText(value));
}

// The lines of the changes: a key made (with its number of values), each
// value added to a key that was there, each value changed there.
std::string ChangeLines(const common::RegistryChanges& changes) {
  // The root comes from the changes themselves, so the same function serves the whole result for
  // --show and the part taken out for a removal.
  std::string text;
  for (const common::RegistryKeyChange& key : changes.keys) {
    const std::string path = KeyText(changes.root, key.path);
    // An added key gets one line with its number of values; the values themselves are not listed
    // in the text. The continue keeps them from being reported as values added to a key that was
    // there.
    if (key.added) {
      text += "registry-key\t" + std::to_string(key.values.size()) + "\t" + path + "\n";
      continue;
    }
    for (const common::RegistryValueChange& v : key.values) {
      text += std::string(v.before ? "registry-changed\t" : "registry-value\t") + path + "\t" +
              NameText(v.value) + "\t" + common::RegeditDataText(v.value);
      // A changed value has its earlier data as a fifth field. An added value has no before and
      // ends after the fourth, in keeping with its different first word.
      if (v.before) text += "\t" + common::RegeditDataText(*v.before);
      text += "\n";
    }
  }
  return text;
}

// keys: the keys made (each with its values); values: the values added to
// keys that were there; changed: the values changed there, with their
// before values.
void ChangeArrays(JsonWriter& json, const common::RegistryChanges& changes) {
  // Here, unlike in the text, the values of an added key are written out in full within the key's
  // object.
  json.BeginArray("keys");
  for (const common::RegistryKeyChange& key : changes.keys) {
    if (!key.added) continue;
    json.BeginObject()
        .Text("path", KeyText(changes.root, key.path))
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
  // Two passes over the same keys, first for the "values" array and then for "changed", because
  // the writer fills one array at a time. Both arrays are written even when empty.
  for (const bool changed : {false, true}) {
    json.BeginArray(changed ? "changed" : "values");
    for (const common::RegistryKeyChange& key : changes.keys) {
      if (key.added) continue;
      for (const common::RegistryValueChange& v : key.values) {
        // Keeps a value for its own pass. With changed false, a value that has a before compares
        // true with false and is skipped; on the second pass it compares equal and is written,
        // while the added values are skipped.
        if (v.before.has_value() != changed) continue;
        json.BeginObject()
            .Text("key", KeyText(changes.root, key.path))
            .Text("name", Utf8(v.value.name));
        ValueMembers(json, v.value, "");
        if (v.before) ValueMembers(json, *v.before, "before_");
        json.EndObject();
      }
    }
    json.EndArray();
  }
}

// Words for the JSON member "outcome". The text lines use their own words in RegistryLines, so a
// new outcome needs a case in both places.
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

// Copies each registry result out of the state into the report's own form, so the writers need no
// state. What "changes" means depends on the report: all that the installation changed for --show,
// what the removal takes out for the other two.
std::vector<RegistryPart> RegistryOf(const State& st, Report report) {
  std::vector<RegistryPart> parts;
  for (const RegistryResult& r : st.Registry) {
    RegistryPart& part = parts.emplace_back();
    part.file = r.file.path;
    part.stem = r.file.stem;
    part.resultPath = r.resultPath;
    part.fault = r.fault;
    part.root = r.changes.root;
    part.changes = r.changes;
    // For --show no removal was walked, so the target, outcome and lists below keep their initial
    // values, and the writers do not print them for that report.
    if (report == Report::kShow) continue;
    part.target = r.target;
    part.outcome = r.outcome;
    part.reason = r.leftReason;
    part.line = r.leftLine;
    // Replaces the full changes set above with what was really taken, which can be less when
    // something had already gone from the live file. The root was copied before this and still
    // names the root of the result.
    part.changes = r.taken;
    part.changedSince = r.changedSince;
    part.kept = r.kept;
  }
  return parts;
}

// The registry's lines, for a result of this kind (the header gives them).
std::string RegistryLines(const std::vector<RegistryPart>& parts, Report report) {
  std::string text;
  for (const RegistryPart& r : parts) {
    const std::string name = Utf8(r.file);
    const std::string result = PathText(r.resultPath);
    if (report == Report::kShow) {
      text += "registry-file\t" + name + "\t" + result + (r.fault ? "\tunreadable\n" : "\n");
      text += ChangeLines(r.changes);
      continue;
    }
    // A dry run tells what the removal would come to, in its own words.
    const bool done = report == Report::kRemove;
    // Each outcome has its own shape of lines. A target is named just for kTaken, and the result
    // file's path just for kLeft, where that file is what remains to act on.
    switch (r.outcome) {
      case RegistryOutcome::kTaken:
        text += std::string(done ? "registry-taken\t" : "registry-take\t") + name + "\t" +
                PathText(r.target) + "\n" + ChangeLines(r.changes);
        // These paths name things that were taken although they no longer stood as the
        // installation left them, so they repeat part of the lines above with a different word.
        for (const std::u16string& path : r.changedSince)
          text += "registry-changed-since\t" + KeyText(r.root, path) + "\n";
        for (const std::u16string& path : r.kept)
          text += "registry-kept\t" + KeyText(r.root, path) + "\n";
        break;
      // Nothing was taken, so there is neither a target nor change lines. Keys that stay because
      // something else lies below them are still named.
      case RegistryOutcome::kNothingLeft:
        text += "registry-nothing-left\t" + name + "\n";
        for (const std::u16string& path : r.kept)
          text += "registry-kept\t" + KeyText(r.root, path) + "\n";
        break;
      case RegistryOutcome::kLeft:
        text += std::string(done ? "registry-left\t" : "registry-leave\t") + name + "\t" +
                r.reason + "\t" + result + "\n";
        break;
      case RegistryOutcome::kStopped:
        text += std::string(done ? "registry-stopped\t" : "registry-stop\t") + name + "\n";
        break;
      // A result the walk has not reached or not acted on has no outcome and gives no line in the
      // text; the JSON shows it as "none".
      case RegistryOutcome::kNone:
        break;
    }
  }
  return text;
}

// Gives every registry file of the result an object, whatever its outcome. The members about the
// removal appear just for a dry run or a removal, so a reader of --show must not expect them.
void RegistryArray(JsonWriter& json, const std::vector<RegistryPart>& parts, Report report) {
  json.BeginArray("registry");
  for (const RegistryPart& r : parts) {
    json.BeginObject();
    LiveFileMembers(json, r.file);
    json.Text("stem", Utf8(r.stem));
    PathMembers(json, r.resultPath, "result_");
    if (r.fault)
      json.BeginObject("fault")
          .Number("line", static_cast<std::int64_t>(r.fault->line))
          .Text("what", r.fault->what)
          .EndObject();
    else
      json.Null("fault");
    const bool outcomes = report != Report::kShow;
    // A result that does not read is not acted on, so no place on A: is given for it.
    if (report != Report::kShow && !r.fault) PathMembers(json, r.target, "target_");
    if (outcomes) {
      json.Text("outcome", OutcomeName(r.outcome));
      if (r.outcome == RegistryOutcome::kLeft) {
        json.Text("reason", r.reason);
        // Line numbers count from 1, so 0 stands for a reason that is not tied to a line and
        // becomes null.
        if (r.line > 0)
          json.Number("line", static_cast<std::int64_t>(r.line));
        else
          json.Null("line");
      } else {
        // Written as null for the other outcomes so that reason and line are members of every
        // object that has an outcome.
        json.Null("reason").Null("line");
      }
      json.Bool("result_kept", r.outcome == RegistryOutcome::kLeft);
    }
    json.Text("root", common::RootKeyName(r.root));
    ChangeArrays(json, r.changes);
    if (outcomes) {
      json.BeginArray("changed_since");
      for (const std::u16string& path : r.changedSince) json.Text("", KeyText(r.root, path));
      json.EndArray().BeginArray("kept");
      for (const std::u16string& path : r.kept) json.Text("", KeyText(r.root, path));
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
}

// ---- What a removal does with each item ----

// A symbolic link that a removal takes away (the link itself).
bool LinkToRemove(const AddedItem& item) {
  return item.kind == AddedKind::kLink && item.state == AddedState::kPresent;
}

}  // namespace

// True for an item the removal leaves where it is: one marked to keep its record, a refused one
// and one whose path is too long to be moved. It goes by state and mark alone and not by the
// outcome, so it gives the same answer before the walk and after it.
bool Stays(const AddedItem& item) {
  return item.keepsRecord || item.state == AddedState::kRefused ||
         item.state == AddedState::kTooLong;
}

// Tells which folders a removal may take, not which it took: a folder accepted here can still end
// as kept. RemovalResultOf looks at the outcome as well.
bool FolderToRemove(const AddedItem& item) {
  return item.kind == AddedKind::kFolder && !item.keepsRecord && item.state == AddedState::kPresent;
}

// The registry lines alone, for a caller that has the state and wants no whole result. They are
// the same lines the full text results contain.
std::string RegistryText(const State& st, Report report) {
  return RegistryLines(RegistryOf(st, report), report);
}

// ---- --list ----

ListedInstallation ListedOf(const State& st) {
  // The two zeros are the counts of files and of missing files, in the order of the struct's
  // members; the loop fills them from the walk's items.
  ListedInstallation row{st.ChosenBase, st.ChosenName, st.ChosenLine, 0, 0, st.TotalBytes};
  for (const AddedItem& item : st.Added) {
    if (item.kind != AddedKind::kFile) continue;
    // A file changed since the installation is still on the disk and counts as one of its files. A
    // refused or too long one counts in neither number, so the two need not add up to all the
    // files recorded.
    if (item.state == AddedState::kPresent || item.state == AddedState::kChangedSince) ++row.files;
    if (item.state == AddedState::kMissing) ++row.missingFiles;
  }
  return row;
}

// One line per installation with base, name, number of files and bytes. The missing files and the
// refused index lines are given by the JSON form and not here.
std::string TextOf(const ListResult& result) {
  std::string text;
  for (const ListedInstallation& row : result.installations)
    text += std::to_string(row.base) + "\t" + Utf8(row.name) + "\t" + std::to_string(row.files) +
            "\t" + std::to_string(row.totalBytes) + "\n";
  return text;
}

std::string JsonOf(const ListResult& result) {
  JsonWriter json;
  json.BeginObject();
  PathMembers(json, result.saveDir, "save_dir_");
  json.BeginArray("installations");
  for (const ListedInstallation& row : result.installations) {
    json.BeginObject()
        .Number("base", row.base)
        .Text("name", Utf8(row.name))
        .Text("index_line", Utf8(row.indexLine))
        .Number("files", row.files)
        .Number("missing_files", row.missingFiles)
        .Number("total_bytes", row.totalBytes)
        .EndObject();
  }
  json.EndArray().BeginArray("refused_lines");
  // Elements of an array have no key, hence the empty one here and in the other arrays of plain
  // strings.
  for (const Str255& line : result.refusedLines) json.Text("", Utf8(line));
  json.EndArray().EndObject();
  return json.TakeDocument();
}

// ---- --show ----

namespace {

// The group of --show's result that an item goes into.
std::vector<AddedItem>& ShowGroup(ShowResult& r, AddedKind kind) {
  // Links and other entries share a group and are told apart later by their kind. Whatever none of
  // the tests takes falls through to the records, so a new kind must get a test here or it will be
  // listed as a record.
  if (kind == AddedKind::kFile) return r.files;
  if (kind == AddedKind::kFolder) return r.folders;
  if (kind == AddedKind::kLink || kind == AddedKind::kOther) return r.otherEntries;
  if (kind == AddedKind::kChanged) return r.changedFiles;
  if (kind == AddedKind::kIniCopy) return r.iniCopies;
  return r.records;
}

// ShowOf, the items copied from st.Added, or moved out of it with take.
ShowResult ShowWith(const State& st, std::vector<AddedItem>* take) {
  // With take, the items are moved out of the same state that st refers to. That holds because
  // nothing after the loop reads st.Added: the INI lines come from the save directory, and the
  // registry and the total from other members.
  ShowResult r;
  r.chosen = ChosenOf(st);
  r.saveDir = st.sup.config.SaveDir;
  if (take)
    for (AddedItem& item : *take) ShowGroup(r, item.kind).push_back(std::move(item));
  else
    for (const AddedItem& item : st.Added) ShowGroup(r, item.kind).push_back(item);
  r.iniLines = IniLinesOf(st);
  r.registry = RegistryOf(st, Report::kShow);
  r.totalBytes = st.TotalBytes;
  // The record's path is kept even when there is no record, because SetupText and SetupMember need
  // it to name one that does not read.
  r.setupRecord = common::SetupRecordPath(st.sup.config.SaveDir, st.ChosenBase);
  r.setup = common::ReadSetupRecord(r.setupRecord);
  return r;
}

}  // namespace

// Copies the items and leaves the state whole, for a caller that goes on to use it.
ShowResult ShowOf(const State& st) { return ShowWith(st, nullptr); }

// Spares copying a long list of items. Afterwards st.Added still has its old length but its items
// are moved from, so the state must not be reported or acted on again without a new walk.
ShowResult TakeShowOf(State& st) { return ShowWith(st, &st.Added); }

namespace {

// Three cases: no record gives no line, a record that does not read gives its path and the line at
// fault, and a good one gives two lines, one for the setup program and one for the time spent on
// Wine.
std::string SetupText(const ShowResult& r) {
  if (!r.setup.there) return "";
  if (!r.setup.run)
    return "installer-unreadable\t" + Utf8(r.setupRecord) + "\t" + std::to_string(r.setup.faultLine) + "\n";
  const common::SetupRun& run = *r.setup.run;
  // The words are joined with single spaces and not quoted, so the text is for reading. The JSON
  // array is the form that keeps each word apart.
  std::string words;
  for (const std::string& w : run.command) words += (words.empty() ? "" : " ") + w;
  // An exit status may be missing, and "-" then holds its place so that the time stays the fifth
  // field.
  return "installer\t" + words + "\t" + run.outcome + "\t" +
         (run.status ? std::to_string(*run.status) : "-") + "\t" + std::to_string(run.timeMs) +
         "\nwine\t" + std::to_string(run.wineMs) + (run.wineStopped ? "\tstopped" : "") + "\n";
}

// Without a record the member "installer" is absent, not null. A record that does not read gives
// an object with other members, marked by "unreadable", so a reader must test for that one first.
void SetupMember(JsonWriter& json, const ShowResult& r) {
  if (!r.setup.there) return;
  json.BeginObject("installer");
  if (!r.setup.run) {
    PathMembers(json, r.setupRecord, "record_");
    json.Bool("unreadable", true).Number("line", r.setup.faultLine).EndObject();
    return;
  }
  const common::SetupRun& run = *r.setup.run;
  json.BeginArray("command");
  for (const std::string& word : run.command) json.Text("", word);
  json.EndArray().Text("outcome", run.outcome);
  if (run.status)
    json.Number("status", *run.status);
  else
    json.Null("status");
  json.Number("time_ms", run.timeMs)
      .Number("wine_ms", run.wineMs)
      .Bool("wine_stopped", run.wineStopped)
      .EndObject();
}

}  // namespace

// The other entries go as their links first, then the rest.
std::string TextOf(const ShowResult& r) {
  // The records are part of the result but get no line here; the JSON lists them. The total comes
  // after all the items, and the setup program's lines come after the total.
  std::string text = ChosenText(r.chosen);
  for (const AddedItem& item : r.files) text += ItemLine("file", item, false);
  for (const AddedItem& item : r.folders) text += ItemLine("folder", item, false);
  for (const AddedItem& item : r.otherEntries)
    if (item.kind == AddedKind::kLink) text += ItemLine("link", item, false);
  for (const AddedItem& item : r.otherEntries)
    if (item.kind != AddedKind::kLink) text += ItemLine("other", item, false);
  for (const AddedItem& item : r.changedFiles) text += ItemLine("changed", item, false);
  for (const AddedItem& item : r.iniCopies) text += ItemLine("ini-copy", item, false);
  for (const IniLine& l : r.iniLines) text += IniLineText(l);
  text += RegistryLines(r.registry, Report::kShow);
  return text + "total\t" + std::to_string(r.totalBytes) + "\n" + SetupText(r);
}

// Items keep the walk's order inside each array. Links and other entries are not separated as they
// are in the text, since each object carries its kind.
std::string JsonOf(const ShowResult& r) {
  JsonWriter json;
  json.BeginObject();
  ChosenMembers(json, r.chosen);
  PathMembers(json, r.saveDir, "save_dir_");
  ItemArray(json, "files", r.files, false);
  ItemArray(json, "folders", r.folders, false);
  ItemArray(json, "other_entries", r.otherEntries, false);
  ItemArray(json, "changed_files", r.changedFiles, false);
  ItemArray(json, "ini_copies", r.iniCopies, false);
  ItemArray(json, "records", r.records, false);
  IniLineArray(json, "ini_lines", r.iniLines);
  RegistryArray(json, r.registry, Report::kShow);
  json.Number("total_bytes", r.totalBytes);
  SetupMember(json, r);
  json.EndObject();
  return json.TakeDocument();
}

// ---- --dry-run and --remove ----

namespace {

// A dry run's result and a removal's read the same walk's outcomes (a dry
// run's are ForetellRemoval's): the same fields.
RemovalResult RemovalResultOf(const State& st, bool done, bool indexKept) {
  // Sorts the walk's items into the result's groups by outcome. The tests are independent of each
  // other, so one item can land in several groups: a shared file taken all the same is in moved
  // and again in sharedTaken.
  RemovalResult r;
  r.chosen = ChosenOf(st);
  r.done = done;
  for (const AddedItem& item : st.Added) {
    const AddedOutcome o = item.outcome;
    if (o == AddedOutcome::kMoved) {
      // A moved line is one whatever it was; the files taken all the same
      // are named apart, with why.
      r.moved.push_back(item);
      // Clears the reason in the copy alone. The item in the state keeps it, and the tests on
      // sharedWhy further down depend on that.
      r.moved.back().sharedWhy.clear();
    }
    // A folder kept for a later installation is named with the shared
    // ones; one taken all the same is a removed folder too.
    if (FolderToRemove(item) &&
        (o == AddedOutcome::kRemoved || (o == AddedOutcome::kKept && item.sharedWhy.empty()))) {
      // A folder kept with a sharedWhy does not get here and appears under shared alone. One
      // removed in spite of it is added here without the reason and under sharedTaken with it.
      r.folders.push_back(item);
      r.folders.back().sharedWhy.clear();
    }
    if (LinkToRemove(item) && o == AddedOutcome::kRemoved) r.links.push_back(item);
    // A record without an outcome is taken in as well, and both writers show it among the kept
    // ones, because nothing deleted it.
    if (item.kind == AddedKind::kRecord &&
        (o == AddedOutcome::kDeleted || o == AddedOutcome::kKept || o == AddedOutcome::kNone))
      r.records.push_back(item);
    if (Stays(item)) r.left.push_back(item);
    if (!item.sharedWhy.empty() && o == AddedOutcome::kKept) r.shared.push_back(item);
    if (!item.sharedWhy.empty() && (o == AddedOutcome::kMoved || o == AddedOutcome::kRemoved))
      r.sharedTaken.push_back(item);
  }
  r.iniLinesOut = st.sup.config.TakeIniLinesOut;
  for (const State::IniLineTaken& l : st.IniTaken) r.iniLines.push_back({l.file, l.line});
  r.iniLinesTaken = st.IniLinesTaken;
  r.iniLinesKept = st.IniLinesKept;
  r.registry = RegistryOf(st, done ? Report::kRemove : Report::kDryRun);
  // The sizes cover everything moved, while the total counts the added files alone. A file of 1000
  // bytes moved with an INI copy of 500 gives a total of 1000, yet both sizes take room on the
  // diskettes.
  std::vector<std::uint64_t> sizes;
  for (const AddedItem& item : r.moved) {
    if (item.kind == AddedKind::kFile) r.totalBytes += item.sizeBytes;
    sizes.push_back(item.sizeBytes);
  }
  r.diskettes = DiskettesFor(sizes);
  r.indexDropped = !indexKept;
  r.stopped = st.RemovalCancelled;
  // The failure is set just when an error ended the walk. A stop without an error code leaves it
  // empty, and an error the walk got past is not reported here.
  if (st.RemovalCancelled && st.sup.LastFailure != 0) r.failure = st.sup.LastFailure;
  return r;
}

}  // namespace

RemovalResult DryRunOf(const State& st, bool indexKept) {
  return RemovalResultOf(st, false, indexKept);
}

RemovalResult RemovalOf(const State& st, bool indexKept) {
  return RemovalResultOf(st, true, indexKept);
}

// The two results in their own words: a dry run's lines say what the
// removal would do, a removal's what it did. A dry run gives the INI lines
// it would take out, the diskettes and where it would stop besides; a
// removal the count of INI lines it took out.
namespace {

// Writes everything but the installation's own line, so that --uninstall can append it after the
// uninstaller's lines. Each group has a pair of words, one for what was done and one for what
// would be done.
std::string RemovalLines(const RemovalResult& r) {
  const bool done = r.done;
  std::string text;
  for (const AddedItem& item : r.moved) text += ItemLine(done ? "moved" : "move", item, true);
  for (const AddedItem& item : r.folders) {
    // Two branches suffice because RemovalResultOf lets in just folders that were removed or kept.
    if (item.outcome == AddedOutcome::kRemoved)
      text += ItemLine(done ? "folder-removed" : "remove-folder", item, false);
    else
      text += ItemLine(done ? "folder-kept" : "keep-folder", item, false);
  }
  for (const AddedItem& item : r.links)
    text += ItemLine(done ? "link-removed" : "remove-link", item, false);
  for (const AddedItem& item : r.records) {
    if (item.outcome == AddedOutcome::kDeleted)
      text += ItemLine(done ? "record-deleted" : "delete-record", item, false);
    else
      text += ItemLine(done ? "record-kept" : "keep-record", item, false);
  }
  for (const AddedItem& item : r.left) text += ItemLine(done ? "left" : "leave", item, false);
  for (const AddedItem& item : r.shared) text += ItemLine(done ? "kept-shared" : "keep-shared", item, false);
  for (const AddedItem& item : r.sharedTaken)
    text += ItemLine(done ? "taken-shared" : "take-shared", item, false);
  // The lines themselves are listed for a dry run, and a removal gives their number instead.
  // Neither appears unless the configuration has INI lines taken out.
  if (!done && r.iniLinesOut)
    for (const IniLine& l : r.iniLines) text += "take-out\t" + IniLineText(l);
  if (done && r.iniLinesOut)
    text += "ini-lines-taken-out\t" + std::to_string(r.iniLinesTaken) + "\n";
  if (r.iniLinesOut)
    text += std::string(done ? "ini-lines-kept\t" : "ini-lines-to-keep\t") +
            std::to_string(r.iniLinesKept) + "\n";
  text += RegistryLines(r.registry, done ? Report::kRemove : Report::kDryRun);
  text += "total\t" + std::to_string(r.totalBytes) + "\n";
  if (!done) text += "diskettes\t" + std::to_string(r.diskettes) + "\n";
  // Tells where the removal would stop. The code is 0 when the stop has no failure behind it.
  if (!done && r.stopped) text += "stop\t" + std::to_string(r.failure.value_or(0)) + "\n";
  return text + "index\t" + (r.indexDropped ? "dropped" : "kept") + "\n";
}

// Writes members into the object the caller has open and opens none for itself. The same members
// thus stand at the top of a removal's document and inside "removal" in that of --uninstall.
void RemovalMembers(JsonWriter& json, const RemovalResult& r) {
  const bool done = r.done;
  // Builds the test handed to PickedArray. The inner lambda holds the outcome by value, since it
  // is used after the outer call has returned and its parameter is gone.
  auto outcomeIs = [](AddedOutcome o) {
    return [o](const AddedItem& i) { return i.outcome == o; };
  };
  json.Bool("done", done);
  // The key itself changes between "moves" and "moved", while the keys for folders, links and
  // records are the same in both results, and "done" tells which is meant.
  ItemArray(json, done ? "moved" : "moves", r.moved, true);
  PickedArray(json, "folders_removed", r.folders, outcomeIs(AddedOutcome::kRemoved));
  PickedArray(json, "folders_kept", r.folders, outcomeIs(AddedOutcome::kKept));
  ItemArray(json, "links_removed", r.links, false);
  PickedArray(json, "records_deleted", r.records, outcomeIs(AddedOutcome::kDeleted));
  // Tests for anything but deleted, and not for kept, so that a record with no outcome is not lost
  // from both arrays.
  PickedArray(json, "records_kept", r.records,
              [](const AddedItem& i) { return i.outcome != AddedOutcome::kDeleted; });
  if (!done && r.iniLinesOut) IniLineArray(json, "ini_lines_to_take_out", r.iniLines);
  // A removal gives both counts even when the configuration leaves INI lines alone. A dry run
  // leaves out its INI members in that case, so their absence there means the option is off.
  if (done) json.Number("ini_lines_taken_out", r.iniLinesTaken);
  if (done || r.iniLinesOut) json.Number("ini_lines_kept", r.iniLinesKept);
  ItemArray(json, "left", r.left, false);
  ItemArray(json, "shared_kept", r.shared, false);
  ItemArray(json, "shared_taken", r.sharedTaken, false);
  RegistryArray(json, r.registry, done ? Report::kRemove : Report::kDryRun);
  json.Number("total_bytes", static_cast<std::int64_t>(r.totalBytes));
  if (!done) json.Number("diskettes", r.diskettes);
  json.Bool("index_line_dropped", r.indexDropped);
  json.Bool("stopped", r.stopped);
  if (r.failure)
    json.Number("failure", *r.failure);
  else
    json.Null("failure");
}

}  // namespace

std::string TextOf(const RemovalResult& r) { return ChosenText(r.chosen) + RemovalLines(r); }

std::string JsonOf(const RemovalResult& r) {
  JsonWriter json;
  json.BeginObject();
  ChosenMembers(json, r.chosen);
  RemovalMembers(json, r);
  json.EndObject();
  return json.TakeDocument();
}

// ---- --uninstall ----

namespace {

// The hyphenated words are for the text lines; UninstalledArray turns them into the JSON form.
const char* UninstalledWord(UninstalledKind kind) {
  switch (kind) {
    case UninstalledKind::kFile: return "file";
    case UninstalledKind::kFolder: return "folder";
    case UninstalledKind::kLink: return "link";
    case UninstalledKind::kOther: return "other";
    case UninstalledKind::kIniLine: return "ini-line";
    case UninstalledKind::kRegistryKey: return "registry-key";
    case UninstalledKind::kRegistryValue: return "registry-value";
  }
  return "";
}

// The path of a registry item is a key, not a file. It must skip the drive letter's capital and
// the look-up of a host path, which make sense for DOS paths alone.
bool OnADrive(UninstalledKind kind) {
  return kind != UninstalledKind::kRegistryKey && kind != UninstalledKind::kRegistryValue;
}

// An INI line's fields after its file: "[section]" and the line, as the
// ini-line lines of --show give them.
std::string UninstalledLine(const std::string& what, const UninstalledItem& item) {
  const bool file = item.kind == UninstalledKind::kFile;
  // The size field holds "-" for all but files, so the path is the fourth field on every line. An
  // INI line has two fields more, its section and its text.
  std::string line = what + "\t" + UninstalledWord(item.kind) + "\t" +
                     (file ? std::to_string(item.sizeBytes) : "-") + "\t" +
                     (OnADrive(item.kind) ? PathText(item.path) : item.path);
  if (item.kind == UninstalledKind::kIniLine)
    line += "\t[" + Utf8(item.section) + "]\t" + Utf8(item.text);
  return line + "\n";
}

void UninstalledArray(JsonWriter& json, std::string_view key,
                      const std::vector<UninstalledItem>& items) {
  json.BeginArray(key);
  for (const UninstalledItem& item : items) {
    std::string kind = UninstalledWord(item.kind);
    // Makes "registry-key" into "registry_key", in line with the other kinds in the JSON.
    std::replace(kind.begin(), kind.end(), '-', '_');
    json.BeginObject().Text("kind", kind);
    if (OnADrive(item.kind))
      PathMembers(json, item.path, "");
    else
      json.Text("path", item.path);
    if (item.kind == UninstalledKind::kFile)
      json.Number("size", static_cast<std::int64_t>(item.sizeBytes));
    else
      json.Null("size");
    if (item.kind == UninstalledKind::kIniLine)
      json.Text("section", Utf8(item.section)).Text("text", Utf8(item.text));
    json.EndObject();
  }
  json.EndArray();
}

// The count of each kind, as the README's table of what is left behind
// counts them, and their total.
void UninstalledCount(JsonWriter& json, std::string_view key,
                      const std::vector<UninstalledItem>& items) {
  // Every row is written even when its count is 0, so the object has the same members each time. A
  // new kind needs a row here, or the total, which is simply the number of items, will exceed the
  // sum of the rows.
  const std::pair<const char*, UninstalledKind> kinds[] = {
      {"files", UninstalledKind::kFile},          {"folders", UninstalledKind::kFolder},
      {"links", UninstalledKind::kLink},          {"others", UninstalledKind::kOther},
      {"ini_lines", UninstalledKind::kIniLine},
      {"registry_keys", UninstalledKind::kRegistryKey},
      {"registry_values", UninstalledKind::kRegistryValue}};
  json.BeginObject(key);
  // The capture is written kind = kind because C++17 does not let a lambda capture a structured
  // binding by its name alone.
  for (const auto& [name, kind] : kinds)
    json.Number(name, std::count_if(items.begin(), items.end(),
                                    [kind = kind](const UninstalledItem& i) { return i.kind == kind; }));
  json.Number("total", static_cast<std::int64_t>(items.size())).EndObject();
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace

std::string TextOf(const UninstallResult& r) {
  const UninstallerPart& u = r.uninstaller;
  std::string text = ChosenText(r.chosen) + "uninstaller\t" + u.key + "\t" + Joined(u.command) + "\n";
  // When the uninstaller was not run, as its flag says, nothing is known of what it took or left,
  // and the text goes from its command straight to the removal's lines.
  if (u.ran) {
    text += "uninstaller-outcome\t" + u.outcome + "\t" +
            (u.status ? std::to_string(*u.status) : "-") + "\t" + std::to_string(u.timeMs) + "\n";
    text += "wine\t" + std::to_string(u.wineMs) + (u.wineStopped ? "\tstopped" : "") + "\n";
    for (const UninstalledItem& item : r.took) text += UninstalledLine("uninstaller-took", item);
    for (const UninstalledItem& item : r.left) text += UninstalledLine("uninstaller-left", item);
    text += "uninstaller-took-count\t" + std::to_string(r.took.size()) + "\n";
    text += "uninstaller-left-count\t" + std::to_string(r.left.size()) + "\n";
  }
  // RemovalLines is used here and not TextOf, which would give the installation's line a second
  // time.
  return text + RemovalLines(r.removal);
}

std::string JsonOf(const UninstallResult& r) {
  const UninstallerPart& u = r.uninstaller;
  JsonWriter json;
  json.BeginObject();
  ChosenMembers(json, r.chosen);
  json.BeginObject("uninstaller").Text("key", u.key).BeginArray("command");
  for (const std::string& word : u.command) json.Text("", word);
  json.EndArray().Bool("ran", u.ran);
  // The JSON keeps the same members whether the uninstaller ran or not: outcome and status become
  // null, the times are written as they stand, and the arrays and counts below are there even when
  // empty. "ran" is what tells an uninstaller that took nothing from one that was not started.
  if (u.ran)
    json.Text("outcome", u.outcome);
  else
    json.Null("outcome");
  if (u.status)
    json.Number("status", *u.status);
  else
    json.Null("status");
  json.Number("time_ms", u.timeMs).Number("wine_ms", u.wineMs).Bool("wine_stopped", u.wineStopped);
  json.EndObject();
  UninstalledArray(json, "uninstaller_took", r.took);
  UninstalledArray(json, "uninstaller_left", r.left);
  UninstalledCount(json, "uninstaller_took_count", r.took);
  UninstalledCount(json, "uninstaller_left_count", r.left);
  json.BeginObject("removal");
  RemovalMembers(json, r.removal);
  json.EndObject().EndObject();
  return json.TakeDocument();
}

// ---- --put-back ----

PutBackResult PutBackOf(const State& st, const Found& chosen) {
  // Compares the manifest as it was read when the folder was chosen with the journal as the
  // put-back left it. An entry that has gone in between is back in its place. st.Journal must
  // still hold the manifest here, since it is dereferenced without a test.
  const common::Manifest& before = chosen.read.manifest;
  const common::Manifest& after = *st.Journal;
  std::unordered_set<std::string> onA;
  // Entries are matched by their whole manifest line, which takes in all that the line records and
  // not the path alone. Identical lines fall together in the set and count as still there while
  // one of them remains.
  for (const common::ManifestEntry& e : after.entries) onA.insert(common::ManifestLine(e));
  auto stillThere = [&](const common::ManifestEntry& e) {
    return onA.count(common::ManifestLine(e)) != 0;
  };
  // The kinds that are files with a place on A:. Registry files and INI entries are told apart
  // from them because they are reported in other forms.
  auto movable = [](const common::ManifestEntry& e) {
    return e.kind == common::ManifestKind::kFile || e.kind == common::ManifestKind::kRecord;
  };
  auto registry = [](const common::ManifestEntry& e) {
    return e.kind == common::ManifestKind::kRegistry;
  };

  PutBackResult r;
  // May be empty, when the put-back gave the installation no base number. The name comes from the
  // old index line and is known in either case.
  r.base = after.putBackBase;
  r.name = SplitIndexLine(before.indexLine).name;
  r.removedIndexLine = before.indexLine;
  r.folder = chosen.folder;
  // With entries F1, F2 and a registry entry G before, and F2 alone after, F1 goes to back and G
  // to registryBack, and the loop after this one puts F2 in left.
  for (const common::ManifestEntry& e : before.entries) {
    if (stillThere(e)) continue;
    if (movable(e)) r.back.push_back(e);
    if (registry(e)) r.registryBack.push_back(e);
    if (e.kind == common::ManifestKind::kIniLine || e.kind == common::ManifestKind::kIniSection)
      ++r.iniLinesBack;
  }
  // INI entries that remain are not listed in any group, but they do keep r.done false, since that
  // asks for a manifest with no entries at all.
  for (const common::ManifestEntry& e : after.entries) {
    if (movable(e)) r.left.push_back(e);
    if (registry(e)) r.registryLeft.push_back(e);
  }
  const bool italian = common::IsItalian(st.sup);
  for (const common::ManifestFault& f : chosen.read.faults)
    r.refusedLines.push_back({f.lineNumber, f.line, italian ? f.italian : f.english});
  // Refused lines stay on A: with what they name.
  r.done = after.entries.empty() && after.kept.empty();
  return r;
}

namespace {

std::string EntryLine(const std::string& what, const common::ManifestEntry& e) {
  // Both paths are given, first where the file belongs and then its place on A:, in the same order
  // whether it went back or stayed.
  return what + "\t" + std::to_string(e.size) + "\t" + PathText(e.path) + "\t" + PathText(e.place) +
         "\n";
}

// The kind has two words because the callers pass just the entries PutBackOf accepted as movable,
// which are files and records.
void EntryObject(JsonWriter& json, const common::ManifestEntry& e) {
  json.BeginObject().Text("kind", e.kind == common::ManifestKind::kFile ? "file" : "record");
  PathMembers(json, e.path, "");
  json.Number("size", static_cast<std::int64_t>(e.size));
  PathMembers(json, e.place, "from_");
  json.EndObject();
}

// What was taken out of a registry file (a G line): the live file by its
// name in the prefix's root, the regedit file on A:.
std::string RegistryEntryLine(const std::string& what, const common::ManifestEntry& e) {
  // The entry's path is a bare file name in the prefix's root, so it is converted as it stands;
  // the place on A: is a DOS path and gets the drive letter's capital.
  return what + "\t" + std::to_string(e.size) + "\t" + Utf8(e.path) + "\t" + PathText(e.place) +
         "\n";
}

void RegistryEntryObject(JsonWriter& json, const common::ManifestEntry& e) {
  json.BeginObject();
  LiveFileMembers(json, e.path);
  json.Number("size", static_cast<std::int64_t>(e.size));
  PathMembers(json, e.place, "from_");
  json.EndObject();
}

}  // namespace

std::string TextOf(const PutBackResult& r) {
  std::string text;
  // Without a base the text starts with the first entry, so a reader cannot rely on the first line
  // naming the installation.
  if (r.base) text = std::to_string(*r.base) + "\t" + Utf8(r.name) + "\n";
  for (const common::ManifestEntry& e : r.back) text += EntryLine("back", e);
  for (const common::ManifestEntry& e : r.left) text += EntryLine("left", e);
  text += "ini-lines-back\t" + std::to_string(r.iniLinesBack) + "\n";
  for (const common::ManifestEntry& e : r.registryBack)
    text += RegistryEntryLine("registry-back", e);
  for (const common::ManifestEntry& e : r.registryLeft)
    text += RegistryEntryLine("registry-left", e);
  // The reason for a refused line and the overall "done" are given in the JSON alone.
  for (const RefusedManifestLine& f : r.refusedLines)
    text += "refused\t" + std::to_string(f.line) + "\t" + Utf8(f.text) + "\n";
  return text;
}

std::string JsonOf(const PutBackResult& r) {
  JsonWriter json;
  json.BeginObject();
  if (r.base)
    json.Number("base", *r.base);
  else
    json.Null("base");
  json.Text("name", Utf8(r.name)).Text("removed_index_line", Utf8(r.removedIndexLine));
  PathMembers(json, r.folder, "folder_");
  json.BeginArray("back");
  for (const common::ManifestEntry& e : r.back) EntryObject(json, e);
  json.EndArray().BeginArray("left");
  for (const common::ManifestEntry& e : r.left) EntryObject(json, e);
  json.EndArray().Number("ini_lines_back", r.iniLinesBack).BeginArray("registry_back");
  for (const common::ManifestEntry& e : r.registryBack) RegistryEntryObject(json, e);
  json.EndArray().BeginArray("registry_left");
  for (const common::ManifestEntry& e : r.registryLeft) RegistryEntryObject(json, e);
  json.EndArray().BeginArray("refused_lines");
  for (const RefusedManifestLine& f : r.refusedLines) {
    json.BeginObject()
        .Number("line", f.line)
        .Text("text", Utf8(f.text))
        .Text("reason", Utf8(f.reason))
        .EndObject();
  }
  json.EndArray().Bool("done", r.done).EndObject();
  return json.TakeDocument();
}

// Foretells the diskettes for files written in the order given. Room left on an earlier diskette
// is not used again once the count has moved on, so the order of sizes matters. An empty list
// needs none.
int DiskettesFor(const std::vector<std::uint64_t>& sizes) {
  int diskettes = 0;
  std::uint64_t free = 0;
  for (std::uint64_t size : sizes) {
    // Rounds up to whole clusters, as a file takes them on the disk: one byte costs a full
    // cluster, and a size of 0 costs none.
    const std::uint64_t clusters = (size + kDisketteClusterBytes - 1) / kDisketteClusterBytes;
    const std::uint64_t bytes = clusters * kDisketteClusterBytes;
    // The first file puts a diskette in the drive whatever its size, so a list of empty files
    // still needs one.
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
    // Say a diskette held 10 clusters and the files took 6, 6 and 25. The first leaves 4 free; the
    // second does not fit and makes it 2 diskettes, 4 free; the third fills 3 more, which makes 5
    // with 5 free. Had the 25 come first, the empty diskette already counted would be one of its
    // 3, so just 2 are added.
    diskettes += static_cast<int>(free == kDisketteBytes ? filled - 1 : filled);
    free = filled * kDisketteBytes - bytes;
  }
  return diskettes;
}

}  // namespace eraser
