#include "eraser/journal.h"

#include <algorithm>

#include "common/copy.h"
#include "common/failure.h"
#include "formats/ini_lines.h"
#include "common/messages.h"
#include "formats/save_dir.h"
#include "common/scratch.h"
#include "common/whole_file.h"
#include "eraser/records.h"
#include "eraser/moves.h"
#include "platform/replace.h"
#include "platform/run_error.h"

namespace eraser {
namespace {

using common::ManifestEntry;
using common::ManifestKind;

// Runs a step on A: until it succeeds: a failure shows its error text and
// message 63; Escape gives false.
template <typename Step>
bool UntilDone(State& st, Step step) {
  for (;;) {
    const dos::DosError err = step();
    if (err.ok()) return true;
    common::ErrorReport(st.sup, err.code);
    if (!st.questions->TryAgain()) return false;
  }
}



void Say(State& st, int colour, const Str255& text) {
  st.sup.screen.SetTextColour(colour);
  st.sup.screen.WriteText(text);
  st.sup.screen.EndLine();
}

// Names e in the manifest: in memory, and as a line appended to the file on
// A:, on its medium first with flush (the step it announces comes next).
// Without flush the step is a move of a batch, whose first flush of A: takes
// the line with the copies, before any copy has its name. An append that
// fails may leave a part of the line: the manifest is then written whole,
// with the retry question. False when the user cancelled.
bool Note(State& st, const ManifestEntry& e, bool flush) {
  if (!common::AddManifestEntry(*st.Journal, e)) return true;  // named so already
  if (st.mover->AppendManifest(ManifestPath(st.JournalFolder), {e}, flush).ok()) return true;
  return SaveJournal(st);
}

bool IsWholeAt(const Str255& path, std::uint64_t size, std::uint32_t crc) {
  std::uint64_t there = 0;
  std::uint32_t sum = 0;
  return common::FileCrc32(path, there, sum).ok() && there == size && sum == crc;
}

const ManifestEntry* NamedAt(const common::Manifest& m, ManifestKind kind, const Str255& place) {
  for (const ManifestEntry& e : m.entries)
    if (e.kind == kind && common::SameText(e.place, place)) return &e;
  return nullptr;
}

// The source of a move whose copy on A: is whole goes as a move's source
// goes: a failure ends the program.
bool DeleteMovedSource(State& st, const Str255& source, const dos::HeldEntry* held) {
  const dos::DosError err = st.mover->RemoveEntry(source, held);
  if (err) RAISE(err.code);
  return true;
}

// The size and CRC-32 of a move's source: the held entry itself, when held.
dos::DosError SourceCrc32(const Str255& source, const dos::HeldEntry* held, std::uint64_t& size,
                          std::uint32_t& crc) {
  if (held == nullptr) return common::FileCrc32(source, size, crc);
  dos::File file;
  if (dos::DosError e = held->OpenForReading(file)) return e;
  return common::FileCrc32(file, size, crc);
}

// The size of a move's source alone.
bool SourceSize(const Str255& source, const dos::HeldEntry* held, std::uint64_t& size) {
  dos::DirEntry entry;
  if (held == nullptr && !FindEntry(source, entry)) return false;
  size = held != nullptr ? held->Size() : entry.size;
  return true;
}

const ManifestEntry* SavedIniOf(const common::Manifest& m, const Str255& live) {
  for (const ManifestEntry& e : m.entries)
    if (e.kind == ManifestKind::kSavedIni && common::SameText(e.path, live)) return &e;
  return nullptr;
}

// The INI file as it was goes to A: once; a copy there from an earlier try
// is kept when it holds the recorded bytes.
bool SaveIniCopy(State& st, const Str255& live, const Str255& target, std::uint32_t crc) {
  std::uint64_t size = 0;
  std::uint32_t there = 0;
  if (st.Journal && common::FileCrc32(target, size, there).ok() && there == crc) return true;
  for (;;) {
    MakeFolders(target, *st.mover);
    st.sup.screen.SetTextColour(screen::kYellow);
    const std::int16_t r = st.mover->Copy(st.sup, live, target, false, nullptr);
    if (r == common::kCopyOk) return true;
    common::ErrorReport(st.sup, r);
    if (r == dos::kDiskWriteFault.code) Say(st, screen::kYellow, st.sup.messages[common::Msg::kDisketteFull]);
    if (!st.questions->TryAgain()) return false;
  }
}

// Takes the marked lines of one INI name out of its live file.
bool TakeOutOf(State& st, const Str255& name) {
  const common::Config& cfg = st.sup.config;
  const Str255 marked = RecordPath(st.sup, name, st.ChosenBase + 2);
  dos::DirEntry entry;
  if (!FindEntry(marked, entry) || (entry.attr & dos::kAttrDirectory)) return true;
  const Str255 live = common::Cut255(cfg.WindowsDir + "\\" + name + ".ini");
  std::string bytes;
  if (!FindEntry(live, entry) || common::ReadWholeFile(live, bytes)) return true;
  if (st.Journal) {
    const ManifestEntry* saved = SavedIniOf(*st.Journal, live);
    if (saved && saved->crc != common::Crc32(bytes)) return true;  // taken out before a kill
  }

  std::vector<std::string> copy;
  dos::TextReader reader;
  if (reader.Open(marked)) return true;
  while (!reader.AtEnd()) {
    std::string line;
    if (reader.ReadLine(line)) break;
    copy.push_back(line);
  }
  reader.Close();
  // A file in UTF-16 has no lines of bytes to take out (the after run
  // compares none): every line stays, each named as one kept.
  common::IniTakeOut out;
  if (common::IsUtf16Text(bytes)) {
    Say(st, screen::kLightRed, common::Cut255(live + (common::IsItalian(st.sup) ? " in UTF-16: righe lasciate."
                                                                 : " in UTF-16: lines left.")));
    out.kept = common::AddedLinesOf(copy);
  } else {
    out = common::TakeOutIniLines(bytes, common::AddedLinesOf(copy));
  }
  if (!out.taken.empty()) {
    const Str255 target = common::Cut255(
        (st.Journal ? st.JournalFolder + "\\" : Str255("a:\\")) + name + ".INI");
    const std::uint32_t crc = common::Crc32(bytes);
    if (st.Journal) {
      ManifestEntry s;
      s.kind = ManifestKind::kSavedIni;
      s.path = live;
      s.place = target;
      s.size = bytes.size();
      s.crc = crc;
      common::AddManifestEntry(*st.Journal, s);
      for (const common::PlacedIniLine& p : out.taken) {
        ManifestEntry e;
        e.kind = p.header ? ManifestKind::kIniSection : ManifestKind::kIniLine;
        e.path = live;
        e.section = p.section;
        e.offset = p.offset;
        e.line = p.line;
        e.text = p.text;
        common::AddManifestEntry(*st.Journal, e);
      }
      if (!SaveJournal(st)) return false;
    }
    if (!SaveIniCopy(st, live, target, crc)) return false;
    if (dos::DosError e = st.mover->ReplaceBytes(live, out.bytes)) {
      common::ErrorReport(st.sup, e.code);
    } else {
      Say(st, screen::kYellow,
          st.sup.messages[common::Msg::kIniLinesTakenOut] + " " + live + ": " +
              std::to_string(out.taken.size()));
      st.IniLinesTaken += static_cast<int>(out.taken.size());
      for (const common::PlacedIniLine& p : out.taken)
        st.IniTaken.push_back({live, common::AddedIniLine{p.section, p.header, p.text}});
    }
  }
  st.IniLinesKept += static_cast<int>(out.kept.size());
  for (const common::AddedIniLine& k : out.kept) {
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kIniLineKept]);
    Say(st, screen::kYellow, k.text);
  }
  return true;
}

}  // namespace

std::string PlacesOnA::Claim(const std::string& natural) {
  auto upper = [](std::string text) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
  };
  if (taken_.insert(upper(natural)).second) return natural;
  const std::size_t name = natural.find_last_of('\\') + 1;
  std::size_t dot = natural.rfind('.');
  if (dot == std::string::npos || dot <= name) dot = natural.size();
  for (int n = 1;; ++n) {
    const std::string place = natural.substr(0, dot) + "~" + std::to_string(n) + natural.substr(dot);
    if (taken_.insert(upper(place)).second) return place;
  }
}

Str255 ManifestPath(const Str255& folder) { return folder + "\\" + common::kManifestName; }

void ClearFolderScratch(const Str255& folder, Mover& mover) {
  dos::SearchRec rec;
  std::vector<Str255> folders;
  for (dos::DosError e = dos::FindFirst(folder + "\\*.*", dos::kAttrAnyFile, rec); e.ok();
       e = dos::FindNext(rec)) {
    if (rec.name == "." || rec.name == "..") continue;
    const Str255 path = folder + "\\" + rec.name;
    if (rec.attr & dos::kAttrDirectory)
      folders.push_back(path);
    else if (common::IsScratchName(rec.name))
      mover.Delete(path);
  }
  for (const Str255& f : folders) ClearFolderScratch(f, mover);
}

bool SaveJournal(State& st) {
  if (!st.Journal) return true;
  const Str255 path = ManifestPath(st.JournalFolder);
  return UntilDone(st, [&] {
    const dos::DosError made = MakeFolders(path, *st.mover);
    const dos::DosError written = st.mover->WriteManifest(path, *st.Journal);
    // No folder: why it could not be made (a write-protected diskette).
    return written == dos::kPathNotFound && made ? made : written;
  });
}

bool BeginJournal(State& st) {
  st.Journal.reset();
  if (!st.sup.config.KeepManifest) return true;
  st.JournalFolder = common::InstallationFolderOnA(st.ChosenBase);
  const Str255 path = ManifestPath(st.JournalFolder);
  dos::DirEntry entry;
  if (st.mover->Find(path, entry)) {
    common::ManifestRead read;
    // A removal that ran to its end belongs to an earlier installation of
    // the same number and name: it is not this one's to go on with.
    if (common::ReadManifest(path, st.JournalFolder, read).ok() && read.usable &&
        read.manifest.indexLine == st.ChosenLine && !read.manifest.ended) {
      ClearFolderScratch(st.JournalFolder, *st.mover);
      st.Journal = read.manifest;
      st.Journal->putBackBase.reset();
      return SaveJournal(st);
    }
    Say(st, screen::kLightRed, st.sup.messages[common::Msg::kOtherInstallationOnA]);
    Say(st, screen::kYellow, st.JournalFolder);
    st.sup.LastFailure = common::kCopyTargetExists;  // A: holds that folder already
    return false;
  }
  st.Journal = common::Manifest{};
  st.Journal->indexLine = st.ChosenLine;
  return SaveJournal(st);
}

// Both follow [Ripristino], not the manifest itself, so that a list (a dry
// run) names the places that its removal would use.
Str255 FlatTarget(const State& st, const common::WatchedDir& dir, const Str255& name) {
  if (!st.sup.config.KeepManifest) return "a:\\" + name;
  return common::Cut255(common::InstallationFolderOnA(st.ChosenBase) + "\\" + dir.stem + "\\" +
                        name);
}

void ShowOtherPlace(State& st, const Str255& natural, const Str255& place) {
  if (natural == place) return;
  Say(st, screen::kLightRed, common::IsItalian(st.sup) ? "Nome gi\x85 preso su A: (maiuscole a parte), va come:"
                                        : "Name taken on A: (but for letter case), goes as:");
  Say(st, screen::kYellow, dos::ShownName(place));
}

Str255 RecordTarget(const State& st, const Str255& path) {
  if (!st.sup.config.KeepManifest) return "a:\\" + FileNamePart(path);
  return common::Cut255(common::InstallationFolderOnA(st.ChosenBase) + "\\" + FileNamePart(path));
}

bool MoveAway(State& st, const Str255& source, const Str255& target, ManifestKind kind,
              const dos::HeldEntry* held, MoveBatch* batch, std::size_t item) {
  if (!st.Journal) return MoveToDiskette(st, source, target, true, held);
  ManifestEntry e;
  e.kind = kind;
  e.path = source;
  e.place = target;
  // A source that cannot be read is left to the move, which says why. Its
  // CRC-32 goes into its line and tells a whole copy at the target: a mover
  // that writes no bytes (the dry run's) needs it only for the latter.
  dos::DirEntry there;
  const bool read = st.mover->WritesBytes() || st.mover->Find(target, there)
                        ? SourceCrc32(source, held, e.size, e.crc).ok()
                        : SourceSize(source, held, e.size);
  if (read && IsWholeAt(target, e.size, e.crc)) {
    // Moved but for the deletion of its source (a removal killed there).
    if (!Note(st, e, true)) return false;
    DeleteMovedSource(st, source, held);
    if (item < st.Added.size()) st.Added[item].outcome = AddedOutcome::kMoved;
    return true;
  }
  if (read && kind == ManifestKind::kRecord) {
    const ManifestEntry* named = NamedAt(*st.Journal, kind, target);
    // The whole record is on A: already; what stands in the save directory
    // is the part of it that an earlier removal kept there.
    if (named && IsWholeAt(target, named->size, named->crc)) return DeleteMovedSource(st, source, held);
  }
  if (read && !Note(st, e, batch == nullptr)) return false;
  // A batch that stops leaves the lines of its moves that did not happen
  // to EndJournal.
  if (batch != nullptr) return batch->Move(source, target, item, held);
  if (MoveToDiskette(st, source, target, true, held)) return true;
  // Cancelled: the file stays where it was, and so does the manifest's say.
  common::DropManifestEntry(*st.Journal, e);
  st.mover->WriteManifest(ManifestPath(st.JournalFolder), *st.Journal);
  return false;
}

bool KeepRecordCopy(State& st, const Str255& path) {
  if (!st.Journal) return true;
  const Str255 target = RecordTarget(st, path);
  const ManifestEntry* named = NamedAt(*st.Journal, ManifestKind::kRecord, target);
  if (named && IsWholeAt(target, named->size, named->crc)) return true;
  ManifestEntry e;
  e.kind = ManifestKind::kRecord;
  e.path = path;
  e.place = target;
  if (!UntilDone(st, [&] { return common::FileCrc32(path, e.size, e.crc); })) return false;
  common::AddManifestEntry(*st.Journal, e);
  if (!SaveJournal(st)) return false;
  for (;;) {
    MakeFolders(target, *st.mover);
    // A copy of an earlier try that is not the recorded one gives way.
    dos::DirEntry entry;
    if (st.mover->Find(target, entry)) st.mover->Delete(target);
    st.sup.screen.SetTextColour(screen::kYellow);
    const std::int16_t r = st.mover->Copy(st.sup, path, target, false, nullptr);
    if (r == common::kCopyOk) return true;
    common::ErrorReport(st.sup, r);
    if (r == dos::kDiskWriteFault.code) Say(st, screen::kYellow, st.sup.messages[common::Msg::kDisketteFull]);
    if (!st.questions->TryAgain()) return false;
  }
}

void CompactJournal(State& st) {
  if (!st.Journal) return;
  if (st.RemovalCancelled) {
    // The files of a batch that stopped are at their sources still.
    std::vector<ManifestEntry> unmoved;
    dos::DirEntry entry;
    for (const ManifestEntry& e : st.Journal->entries)
      if (e.kind == ManifestKind::kFile && !st.mover->Find(e.place, entry) &&
          st.mover->Find(e.path, entry))
        unmoved.push_back(e);
    common::DropManifestEntries(*st.Journal, unmoved);
  }
  st.mover->WriteManifest(ManifestPath(st.JournalFolder), *st.Journal);
}

void EndJournal(State& st) {
  if (st.Journal) {
    const std::vector<Str255> lines = IndexLines(st.sup);
    if (std::find(lines.begin(), lines.end(), st.ChosenLine) == lines.end())
      st.Journal->ended = true;
    CompactJournal(st);
  }
  st.Journal.reset();
}

bool DisposeRecordFile(State& st, const Str255& path) {
  if (!st.Journal) {
    DeleteRecordFile(st, path);
    return true;
  }
  return MoveAway(st, path, RecordTarget(st, path), ManifestKind::kRecord);
}

dos::DosError RemoveRecordedDirectory(State& st, const Str255& path, const dos::HeldEntry* held) {
  ManifestEntry e;
  e.kind = ManifestKind::kDirectory;
  e.path = path;
  if (st.Journal && !Note(st, e, true)) return dos::kAccessDenied;
  const dos::DosError removed = st.mover->RemoveDirectory(path, held);
  // Kept (it holds something): not the removal's to name. Its line stays in
  // the file until the manifest is written whole; a put-back that meets it
  // first finds the folder there.
  if (removed && st.Journal) common::DropManifestEntry(*st.Journal, e);
  return removed;
}

bool TakeLinkAway(State& st, const Str255& path, const dos::HeldEntry& held, std::size_t item) {
  ManifestEntry e;
  e.kind = ManifestKind::kLink;
  e.path = path;
  dos::DosError err;
  if (st.Journal) {
    err = held.LinkText(e.text);
    if (err.ok() && !Note(st, e, true)) return false;
  }
  if (err.ok()) err = st.mover->RemoveEntry(path, &held);
  if (err.ok()) {
    st.Added[item].outcome = AddedOutcome::kRemoved;
    return true;
  }
  // Not removed: not the manifest's to name. Its line stays in the file
  // until the manifest is written whole; a put-back that meets it first
  // finds the link there.
  if (st.Journal) common::DropManifestEntry(*st.Journal, e);
  common::ErrorReport(st.sup, err.code);
  Say(st, screen::kYellow, dos::ShownName(path));
  st.Added[item].outcome = AddedOutcome::kLeft;
  st.Added[item].keepsRecord = true;
  return true;
}

bool TakeIniLinesOut(State& st) {
  const common::Config& cfg = st.sup.config;
  if (!cfg.TakeIniLinesOut) return true;
  const int iniCount = std::clamp<int>(cfg.IniCount, 0, common::kMaxListEntries);
  for (int j = 0; j < iniCount; ++j)
    if (!TakeOutOf(st, cfg.IniNames[static_cast<std::size_t>(j)])) return false;
  return true;
}

}  // namespace eraser
