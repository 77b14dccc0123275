/*
 * Carries out the removal's file operations in two interchangeable ways and asks the user its
 * questions. DiskMover hands each operation to the platform and common functions. RecordingMover
 * only reads the real disk and keeps the effects in memory: files written with their sizes,
 * folders made, paths gone and the free space of each drive. Its Find lays these records over the
 * disk, so a later step sees what earlier steps would have done, and its errors follow from the
 * same records. ScreenQuestions answers no by itself in an unattended run.
 */
#include "eraser/mover.h"

#include "common/copy.h"
#include "common/messages.h"
#include "common/text.h"
#include "common/wine_server.h"
#include "eraser/records.h"
#include "platform/replace.h"

namespace eraser {
namespace {

// Gives the keys of the dry run's records, so that a:\x.txt and A:\X.TXT are one entry.
std::string Upper(std::string path) {
  for (char& c : path) c = common::UpCase(c);
  return path;
}

// The folder of a path; empty for a path in a drive's root.
std::string FolderOf(const std::string& path) {
  const std::size_t cut = path.find_last_of('\\');
  // In A:\X.TXT the last backslash is at 2, so the folder is empty; A:\INST12\X.TXT gives
  // A:\INST12.
  if (cut == std::string::npos || cut <= 2) return {};
  return path.substr(0, cut);
}

std::size_t TextBytes(const std::vector<Str255>& lines) {
  std::size_t bytes = 0;
  // The 2 is the line end: the lines "ab" and "" count 4 + 2 = 6 bytes.
  for (const Str255& line : lines) bytes += line.size() + 2;
  return bytes;
}

}  // namespace

// ---- the disk ----

DiskMover& DiskMover::Instance() {
  // Made at the first call and shared by all callers from then on.
  static DiskMover disk;
  return disk;
}

bool DiskMover::Find(const Str255& path, dos::DirEntry& entry) { return FindEntry(path, entry); }

dos::DosError DiskMover::MakeDirectory(const Str255& folder) { return dos::MakeDirectory(folder); }

std::int16_t DiskMover::Copy(common::Support& sup, const Str255& source, const Str255& target,
                             bool move, const dos::HeldEntry* held) {
  return common::CopyFile(sup, source, target, move, sup.config.Language, false, held);
}

std::int16_t DiskMover::CopyToScratch(common::Support& sup, const Str255& source,
                                      const Str255& target, Str255& scratch,
                                      std::uint64_t& copiedBytes, const dos::HeldEntry* held) {
  return common::CopyFileToScratch(sup, source, target, scratch, sup.config.Language, false,
                                   copiedBytes, held);
}

dos::DosError DiskMover::Rename(const Str255& from, const Str255& to) {
  return dos::RenameFile(from, to);
}

dos::DosError DiskMover::Delete(const Str255& path) { return dos::DeleteFile(path); }

dos::DosError DiskMover::RemoveEntry(const Str255& path, const dos::HeldEntry* held) {
  // With held, the path plays no part: the entry removed is the one held, whatever the name leads
  // to by now.
  return held != nullptr ? held->Remove() : dos::DeleteFile(path);
}

dos::DosError DiskMover::RemoveDirectory(const Str255& path, const dos::HeldEntry* held) {
  return held != nullptr ? held->Remove() : dos::RemoveDirectory(path);
}

dos::DosError DiskMover::ReplaceBytes(const Str255& path, const std::string& bytes) {
  return dos::ReplaceFileBytes(path, bytes);
}

dos::DosError DiskMover::ReplaceLines(const Str255& path, const std::vector<Str255>& lines) {
  return dos::ReplaceTextFile(path, lines);
}

dos::DosError DiskMover::WriteManifest(const Str255& path, const common::Manifest& manifest) {
  return common::WriteManifest(path, manifest);
}

dos::DosError DiskMover::AppendManifest(const Str255& path,
                                        const std::vector<common::ManifestEntry>& entries,
                                        bool flush) {
  return common::AppendManifestLines(path, entries, flush);
}

dos::DosError DiskMover::FlushDrive(const Str255& drive) { return dos::FlushDrive(drive); }

bool DiskMover::WaitForWineServer(common::Support& sup) { return common::WaitForWineServer(sup); }

// ---- the dry run ----

RecordingMover::Drive& RecordingMover::DriveOf(const Str255& path) {
  // Upper case gives a: and A: one record; an empty path gets the letter '?' rather than an access
  // past its end.
  const char letter = path.empty() ? '?' : common::UpCase(path[0]);
  // The disk is asked for its space only at the first use of a letter. From then on free is the
  // dry run's own count, which a second query would overwrite. A failed query stays in state and
  // is given back by the operations that need the drive.
  auto [it, fresh] = drives_.try_emplace(letter);
  if (fresh) it->second.state = dos::DriveSpace(path.substr(0, 2) + "\\", it->second.free, it->second.block);
  return it->second;
}

std::uint64_t RecordingMover::Blocks(const Drive& d, std::uint64_t bytes) const {
  // A block size of 0 would divide by zero, so it counts as 1. Otherwise sizes round up to whole
  // blocks: 1000 bytes in blocks of 512 take 1024, and 0 bytes take none.
  const std::uint64_t block = d.block == 0 ? 1 : d.block;
  return (bytes + block - 1) / block * block;
}

bool RecordingMover::Find(const Str255& path, dos::DirEntry& entry) {
  // The order matters. Files written come first, since they hide the size of a file on the disk.
  // Folders made come before gone_, because MakeDirectory leaves an older gone_ mark in place. The
  // disk is asked last, for paths that the records do not know.
  const std::string key = Upper(path);
  if (const auto made = made_.find(key); made != made_.end()) {
    entry = dos::DirEntry{};
    entry.size = made->second;
    entry.attr = dos::kAttrArchive;
    return true;
  }
  if (madeFolders_.count(key)) {
    entry = dos::DirEntry{};
    entry.attr = dos::kAttrDirectory;
    return true;
  }
  if (gone_.count(key)) return false;
  return FindEntry(path, entry);
}

// True only for a path that this dry run took away; one that was not there to begin with gives
// false, although Find fails for both.
bool RecordingMover::Gone(const Str255& path) { return gone_.count(Upper(path)) != 0; }

bool RecordingMover::FolderThere(const Str255& path) {
  const std::string folder = FolderOf(path);
  // A drive's root has no entry to find and counts as there; a drive in trouble shows through
  // DriveOf instead.
  if (folder.empty()) return true;
  dos::DirEntry entry;
  return Find(folder, entry) && (entry.attr & dos::kAttrDirectory);
}

dos::DosError RecordingMover::MakeDirectory(const Str255& folder) {
  dos::DirEntry entry;
  if (Find(folder, entry)) return dos::kAccessDenied;  // as the disk: it is there
  // Makes one level only, so parents come first: A:\INST12\PROG fails until A:\INST12 has been
  // made. No space is charged for a folder.
  if (!FolderThere(folder)) return dos::kPathNotFound;
  if (const Drive& d = DriveOf(folder); d.state) return d.state;
  madeFolders_.insert(Upper(folder));
  return {};
}

dos::DosError RecordingMover::Write(const Str255& path, std::uint64_t size) {
  Drive& d = DriveOf(path);
  if (d.state) return d.state;
  if (!FolderThere(path)) return dos::kPathNotFound;
  dos::DirEntry entry;
  // A file written over gives its blocks back, so only the growth must fit. With blocks of 1024,
  // 1500 bytes replaced by 3000 go from 2048 to 3072 and need 1024 free.
  const std::uint64_t before = Find(path, entry) ? Blocks(d, entry.size) : 0;
  const std::uint64_t after = Blocks(d, size);
  // The first test keeps the unsigned subtraction from wrapping when the file shrinks. On failure
  // no record has changed yet.
  if (after > before && after - before > d.free) return dos::kDiskWriteFault;
  // Adding before first keeps the unsigned sum from going below zero on the way.
  d.free = d.free + before - after;
  made_[Upper(path)] = size;
  // A path taken away earlier and written again is there once more.
  gone_.erase(Upper(path));
  return {};
}

std::int16_t RecordingMover::Copy(common::Support&, const Str255& source, const Str255& target,
                                  bool move, const dos::HeldEntry* held) {
  dos::DirEntry entry;
  std::uint64_t size = 0;
  // A held source is judged by its own kind and size; its path serves only to see whether an
  // earlier step took it away.
  if (held != nullptr) {
    if (held->Kind() != dos::TreeKind::kFile) return static_cast<std::int16_t>(dos::kAccessDenied.code);
    if (gone_.count(Upper(source))) return static_cast<std::int16_t>(dos::kFileNotFound.code);
    size = held->Size();
  } else if (Find(source, entry) && !(entry.attr & dos::kAttrDirectory)) {
    size = entry.size;
  } else {
    return static_cast<std::int16_t>(dos::kFileNotFound.code);
  }
  // A source that cannot be opened fails the copy as it would fail the move.
  dos::File file;
  const dos::DosError opened = held != nullptr ? held->OpenForReading(file)
                                               : dos::OpenFile(source, dos::OpenMode::kRead, file);
  if (opened) return static_cast<std::int16_t>(opened.code);
  // An existing target is refused, not replaced. The source's size is already in size, since this
  // call may overwrite entry.
  if (Find(target, entry)) return common::kCopyTargetExists;
  if (const Drive& d = DriveOf(target); d.state == dos::kDriveNotReady || d.state == dos::kInvalidDrive)
    return static_cast<std::int16_t>(d.state.code);
  if (const dos::DosError e = Write(target, size)) return static_cast<std::int16_t>(e.code);
  // Reached only when Write succeeded, so a full target drive leaves the source in place.
  if (move) gone_.insert(Upper(source));
  return common::kCopyOk;
}

std::int16_t RecordingMover::CopyToScratch(common::Support& sup, const Str255& source,
                                           const Str255& target, Str255& scratch,
                                           std::uint64_t& copiedBytes, const dos::HeldEntry* held) {
  dos::DirEntry entry;
  // Set before anything can fail, so the caller has a size with each result; a source not found
  // gives 0.
  copiedBytes = held != nullptr ? held->Size() : (Find(source, entry) ? entry.size : 0);
  // The copy goes to the scratch name, yet a taken target is refused here already, before any
  // space is charged.
  if (Find(target, entry)) return common::kCopyTargetExists;
  // The scratch text passed in is used as the path to write, so it must be filled before the call.
  // The source stays, as move is false.
  return Copy(sup, source, scratch, false, held);
}

dos::DosError RecordingMover::Rename(const Str255& from, const Str255& to) {
  dos::DirEntry entry;
  if (!Find(from, entry)) return dos::kFileNotFound;
  // An existing target is refused, so a caller that wants to replace it must delete it first.
  if (Find(to, entry)) return dos::kAccessDenied;
  const auto made = made_.find(Upper(from));
  const std::uint64_t size = made != made_.end() ? made->second : entry.size;
  if (made != made_.end()) made_.erase(made);
  // The old name goes and the new one takes over the size. Free space stays as it was, since a
  // rename writes no data.
  gone_.insert(Upper(from));
  made_[Upper(to)] = size;
  gone_.erase(Upper(to));
  return {};
}

dos::DosError RecordingMover::Delete(const Str255& path) {
  dos::DirEntry entry;
  if (!Find(path, entry)) return dos::kFileNotFound;
  const std::string key = Upper(path);
  if (const auto made = made_.find(key); made != made_.end()) {
    Drive& d = DriveOf(path);
    // Only a file that the dry run wrote gives blocks back: 1500 bytes in blocks of 1024 return
    // 2048. For a file of the disk, free stays unchanged.
    d.free += Blocks(d, made->second);
    made_.erase(made);
  } else {
    Drive& d = DriveOf(path);
    if (d.state) return d.state;
  }
  gone_.insert(key);
  return {};
}

dos::DosError RecordingMover::RemoveEntry(const Str255& path, const dos::HeldEntry* held) {
  if (held == nullptr) return Delete(path);
  // A held entry is known to exist, so no search is made; only an earlier removal in this dry run
  // makes it missing.
  if (gone_.count(Upper(path))) return dos::kFileNotFound;
  if (const Drive& d = DriveOf(path); d.state) return d.state;
  gone_.insert(Upper(path));
  return {};
}

dos::DosError RecordingMover::RemoveDirectory(const Str255& path, const dos::HeldEntry*) {
  // Works only from the bottom up: files and subfolders must be marked gone before their folder,
  // or it is refused as a disk refuses a folder that is not empty.
  const std::string key = Upper(path);
  if (gone_.count(key)) return dos::kPathNotFound;
  if (const Drive& d = DriveOf(path); d.state) return d.state;
  // Empty once everything in it has gone; a folder made here is empty.
  if (!madeFolders_.count(key)) {
    dos::SearchRec rec;
    const std::uint8_t every = dos::kAttrAnyFile | dos::kAttrDirectory;
    for (dos::DosError e = dos::FindFirst(path + "\\*.*", every, rec); e.ok(); e = dos::FindNext(rec)) {
      if (rec.name == "." || rec.name == "..") continue;
      // One name on the disk without a gone_ mark is enough to keep the folder.
      if (!gone_.count(key + "\\" + Upper(rec.name))) return dos::kAccessDenied;
    }
  }
  for (const auto& [made, size] : made_)
    if (made.compare(0, key.size() + 1, key + "\\") == 0) return dos::kAccessDenied;
  madeFolders_.erase(key);
  gone_.insert(key);
  return {};
}

dos::DosError RecordingMover::ReplaceBytes(const Str255& path, const std::string& bytes) {
  return Write(path, bytes.size());
}

dos::DosError RecordingMover::ReplaceLines(const Str255& path, const std::vector<Str255>& lines) {
  return Write(path, TextBytes(lines));
}

dos::DosError RecordingMover::WriteManifest(const Str255& path, const common::Manifest& manifest) {
  // The whole text is built just for its length, so that the space charged is that of the real
  // manifest.
  return Write(path, common::ManifestText(manifest).size());
}

dos::DosError RecordingMover::AppendManifest(const Str255& path,
                                             const std::vector<common::ManifestEntry>& entries,
                                             bool) {
  dos::DirEntry entry;
  // A manifest that is not there yet counts as 0 bytes. Two lines of 60 characters added to 1000
  // bytes give 1124; with blocks of 1024 that charges one more block.
  std::uint64_t size = Find(path, entry) ? entry.size : 0;
  for (const common::ManifestEntry& e : entries) size += common::ManifestLine(e).size() + 2;
  return Write(path, size);
}

// Nothing waits to be written, so only the drive's state is given back.
dos::DosError RecordingMover::FlushDrive(const Str255& drive) { return DriveOf(drive).state; }

// A dry run changes no file, so there is nothing to wait for.
bool RecordingMover::WaitForWineServer(common::Support&) { return true; }

// ---- the questions ----

bool ScreenQuestions::TryAgain() {
  // With nobody there to change the diskette, the answer is to stop.
  if (sup_.Unattended) return false;
  sup_.screen.SetTextColour(screen::kYellow);
  sup_.screen.WriteText(sup_.messages[common::Msg::kInsertDiskette]);
  sup_.screen.EndLine();
  // 27 is Escape; any other key means another try.
  return ReadAnswerKey(sup_.screen) != 27;
}

void ScreenQuestions::Acknowledge(bool blankLine) {
  if (sup_.Unattended) return;
  sup_.screen.WriteText(sup_.messages[common::Msg::kPressKey]);
  sup_.screen.EndLine();
  if (blankLine) sup_.screen.EndLine();
  // Only the pause counts; which key was pressed is dropped.
  ReadAnswerKey(sup_.screen);
}

bool ScreenQuestions::TakeChangedFile(const Str255& path) {
  // Without a user the changed file is not taken.
  if (sup_.Unattended) return false;
  screen::Screen& scr = sup_.screen;
  const bool italian = common::IsItalian(sup_);
  scr.SetTextColour(screen::kLightRed);
  scr.WriteText(italian ? "Modificato dopo l'installazione:" : "Changed since the installation:");
  scr.EndLine();
  scr.SetTextColour(screen::kYellow);
  scr.WriteText(dos::ShownName(path));
  scr.EndLine();
  // Must hold two characters, the key for yes first and the key for no second.
  const std::string& keys = sup_.messages.YesNoKeys;
  scr.WriteText(std::string(italian ? "Spostarlo su A: lo stesso? (" : "Move it to A: all the same? (") +
                keys[0] + "/" + keys[1] + ")");
  scr.EndLine();
  const char answer = static_cast<char>(ReadAnswerKey(scr));
  // Only the yes key takes the file. A zero byte, which stands for no character, is refused before
  // KeyIs compares it.
  return answer != 0 && common::KeyIs(answer, sup_.messages.YesNoKeys[0]);
}

bool ScreenQuestions::TakeSharedFile(const Str255& path, const std::string& why) {
  if (sup_.Unattended) return false;
  screen::Screen& scr = sup_.screen;
  scr.SetTextColour(screen::kLightRed);
  scr.WriteText(dos::ShownName(path));
  scr.EndLine();
  // The colon is added before the cut, so a reason of 255 characters or more is shown without it.
  scr.WriteText(common::Cut255(why + ":"));
  scr.EndLine();
  scr.SetTextColour(screen::kYellow);
  const std::string& keys = sup_.messages.YesNoKeys;
  scr.WriteText(std::string(common::IsItalian(sup_) ? "Toglierlo lo stesso? (" : "Take it all the same? (") +
                keys[0] + "/" + keys[1] + ")");
  scr.EndLine();
  const char answer = static_cast<char>(ReadAnswerKey(scr));
  // As for a changed file, any key but yes leaves the file where it is.
  return answer != 0 && common::KeyIs(answer, sup_.messages.YesNoKeys[0]);
}

}  // namespace eraser
