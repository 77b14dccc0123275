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

#include "platform/cp437.h"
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
    std::filesystem::path host;
    struct stat st;
    if (HostPath(dir, host).ok() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      ids.push_back({st.st_dev, st.st_ino});
  }
  return ids;
}

bool Holds(const std::vector<Identity>& ids, const struct stat& st) {
  return std::find(ids.begin(), ids.end(), Identity{st.st_dev, st.st_ino}) != ids.end();
}

std::string Fold(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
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
      std::string host = e->d_name;
      if (host == "." || host == "..") continue;
      std::string dosName = DosNameOfHost(host);
      std::string folded = Fold(dosName);
      names.push_back({std::move(host), std::move(dosName), std::move(folded)});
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape at dosName[i] ("|", pairs of upper-case hex digits, "|"): its
// raw bytes and the length of the escape, or 0 when there is none.
std::size_t TakeEscape(const std::string& dosName, std::size_t i, std::string& bytes) {
  if (dosName[i] != '|') return 0;
  const std::size_t close = dosName.find('|', i + 1);
  if (close == std::string::npos || close == i + 1 || (close - i - 1) % 2 != 0) return 0;
  bytes.clear();
  for (std::size_t k = i + 1; k < close; k += 2) {
    const int hi = HexValue(dosName[k]), lo = HexValue(dosName[k + 1]);
    if (hi < 0 || lo < 0) return 0;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return close - i + 1;
}

// The bytes of one UTF-8 character at s[i]: 1 for a byte that starts none.
std::size_t CharLength(const std::string& s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t n = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 1;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

bool Offending(unsigned char b) {
  return b < 32 || b == 127 ||
         std::string_view("\\/:*?\"<>|").find(static_cast<char>(b)) != std::string_view::npos;
}

}  // namespace

std::string DosNameOfHost(const std::string& hostName) {
  std::string out;
  out.reserve(hostName.size());
  for (std::size_t i = 0; i < hostName.size();) {
    const std::size_t n = CharLength(hostName, i);
    const std::string one = hostName.substr(i, n);
    const auto asDos = cp437::FromUtf8(one);
    if (asDos && asDos->size() == 1 && !Offending(static_cast<unsigned char>((*asDos)[0]))) {
      out += *asDos;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += '|';
      for (unsigned char b : one) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      out += '|';
    }
    i += n;
  }
  return out;
}

std::string HostNameOfDos(const std::string& dosName) {
  std::string out;
  std::string bytes;
  for (std::size_t i = 0; i < dosName.size();) {
    if (const std::size_t n = TakeEscape(dosName, i, bytes)) {
      out += bytes;
      i += n;
    } else {
      out += cp437::ToUtf8(dosName.substr(i, 1));
      ++i;
    }
  }
  return out;
}

std::string ShownTreePath(const std::string& dosPath) {
  std::string out;
  std::string bytes;
  for (std::size_t i = 0; i < dosPath.size();) {
    if (const std::size_t n = TakeEscape(dosPath, i, bytes)) {
      out += '\xFE';
      i += n;
    } else {
      out += dosPath[i++];
    }
  }
  return out;
}

DosError WalkTree(const std::string& root, const TreeWalkOptions& options,
                  const std::function<void(const TreeEntry&)>& visit) {
  std::filesystem::path host;
  if (DosError e = HostPath(root, host)) return e;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0)
    return errno == ENOENT ? kPathNotFound : host::FromErrno(errno);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host::FromErrno(errno);
  Walker walker{IdentitiesOf(options.excludedDirs), IdentitiesOf(options.markedDirs), visit, {}};
  if (!walker.Walk(fd, Holds(walker.marked, st))) return kAccessDenied;
  return kOk;
}

DosError LookUpTreeEntry(const std::string& root, const std::string& relative,
                         TreeEntry& entryOut) {
  entryOut = TreeEntry{};
  std::filesystem::path host;
  if (DosError e = HostPath(root, host)) return e;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = relative.find('\\', start);
    const bool last = cut == std::string::npos;
    const std::string name = relative.substr(start, last ? std::string::npos : cut - start);
    if (name.empty() || name == "." || name == "..") return last ? kFileNotFound : kPathNotFound;
    host /= HostNameOfDos(name);
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return last ? kFileNotFound : kPathNotFound;
      return host::FromErrno(errno);
    }
    if (last) {
      entryOut.path = relative;
      Fill(entryOut, st);
      return kOk;
    }
    if (!S_ISDIR(st.st_mode)) return kPathNotFound;  // a link or a file on the way
    start = cut + 1;
  }
}

}  // namespace dos
