// Inside the platform library only: what its host-side sources share. The
// DOS number of an errno value is decided here and nowhere else.
//
// The host side of dos.h is split by noun: dos_posix.cpp (errno, the drive
// map, switches, Ctrl-Break), dos_paths.cpp (names and path resolution),
// dos_index.cpp (the name index behind look-ups without case),
// dos_dircache.cpp (the folders look-ups resolved),
// dos_files.cpp (files and text lines), dos_attributes.cpp (attribute bytes)
// and dos_search.cpp (find first / find next).
#pragma once

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace dos::host {

// A directory as its device and inode: how the walk knows the excluded and
// the marked directories wherever they lie.
struct DirIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const DirIdentity&, const DirIdentity&) = default;
};

namespace fs = std::filesystem;

// The DOS error for an errno value (ENOSPC as a short write: 101).
DosError FromErrno(int err);

// Read-only in DOS terms: no write permission bit at all.
bool IsReadOnly(mode_t mode);

// The xattr holding the DOS attribute byte, and the layer's own record of
// the file state when the archive bit was cleared.
inline constexpr const char* kDosAttribXattr = "user.DOSATTRIB";
inline constexpr const char* kArchiveXattr = "user.sveltix.archive";

// ---- the machine (dos_posix.cpp) ----

// The DOS machine's process-wide state. The break flag lives apart: a
// signal handler may only touch a lock-free atomic.
struct MachineState {
  fs::path prefix;
  bool prefixSet = false;
  char currentDrive = 'C';
  bool verify = false;
  // Each drive's canonical root as last worked out, with the device and
  // inode it stood for: a path call checks that the entry still leads there
  // (one stat) instead of resolving the whole chain again.
  struct CachedRoot {
    fs::path root;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::array<std::optional<CachedRoot>, 26> roots;
};

MachineState& Machine();

// A drive's canonical root, or its error: 15 no entry, 152 no medium.
DosError DriveRoot(char letter, fs::path& rootOut);
// The same as a host path string; with cacheReady (FolderCacheReady() said
// so for this look-up) a root kept by the folder cache is taken as it is.
DosError DriveRootHost(char letter, std::string& rootOut, bool cacheReady);

// ---- names and paths (dos_paths.cpp) ----

char Upper(char c);
char Lower(char c);
// DOS compares names with the letters a to z folded; other bytes as they are.
std::string Fold(const std::string& s);
bool IsSeparator(char c);
// A character no DOS name component may hold (separators are split off
// before this is asked).
bool IsInvalidNameChar(char c);
bool IsWildcard(char c);
// The name rule (see dos.h): the DOS form of a host name, plain or with
// escapes, and the host bytes of a DOS name component (nothing when an
// escape is malformed or the name holds a character DOS rejects).
std::string DosNameOf(const std::string& hostName);
std::optional<std::string> HostNameOf(const std::string& dosName);
// A component DOS accepts: valid escapes, no separator, no invalid
// character (but '*' and '?' with allowWildcards).
bool IsDosComponent(const std::string& dosName, bool allowWildcards);

// p lies at or below root (both canonical).
bool Within(const fs::path& p, const fs::path& root);
bool Within(const std::string& p, const std::string& root);
bool LStat(const fs::path& p, struct stat& st);
bool Stat(const fs::path& p, struct stat& st);
bool LStat(const std::string& p, struct stat& st);
bool Stat(const std::string& p, struct stat& st);
// dir and a name in it, as a host path ("/" and "a" give "/a").
std::string JoinHost(const std::string& dir, const std::string& name);
// Where a chain of symlinks ends, resolved one hop at a time so that a
// dangling link is followed too (creating through it would land there).
std::optional<fs::path> ResolveLinks(const fs::path& link);

// A DOS path taken apart: its drive and its components with "." and ".."
// resolved (clamped at the root).
struct ParsedPath {
  char drive = 'C';
  std::vector<std::string> parts;
};

DosError Parse(const std::string& dosPath, ParsedPath& out, bool allowWildcardsInLast);
// The drive's root and the host directory of the first count folders of a
// parsed path: each folder matched without case and kept inside the drive
// root, giving the canonical host directory, through the folder cache.
// With wholeKept, whether the folder (every step to it) is kept now; with
// keptId, the identity of a folder that was kept already (else left as it is).
DosError ResolveFolder(char drive, const std::vector<std::string>& parts, std::size_t count,
                       std::string& rootOut, std::string& dirOut, int* dirFd = nullptr,
                       bool* wholeKept = nullptr, std::optional<DirIdentity>* keptId = nullptr);
// What Resolve learnt of the entry on its way: the entry's own lstat, when
// it took one (a caller about to stat the entry can take that instead).
struct EntryStat {
  bool taken = false;
  struct stat own {};
  // The look-up found no entry of that name in any spelling (the name as
  // spelled was not there, ENOENT, nor another in the folder's index): a
  // caller about to stat the entry knows the answer already.
  bool missing = false;
  // When the entry's folder came from the folder cache: a descriptor of
  // that folder (the cache's, open until the next look-up) and the entry's
  // host name in it, for calls relative to it.
  int dirFd = -1;
  std::string name;
};
// A DOS path to its host entry (see HostPath), with the drive it is on.
DosError Resolve(const std::string& dosPath, fs::path& hostOut, char* driveOut = nullptr,
                 EntryStat* entry = nullptr);
// With linkItself, a last name that is a symbolic link is the link as it
// stands, wherever it leads (without, one that leaves the drive gives 5).
DosError ResolveHost(const std::string& dosPath, std::string& hostOut, char* driveOut = nullptr,
                     EntryStat* entry = nullptr, bool linkItself = false);

// True for the file systems whose every change is made by this host's
// kernel, so that an inotify watch hears of each one (dos_index.cpp).
bool WatchSeesEveryChange(const struct statfs& fsInfo);

// Reads every event waiting on the inotify instance `fd` (non-blocking) and
// hands each to `take` with the entry's name (empty for the watched
// directory itself); stops as soon as `take` answers false.
template <typename Take>
void TakeInotifyEvents(int fd, Take&& take) {
  alignas(inotify_event) char buffer[16384];
  // A read gives every event waiting that fits: one that left room for the
  // largest event emptied the queue, and asking again would only answer
  // EAGAIN (an event that comes after it is taken at the next call, as one
  // that came after that EAGAIN would be).
  constexpr ssize_t kRoomForAnother =
      static_cast<ssize_t>(sizeof buffer - (sizeof(inotify_event) + NAME_MAX + 1));
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return;  // EAGAIN: nothing more
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (!take(event, std::string_view(name, event.len == 0 ? 0 : ::strnlen(name, event.len))))
        return;
    }
    if (got < kRoomForAnother) return;
  }
}

// ---- resolved folders (dos_dircache.cpp) ----

// Brings the folder cache up to date with every change made so far (one
// call when nothing changed). False when it holds nothing to use.
bool FolderCacheReady();
// A reading of folders (FolderReading, tree_walk.h): while it lasts,
// FolderCacheReady polls at its first call after the reading named another
// folder, and answers as that poll did until then.
void BeginFolderReading();
void FolderReadingIn(const std::string& folder);
void EndFolderReading();
// A drive's root as kept; nothing when it is not (call FolderCacheReady
// first, in the same look-up).
const std::string* CachedRoot(char letter);
// Keeps the root that the uncached resolution of the drive's dosdevices
// entry (an absolute host path) just gave, when every directory of that
// resolution can be watched.
void KeepRoot(char letter, const std::string& entry, const std::string& root);
// The host directory kept for a folder key: the drive letter and each DOS
// folder name after a backslash, as given ("C\WINDOWS\SYSTEM").
const std::string* CachedFolder(const std::string& key);
// A descriptor (O_PATH) of a kept folder, or of a kept root for a key of
// the letter alone; -1 when there is none. Open until the folder is
// dropped, and at most a few at a time.
int KeptFolderFd(const std::string& key);
// Before the DOS name is looked up in parent: the watch that will tell of
// changes to it, or -1 when the folder is not to be kept.
int WatchForFolder(const std::string& parent, const std::string& dosName);
// Keeps a folder (not reached through a symlink) found after WatchForFolder,
// with the identity its lstat gave.
void KeepFolder(const std::string& key, const std::string& host, int parentWatch,
                const std::string& dosName, const DirIdentity& id);
// The identity of a kept folder (or of a kept root, for the letter alone).
std::optional<DirIdentity> KeptIdentity(const std::string& key);
// Keeps Z: as "/" while the prefix maps no z: (entry is the absolute host
// path of the missing dosdevices entry).
void KeepUnmappedRoot(char letter, const std::string& entry, const std::string& root);
// Grows at every drop: what a caller worked out from kept folders alone
// holds while this stays (ask after FolderCacheReady). Folders kept under a
// key that opens with "\x01" (a tree's, see LookUpTreeEntry) go at every drop.
std::uint64_t FolderCacheGeneration();
// Forgets every folder and root (a new prefix).
void DropFolderCache();
// For tests: without the cache every look-up walks its whole path. Drops
// the cache.
void SetFolderCache(bool allowed);
// For tests: while bypassed, look-ups neither use nor fill the cache, which
// keeps what it holds and hears of changes all the same.
void BypassFolderCache(bool bypassed);
// For tests: at most so many folders and watches (0 for the usual budget).
// Drops the cache.
void SetFolderCacheBudget(std::size_t folders, std::size_t watches);
// For tests: what the cache holds now (after taking the waiting changes).
struct FolderCacheFootprint {
  std::size_t folders = 0;
  std::size_t watches = 0;
  std::size_t roots = 0;
};
FolderCacheFootprint FolderCacheSoFar();

// ---- the name index (dos_index.cpp) ----

// The host entry of dir whose DOS name folds to `folded` (see Fold), the
// first such in byte order; nothing when there is none. Reads the directory
// only when its index may no longer hold what the directory holds.
// With known (the folder cache's identity of dir, kept for that path now),
// a watched index of it is taken without a look at the directory.
std::optional<std::string> IndexedMatch(const fs::path& dir, const std::string& folded,
                                        DosError& error, const DirIdentity* known = nullptr);
// The layer created, renamed or deleted an entry of dir.
void NoteOwnChange(const fs::path& dir);
// For tests: without watches every index is checked by the directory's
// times alone. Drops every index.
void SetIndexWatches(bool allowed);
// For tests: at most so many directories and names in all are indexed (0
// for the usual budget). Drops every index.
void SetIndexBudget(std::size_t directories, std::size_t names);
// For tests: what the indexes hold now.
struct IndexFootprint {
  std::size_t directories = 0;
  std::size_t names = 0;
};
IndexFootprint IndexedSoFar();

// ---- attributes (dos_attributes.cpp) ----

// The attribute byte of the host entry p: own is its lstat, target the stat
// of what it leads to (the same but for a symlink). A symlink's byte is the
// defaults (see GetAttributes in dos.h), never its target's.
std::uint8_t AttributesOf(const fs::path& p, const struct stat& own, const struct stat& target);
// The same, read relative to the entry's folder when the look-up gave one.
std::uint8_t AttributesOf(const std::string& p, const EntryStat& found, const struct stat& own,
                          const struct stat& target);

}  // namespace dos::host
