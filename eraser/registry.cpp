/*
 * Takes what a result file recorded out of Wine's live registry files, and puts it back from A: on
 * a put-back. A result is read and checked into a RegistryResult, listed, and then carried out:
 * the live file is edited in memory, what comes out is named in the manifest and written to A:,
 * and only then is the live file replaced. The put-back runs in the opposite order, replacing the
 * live file first and deleting the copy on A: last. State supplies the chosen base number, the
 * journal and the mover; each result carries its own outcome and reasons.
 */
#include "eraser/registry.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "common/copy.h"
#include "common/failure.h"
#include "formats/manifest.h"
#include "common/messages.h"
#include "formats/registry.h"
#include "formats/save_dir.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "common/wine_server.h"
#include "eraser/list_lines.h"
#include "eraser/places.h"
#include "eraser/journal.h"
#include "eraser/records.h"
#include "eraser/moves.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/replace.h"

namespace eraser {
namespace {

bool Italian(const State& st) {
  return common::IsItalian(st.sup);
}

// The colour goes back to yellow after the line, so text written next without a colour of its own
// does not inherit this one.
void Say(State& st, int colour, const Str255& text) {
  screen::Screen& scr = st.sup.screen;
  scr.SetTextColour(colour);
  scr.WriteText(text);
  scr.EndLine();
  scr.SetTextColour(screen::kYellow);
}

// The path can also be a key path followed by a backslash and a value name, as the entries of kept
// can be; it is shown the same way.
Str255 KeyShown(const common::RegistryChanges& changes, const std::u16string& path) {
  return common::Cut255(std::string(common::RootKeyName(changes.root)) + "\\" +
                        ShownRegistryText(path));
}

// The list's lines of one result: a group per key, in path order.
void AddChangeLines(const State& st, const common::RegistryChanges& changes,
                    std::vector<Str255>& lines) {
  const bool italian = Italian(st);
  std::vector<Placed> placed;
  for (const common::RegistryKeyChange& key : changes.keys) {
    const std::string shown = KeyShown(changes, key.path);
    // An added key gets an entry of its own with an empty name, so that it is listed even when it
    // holds no values.
    if (key.added) placed.push_back(Placed{shown, "", true, false, "", 0});
    for (const common::RegistryValueChange& v : key.values) {
      Placed& p = placed.emplace_back();
      p.place = shown;
      // The default value of a key has an empty name and is shown as @, as in a .REG file.
      p.name = v.value.name.empty() ? "@" : ShownRegistryText(v.value.name);
      // Under an added key everything is new, so its values get no remark; elsewhere a recorded
      // earlier value tells a changed value from an added one.
      if (!key.added)
        p.column = v.before ? (italian ? "  modificato" : "  changed") : (italian ? "  aggiunto" : "  added");
    }
  }
  for (const PlaceGroup& group : GroupByPlace(placed))
    for (std::string& line : PlaceLines(group, ListLineChars(st), PlaceUnit::kValues, italian))
      lines.push_back(common::Cut255(line));
}

// Both languages are shown whatever the language setting; the parser's own reason, fault.what,
// stands only in the English line.
void ReportFault(State& st, const Str255& name, const common::RegistryFault& fault,
                 const char* italianTail, const char* englishTail) {
  const std::string line = std::to_string(fault.line);
  Say(st, screen::kLightRed,
      common::Cut255("Errore nel file " + name + ", riga " + line + ": " + italianTail));
  Say(st, screen::kLightRed,
      common::Cut255("(Error in file " + name + ", line " + line + ": " + fault.what + "; " +
                     englishTail + ")"));
}

// Writes bytes to target on A: (its folder made first), with the retry
// question of a failed move. A file already there with other bytes is
// written over only when mayReplace (the manifest names it as this
// removal's). False when the user stopped.
bool WriteToDiskette(State& st, const Str255& target, const std::string& bytes, bool mayReplace) {
  // Each new try starts from the folder and the check of the target again, because the user may
  // have changed the diskette in between.
  for (;;) {
    MakeFolders(target, *st.mover);
    std::string there;
    dos::DosError e;
    // A file with the same bytes is no conflict and is simply written again. One that cannot be
    // read counts as different, so it is not overwritten without mayReplace.
    if (dos::DirEntry entry; !mayReplace && st.mover->Find(target, entry) &&
                             (common::ReadWholeFile(target, there) || there != bytes))
      e = dos::DosError{common::kCopyTargetExists};
    else
      e = st.mover->ReplaceBytes(target, bytes);
    if (e.ok()) return true;
    common::ErrorReport(st.sup, e.code);
    if (e.code == dos::kDiskWriteFault.code)
      Say(st, screen::kYellow, st.sup.messages[common::Msg::kDisketteFull]);
    if (!st.questions->TryAgain()) return false;
  }
}

// The pointer leads into the journal's own entries and holds only until that list is changed; a
// caller that goes on to change it must copy the entry first.
const common::ManifestEntry* NamedInJournal(const State& st, const Str255& place) {
  if (!st.Journal) return nullptr;
  for (const common::ManifestEntry& e : st.Journal->entries)
    if (e.kind == common::ManifestKind::kRegistry && common::SameText(e.place, place)) return &e;
  return nullptr;
}

// What was taken goes to A:, named in the manifest first (when there is
// one), so that nothing is ever on A: that the manifest does not name.
// False when the user stopped; the manifest then says what it said before.
bool KeepTaken(State& st, const common::WatchedDir& file, const std::string& bytes) {
  const Str255 target = RegistryTarget(st, file);
  const common::ManifestEntry* named = NamedInJournal(st, target);
  // Copied before the journal changes, for two uses: it allows the write over an earlier file of
  // this removal, and it restores the manifest when the user stops.
  const std::optional<common::ManifestEntry> was =
      named ? std::optional<common::ManifestEntry>(*named) : std::nullopt;
  if (st.Journal) {
    common::ManifestEntry g;
    g.kind = common::ManifestKind::kRegistry;
    g.path = file.path;
    g.place = target;
    g.size = bytes.size();
    // Size and CRC-32 are taken from the bytes about to be written; PutRegistryBack refuses a file
    // on A: that does not match both.
    g.crc = common::Crc32(bytes);
    common::AddManifestEntry(*st.Journal, g);
    if (!SaveJournal(st)) return false;
  }
  // Permission to overwrite rests on the entry from before this call. The entry just added does
  // not count, or a foreign file at the target would pass as this removal's own.
  if (WriteToDiskette(st, target, bytes, was.has_value())) return true;
  if (st.Journal) {
    auto& entries = st.Journal->entries;
    if (was) {
      common::AddManifestEntry(*st.Journal, *was);
    } else {
      // Without an earlier entry the new one must go entirely, since it would name a file that was
      // not written.
      entries.erase(std::remove_if(entries.begin(), entries.end(),
                                   [&](const common::ManifestEntry& e) {
                                     return e.kind == common::ManifestKind::kRegistry &&
                                            common::SameText(e.place, target);
                                   }),
                    entries.end());
    }
    st.mover->WriteManifest(ManifestPath(st.JournalFolder), *st.Journal);
  }
  return false;
}

// The live registry file that a name stands for: read, and checked to be
// of the root that changes name. Nothing, with the reason on the screen and
// in why (RegistryResult::leftReason), when it cannot be used.
std::optional<std::string> OpenLive(State& st, const Str255& name, common::RegistryRoot root,
                                    common::RegistryFile& registry, RegistryResult* why = nullptr) {
  const bool italian = Italian(st);
  // Every failure leaves through here, so the reason and line are recorded the same way.
  // PutRegistryBack passes no result, and then the reason appears only on the screen.
  auto fail = [&](const char* reason, std::size_t line = 0) {
    if (why) {
      why->leftReason = reason;
      why->leftLine = line;
    }
    return std::nullopt;
  };
  // The name is relative to the Wine prefix; the DOS path made from it serves for the lookup and
  // the reading here, and later for the caller's replacement.
  const std::optional<std::string> live = dos::DosPathOf(dos::Prefix() / name);
  dos::DirEntry entry;
  if (!live || !FindEntry(*live, entry)) {
    Say(st, screen::kLightRed, common::Cut255("(file " + name +
                                  (common::IsItalian(st.sup) ? " non presente)" : " is not there)")));
    return fail("missing");
  }
  std::string text;
  if (dos::DosError e = common::ReadWholeFile(*live, text)) {
    common::ErrorReport(st.sup, e.code);
    return fail("unreadable");
  }
  if (auto fault = common::ParseRegistry(text, registry)) {
    ReportFault(st, name, *fault, "non si legge; il registro resta com'\x8A.",
                "the registry is left as it is.");
    return fail("does_not_parse", fault->line);
  }
  // Key paths carry no root of their own, so changes of one root applied to a file of another
  // could hit keys that merely have the same path.
  if (registry.root != root) {
    Say(st, screen::kLightRed,
        common::Cut255(italian ? "Il file " + name + " non \x8A di " + common::RootKeyName(root) +
                                     ": resta com'\x8A."
                               : "The file " + name + " is not " + common::RootKeyName(root) +
                                     "'s: it stays as it is."));
    return fail("other_root");
  }
  return live;
}

// What was no longer as the installation left it (when something was
// taken), and what stays below its keys as none of its own: named, and on
// the screen a key waited for (the command line reads no key: its lines
// name all of it).
void NameChangedAndKept(State& st, const RegistryResult& result, bool tookSome) {
  const bool italian = Italian(st);
  // When nothing was taken, "taken all the same" would be untrue, so the changed paths are passed
  // over.
  const bool changed = tookSome && !result.changedSince.empty();
  if (changed) {
    Say(st, screen::kLightRed,
        italian ? "Cambiati dopo l'installazione, tolti lo stesso:"
                : "Changed since the installation, taken all the same:");
    for (const std::u16string& path : result.changedSince)
      Say(st, screen::kYellow, KeyShown(result.changes, path));
  }
  if (!result.kept.empty()) {
    Say(st, screen::kLightRed,
        italian ? "Lasciati, non dell'installazione, con le chiavi sopra:"
                : "Kept, not the installation's, with the keys above:");
    for (const std::u16string& path : result.kept) Say(st, screen::kYellow, KeyShown(result.changes, path));
  }
  // One key press covers both lists; with neither shown, the removal goes on without waiting.
  if (changed || !result.kept.empty()) {
    st.sup.screen.SetTextColour(screen::kYellow);
    st.questions->Acknowledge();
  }
}

// Sets the shared counts that others still hold to what stays of them
// (RegistryResult::lowered), each named, and adds them to what was taken
// as they stood, so that a put-back raises them again. The values are not
// "kept" as another's: they were the installation's part. False, with the
// fault named, when the edited file does not parse.
bool LowerSharedCounts(State& st, common::RegistryFile& registry, RegistryResult& result) {
  if (result.lowered.empty()) return true;
  // The edit is made on a copy and moved into registry only when it succeeds, so a fault cannot
  // leave the caller with half of the counts lowered.
  common::RegistryFile edited = registry;
  if (auto fault = common::PutBackChanges(edited, result.lowered,
                                          static_cast<std::int64_t>(std::time(nullptr)))) {
    ReportFault(st, result.file.path, *fault, "non si riscrive; il registro resta com'\x8A.",
                "the registry is left as it is.");
    result.leftReason = "not_rewritten";
    result.leftLine = fault->line;
    // RemoveChanges has already filled these, but after a fault nothing will be written, so the
    // result must not report anything as taken, changed or kept.
    result.taken = {};
    result.changedSince.clear();
    result.kept.clear();
    return false;
  }
  registry = std::move(edited);
  const bool italian = Italian(st);
  for (const common::RegistryKeyChange& key : result.lowered.keys) {
    common::RegistryKeyChange& was = result.taken.keys.emplace_back();
    was.path = key.path;
    for (const common::RegistryValueChange& v : key.values) {
      // Value and earlier value change places: a count lowered from 3 to 2 enters taken with 3 as
      // the value to restore and 2 as what stood before it. Every lowered value must therefore
      // have a before; it is read here without a check.
      was.values.push_back({*v.before, v.value});
      // Kept names a value by key path, backslash and value name, so the same text is built here
      // to find the count and strike it from the list.
      const std::u16string path = key.path + u"\\" + v.value.name;
      result.kept.erase(std::remove(result.kept.begin(), result.kept.end(), path), result.kept.end());
      Say(st, screen::kYellow,
          common::Cut255((italian ? "Contatore condiviso abbassato: " : "Shared count lowered: ") +
                         std::string(ShownRegistryText(v.value.name))));
    }
  }
  // Set here as well for the case that lowered counts are all that was taken: the put-back
  // compares this root with the live file's and refuses another.
  result.taken.root = result.changes.root;
  return true;
}

// The removal from one live file; what it came to in result.outcome.
void RemoveFromLiveFile(State& st, RegistryResult& result) {
  const bool italian = Italian(st);
  const common::WatchedDir& file = result.file;
  // The outcome is set ahead of each stage to what an early return there means: stopped while
  // waiting or writing to A:, left while reading and editing. A new step that can return must
  // stand under the right one.
  result.outcome = RegistryOutcome::kStopped;
  if (!st.mover->WaitForWineServer(st.sup)) return;
  result.outcome = RegistryOutcome::kLeft;
  common::RegistryFile registry;
  const std::optional<std::string> live =
      OpenLive(st, file.path, result.changes.root, registry, &result);
  if (!live) return;

  common::RegistryChanges& taken = result.taken;
  // This changes only the parsed copy in memory. Until ReplaceBytes below, any return leaves the
  // live file as it was.
  if (auto fault = common::RemoveChanges(registry, result.changes, taken, result.changedSince,
                                         static_cast<std::int64_t>(std::time(nullptr)),
                                         &result.kept)) {
    ReportFault(st, file.path, *fault, "non si riscrive; il registro resta com'\x8A.",
                "the registry is left as it is.");
    result.leftReason = "not_rewritten";
    result.leftLine = fault->line;
    // A fault may come after some changes were already collected, so the partial lists are dropped
    // along with the edit.
    taken = {};
    result.changedSince.clear();
    result.kept.clear();
    return;
  }
  // Must run before the test for an empty taken, because it adds the lowered counts to it; a
  // result with nothing but shared counts would otherwise end as nothing left.
  if (!LowerSharedCounts(st, registry, result)) return;
  if (taken.empty()) {
    Say(st, screen::kYellow,
        common::Cut255(italian ? "Nel file " + file.path + " non resta nulla da togliere."
                               : "Nothing is left to take out of " + file.path + "."));
    result.outcome = RegistryOutcome::kNothingLeft;
    // Kept keys are still named here, for they explain why parts of the recorded keys remain
    // although nothing was taken.
    NameChangedAndKept(st, result, false);
    return;
  }
  result.outcome = RegistryOutcome::kStopped;
  // The copy on A: is complete before the live file is touched, so a break between the two loses
  // nothing from the registry.
  if (!KeepTaken(st, file, common::RegeditText(taken))) return;
  // Wine's server would write its own copy over the file: none may have
  // started while the diskette was being written.
  if (!st.mover->WaitForWineServer(st.sup)) return;
  if (dos::DosError e = st.mover->ReplaceBytes(*live, registry.Text())) {
    common::ErrorReport(st.sup, e.code);
    result.outcome = RegistryOutcome::kLeft;
    result.leftReason = "not_replaced";
    return;
  }
  result.outcome = RegistryOutcome::kTaken;
  Say(st, screen::kYellow,
      common::Cut255((italian ? "Registro ripulito: " : "Registry cleaned: ") + file.path));
  NameChangedAndKept(st, result, true);
}

}  // namespace

// Safe to repeat: the file on A: is deleted only after the live file has been replaced, so a
// missing one is taken as already put back, and one left by a kill in between is applied again.
RegistryBack PutRegistryBack(State& st, const common::ManifestEntry& entry) {
  dos::DirEntry found;
  if (!FindEntry(entry.place, found)) return RegistryBack::kBack;
  std::string bytes;
  common::RegistryChanges taken;
  // ReadWholeFile gives an error that tests true on failure, hence the negation. The recorded size
  // and CRC-32 must both match before the bytes are parsed at all.
  const bool whole = !common::ReadWholeFile(entry.place, bytes) &&
                     bytes.size() == entry.size && common::Crc32(bytes) == entry.crc;
  if (!whole || common::ReadRegistryChanges(bytes, taken)) {
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kLeftNotAsRecorded]);
    Say(st, screen::kYellow, entry.place);
    return RegistryBack::kLeft;
  }
  // Waiting comes before the live file is read, since a running server could still write its own
  // state and make the parsed text out of date.
  if (!common::WaitForWineServer(st.sup)) return RegistryBack::kStopped;
  common::RegistryFile registry;
  const std::optional<std::string> live = OpenLive(st, entry.path, taken.root, registry);
  if (!live) return RegistryBack::kLeft;
  if (auto fault =
          common::PutBackChanges(registry, taken, static_cast<std::int64_t>(std::time(nullptr)))) {
    ReportFault(st, entry.path, *fault, "non si riscrive; il registro resta com'\x8A.",
                "the registry is left as it is.");
    return RegistryBack::kLeft;
  }
  if (dos::DosError e = dos::ReplaceFileBytes(*live, registry.Text())) {
    common::ErrorReport(st.sup, e.code);
    return RegistryBack::kLeft;
  }
  // A failed deletion is reported but does not change the outcome, as the registry already has its
  // contents back.
  if (dos::DosError e = dos::DeleteFile(entry.place)) common::ErrorReport(st.sup, e.code);
  Say(st, screen::kYellow,
      common::Cut255((Italian(st) ? "Registro rimesso: " : "Registry put back: ") + entry.path));
  return RegistryBack::kBack;
}

// The limit counts the bytes put out, not the UTF-8 bytes read: an accented letter of two UTF-8
// bytes that the code page has takes one place.
Str255 ShownRegistryText(std::u16string_view text) {
  const std::string utf8 = common::Utf8(text);
  Str255 out;
  for (std::size_t at = 0; at < utf8.size() && out.size() < common::kStr255;) {
    char32_t cp = 0;
    const std::size_t n = cp437::DecodeUtf8(utf8, at, cp);
    const std::optional<std::uint8_t> b = n == 0 || cp < 32 ? std::nullopt : cp437::TextByteOf(cp);
    out += b ? static_cast<char>(*b) : dos::kStandIn;
    // A byte that does not decode is stepped over singly; adding its length of 0 would keep the
    // loop on the same place forever.
    at += n == 0 ? 1 : n;
  }
  return out;
}

bool HasRegistryResults(const State& st) {
  for (const common::WatchedDir& file : st.sup.config.RegistryFiles) {
    dos::DirEntry entry;
    // An installation uses three record numbers from its base on, and the result has the third:
    // with base 4, the record looked for is number 6. One file found is enough.
    if (FindEntry(RecordPath(st.sup, file.stem, st.ChosenBase + 2), entry)) return true;
  }
  return false;
}

// The name depends only on the base number and the stem, so a removal run again arrives at the
// same place and finds its earlier manifest entry by it.
Str255 RegistryTarget(const State& st, const common::WatchedDir& file) {
  return common::InstallationFolderOnA(st.ChosenBase) + "\\" + file.stem + ".REG";
}

namespace {

// A result's added key that the before copy (<stem>.<b>, while it is still in
// the save directory) holds: the result's fault at that key's line.
std::optional<common::RegistryFault> HeldBefore(const State& st, const common::WatchedDir& file,
                                                const common::RegistryChanges& changes,
                                                const std::vector<std::size_t>& keyLines) {
  // The before copy carries the base number itself, two below the result's.
  const Str255 beforePath = RecordPath(st.sup, file.stem, st.ChosenBase);
  dos::DirEntry entry;
  std::string text;
  common::RegistryFile before;
  // This is an additional check only: a before copy that is absent, a directory, unreadable,
  // damaged or of another root raises no fault, and the result stands on its own reading.
  if (!FindEntry(beforePath, entry) || (entry.attr & dos::kAttrDirectory) ||
      common::ReadWholeFile(beforePath, text) || common::ParseRegistry(text, before) ||
      before.root != changes.root)
    return std::nullopt;
  const std::optional<std::size_t> held = common::AddedKeyHeldBefore(changes, before);
  if (!held) return std::nullopt;
  return common::RegistryFault{*held < keyLines.size() ? keyLines[*held] : 0,
                               "an added key that was there before the installation"};
}

}  // namespace

RegistryResult ReadRegistryResult(const State& st, const common::WatchedDir& file,
                                  const Str255& resultPath) {
  RegistryResult result;
  result.file = file;
  result.resultPath = resultPath;
  result.target = RegistryTarget(st, file);
  std::string bytes;
  std::vector<std::size_t> keyLines;
  if (dos::DosError e = common::ReadWholeFile(resultPath, bytes))
    result.fault =
        common::RegistryFault{0, "not readable (DOS error " + std::to_string(e.code) + ")"};
  else
    result.fault = common::ReadRegistryChanges(bytes, result.changes, &keyLines);
  // Compared only after a reading without fault, so the first fault found is the one reported and
  // partly read changes are never compared.
  if (!result.fault) result.fault = HeldBefore(st, file, result.changes, keyLines);
  // With a fault the changes are emptied, so no later step can act on the part that was read
  // before it.
  if (result.fault) result.changes = {};
  return result;
}

std::vector<Str255> RegistryLines(const State& st, const RegistryResult& result) {
  std::vector<Str255> lines;
  lines.push_back(common::Cut255((Italian(st) ? "Registro di Wine, " : "Wine registry, ") +
                                 result.file.path + ":"));
  // A faulty result is still listed, by its own path with an asterisk, since it has no changes to
  // show.
  if (result.fault)
    lines.push_back(PathColumn(result.resultPath) + " *");
  else
    AddChangeLines(st, result.changes, lines);
  return lines;
}

// True lets the caller go on with the next result, even when this one was left in place; false
// means the user stopped and the whole removal is cancelled.
bool TakeOutRegistryResult(State& st, RegistryResult& result, std::vector<Str255>& keptResults) {
  if (result.fault) {
    ReportFault(st, result.resultPath, *result.fault, "non si legge; il registro resta com'\x8A.",
                "the registry is left as it is.");
    result.outcome = RegistryOutcome::kLeft;
    result.leftReason = "result_does_not_read";
    result.leftLine = result.fault->line;
    // The result file is handed back as one to keep, because it is still the record of what
    // remains in the registry.
    keptResults.push_back(result.resultPath);
    st.LeftInPlace = true;
    return true;
  }
  RemoveFromLiveFile(st, result);
  switch (result.outcome) {
    case RegistryOutcome::kLeft:
      keptResults.push_back(result.resultPath);
      st.LeftInPlace = true;
      break;
    case RegistryOutcome::kStopped:
      st.RemovalCancelled = true;
      return false;
    // Taken and nothing left both end here: neither has anything more to take out, so the result
    // file is not added to those kept.
    default:
      break;
  }
  return true;
}

}  // namespace eraser
