// The host side of the tree walk: the look-up of one entry, and the walk
// itself (its engine is in tree_scan.cpp).
#include "platform/tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/dos_host.h"
#include "platform/tree_scan.h"

namespace dos {
namespace {

std::vector<host::DirIdentity> IdentitiesOf(const std::vector<std::string>& dosDirs) {
  std::vector<host::DirIdentity> ids;
  for (const std::string& dir : dosDirs) {
    std::filesystem::path hostPath;
    struct stat st;
    if (HostPath(dir, hostPath).ok() && ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      ids.push_back({st.st_dev, st.st_ino});
  }
  return ids;
}

bool Holds(const std::vector<host::DirIdentity>& ids, const struct stat& st) {
  return std::find(ids.begin(), ids.end(), host::DirIdentity{st.st_dev, st.st_ino}) != ids.end();
}

// True when the directory (a canonical host path) or one above it is one of
// the excluded ones.
bool WithinExcluded(const std::filesystem::path& dir, const std::vector<host::DirIdentity>& excluded) {
  if (excluded.empty()) return false;
  for (std::filesystem::path p = dir;; p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && Holds(excluded, st)) return true;
    if (p == p.parent_path()) return false;
  }
}

void Fill(TreeEntry& entry, const struct stat& st) {
  entry.kind = host::TreeKindOf(st.st_mode);
  entry.sizeBytes = entry.kind == TreeKind::kDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
  entry.mtimeSec = st.st_mtim.tv_sec;
  entry.mtimeNsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
}

}  // namespace

namespace {

// Opens the tree's root and runs the scan on it (scan takes the descriptor
// over): the errors of resolving and reading the root.
template <typename Scan>
DosError WalkFrom(const std::string& root, const TreeWalkOptions& options, const Scan& scan) {
  std::filesystem::path hostPath;
  if (DosError e = HostPath(root, hostPath)) return e;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0)
    return errno == ENOENT ? kPathNotFound : host::FromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host::FromErrno(errno);
  const std::vector<host::DirIdentity> excluded = IdentitiesOf(options.excludedDirs);
  if (WithinExcluded(hostPath, excluded)) {
    ::close(fd);
    return kOk;  // nothing of it is part of the tree
  }
  const std::vector<host::DirIdentity> marked = IdentitiesOf(options.markedDirs);
  const host::EnterFromRoot* enter = options.shallow ? &options.enterFolder : nullptr;
  if (!scan(fd, Holds(marked, st), excluded, marked, enter)) return kAccessDenied;
  return kOk;
}

}  // namespace

DosError WalkTree(const std::string& root, const TreeWalkOptions& options,
                  const std::function<void(const TreeEntry&)>& visit) {
  return WalkFrom(root, options,
                  [&](int fd, bool rootMarked, const std::vector<host::DirIdentity>& excluded,
                      const std::vector<host::DirIdentity>& marked, const host::EnterFromRoot* enter) {
                    return host::ScanTree(fd, rootMarked, excluded, marked, host::TreeWalkThreads(), visit,
                                          host::kMaxHeldTreeEntries, enter);
                  });
}

DosError WalkTreeText(const std::string& root, const TreeWalkOptions& options,
                      const TreeWalkText& text) {
  return WalkFrom(root, options,
                  [&](int fd, bool rootMarked, const std::vector<host::DirIdentity>& excluded,
                      const std::vector<host::DirIdentity>& marked, const host::EnterFromRoot* enter) {
                    return host::ScanTreeText(fd, rootMarked, excluded, marked, host::TreeWalkThreads(),
                                              text, host::kMaxHeldTreeTextEntries, enter);
                  });
}

int TreeWalkThreadCount() { return host::TreeWalkThreads(); }

namespace {

// What the look-ups of one tree share: the root's host path, the
// identities of the excluded directories and whether the root lies within
// one of them. Taken as it was worked out while the root and every excluded
// directory are kept folders of the folder cache and nothing was dropped
// from it since (so that nothing on which the answer rests has changed).
struct TreeContext {
  std::string root;
  std::vector<std::string> excludedDirs;
  DosError error;
  std::filesystem::path hostPath;
  std::vector<host::DirIdentity> excluded;
  bool within = false;
  bool kept = false;
  std::uint64_t generation = 0;
  std::uint64_t serial = 0;  // new each time it is worked out
};

// The key of a DOS directory in the folder cache, when the whole of it is
// kept now, and its host directory.
std::optional<std::string> KeptDirectory(const std::string& dosDir, std::string& hostOut) {
  host::ParsedPath parsed;
  if (host::Parse(dosDir, parsed, false)) return std::nullopt;
  std::string root;
  bool whole = false;
  if (host::ResolveFolder(parsed.drive, parsed.parts, parsed.parts.size(), root, hostOut, nullptr,
                          &whole) ||
      !whole)
    return std::nullopt;
  std::string key(1, parsed.drive);
  for (const std::string& part : parsed.parts) key += "\\" + part;
  return key;
}

const TreeContext& ContextOf(const std::string& root, const std::vector<std::string>& excludedDirs) {
  thread_local TreeContext kept, unkept;
  const bool ready = host::FolderCacheReady();
  const std::uint64_t generation = host::FolderCacheGeneration();
  if (ready && kept.kept && kept.generation == generation && kept.root == root &&
      kept.excludedDirs == excludedDirs)
    return kept;
  // Without the cache (or with nothing kept) the answer is worked out each
  // time, and what was kept stays for the next look-up through the cache.
  TreeContext& context = ready ? kept : unkept;
  context = TreeContext{};
  context.root = root;
  context.excludedDirs = excludedDirs;
  // From the kept folders when the root and every excluded directory are
  // kept: a kept folder is a directory reached without a symlink, so its
  // host path is the one HostPath gives and its identity the one stat gives.
  std::string rootHost, host;
  bool whole = ready && KeptDirectory(root, rootHost).has_value();
  std::vector<host::DirIdentity> keptIds;
  for (const std::string& dir : excludedDirs) {
    if (!whole) break;
    const auto key = KeptDirectory(dir, host);
    const auto id = key ? host::KeptIdentity(*key) : std::nullopt;
    if (id) keptIds.push_back(*id);
    whole = id.has_value();
  }
  if (whole) {
    context.hostPath = rootHost;
    context.excluded = std::move(keptIds);
  } else {
    context.error = HostPath(root, context.hostPath);
    if (context.error) return context;
    context.excluded = IdentitiesOf(excludedDirs);
  }
  context.within = WithinExcluded(context.hostPath, context.excluded);
  // Nothing dropped meanwhile.
  context.kept = whole && host::FolderCacheGeneration() == generation;
  context.generation = generation;
  static std::uint64_t serials = 0;
  context.serial = ++serials;
  return context;
}

DosError StatError(bool last) {
  if (errno == ENOENT || errno == ENOTDIR) return last ? kFileNotFound : kPathNotFound;
  return host::FromErrno(errno);
}

}  // namespace

DosError LookUpTreeEntry(const std::string& root, const std::string& relative,
                         const std::vector<std::string>& excludedDirs, TreeEntry& entryOut,
                         std::string* hostOut) {
  entryOut = TreeEntry{};
  if (hostOut != nullptr) hostOut->clear();
  const TreeContext& context = ContextOf(root, excludedDirs);
  if (context.error) return context.error;
  if (context.within) return kAccessDenied;
  const std::vector<host::DirIdentity>& excluded = context.excluded;
  // The folders of the path are kept too (under keys of the tree's own,
  // which any drop clears), and the entry is looked at relative to the last.
  const bool keeping = context.kept;
  std::string key;
  if (keeping) key = std::string(1, '\x01') + context.hostPath.native();
  std::string current = context.hostPath.native();
  int currentFd = -1;
  std::size_t start = 0;
  // The folder of the last look-up, when every folder on its way was kept
  // then: a look-up of an entry beside it, in the same context and with
  // nothing dropped since, starts there (what was checked on the way holds).
  struct LastFolder {
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    std::string relative;  // the folder's path below the root
    std::string key;
    std::string host;
  };
  thread_local LastFolder lastFolder;
  const std::size_t folderEnd = relative.rfind('\\');
  bool allKept = keeping;
  bool fromLast = false;
  if (keeping && folderEnd != std::string::npos && lastFolder.serial == context.serial &&
      lastFolder.generation == host::FolderCacheGeneration() &&
      lastFolder.relative.size() == folderEnd && relative.compare(0, folderEnd, lastFolder.relative) == 0) {
    key = lastFolder.key;
    current = lastFolder.host;
    currentFd = host::KeptFolderFd(key);
    start = folderEnd + 1;
    fromLast = true;
  }
  for (;;) {
    const std::size_t cut = relative.find('\\', start);
    const bool last = cut == std::string::npos;
    const std::string name = relative.substr(start, last ? std::string::npos : cut - start);
    if (name.empty() || name == "." || name == "..") return last ? kFileNotFound : kPathNotFound;
    const auto hostName = host::HostNameOf(name);
    if (!hostName) return last ? kFileNotFound : kPathNotFound;
    if (!last && keeping) {
      key += '\\';
      key += name;
      if (const std::string* kept = host::CachedFolder(key)) {
        const auto id = host::KeptIdentity(key);
        if (id && std::find(excluded.begin(), excluded.end(), *id) != excluded.end())
          return kAccessDenied;
        current = *kept;
        currentFd = host::KeptFolderFd(key);
        start = cut + 1;
        continue;
      }
    }
    const std::uint64_t generation = host::FolderCacheGeneration();
    const int watch = !last && keeping ? host::WatchForFolder(current, name) : -1;
    // A full cache is dropped by the watch's call, the kept descriptor with it.
    if (host::FolderCacheGeneration() != generation) currentFd = -1;
    const std::string next = host::JoinHost(current, *hostName);
    struct stat st;
    const bool there = currentFd >= 0
                           ? ::fstatat(currentFd, hostName->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                           : ::lstat(next.c_str(), &st) == 0;
    if (!there) return StatError(last);
    if (S_ISDIR(st.st_mode) && Holds(excluded, st)) return kAccessDenied;
    if (last) {
      if (allKept && !fromLast && folderEnd != std::string::npos) {
        lastFolder.serial = context.serial;
        lastFolder.generation = host::FolderCacheGeneration();
        lastFolder.relative.assign(relative, 0, folderEnd);
        lastFolder.key = key;
        lastFolder.host = current;
      }
      entryOut.path = relative;
      Fill(entryOut, st);
      // A root and folders worked out from kept folders are canonical, as
      // a DOS look-up's folders are (none is reached through a link).
      if (hostOut != nullptr && keeping) *hostOut = next;
      return kOk;
    }
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;  // a link or a file on the way
    if (watch >= 0) host::KeepFolder(key, next, watch, name, host::DirIdentity{st.st_dev, st.st_ino});
    allKept = allKept && watch >= 0 && host::CachedFolder(key) != nullptr;
    current = next;
    currentFd = -1;
    start = cut + 1;
  }
}

// ---- Entries held for a removal ----

struct HeldEntry::Folder {
  int fd = -1;
  std::string hostPath;  // where it was when it was opened: for the name index only
  host::DirIdentity id{};
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
};

HeldEntry::HeldEntry() = default;
HeldEntry::~HeldEntry() = default;
HeldEntry::HeldEntry(const HeldEntry&) = default;
HeldEntry& HeldEntry::operator=(const HeldEntry&) = default;
HeldEntry::HeldEntry(HeldEntry&&) noexcept = default;
HeldEntry& HeldEntry::operator=(HeldEntry&&) noexcept = default;

bool HeldEntry::IsHeld() const { return folder_ != nullptr; }

bool HeldEntry::SameFolder(const HeldEntry& other) const {
  return folder_ && other.folder_ && folder_->id == other.folder_->id;
}

void HeldEntry::ShareFolder(const HeldEntry& other) {
  if (SameFolder(other)) folder_ = other.folder_;
}

namespace {

// The held entry's name as it stands in its folder now: 2 when gone, 5
// when it stands for another entry.
DosError StillThere(int folderFd, const std::string& name, std::uint64_t device,
                    std::uint64_t inode, struct stat& st) {
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kFileNotFound : host::FromErrno(errno);
  if (static_cast<std::uint64_t>(st.st_dev) != device ||
      static_cast<std::uint64_t>(st.st_ino) != inode)
    return kAccessDenied;
  return kOk;
}

// Opens the folder a held entry lies in: a directory, never a link.
int OpenFolderAt(int at, const char* name) {
  return ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

DosError HeldEntry::OpenForReading(File& out) const {
  if (out.IsOpen()) out.Close();
  if (!folder_) return kInvalidHandle;
  struct stat st;
  if (DosError e = StillThere(folder_->fd, name_, device_, inode_, st)) return e;
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  const int fd =
      ::openat(folder_->fd, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kFileNotFound : host::FromErrno(errno);
  // The name may have been given to another entry between the two looks.
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      static_cast<std::uint64_t>(opened.st_dev) != device_ ||
      static_cast<std::uint64_t>(opened.st_ino) != inode_) {
    ::close(fd);
    return kAccessDenied;
  }
  // O_NONBLOCK kept an open of a pipe put in its place from waiting for a
  // writer; it has no effect on the reads of a regular file, and stays.
  out.fd_ = fd;
  out.written_ = false;
  return kOk;
}

DosError HeldEntry::Remove() const {
  if (!folder_) return kInvalidHandle;
  struct stat st;
  if (DosError e = StillThere(folder_->fd, name_, device_, inode_, st)) return e;
  const bool directory = S_ISDIR(st.st_mode);
  if (S_ISREG(st.st_mode) && host::IsReadOnly(st.st_mode)) return kAccessDenied;
  if (::unlinkat(folder_->fd, name_.c_str(), directory ? AT_REMOVEDIR : 0) != 0)
    return errno == ENOTEMPTY || errno == EEXIST ? kAccessDenied : host::FromErrno(errno);
  host::NoteOwnChange(folder_->hostPath);
  return kOk;
}

namespace {

bool PlainLinkByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '|'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

DosError HeldEntry::LinkText(std::string& out) const {
  out.clear();
  if (!folder_) return kInvalidHandle;
  struct stat st;
  if (DosError e = StillThere(folder_->fd, name_, device_, inode_, st)) return e;
  if (!S_ISLNK(st.st_mode)) return kAccessDenied;
  std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
  const ssize_t got = ::readlinkat(folder_->fd, name_.c_str(), target.data(), target.size());
  if (got < 0) return host::FromErrno(errno);
  if (static_cast<std::size_t>(got) >= target.size()) return kAccessDenied;  // changed meanwhile
  target.resize(static_cast<std::size_t>(got));
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : target) {
    const auto b = static_cast<unsigned char>(c);
    if (PlainLinkByte(b)) {
      out += c;
    } else {
      out += '|';
      out += kHex[b >> 4];
      out += kHex[b & 15];
      out += '|';
    }
  }
  return kOk;
}

DosError MakeLink(const std::string& path, const std::string& text) {
  std::string target;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (text[i] == '|') {
      if (i + 3 >= text.size() || text[i + 3] != '|') return kFileNotFound;
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0 || (high == 0 && low == 0)) return kFileNotFound;
      target += static_cast<char>(high * 16 + low);
      i += 3;
    } else if (PlainLinkByte(b)) {
      target += text[i];
    } else {
      return kFileNotFound;
    }
  }
  if (target.empty()) return kFileNotFound;
  std::filesystem::path hostPath;
  if (DosError e = HostPath(path, hostPath)) return e;
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) == 0) return kAccessDenied;
  if (::symlink(target.c_str(), hostPath.c_str()) != 0)
    return errno == EEXIST ? kAccessDenied : host::FromErrno(errno);
  host::NoteOwnChange(hostPath.parent_path());
  return kOk;
}

namespace {

// Takes the entry `name` of the open folder into out (the folder given over).
DosError HoldIn(std::shared_ptr<HeldEntry::Folder>& folder, const std::string& name,
                const struct stat& st, std::shared_ptr<HeldEntry::Folder>& folderOut,
                std::string& nameOut, TreeKind& kind, std::uint64_t& size, std::uint64_t& device,
                std::uint64_t& inode) {
  folderOut = std::move(folder);
  nameOut = name;
  kind = host::TreeKindOf(st.st_mode);
  size = kind == TreeKind::kDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
  device = static_cast<std::uint64_t>(st.st_dev);
  inode = static_cast<std::uint64_t>(st.st_ino);
  return kOk;
}

}  // namespace

DosError HoldTreeEntry(const std::string& root, const std::string& relative,
                       const std::vector<std::string>& excludedDirs, HeldEntry& out,
                       TreeEntry* entryOut) {
  out = HeldEntry{};
  if (entryOut != nullptr) *entryOut = TreeEntry{};
  const TreeContext& context = ContextOf(root, excludedDirs);
  if (context.error) return context.error;
  if (context.within) return kAccessDenied;
  const std::vector<host::DirIdentity> excluded = context.excluded;
  // The entries of one folder are held one after the other: the folder a
  // hold before opened serves again while someone holds it still and the
  // folder cache keeps that very directory (by its identity) for its path
  // now, which it does only while nothing on the way changed (the tree's
  // folders, under the keys LookUpTreeEntry gives them, go at every drop).
  thread_local struct {
    std::string key;
    std::vector<std::string> excludedDirs;
    std::weak_ptr<HeldEntry::Folder> folder;
  } recent;
  const std::size_t lastCut = relative.rfind('\\');
  std::string key;
  if (context.kept && lastCut != std::string::npos) {
    key.reserve(1 + context.hostPath.native().size() + 1 + lastCut);
    key += '\x01';
    key += context.hostPath.native();
    key += '\\';
    key.append(relative, 0, lastCut);
  }
  std::shared_ptr<HeldEntry::Folder> folder;
  std::size_t start = 0;
  struct stat st;
  // The key of each folder on the way, as LookUpTreeEntry keeps it.
  const bool keeping = context.kept;
  std::string wayKey;
  if (keeping) wayKey = std::string(1, '\x01') + context.hostPath.native();
  if (!key.empty() && key == recent.key && excludedDirs == recent.excludedDirs) {
    if (auto held = recent.folder.lock()) {
      const auto id = host::KeptIdentity(key);
      if (id && *id == held->id) {
        folder = std::move(held);
        start = lastCut + 1;
        wayKey = key;
      }
    }
  }
  if (!folder) {
    folder = std::make_shared<HeldEntry::Folder>();
    folder->hostPath = context.hostPath.native();
    folder->fd = ::open(folder->hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder->fd < 0) return errno == ENOENT ? kPathNotFound : host::FromErrno(errno);
    if (::fstat(folder->fd, &st) != 0) return host::FromErrno(errno);
    folder->id = host::DirIdentity{st.st_dev, st.st_ino};
  }
  for (;;) {
    const std::size_t cut = relative.find('\\', start);
    const bool last = cut == std::string::npos;
    const std::string name = relative.substr(start, last ? std::string::npos : cut - start);
    if (name.empty() || name == "." || name == "..") return last ? kFileNotFound : kPathNotFound;
    const auto hostName = host::HostNameOf(name);
    if (!hostName) return last ? kFileNotFound : kPathNotFound;
    // A folder not kept yet is watched before it is looked at, so that
    // nothing done to it after the look goes unseen.
    int watch = -1;
    if (!last && keeping) {
      wayKey += '\\';
      wayKey += name;
      if (host::CachedFolder(wayKey) == nullptr) watch = host::WatchForFolder(folder->hostPath, name);
    }
    if (::fstatat(folder->fd, hostName->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return StatError(last);
    if (S_ISDIR(st.st_mode) && Holds(excluded, st)) return kAccessDenied;
    if (last) {
      if (!key.empty()) {
        if (key != recent.key) recent.key = key;
        if (excludedDirs != recent.excludedDirs) recent.excludedDirs = excludedDirs;
        recent.folder = folder;
      }
      if (entryOut != nullptr) {
        entryOut->path = relative;
        Fill(*entryOut, st);
      }
      return HoldIn(folder, *hostName, st, out.folder_, out.name_, out.kind_, out.size_,
                    out.device_, out.inode_);
    }
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;  // a link or a file on the way
    auto next = std::make_shared<HeldEntry::Folder>();
    next->fd = OpenFolderAt(folder->fd, hostName->c_str());
    if (next->fd < 0) return StatError(false);
    struct stat opened;
    // The folder opened must be the one looked at: a link put in its place
    // meanwhile is refused by O_NOFOLLOW, another folder by its identity.
    if (::fstat(next->fd, &opened) != 0 || !S_ISDIR(opened.st_mode) ||
        opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
      return kPathNotFound;
    next->id = host::DirIdentity{opened.st_dev, opened.st_ino};
    next->hostPath = host::JoinHost(folder->hostPath, *hostName);
    if (watch >= 0) host::KeepFolder(wayKey, next->hostPath, watch, name, next->id);
    folder = std::move(next);
    start = cut + 1;
  }
}

DosError HoldEntry(const std::string& path, HeldEntry& out) {
  out = HeldEntry{};
  // The folder as every path resolves it; the entry by its name in it, as
  // it stands (a link leading off the drive is a link all the same).
  const std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut + 1 == path.size()) return kFileNotFound;
  std::string dosFolder = path.substr(0, cut);
  if (dosFolder.size() == 2 && dosFolder[1] == ':') dosFolder += '\\';
  std::filesystem::path folderHost;
  if (DosError e = HostPath(dosFolder, folderHost)) return e;
  const auto exact = host::HostNameOf(path.substr(cut + 1));
  if (!exact) return kFileNotFound;
  auto folder = std::make_shared<HeldEntry::Folder>();
  folder->hostPath = folderHost.native();
  folder->fd = ::open(folder->hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder->fd < 0) return errno == ENOENT ? kPathNotFound : host::FromErrno(errno);
  struct stat st;
  if (::fstat(folder->fd, &st) != 0) return host::FromErrno(errno);
  folder->id = host::DirIdentity{st.st_dev, st.st_ino};
  std::string name = *exact;
  if (::fstatat(folder->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Not so spelt: the name the folder holds, matched without case.
    DosError error;
    const auto matched = host::IndexedMatch(folderHost, host::Fold(path.substr(cut + 1)), error);
    if (error) return error;
    if (!matched) return kFileNotFound;
    name = *matched;
    if (::fstatat(folder->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return StatError(true);
  }
  return HoldIn(folder, name, st, out.folder_, out.name_, out.kind_, out.size_, out.device_,
                out.inode_);
}

FolderReading::FolderReading() { host::BeginFolderReading(); }
FolderReading::~FolderReading() { host::EndFolderReading(); }
void FolderReading::In(const std::string& folder) { host::FolderReadingIn(folder); }

DosError LookAtEntry(const std::string& path, EntryLook& out) {
  out = EntryLook{};
  host::EntryStat found;
  if (DosError e = host::ResolveHost(path, out.host, nullptr, &found, true)) return e;
  // The look-up's own lstat of the entry, when it took one.
  struct stat st;
  if (found.taken) {
    st = found.own;
  } else if (!host::LStat(out.host, st)) {
    return StatError(true);
  }
  const auto cut = path.find_last_of("\\/:");
  out.entry.name = cut == std::string::npos ? path : path.substr(cut + 1);
  out.kind = host::TreeKindOf(st.st_mode);
  out.entry.attr = out.kind == TreeKind::kDirectory ? kAttrDirectory : kAttrArchive;
  if (out.kind != TreeKind::kDirectory) out.entry.size = static_cast<std::uint64_t>(st.st_size);
  return kOk;
}

DosError TreeRootLink(const std::string& root, std::string& targetOut) {
  targetOut.clear();
  host::ParsedPath parsed;
  if (DosError e = host::Parse(root, parsed, false)) return e;
  if (parsed.parts.empty()) return kOk;  // a drive's root is never a link
  std::string driveRoot, dir;
  if (DosError e =
          host::ResolveFolder(parsed.drive, parsed.parts, parsed.parts.size() - 1, driveRoot, dir))
    return e;
  const std::string& last = parsed.parts.back();
  const auto exact = host::HostNameOf(last);
  if (!exact) return kPathNotFound;
  std::string entry = host::JoinHost(dir, *exact);
  struct stat st;
  if (!host::LStat(entry, st)) {
    DosError error;
    const auto matched = host::IndexedMatch(dir, host::Fold(last), error);
    if (error) return error;
    if (!matched) return kPathNotFound;
    entry = host::JoinHost(dir, *matched);
    if (!host::LStat(entry, st)) return kPathNotFound;
  }
  if (!S_ISLNK(st.st_mode)) return kOk;
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(entry, ec);
  if (ec || !std::filesystem::is_directory(target, ec)) return kPathNotFound;
  const auto dosPath = DosPathOf(target);
  if (!dosPath) return kPathNotFound;
  targetOut = *dosPath;
  return kOk;
}

bool DirectoryWithin(const std::string& dir, const std::string& outer) {
  std::filesystem::path hostPath;
  if (HostPath(dir, hostPath)) return false;
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(hostPath, ec);
  if (ec) return false;
  return WithinExcluded(canonical, IdentitiesOf({outer}));
}

}  // namespace dos
