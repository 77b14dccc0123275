// What a removal does to the disk, behind one small interface, and the
// questions it asks on the way, behind another.
//
// The plan (plan.h) decides what becomes of each thing of the
// installation and the removal (browser.h, trees.h, registry.h, journal.h)
// applies it; a Mover carries each step out. The
// disk's mover is the platform's own steps. The dry run's mover changes
// nothing: it keeps what each step would have made or taken away and answers
// every later look of the removal (is that record still there, is that
// folder empty now, does that copy fit on A:) as the disk would answer after
// those steps. A dry run is so the removal's own decisions with another
// mover, and cannot tell another story than the removal.
//
// The questions (a failed step on A: to try again, a notice to read) go to
// Questions: the screen answers them with keys, the command line with its
// fixed answers (never again, nothing to wait for).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/manifest.h"
#include "common/support.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/tree_walk.h"

namespace eraser {

using common::Str255;

class Mover {
 public:
  virtual ~Mover() = default;

  // The one entry that path names, exactly as named (FindEntry).
  virtual bool Find(const Str255& path, dos::DirEntry& entry) = 0;
  // Taken away by an earlier step (the disk itself then says it is gone).
  virtual bool Gone(const Str255&) { return false; }
  // Whether the bytes written are kept (a manifest line's CRC-32 matters).
  virtual bool WritesBytes() const { return true; }
  virtual dos::DosError MakeDirectory(const Str255& folder) = 0;
  // common::CopyFile and common::CopyFileToScratch, the eraser's forms.
  virtual std::int16_t Copy(common::Support& sup, const Str255& source, const Str255& target,
                            bool move, const dos::HeldEntry* held) = 0;
  virtual std::int16_t CopyToScratch(common::Support& sup, const Str255& source,
                                     const Str255& target, Str255& scratch,
                                     std::uint64_t& copiedBytes, const dos::HeldEntry* held) = 0;
  virtual dos::DosError Rename(const Str255& from, const Str255& to) = 0;
  virtual dos::DosError Delete(const Str255& path) = 0;
  // A file, a link or a special entry: the held one when held, else the file
  // at path.
  virtual dos::DosError RemoveEntry(const Str255& path, const dos::HeldEntry* held) = 0;
  // A directory once it is empty (5 when it is not): the held one when held.
  virtual dos::DosError RemoveDirectory(const Str255& path, const dos::HeldEntry* held) = 0;
  // A file replaced whole (platform/replace.h).
  virtual dos::DosError ReplaceBytes(const Str255& path, const std::string& bytes) = 0;
  virtual dos::DosError ReplaceLines(const Str255& path, const std::vector<Str255>& lines) = 0;
  virtual dos::DosError WriteManifest(const Str255& path, const common::Manifest& manifest) = 0;
  virtual dos::DosError AppendManifest(const Str255& path,
                                       const std::vector<common::ManifestEntry>& entries,
                                       bool flush) = 0;
  virtual dos::DosError FlushDrive(const Str255& drive) = 0;
  // True once no Wine server runs on the prefix (common/wine_server.h).
  virtual bool WaitForWineServer(common::Support& sup) = 0;
};

// The platform's own steps.
class DiskMover final : public Mover {
 public:
  static DiskMover& Instance();

  bool Find(const Str255& path, dos::DirEntry& entry) override;
  dos::DosError MakeDirectory(const Str255& folder) override;
  std::int16_t Copy(common::Support& sup, const Str255& source, const Str255& target, bool move,
                    const dos::HeldEntry* held) override;
  std::int16_t CopyToScratch(common::Support& sup, const Str255& source, const Str255& target,
                             Str255& scratch, std::uint64_t& copiedBytes,
                             const dos::HeldEntry* held) override;
  dos::DosError Rename(const Str255& from, const Str255& to) override;
  dos::DosError Delete(const Str255& path) override;
  dos::DosError RemoveEntry(const Str255& path, const dos::HeldEntry* held) override;
  dos::DosError RemoveDirectory(const Str255& path, const dos::HeldEntry* held) override;
  dos::DosError ReplaceBytes(const Str255& path, const std::string& bytes) override;
  dos::DosError ReplaceLines(const Str255& path, const std::vector<Str255>& lines) override;
  dos::DosError WriteManifest(const Str255& path, const common::Manifest& manifest) override;
  dos::DosError AppendManifest(const Str255& path, const std::vector<common::ManifestEntry>& entries,
                               bool flush) override;
  dos::DosError FlushDrive(const Str255& drive) override;
  bool WaitForWineServer(common::Support& sup) override;
};

// The dry run's mover: every step succeeds or fails as it would on the disk
// as it is now with the steps before it done, and changes nothing.
//   - A copy needs its source (not taken away before, and one that opens for
//     reading), a target that is not there, the target's folder (there, or
//     made before), a drive that is ready and can be written, and room: each
//     file takes whole blocks of the drive's free space as the host reports
//     it, less what the steps before took and plus what they gave back. It
//     fails as the copy would: 2, 5, 254, 3, 152 or 150, 101.
//   - A directory is empty once every entry in it was taken away before.
//   - A replaced file takes the blocks of its new size in place of its old.
//   - The wait for Wine's server is passed: the removal waits there.
class RecordingMover final : public Mover {
 public:
  bool Find(const Str255& path, dos::DirEntry& entry) override;
  bool Gone(const Str255& path) override;
  bool WritesBytes() const override { return false; }
  dos::DosError MakeDirectory(const Str255& folder) override;
  std::int16_t Copy(common::Support& sup, const Str255& source, const Str255& target, bool move,
                    const dos::HeldEntry* held) override;
  std::int16_t CopyToScratch(common::Support& sup, const Str255& source, const Str255& target,
                             Str255& scratch, std::uint64_t& copiedBytes,
                             const dos::HeldEntry* held) override;
  dos::DosError Rename(const Str255& from, const Str255& to) override;
  dos::DosError Delete(const Str255& path) override;
  dos::DosError RemoveEntry(const Str255& path, const dos::HeldEntry* held) override;
  dos::DosError RemoveDirectory(const Str255& path, const dos::HeldEntry* held) override;
  dos::DosError ReplaceBytes(const Str255& path, const std::string& bytes) override;
  dos::DosError ReplaceLines(const Str255& path, const std::vector<Str255>& lines) override;
  dos::DosError WriteManifest(const Str255& path, const common::Manifest& manifest) override;
  dos::DosError AppendManifest(const Str255& path, const std::vector<common::ManifestEntry>& entries,
                               bool flush) override;
  dos::DosError FlushDrive(const Str255& drive) override;
  bool WaitForWineServer(common::Support& sup) override;

 private:
  struct Drive {
    dos::DosError state;       // not ready, write-protected: every write fails so
    std::uint64_t free = 0;    // bytes free, as the steps so far leave them
    std::uint64_t block = 512;
  };
  Drive& DriveOf(const Str255& path);
  std::uint64_t Blocks(const Drive& d, std::uint64_t bytes) const;
  // A file made or written here: its new size in place of its old.
  dos::DosError Write(const Str255& path, std::uint64_t size);
  bool FolderThere(const Str255& path);

  std::map<char, Drive> drives_;
  std::map<std::string, std::uint64_t> made_;  // files made, by their upper-case path
  std::set<std::string> madeFolders_;          // upper case
  std::set<std::string> gone_;                 // entries taken away, upper case
};

// Waits for one key and gives its character; a key without a character
// gives 0, and its scan code is taken too, so that it can never be read as
// a letter by the next question.
inline std::uint8_t ReadAnswerKey(screen::Screen& scr) {
  std::uint8_t c = scr.ReadKey();
  if (c == 0) scr.ReadKey();
  return c;
}

class Questions {
 public:
  virtual ~Questions() = default;
  // A step on A: failed and its error was told: true to try it again (with
  // another diskette, say), false to stop the removal there.
  virtual bool TryAgain() = 0;
  // A notice the user should read before the removal goes on (message 40,
  // a blank line under it when asked).
  virtual void Acknowledge(bool blankLine = false) = 0;
  // A file that the installation added in the user's home changed since
  // (path, a DOS path): true to move it to A: all the same, false to leave
  // it where it is, recorded.
  virtual bool TakeChangedFile(const Str255& path) = 0;
  // A file that a later installation uses too (why names it, shared.h):
  // true to move it to A: all the same, false to keep it for the other.
  virtual bool TakeSharedFile(const Str255& path, const std::string& why) = 0;
};

// The screen's answers: message 63 and a key (Escape stops); message 40 and
// a key.
class ScreenQuestions final : public Questions {
 public:
  explicit ScreenQuestions(common::Support& sup) : sup_(sup) {}
  bool TryAgain() override;
  void Acknowledge(bool blankLine = false) override;
  // The path, and a question of its own: the "yes" key takes the file.
  bool TakeChangedFile(const Str255& path) override;
  bool TakeSharedFile(const Str255& path, const std::string& why) override;

 private:
  common::Support& sup_;
};

// The command line's fixed answers: a failed step is not tried again, and
// nobody is there to read a notice. A changed file of the home is taken: a
// removal runs only with --yes, which says so, and a dry run foretells that
// removal (the file's state names it). A file that a later installation
// uses too is kept for it, unless takeShared (--take-shared) says to take
// it all the same.
class FixedAnswers final : public Questions {
 public:
  bool TryAgain() override { return false; }
  void Acknowledge(bool = false) override {}
  bool TakeChangedFile(const Str255&) override { return true; }
  bool TakeSharedFile(const Str255&, const std::string&) override { return takeShared; }

  bool takeShared = false;
};

}  // namespace eraser
