// The host side of resolved folders: what a DOS folder path (a drive and
// the folders below its root) led to on the host, so that a look-up of a
// file in a folder seen before takes no call per folder of its path.
//
// A folder is kept only while nothing that decided its resolution can have
// changed, which the kernel tells through inotify:
//   - A drive's root is the end of its dosdevices entry's resolution. Every
//     directory that resolution looked a name up in (from "/", through the
//     prefix, the entry and each symlink on the way) is watched, and an
//     entry of that name created, deleted or renamed there drops the root
//     and every folder of the drive.
//   - A folder is the entry of its parent that matched its DOS name (the
//     exact spelling, else the first case twin in byte order). The parent
//     is watched, and any entry created, deleted or renamed there whose DOS
//     name folds like the folder's name (or like its exact spelling) drops
//     the folder and every folder below it. A folder reached through a
//     symlink is never kept, nor anything below it.
//   - A watched directory deleted or moved itself, a lost event (the queue
//     overflowed) or a change of the mount table (a file system mounted
//     over a folder changes what its path leads to and sends no event)
//     drops everything.
// The events of a change are queued by the call that makes it, before that
// call returns; the queue and the mount table are polled (one call, without
// waiting) before every look-up that would use the cache (in a reading of
// folders, tree_walk.h, before the first look-up in each folder). The watch on a
// directory goes on before a name is looked up in it, so that nothing
// changed after the look-up goes unheard.
//
// Watches are set only on file systems whose every change is made by this
// host's kernel; a folder anywhere else is resolved each time. Without
// inotify or /proc the cache stays empty and every look-up walks its path.
// Only entries are kept, never their permissions: a folder whose mode
// changed is still the same entry, and the final call on the file (made
// each time, through the whole host path) meets the new permissions as the
// walk would have.
// Memory stays bounded: at most so many folders and watches; past that the
// whole cache is dropped and filled again.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos_host.h"
#include "platform/tree_scan.h"

namespace dos::host {
namespace {

constexpr std::size_t kMaxFolders = 4096;
constexpr std::size_t kMaxWatches = 1024;
// Descriptors of the folders used last (for calls relative to them).
constexpr std::size_t kMaxFolderFds = 16;

// IN_ATTRIB: a look-up relative to a folder's descriptor skips the search
// permission of the directories above it, so a change of their mode (or
// owner) drops what lies below as a rename would.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Folder {
  std::string host;  // canonical host directory
  int fd = -1;       // O_PATH, while among the folders used last
  int parentWatch = -1;
  DirIdentity id{};
  // The folded DOS names whose entries in the parent decide the match.
  std::string folded;
  std::string exactFolded;
};

// What the events of one watched directory may change.
struct Watched {
  std::unordered_set<std::string> folded;     // folded DOS names of kept folders' entries
  std::unordered_set<std::string> chainNames;  // host names a drive's resolution looked up
};

struct Root {
  std::string host;
  DirIdentity id{};
  int fd = -1;
  std::vector<int> chain;  // the watches its resolution depends on
};

struct CacheState {
  // Counts every drop: what was worked out from kept folders at one count
  // holds while the count stays.
  std::uint64_t generation = 1;
  bool allowed = true;
  bool bypassed = false;
  bool tried = false;
  bool forked = false;
  int inotifyFd = -1;
  int mountsFd = -1;
  std::size_t maxFolders = kMaxFolders;
  std::size_t maxWatches = kMaxWatches;
  std::array<std::optional<Root>, 26> roots;
  // By drive letter and the DOS folder names as given, each after a
  // backslash ("C\WINDOWS\SYSTEM").
  std::unordered_map<std::string, Folder> folders;
  std::unordered_map<int, Watched> watches;
  // The watch on each directory watched, by its canonical host path: a
  // directory watched again is not asked about again (a directory moved or
  // deleted drops every watch).
  std::unordered_map<std::string, int> watchOf;
  std::vector<std::string> fdKeys;  // the keys whose folders hold a descriptor, oldest first
  std::size_t maxFds = kMaxFolderFds;
  // What could not be watched: drive roots as last found (by letter), and
  // directories; asked again only after the cache is dropped.
  std::array<std::optional<std::string>, 26> refusedRoots;
  std::unordered_set<std::string> refusedDirs;
  // A reading of folders (FolderReading): the folder it is in, and whether
  // the cache was polled since it came there.
  bool reading = false;
  std::string readingFolder;
  bool readingPolled = false;
};

void MarkForked();

CacheState& State() {
  static CacheState state;
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, MarkForked);
    return true;
  }();
  (void)registered;
  return state;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Folders of a tree (keys that open with kTreeKey) hang on a tree's root
// that its user worked out at one generation: any drop takes them all.
constexpr char kTreeKey = '\x01';

void Bump(CacheState& state) {
  ++state.generation;
  for (auto it = state.folders.begin(); it != state.folders.end();) {
    if (!it->first.empty() && it->first[0] == kTreeKey) {
      if (it->second.fd >= 0) ::close(it->second.fd);
      it = state.folders.erase(it);
    } else {
      ++it;
    }
  }
}

void Forget(CacheState& state) {
  ++state.generation;
  for (auto& root : state.roots)
    if (root) CloseFd(root->fd);
  for (auto& [key, folder] : state.folders) CloseFd(folder.fd);
  state.fdKeys.clear();
  state.roots = {};
  state.folders.clear();
  state.watches.clear();
  state.watchOf.clear();
  state.refusedRoots = {};
  state.refusedDirs.clear();
}

void CloseAll(CacheState& state) {
  Forget(state);
  if (state.inotifyFd >= 0) ::close(state.inotifyFd);
  if (state.mountsFd >= 0) ::close(state.mountsFd);
  state.inotifyFd = -1;
  state.mountsFd = -1;
  state.tried = false;
}

// A child of fork shares the parent's inotify instance: events it read
// would be lost to the parent. It starts afresh at its first look-up.
void MarkForked() {
  State().forked = true;
}

// Drops every folder and root; closing the instance removes every watch at
// once. The next look-up opens a new one.
void DropAll(CacheState& state) {
  CloseAll(state);
}

bool Open(CacheState& state) {
  if (state.bypassed) return false;
  if (state.forked) {
    state.forked = false;
    CloseAll(state);
  }
  if (!state.allowed) return false;
  if (state.inotifyFd >= 0) return true;
  if (state.tried) return false;
  state.tried = true;
  state.inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // A change of the mount table makes this readable as an exception.
  state.mountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (state.inotifyFd < 0 || state.mountsFd < 0) {
    CloseAll(state);
    state.tried = true;
    return false;
  }
  return true;
}

bool HasPrefix(const std::string& key, const std::string& prefix) {
  return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
         key[prefix.size()] == '\\';
}

// Drops the folders with these keys and every folder below them.
void DropFolders(CacheState& state, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  Bump(state);
  for (auto it = state.folders.begin(); it != state.folders.end();) {
    bool below = false;
    for (const std::string& k : keys) {
      if (it->first == k || HasPrefix(it->first, k)) {
        below = true;
        break;
      }
    }
    if (below) CloseFd(it->second.fd);
    it = below ? state.folders.erase(it) : std::next(it);
  }
}

void DropDrive(CacheState& state, std::size_t letter) {
  Bump(state);
  if (state.roots[letter]) CloseFd(state.roots[letter]->fd);
  state.roots[letter].reset();
  DropFolders(state, {std::string(1, static_cast<char>('A' + letter))});
}

// Drops every drive whose root was resolved through the watched directory.
void DropDrivesThrough(CacheState& state, int watch) {
  for (std::size_t l = 0; l < state.roots.size(); ++l) {
    const auto& root = state.roots[l];
    if (root && std::find(root->chain.begin(), root->chain.end(), watch) != root->chain.end())
      DropDrive(state, l);
  }
}

// An entry named `name` of the watched directory was created, deleted or
// renamed.
void EntryChanged(CacheState& state, int watch, const std::string& name) {
  auto it = state.watches.find(watch);
  if (it == state.watches.end()) return;
  const Watched& w = it->second;
  if (w.chainNames.count(name) != 0) {
    DropDrivesThrough(state, watch);
  }
  if (w.folded.empty()) return;
  const std::string folded = Fold(DosNameOf(name));
  if (w.folded.count(folded) == 0) return;
  std::vector<std::string> keys;
  for (const auto& [key, folder] : state.folders) {
    if (folder.parentWatch == watch && (folder.folded == folded || folder.exactFolded == folded))
      keys.push_back(key);
  }
  DropFolders(state, keys);
}

// The watched directory's own mode or owner changed: what was found by
// looking names up in it goes.
void DirectoryModeChanged(CacheState& state, int watch) {
  DropDrivesThrough(state, watch);
  std::vector<std::string> keys;
  for (const auto& [key, folder] : state.folders)
    if (folder.parentWatch == watch) keys.push_back(key);
  DropFolders(state, keys);
}

void ApplyEvents(CacheState& state) {
  TakeInotifyEvents(state.inotifyFd, [&state](const inotify_event& event, std::string_view name) {
    if (event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      DropAll(state);
      return false;  // the instance is closed: what is left of the queue is moot
    }
    if (name.empty()) {
      if (event.mask & IN_ATTRIB) DirectoryModeChanged(state, event.wd);
    } else {
      EntryChanged(state, event.wd, std::string(name));
    }
    return true;
  });
}

// A watch on the directory at `dir`; -1 when none can be had.
int AddWatch(CacheState& state, const std::string& dir) {
  if (const auto it = state.watchOf.find(dir); it != state.watchOf.end()) return it->second;
  if (state.watches.size() >= state.maxWatches) return -1;
  struct statfs fsInfo;
  if (::statfs(dir.c_str(), &fsInfo) != 0 || !WatchSeesEveryChange(fsInfo)) return -1;
  const int watch = ::inotify_add_watch(state.inotifyFd, dir.c_str(), kWatchMask);
  if (watch < 0) return -1;
  state.watches[watch];
  state.watchOf[dir] = watch;
  return watch;
}

std::string Parent(const std::string& canonical) {
  const auto cut = canonical.find_last_of('/');
  return cut == 0 || cut == std::string::npos ? "/" : canonical.substr(0, cut);
}

// Resolves an absolute host path as realpath does, one name at a time, with
// a watch on each directory before a name is looked up in it. Gives the
// canonical path, and the watches with the names looked up in each.
bool WatchedResolution(CacheState& state, const std::string& path, std::string& resolved,
                       std::vector<std::pair<int, std::string>>& looked) {
  if (path.empty() || path[0] != '/') return false;
  std::vector<std::string> todo;  // the names still to take, the next one last
  auto push = [&todo](const std::string& p) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= p.size()) {
      const std::size_t cut = std::min(p.find('/', start), p.size());
      if (cut > start) names.push_back(p.substr(start, cut - start));
      start = cut + 1;
    }
    todo.insert(todo.end(), names.rbegin(), names.rend());
  };
  push(path);
  resolved = "/";
  int hops = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      resolved = Parent(resolved);
      continue;
    }
    const int watch = AddWatch(state, resolved);
    if (watch < 0) return false;
    looked.emplace_back(watch, name);
    const std::string next = JoinHost(resolved, name);
    struct stat st;
    if (!LStat(next, st)) return false;
    if (S_ISLNK(st.st_mode)) {
      if (++hops > 40) return false;
      char target[4096];
      const ssize_t n = ::readlink(next.c_str(), target, sizeof target);
      if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return false;
      const std::string link(target, static_cast<std::size_t>(n));
      if (link[0] == '/') resolved = "/";
      push(link);
      continue;
    }
    if (!todo.empty() && !S_ISDIR(st.st_mode)) return false;
    resolved = next;
  }
  return true;
}

// Keeps a drive's root (`st` its status), hung on the watches its
// resolution looked each name up in.
void KeepRootAs(CacheState& state, char letter, const std::string& root, const struct stat& st,
                const std::vector<std::pair<int, std::string>>& looked) {
  Root kept;
  kept.host = root;
  kept.id = DirIdentity{st.st_dev, st.st_ino};
  for (const auto& [watch, name] : looked) {
    state.watches[watch].chainNames.insert(name);
    kept.chain.push_back(watch);
  }
  state.roots[static_cast<std::size_t>(letter - 'A')] = std::move(kept);
}

}  // namespace

bool FolderCacheReady() {
  CacheState& state = State();
  if (state.bypassed) return false;
  if (state.forked) {
    state.forked = false;
    CloseAll(state);
  }
  if (state.inotifyFd < 0) return false;
  // A drop since closed the instance: the answer of the reading's poll
  // holds while the instance is open.
  if (state.reading && state.readingPolled) return true;
  state.readingPolled = state.reading;
  pollfd fds[2] = {{state.inotifyFd, POLLIN, 0}, {state.mountsFd, POLLPRI, 0}};
  const int ready = ::poll(fds, 2, 0);
  if (ready < 0) {
    DropAll(state);
    return false;
  }
  if (ready == 0) return true;
  if (fds[1].revents != 0) {
    DropAll(state);  // a file system mounted or unmounted somewhere
    return false;
  }
  ApplyEvents(state);
  return state.inotifyFd >= 0;
}

void BeginFolderReading() {
  CacheState& state = State();
  state.reading = true;
  state.readingFolder.clear();
  state.readingPolled = false;
}

void FolderReadingIn(const std::string& folder) {
  CacheState& state = State();
  if (!state.reading || state.readingFolder == folder) return;
  state.readingFolder = folder;
  state.readingPolled = false;
}

void EndFolderReading() {
  CacheState& state = State();
  state.reading = false;
  state.readingPolled = false;
}

const std::string* CachedRoot(char letter) {
  CacheState& state = State();
  if (state.bypassed) return nullptr;
  const auto& root = state.roots[static_cast<std::size_t>(letter - 'A')];
  return root ? &root->host : nullptr;
}

void KeepRoot(char letter, const std::string& entry, const std::string& root) {
  CacheState& state = State();
  if (!Open(state)) return;
  auto& refused = state.refusedRoots[static_cast<std::size_t>(letter - 'A')];
  if (refused && *refused == root) return;
  std::string resolved;
  std::vector<std::pair<int, std::string>> looked;
  if (!WatchedResolution(state, entry, resolved, looked) || resolved != root) {
    refused = root;
    return;
  }
  struct stat st;
  if (!Stat(root, st)) return;
  KeepRootAs(state, letter, root, st, looked);
}

void KeepUnmappedRoot(char letter, const std::string& entry, const std::string& root) {
  CacheState& state = State();
  if (!Open(state)) return;
  auto& refused = state.refusedRoots[static_cast<std::size_t>(letter - 'A')];
  if (refused && *refused == root) return;
  // The entry's directory resolved and watched for an entry of that name.
  const auto cut = entry.find_last_of('/');
  std::string dir, resolved;
  std::vector<std::pair<int, std::string>> looked;
  struct stat st;
  int watch = -1;
  if (cut == std::string::npos || cut == 0 ||
      !WatchedResolution(state, entry.substr(0, cut), resolved, looked) ||
      (watch = AddWatch(state, resolved)) < 0 || !LStat(resolved, st) || !S_ISDIR(st.st_mode) ||
      LStat(JoinHost(resolved, entry.substr(cut + 1)), st) || !Stat(root, st)) {
    refused = root;
    return;
  }
  looked.emplace_back(watch, entry.substr(cut + 1));
  KeepRootAs(state, letter, root, st, looked);
}

const std::string* CachedFolder(const std::string& key) {
  const CacheState& state = State();
  if (state.bypassed) return nullptr;
  auto it = state.folders.find(key);
  return it == state.folders.end() ? nullptr : &it->second.host;
}

int KeptFolderFd(const std::string& key) {
  CacheState& state = State();
  if (state.bypassed) return -1;
  int* fd = nullptr;
  const std::string* host = nullptr;
  if (key.size() == 1) {
    auto& root = state.roots[static_cast<std::size_t>(key[0] - 'A')];
    if (!root) return -1;
    fd = &root->fd;
    host = &root->host;
  } else {
    auto it = state.folders.find(key);
    if (it == state.folders.end()) return -1;
    fd = &it->second.fd;
    host = &it->second.host;
  }
  if (*fd >= 0) return *fd;
  if (state.maxFds == 0) return -1;
  if (state.fdKeys.size() >= state.maxFds) {
    // The folder used longest ago gives its descriptor up.
    const std::string oldest = state.fdKeys.front();
    state.fdKeys.erase(state.fdKeys.begin());
    if (oldest.size() == 1) {
      auto& root = state.roots[static_cast<std::size_t>(oldest[0] - 'A')];
      if (root) CloseFd(root->fd);
    } else if (auto it = state.folders.find(oldest); it != state.folders.end()) {
      CloseFd(it->second.fd);
    }
  }
  *fd = ::open(host->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (*fd >= 0) state.fdKeys.push_back(key);
  return *fd;
}

int WatchForFolder(const std::string& parent, const std::string& dosName) {
  CacheState& state = State();
  if (state.bypassed) return -1;
  if (!Open(state)) return -1;
  if (state.folders.size() >= state.maxFolders || state.watches.size() >= state.maxWatches) {
    // Full: everything goes, and the next look-up starts again from the
    // drive's root.
    DropAll(state);
    return -1;
  }
  if (state.refusedDirs.count(parent) != 0) return -1;
  const auto exact = HostNameOf(dosName);
  if (!exact) return -1;
  const int watch = AddWatch(state, parent);
  if (watch < 0) {
    // Not to be watched (another kind of file system, or no watch left):
    // its folders are resolved each time without asking again.
    if (state.refusedDirs.size() < state.maxFolders) state.refusedDirs.insert(parent);
    return -1;
  }
  Watched& w = state.watches[watch];
  w.folded.insert(Fold(dosName));
  w.folded.insert(Fold(DosNameOf(*exact)));
  return watch;
}

void KeepFolder(const std::string& key, const std::string& host, int parentWatch,
                const std::string& dosName, const DirIdentity& id) {
  CacheState& state = State();
  if (parentWatch < 0 || state.inotifyFd < 0) return;
  const auto exact = HostNameOf(dosName);
  if (!exact) return;
  state.folders[key] =
      Folder{host, -1, parentWatch, id, Fold(dosName), Fold(DosNameOf(*exact))};
}

std::optional<DirIdentity> KeptIdentity(const std::string& key) {
  const CacheState& state = State();
  if (state.bypassed) return std::nullopt;
  if (key.size() == 1) {
    const auto& root = state.roots[static_cast<std::size_t>(key[0] - 'A')];
    if (!root) return std::nullopt;
    return root->id;
  }
  auto it = state.folders.find(key);
  if (it == state.folders.end()) return std::nullopt;
  return it->second.id;
}

std::uint64_t FolderCacheGeneration() {
  return State().generation;
}

void DropFolderCache() {
  CacheState& state = State();
  CloseAll(state);
}

void SetFolderCache(bool allowed) {
  CacheState& state = State();
  CloseAll(state);
  state.allowed = allowed;
}

void BypassFolderCache(bool bypassed) {
  State().bypassed = bypassed;
}

void SetFolderCacheBudget(std::size_t folders, std::size_t watches) {
  CacheState& state = State();
  CloseAll(state);
  state.maxFolders = folders == 0 ? kMaxFolders : folders;
  state.maxWatches = watches == 0 ? kMaxWatches : watches;
}

FolderCacheFootprint FolderCacheSoFar() {
  FolderCacheReady();
  const CacheState& state = State();
  FolderCacheFootprint out;
  out.folders = state.folders.size();
  out.watches = state.watches.size();
  for (const auto& r : state.roots) out.roots += r ? 1 : 0;
  return out;
}

}  // namespace dos::host
