// The host side of name look-ups without case: a per-directory index of the
// entries by their folded DOS names, so that looking up a name that is not
// there (the copy's destination probe, its scratch name, a rename's target)
// costs the same in a directory of 100,000 entries as in an empty one.
//
// An index is kept for a directory's identity (device and inode) and is
// only used while it is known to hold what the directory holds:
//   - With an inotify watch (the rule on Linux), every change to the
//     directory made on this host, by the layer or by anyone else, arrives
//     as an event before the call that made it returns; the events are
//     applied to the index before each look-up. A changed modification or
//     change time that no event explains (a change made over the network)
//     has the directory read again.
//   - Without a watch (none left, or the file system gives none), the index
//     counts only while the directory's times are those it was read at and
//     were already older than two timestamp ticks when it was read: a change
//     made within the tick of the reading could leave the times as they were.
//     The layer's own changes drop the index.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/dos_host.h"

namespace dos::host {
namespace {

// More directories than this are not indexed at once: the one used longest
// ago goes (and its watch with it).
constexpr std::size_t kMaxIndexes = 64;

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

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

struct DirIndex {
  Times times;           // the directory's times when the index last matched it
  bool settled = false;  // without a watch: the times were old enough to trust
  int watch = -1;
  bool changed = false;  // events applied since the times were taken
  std::uint64_t lastUse = 0;
  // Folded DOS name -> the host names that fold to it.
  std::unordered_map<std::string, std::vector<std::string>> names;
};

struct IndexState {
  int inotifyFd = -1;
  bool inotifyTried = false;
  std::uint64_t uses = 0;
  std::unordered_map<Identity, DirIndex, IdentityHash> dirs;
  std::unordered_map<int, Identity> byWatch;
  bool watchesAllowed = true;
};

IndexState& Indexes() {
  static IndexState state;
  return state;
}

void AddName(DirIndex& index, const std::string& hostName) {
  auto& spellings = index.names[Fold(DosNameOf(hostName))];
  if (std::find(spellings.begin(), spellings.end(), hostName) == spellings.end())
    spellings.push_back(hostName);
}

void RemoveName(DirIndex& index, const std::string& hostName) {
  auto it = index.names.find(Fold(DosNameOf(hostName)));
  if (it == index.names.end()) return;
  auto& spellings = it->second;
  spellings.erase(std::remove(spellings.begin(), spellings.end(), hostName), spellings.end());
  if (spellings.empty()) index.names.erase(it);
}

void Drop(IndexState& state, const Identity& id) {
  auto it = state.dirs.find(id);
  if (it == state.dirs.end()) return;
  if (it->second.watch >= 0) {
    state.byWatch.erase(it->second.watch);
    ::inotify_rm_watch(state.inotifyFd, it->second.watch);
  }
  state.dirs.erase(it);
}

void DropAll(IndexState& state) {
  while (!state.dirs.empty()) Drop(state, state.dirs.begin()->first);
}

// Applies every event waiting on the watches.
void ApplyEvents(IndexState& state) {
  if (state.inotifyFd < 0 || state.byWatch.empty()) return;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(state.inotifyFd, buffer, sizeof buffer);
    if (got <= 0) return;  // EAGAIN: nothing more
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        DropAll(state);  // events were lost: every index is read again
        continue;
      }
      auto owner = state.byWatch.find(event.wd);
      if (owner == state.byWatch.end()) continue;
      const Identity id = owner->second;
      if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
        if (event.mask & IN_IGNORED) {
          // The kernel dropped the watch itself: it must not be removed again.
          state.byWatch.erase(owner);
          state.dirs[id].watch = -1;
        }
        Drop(state, id);
        continue;
      }
      DirIndex& index = state.dirs[id];
      index.changed = true;
      if (event.len == 0) continue;
      const std::string hostName(name, ::strnlen(name, event.len));
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) AddName(index, hostName);
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) RemoveName(index, hostName);
    }
  }
}

// The width of a timestamp tick: the coarse clock that file times are
// taken from, or whole seconds on a file system that keeps no fractions.
std::int64_t GuardNs(const Times& t) {
  if (t.mtime.tv_nsec == 0 && t.ctime.tv_nsec == 0) return 4'000'000'000;  // 2 s ticks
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

Times TimesOf(const struct stat& st) {
  return Times{st.st_mtim, st.st_ctim};
}

void EvictOldest(IndexState& state) {
  while (state.dirs.size() >= kMaxIndexes) {
    auto oldest = std::min_element(
        state.dirs.begin(), state.dirs.end(),
        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    Drop(state, oldest->first);
  }
}

// The first in byte order of the spellings.
std::optional<std::string> FirstOf(const std::vector<std::string>& spellings) {
  if (spellings.empty()) return std::nullopt;
  return *std::min_element(spellings.begin(), spellings.end());
}

// Reads the directory for the look-up of `folded`. The entries go into a
// new index (indexOut) when it can be kept: a watch follows the directory,
// or its times are old enough to trust. Otherwise nothing read could be
// used again, and only the name asked for is looked for. The watch goes on
// before the reading, so that nothing changed after the reading goes unseen.
std::optional<std::string> ReadDirectory(IndexState& state, const fs::path& dir, const Identity& id,
                                         const std::string& folded, DirIndex*& indexOut,
                                         DosError& error) {
  indexOut = nullptr;
  Drop(state, id);
  EvictOldest(state);
  if (!state.inotifyTried) {
    state.inotifyTried = true;
    state.inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  int watch = -1;
  if (state.inotifyFd >= 0 && state.watchesAllowed) {
    watch = ::inotify_add_watch(state.inotifyFd, dir.c_str(), kWatchMask);
    if (watch >= 0 && state.byWatch.count(watch) != 0) {
      // The path led to a directory already watched under another identity
      // (it was replaced meanwhile): that index is stale either way.
      const Identity other = state.byWatch[watch];
      state.dirs[other].watch = -1;
      state.byWatch.erase(watch);
      Drop(state, other);
    }
  }
  auto fail = [&] {
    error = FromErrno(errno);
    if (watch >= 0) ::inotify_rm_watch(state.inotifyFd, watch);
    return std::nullopt;
  };
  struct stat st;
  if (!Stat(dir, st)) return fail();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return fail();
  const Times times = TimesOf(st);
  const bool settled = Settled(times);
  if (watch < 0 && !settled) {
    std::vector<std::string> spellings;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == ".." || Fold(DosNameOf(name)) != folded) continue;
      spellings.push_back(name);
    }
    ::closedir(d);
    return FirstOf(spellings);
  }
  const Identity found{st.st_dev, st.st_ino};
  DirIndex& index = state.dirs[found];
  index = DirIndex{};
  index.times = times;
  index.settled = settled;
  index.watch = watch;
  if (watch >= 0) state.byWatch[watch] = found;
  while (dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    AddName(index, name);
  }
  ::closedir(d);
  indexOut = &index;
  auto it = index.names.find(folded);
  return it == index.names.end() ? std::nullopt : FirstOf(it->second);
}

}  // namespace

std::optional<std::string> IndexedMatch(const fs::path& dir, const std::string& folded,
                                        DosError& error) {
  error = kOk;
  IndexState& state = Indexes();
  ApplyEvents(state);
  struct stat st;
  if (!Stat(dir, st)) {
    error = FromErrno(errno);
    return std::nullopt;
  }
  const Identity id{st.st_dev, st.st_ino};
  const Times now = TimesOf(st);
  DirIndex* index = nullptr;
  if (auto it = state.dirs.find(id); it != state.dirs.end()) {
    DirIndex& found = it->second;
    const bool current = found.watch >= 0 ? (found.times == now || found.changed)
                                          : (found.times == now && found.settled);
    if (current) {
      found.times = now;
      found.changed = false;
      index = &found;
    }
  }
  if (index == nullptr) {
    auto answer = ReadDirectory(state, dir, id, folded, index, error);
    if (index != nullptr) index->lastUse = ++state.uses;
    return answer;
  }
  index->lastUse = ++state.uses;
  auto it = index->names.find(folded);
  return it == index->names.end() ? std::nullopt : FirstOf(it->second);
}

void NoteOwnChange(const fs::path& dir) {
  IndexState& state = Indexes();
  struct stat st;
  if (!Stat(dir, st)) return;
  auto it = state.dirs.find(Identity{st.st_dev, st.st_ino});
  // A watched index hears of the change from its events.
  if (it != state.dirs.end() && it->second.watch < 0) Drop(state, it->first);
}

void SetIndexWatches(bool allowed) {
  IndexState& state = Indexes();
  DropAll(state);
  state.watchesAllowed = allowed;
}

}  // namespace dos::host
