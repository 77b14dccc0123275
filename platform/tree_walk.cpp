// The host side of the tree walk: openat and fstatat under one directory
// descriptor per level, never following a symbolic link.
#include "platform/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/dos_host.h"

namespace dos {
namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const Identity&, const Identity&) = default;
};

std::vector<Identity> IdentitiesOf(const std::vector<std::string>& dosDirs) {
  std::vector<Identity> ids;
  for (const std::string& dir : dosDirs) {
    std::filesystem::path hostPath;
    struct stat st;
    if (HostPath(dir, hostPath).ok() && ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      ids.push_back({st.st_dev, st.st_ino});
  }
  return ids;
}

bool Holds(const std::vector<Identity>& ids, const struct stat& st) {
  return std::find(ids.begin(), ids.end(), Identity{st.st_dev, st.st_ino}) != ids.end();
}

// True when the directory (a canonical host path) or one above it is one of
// the excluded ones.
bool WithinExcluded(const std::filesystem::path& dir, const std::vector<Identity>& excluded) {
  if (excluded.empty()) return false;
  for (std::filesystem::path p = dir;; p = p.parent_path()) {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && Holds(excluded, st)) return true;
    if (p == p.parent_path()) return false;
  }
}

TreeKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return TreeKind::kFile;
  if (S_ISDIR(mode)) return TreeKind::kDirectory;
  if (S_ISLNK(mode)) return TreeKind::kLink;
  return TreeKind::kOther;
}

void Fill(TreeEntry& entry, const struct stat& st) {
  entry.kind = KindOf(st.st_mode);
  entry.sizeBytes = entry.kind == TreeKind::kDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
  entry.mtimeSec = st.st_mtim.tv_sec;
  entry.mtimeNsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
}

struct Walker {
  std::vector<Identity> excluded;
  std::vector<Identity> marked;
  const std::function<void(const TreeEntry&)>& visit;
  TreeEntry entry;  // entry.path is the relative path of the directory being walked

  struct Named {
    std::string host;
    std::string dos;
    std::string folded;
  };

  // Lists one open directory (takes over dirFd) and goes into its
  // subdirectories. False when the directory could not be read at all.
  bool Walk(int dirFd, bool isMarked) {
    DIR* d = ::fdopendir(dirFd);
    if (d == nullptr) {
      ::close(dirFd);
      return false;
    }
    std::vector<Named> names;
    while (dirent* e = ::readdir(d)) {
      std::string hostName = e->d_name;
      if (hostName == "." || hostName == "..") continue;
      std::string dosName = host::DosNameOf(hostName);
      std::string folded = host::Fold(dosName);
      names.push_back({std::move(hostName), std::move(dosName), std::move(folded)});
    }
    std::sort(names.begin(), names.end(), [](const Named& a, const Named& b) {
      return a.folded != b.folded ? a.folded < b.folded : a.dos < b.dos;
    });
    const int fd = ::dirfd(d);
    const std::size_t base = entry.path.size();
    for (const Named& n : names) {
      struct stat st;
      if (::fstatat(fd, n.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      if (S_ISDIR(st.st_mode) && Holds(excluded, st)) continue;
      if (base != 0) entry.path += '\\';
      entry.path += n.dos;
      Fill(entry, st);
      entry.inMarkedDir = isMarked;
      visit(entry);
      if (S_ISDIR(st.st_mode)) {
        const int sub =
            ::openat(fd, n.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) Walk(sub, Holds(marked, st));
      }
      entry.path.resize(base);
    }
    ::closedir(d);
    return true;
  }
};

}  // namespace

DosError WalkTree(const std::string& root, const TreeWalkOptions& options,
                  const std::function<void(const TreeEntry&)>& visit) {
  std::filesystem::path hostPath;
  if (DosError e = HostPath(root, hostPath)) return e;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0)
    return errno == ENOENT ? kPathNotFound : host::FromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host::FromErrno(errno);
  Walker walker{IdentitiesOf(options.excludedDirs), IdentitiesOf(options.markedDirs), visit, {}};
  if (WithinExcluded(hostPath, walker.excluded)) {
    ::close(fd);
    return kOk;  // nothing of it is part of the tree
  }
  if (!walker.Walk(fd, Holds(walker.marked, st))) return kAccessDenied;
  return kOk;
}

DosError LookUpTreeEntry(const std::string& root, const std::string& relative,
                         const std::vector<std::string>& excludedDirs, TreeEntry& entryOut) {
  entryOut = TreeEntry{};
  std::filesystem::path hostPath;
  if (DosError e = HostPath(root, hostPath)) return e;
  const std::vector<Identity> excluded = IdentitiesOf(excludedDirs);
  if (WithinExcluded(hostPath, excluded)) return kAccessDenied;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = relative.find('\\', start);
    const bool last = cut == std::string::npos;
    const std::string name = relative.substr(start, last ? std::string::npos : cut - start);
    if (name.empty() || name == "." || name == "..") return last ? kFileNotFound : kPathNotFound;
    const auto hostName = host::HostNameOf(name);
    if (!hostName) return last ? kFileNotFound : kPathNotFound;
    hostPath /= *hostName;
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return last ? kFileNotFound : kPathNotFound;
      return host::FromErrno(errno);
    }
    if (S_ISDIR(st.st_mode) && Holds(excluded, st)) return kAccessDenied;
    if (last) {
      entryOut.path = relative;
      Fill(entryOut, st);
      return kOk;
    }
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;  // a link or a file on the way
    start = cut + 1;
  }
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
