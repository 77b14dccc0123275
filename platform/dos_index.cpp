// The host side of name look-ups without case: a per-directory index of the
// entries by their folded DOS names, so that looking up a name that is not
// there (the copy's destination probe, its scratch name, a rename's target)
// costs the same in a directory of 100,000 entries as in an empty one.
//
// An index is kept for a directory's identity (device and inode) and the
// path it was read at, and is only used while it is known to hold what the
// directory holds:
//   - With an inotify watch, every change to the directory made on this
//     host, by the layer or by anyone else, arrives as an event before the
//     call that made it returns; the events are applied to the index before
//     each look-up. Watches are only set on file systems whose changes are
//     all made by this host's kernel (local disks, tmpfs, FAT): on network
//     and FUSE file systems another machine can change a directory unseen.
//     A lost event (the queue overflowed) drops every index.
//   - Without a watch (none left, inotify not to be had, or such a file
//     system), the index counts only while the directory's times are those
//     it was read at and were already older than two timestamp ticks when it
//     was read: a change made within the tick of the reading could leave the
//     times as they were. A directory being written into is so read again at
//     every look-up of a name it does not hold, as if there were no index.
// Memory stays bounded: at most so many directories and so many names in
// all are indexed; the index used longest ago goes first, and a directory
// larger than the whole budget is read at each look-up instead.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/dos_host.h"

namespace dos::host {
namespace {

constexpr std::size_t kMaxIndexes = 64;
// About 80 bytes a name of up to 15 bytes (its node and bucket): 40 MB at most.
constexpr std::size_t kMaxIndexedNames = 500'000;

// The watch is set through /proc/self/fd/N (a link to the open directory
// itself), so it is never on another directory than the one read.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

struct IdentityHash {
  std::size_t operator()(const Identity& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.device) *
                                          0x9E3779B97F4A7C15ull ^
                                      static_cast<std::uint64_t>(id.inode));
  }
};

struct Times {
  timespec mtime{};
  timespec ctime{};
  friend bool operator==(const Times& a, const Times& b) {
    return a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec &&
           a.ctime.tv_sec == b.ctime.tv_sec && a.ctime.tv_nsec == b.ctime.tv_nsec;
  }
};

Times TimesOf(const struct stat& st) {
  return Times{st.st_mtim, st.st_ctim};
}

// The host names of a directory by the hash of their folded DOS names (the
// hash alone is kept as the key: a look-up compares the folded names of the
// few entries that share it).
using NameTable = std::unordered_multimap<std::uint64_t, std::string>;

std::uint64_t HashOfFolded(std::string_view folded) {
  return std::hash<std::string_view>()(folded);
}

struct DirIndex {
  fs::path path;         // where it was read
  Times times;           // the directory's times when the index last matched it
  bool settled = false;  // without a watch: the times were old enough to trust
  int watch = -1;
  bool changed = false;  // events applied since the times were taken
  std::uint64_t lastUse = 0;
  NameTable names;
};

struct IndexState {
  int inotifyFd = -1;
  bool inotifyTried = false;
  bool watchesAllowed = true;
  std::size_t maxIndexes = kMaxIndexes;
  std::size_t maxNames = kMaxIndexedNames;
  std::uint64_t uses = 0;
  std::size_t names = 0;  // in all the indexes
  std::unordered_map<Identity, DirIndex, IdentityHash> dirs;
  std::unordered_map<int, Identity> byWatch;
};

// Set in the child of a fork (the handler runs there alone), so that a
// look-up need not ask the kernel for its process at every call.
std::atomic<bool> forkedSinceUse{false};

void NoteFork() { forkedSinceUse.store(true, std::memory_order_relaxed); }

IndexState& Indexes() {
  static IndexState state = [] {
    ::pthread_atfork(nullptr, nullptr, NoteFork);
    return IndexState{};
  }();
  if (forkedSinceUse.exchange(false, std::memory_order_relaxed)) {
    // A child of fork shares the parent's inotify instance: events it read
    // would be lost to the parent, and removing a watch would remove the
    // parent's. It closes its copy and starts afresh.
    if (state.inotifyFd >= 0) ::close(state.inotifyFd);
    state.inotifyFd = -1;
    state.inotifyTried = false;
    state.dirs.clear();
    state.byWatch.clear();
    state.names = 0;
  }
  return state;
}

void AddName(IndexState& state, DirIndex& index, const std::string& hostName) {
  const std::uint64_t key = HashOfFolded(Fold(DosNameOf(hostName)));
  auto [at, end] = index.names.equal_range(key);
  for (; at != end; ++at) {
    if (at->second == hostName) return;
  }
  index.names.emplace(key, hostName);
  ++state.names;
}

void RemoveName(IndexState& state, DirIndex& index, const std::string& hostName) {
  auto [at, end] = index.names.equal_range(HashOfFolded(Fold(DosNameOf(hostName))));
  for (; at != end; ++at) {
    if (at->second == hostName) {
      index.names.erase(at);
      --state.names;
      return;
    }
  }
}

// The first in byte order of the host names that fold to `folded`.
std::optional<std::string> Lookup(const DirIndex& index, const std::string& folded) {
  std::optional<std::string> best;
  auto [at, end] = index.names.equal_range(HashOfFolded(folded));
  for (; at != end; ++at) {
    if (Fold(DosNameOf(at->second)) != folded) continue;
    if (!best || at->second < *best) best = at->second;
  }
  return best;
}

void Drop(IndexState& state, const Identity& id) {
  auto it = state.dirs.find(id);
  if (it == state.dirs.end()) return;
  if (it->second.watch >= 0) {
    state.byWatch.erase(it->second.watch);
    ::inotify_rm_watch(state.inotifyFd, it->second.watch);
  }
  state.names -= it->second.names.size();
  state.dirs.erase(it);
}

void DropAll(IndexState& state) {
  while (!state.dirs.empty()) Drop(state, state.dirs.begin()->first);
}

// Drops the indexes used longest ago until `directories` more directories
// and `names` more names fit in the budget, keeping `keep` (when given).
// False when they cannot fit.
bool MakeRoom(IndexState& state, std::size_t directories, std::size_t names, const Identity* keep) {
  for (;;) {
    if (state.dirs.size() + directories <= state.maxIndexes &&
        state.names + names <= state.maxNames)
      return true;
    auto oldest = state.dirs.end();
    for (auto it = state.dirs.begin(); it != state.dirs.end(); ++it) {
      if (keep != nullptr && it->first == *keep) continue;
      if (oldest == state.dirs.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest == state.dirs.end()) return false;
    Drop(state, oldest->first);
  }
}

// Applies every event waiting on the watches.
void ApplyEvents(IndexState& state) {
  if (state.inotifyFd < 0 || state.byWatch.empty()) return;
  TakeInotifyEvents(state.inotifyFd, [&state](const inotify_event& event, std::string_view name) {
    if (event.mask & IN_Q_OVERFLOW) {
      DropAll(state);  // events were lost: every index is read again
      return true;
    }
    auto owner = state.byWatch.find(event.wd);
    if (owner == state.byWatch.end()) return true;
    const Identity id = owner->second;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
      if (event.mask & IN_IGNORED) {
        // The kernel dropped the watch itself: it must not be removed again.
        state.byWatch.erase(owner);
        state.dirs[id].watch = -1;
      }
      Drop(state, id);
      return true;
    }
    DirIndex& index = state.dirs[id];
    index.changed = true;
    if (name.empty()) return true;
    const std::string hostName(name);
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) AddName(state, index, hostName);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) RemoveName(state, index, hostName);
    return true;
  });
  // Entries created behind the layer's back may have grown the indexes.
  MakeRoom(state, 0, 0, nullptr);
}

// The width of a timestamp tick: the coarse clock that file times are
// taken from, or whole seconds (FAT: two) on a file system that keeps no
// fractions of one of the two times.
std::int64_t GuardNs(const Times& t) {
  if (t.mtime.tv_nsec == 0 || t.ctime.tv_nsec == 0) return 4'000'000'000;
  timespec res{};
  std::int64_t tick = 10'000'000;
  if (::clock_getres(CLOCK_REALTIME_COARSE, &res) == 0) {
    tick = std::max<std::int64_t>(tick, res.tv_sec * 1'000'000'000 + res.tv_nsec);
  }
  return 2 * tick;
}

std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool Settled(const Times& t) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t newest = std::max(Ns(t.mtime), Ns(t.ctime));
  return Ns(now) - newest > GuardNs(t);
}

// A watch on the open directory fd; -1 when none can be had.
int AddWatch(IndexState& state, int fd) {
  if (!state.watchesAllowed) return -1;
  if (!state.inotifyTried) {
    state.inotifyTried = true;
    state.inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (state.inotifyFd < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int watch = ::inotify_add_watch(state.inotifyFd, self.c_str(), kWatchMask);
  if (watch < 0) return -1;
  if (auto other = state.byWatch.find(watch); other != state.byWatch.end()) {
    // An index under another identity had this very directory: it goes,
    // and the watch is the new index's.
    const Identity was = other->second;
    state.byWatch.erase(other);
    state.dirs[was].watch = -1;
    Drop(state, was);
  }
  return watch;
}

// Reads the directory for the look-up of `folded`. The entries go into a
// new index when it can be kept: a watch follows the directory, or its
// times are old enough to trust, and it fits in the budget. The watch goes
// on before the times are taken and the reading starts, so that nothing
// changed after the reading goes unseen.
std::optional<std::string> ReadDirectory(IndexState& state, const fs::path& dir, const Identity& id,
                                         const std::string& folded, DosError& error) {
  Drop(state, id);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = FromErrno(errno);
    return std::nullopt;
  }
  struct statfs fsInfo;
  const bool local = ::fstatfs(fd, &fsInfo) == 0 && WatchSeesEveryChange(fsInfo);
  int watch = local ? AddWatch(state, fd) : -1;
  auto dropWatch = [&] {
    if (watch >= 0) ::inotify_rm_watch(state.inotifyFd, watch);
    watch = -1;
  };
  struct stat st;
  DIR* d = nullptr;
  if (::fstat(fd, &st) != 0 || (d = ::fdopendir(fd)) == nullptr) {
    error = FromErrno(errno);
    ::close(fd);
    dropWatch();
    return std::nullopt;
  }
  const Identity found{st.st_dev, st.st_ino};
  if (!(found == id)) Drop(state, found);  // the path led elsewhere meanwhile
  DirIndex fresh;
  fresh.path = dir;
  fresh.times = TimesOf(st);
  fresh.settled = Settled(fresh.times);
  fresh.watch = watch;
  bool keep = watch >= 0 || fresh.settled;

  std::optional<std::string> best;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) keep = false;  // a reading cut short is no index
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string nameFolded = Fold(DosNameOf(name));
    if (nameFolded == folded && (!best || name < *best)) best = name;
    if (!keep) continue;
    fresh.names.emplace(HashOfFolded(nameFolded), name);
    if (fresh.names.size() > state.maxNames) {
      keep = false;  // larger than the whole budget
      NameTable().swap(fresh.names);
    }
  }
  ::closedir(d);

  if (!keep || !MakeRoom(state, 1, fresh.names.size(), nullptr)) {
    dropWatch();
    return best;
  }
  fresh.lastUse = ++state.uses;
  state.names += fresh.names.size();
  if (watch >= 0) state.byWatch[watch] = found;
  state.dirs[found] = std::move(fresh);
  return best;
}

bool Current(const DirIndex& index, const fs::path& dir, const Times& now) {
  if (index.path.native() != dir.native()) return false;
  if (index.watch >= 0) return index.times == now || index.changed;
  return index.settled && index.times == now;
}

}  // namespace

std::optional<std::string> IndexedMatch(const fs::path& dir, const std::string& folded,
                                        DosError& error, const DirIdentity* known) {
  error = kOk;
  IndexState& state = Indexes();
  ApplyEvents(state);
  if (known != nullptr) {
    // The folder cache keeps that directory at that path now, and a watch
    // has told every change to what it holds: its times add nothing.
    auto it = state.dirs.find(Identity{known->device, known->inode});
    if (it != state.dirs.end() && it->second.watch >= 0 && it->second.path.native() == dir.native()) {
      it->second.lastUse = ++state.uses;
      return Lookup(it->second, folded);
    }
  }
  struct stat st;
  if (!Stat(dir, st)) {
    error = FromErrno(errno);
    return std::nullopt;
  }
  const Identity id{st.st_dev, st.st_ino};
  const Times now = TimesOf(st);
  if (auto it = state.dirs.find(id); it != state.dirs.end() && Current(it->second, dir, now)) {
    DirIndex& index = it->second;
    index.times = now;
    index.changed = false;
    index.lastUse = ++state.uses;
    return Lookup(index, folded);
  }
  return ReadDirectory(state, dir, id, folded, error);
}

void NoteOwnChange(const fs::path& dir) {
  IndexState& state = Indexes();
  // A watched index hears of the change from its events: only an index
  // without a watch needs the directory's identity.
  if (std::all_of(state.dirs.begin(), state.dirs.end(),
                  [](const auto& d) { return d.second.watch >= 0; }))
    return;
  struct stat st;
  if (!Stat(dir, st)) return;
  auto it = state.dirs.find(Identity{st.st_dev, st.st_ino});
  if (it != state.dirs.end() && it->second.watch < 0) Drop(state, it->first);
}

void SetIndexWatches(bool allowed) {
  IndexState& state = Indexes();
  DropAll(state);
  state.watchesAllowed = allowed;
}

void SetIndexBudget(std::size_t directories, std::size_t names) {
  IndexState& state = Indexes();
  DropAll(state);
  state.maxIndexes = directories == 0 ? kMaxIndexes : directories;
  state.maxNames = names == 0 ? kMaxIndexedNames : names;
}

IndexFootprint IndexedSoFar() {
  ApplyEvents(Indexes());
  const IndexState& state = Indexes();
  return IndexFootprint{state.dirs.size(), state.names};
}

bool WatchSeesEveryChange(const struct statfs& fsInfo) {
  switch (static_cast<std::uint32_t>(fsInfo.f_type)) {
    case 0xEF53u:      // ext2, ext3, ext4
    case 0x58465342u:  // xfs
    case 0x9123683Eu:  // btrfs
    case 0x01021994u:  // tmpfs
    case 0x858458F6u:  // ramfs
    case 0x4D44u:      // msdos, vfat
    case 0x2011BAB0u:  // exfat
    case 0x5346544Eu:  // ntfs
    case 0xF2F52010u:  // f2fs
    case 0x52654973u:  // reiserfs
    case 0x3153464Au:  // jfs
    case 0x482Bu:      // hfs+
    case 0x15013346u:  // udf
    case 0xCA451A4Eu:  // bcachefs
    case 0x2FC12FC1u:  // zfs
    case 0x794C7630u:  // overlay
      return true;
    default:
      return false;
  }
}

}  // namespace dos::host
