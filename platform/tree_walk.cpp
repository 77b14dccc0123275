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
  if (!scan(fd, Holds(marked, st), excluded, marked)) return kAccessDenied;
  return kOk;
}

}  // namespace

DosError WalkTree(const std::string& root, const TreeWalkOptions& options,
                  const std::function<void(const TreeEntry&)>& visit) {
  return WalkFrom(root, options,
                  [&](int fd, bool rootMarked, const std::vector<host::DirIdentity>& excluded,
                      const std::vector<host::DirIdentity>& marked) {
                    return host::ScanTree(fd, rootMarked, excluded, marked, host::TreeWalkThreads(), visit);
                  });
}

DosError WalkTreeText(const std::string& root, const TreeWalkOptions& options,
                      const TreeWalkText& text) {
  return WalkFrom(root, options,
                  [&](int fd, bool rootMarked, const std::vector<host::DirIdentity>& excluded,
                      const std::vector<host::DirIdentity>& marked) {
                    return host::ScanTreeText(fd, rootMarked, excluded, marked, host::TreeWalkThreads(),
                                              text);
                  });
}

int TreeWalkThreadCount() { return host::TreeWalkThreads(); }

DosError LookUpTreeEntry(const std::string& root, const std::string& relative,
                         const std::vector<std::string>& excludedDirs, TreeEntry& entryOut) {
  entryOut = TreeEntry{};
  std::filesystem::path hostPath;
  if (DosError e = HostPath(root, hostPath)) return e;
  const std::vector<host::DirIdentity> excluded = IdentitiesOf(excludedDirs);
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
