// The host side of DOS attributes: the byte in user.DOSATTRIB as Wine keeps
// it, read-only as the write permission, and the emulated archive bit.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace dos {
namespace fs = std::filesystem;

namespace host {
namespace {

// Every xattr call names the entry itself (the l- calls): an attribute is
// never read or written through a symlink, even one that replaced the entry
// a moment ago.
std::optional<std::string> GetXattr(const char* p, const char* name) {
  char value[256];
  ssize_t n = ::lgetxattr(p, name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// getxattrat (Linux 6.13): the same read, relative to the entry's folder,
// which spares the kernel the walk of the whole path. The number is the
// same on every architecture that has it.
constexpr long kGetXattrAt = 464;
bool gXattrAtMissing = false;

struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

// The xattr of the entry p, relative to its folder when the look-up gave a
// descriptor of it. Any answer but a value or "none" is asked again by path,
// so that the answer is the path's.
std::optional<std::string> GetXattr(const char* p, const EntryStat* found, const char* name) {
  if (found == nullptr || found->dirFd < 0 || gXattrAtMissing) return GetXattr(p, name);
  char value[256];
  XattrArgs args{reinterpret_cast<std::uintptr_t>(value), sizeof value, 0};
  const long n = ::syscall(kGetXattrAt, found->dirFd, found->name.c_str(), AT_SYMLINK_NOFOLLOW,
                           name, &args, sizeof args);
  if (n >= 0) return std::string(value, static_cast<std::size_t>(n));
  if (errno == ENODATA) return std::nullopt;
  if (errno == ENOSYS) gXattrAtMissing = true;
  return GetXattr(p, name);
}

// The byte Wine keeps: "0x" and hex digits (a Samba value may carry more
// after them).
std::optional<std::uint8_t> ParseDosAttrib(const std::string& text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  unsigned value = 0;
  std::size_t i = 2;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    char c = text[i];
    unsigned digit = std::isdigit(static_cast<unsigned char>(c)) ? unsigned(c - '0')
                                                                 : unsigned(Lower(c) - 'a' + 10);
    value = (value * 16 + digit) & 0xFFFFu;
  }
  if (i == 2) return std::nullopt;
  return static_cast<std::uint8_t>(value & 0xFF);
}

std::string ArchiveRecord(const struct stat& st) {
  char text[96];
  std::snprintf(text, sizeof text, "%lld.%09ld %llu %llu",
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_ino));
  return text;
}

DosError XattrError(int err) {
  // No user xattrs on this file system, or not allowed: DOS says access denied.
  if (err == EROFS) return kWriteProtected;
  if (err == EIO) return kGeneralFailure;
  if (err == ENOSPC || err == EDQUOT) return kDiskWriteFault;
  return kAccessDenied;
}

// The stat of a resolved entry (own) and of what it leads to (target);
// errno is set when false. The look-up's own lstat of the entry, when it
// took one, stands for a new one: the same answer, one call fewer.
bool StatEntry(const std::string& p, const EntryStat& found, struct stat& own,
               struct stat& target) {
  if (found.missing) {
    errno = ENOENT;  // the look-up found it in no spelling
    return false;
  }
  if (found.taken) {
    own = found.own;
  } else if (!LStat(p, own)) {
    return false;
  }
  target = own;
  return !S_ISLNK(own.st_mode) || Stat(p, target);
}

DosError StatError() {
  return errno == ENOENT ? kFileNotFound : FromErrno(errno);
}

// The attribute byte, its xattrs read relative to the entry's folder when
// found holds a descriptor of it.
std::uint8_t AttributesOf(const char* p, const EntryStat* found, const struct stat& own,
                          const struct stat& target) {
  const bool isDir = S_ISDIR(target.st_mode);
  std::uint8_t attr = isDir ? kAttrDirectory : kAttrArchive;
  // Linux keeps no user xattrs on a symlink, and the target's are not the
  // link's: a link reads as a file (or directory) that was just written.
  if (S_ISLNK(own.st_mode)) return attr;
  const struct stat& st = own;
  if (auto text = GetXattr(p, found, kDosAttribXattr)) {
    if (auto stored = ParseDosAttrib(*text)) {
      attr = static_cast<std::uint8_t>(*stored & (kAttrHidden | kAttrSystem | kAttrArchive));
      if (isDir) {
        attr |= kAttrDirectory;
      } else if ((attr & kAttrArchive) == 0) {
        // Cleared by this layer: set again once the file is not the one
        // recorded then (written, resized, or replaced by a new inode).
        auto record = GetXattr(p, found, kArchiveXattr);
        if (!record || *record != ArchiveRecord(st)) attr |= kAttrArchive;
      }
    }
  }
  if (!isDir && host::IsReadOnly(st.st_mode)) attr |= kAttrReadOnly;
  return attr;
}

}  // namespace

std::uint8_t AttributesOf(const fs::path& p, const struct stat& own, const struct stat& target) {
  return AttributesOf(p.c_str(), nullptr, own, target);
}

std::uint8_t AttributesOf(const std::string& p, const EntryStat& found, const struct stat& own,
                          const struct stat& target) {
  return AttributesOf(p.c_str(), &found, own, target);
}

}  // namespace host

using namespace host;

DosError GetAttributes(const std::string& path, std::uint8_t& attrOut) {
  attrOut = 0;
  std::string hostPath;
  EntryStat found;
  if (DosError e = ResolveHost(path, hostPath, nullptr, &found)) return e;
  struct stat own, st;
  if (!StatEntry(hostPath, found, own, st)) return StatError();
  attrOut = AttributesOf(hostPath, found, own, st);
  return kOk;
}

DosError EntryOf(const std::string& path, DirEntry& entryOut) {
  entryOut = DirEntry{};
  std::string hostPath;
  EntryStat found;
  if (DosError e = ResolveHost(path, hostPath, nullptr, &found)) return e;
  struct stat own, st;
  if (!StatEntry(hostPath, found, own, st)) return StatError();
  const auto cut = path.find_last_of("\\/:");
  entryOut.name = cut == std::string::npos ? path : path.substr(cut + 1);
  entryOut.attr = AttributesOf(hostPath, found, own, st);
  if (!S_ISDIR(st.st_mode)) entryOut.size = static_cast<std::uint64_t>(st.st_size);
  return kOk;
}

DosError SetAttributes(const std::string& path, std::uint8_t attr) {
  std::string hostPath;
  EntryStat found;
  if (DosError e = ResolveHost(path, hostPath, nullptr, &found)) return e;
  struct stat own, st;
  if (!StatEntry(hostPath, found, own, st)) return StatError();
  const bool isDir = S_ISDIR(st.st_mode);
  if (S_ISLNK(own.st_mode)) {
    // Nothing is written through a link, and a link can keep nothing of
    // its own: it stays at the defaults, and only a byte that asks for more
    // than they give is refused.
    const std::uint8_t more = kAttrHidden | kAttrSystem | (isDir ? 0 : kAttrReadOnly);
    return (attr & more) != 0 ? kAccessDenied : kOk;
  }
  const mode_t oldMode = st.st_mode & 07777;
  const bool wasReadOnly = !isDir && host::IsReadOnly(oldMode);

  // A user's xattr cannot be written on a file without write permission:
  // grant the owner write for the moment of the change, as DOS lets attrib
  // change a read-only file.
  if (wasReadOnly && ::chmod(hostPath.c_str(), oldMode | S_IWUSR) != 0) return FromErrno(errno);

  const std::uint8_t stored = attr & (kAttrHidden | kAttrSystem | kAttrArchive);
  DosError result;
  int rc = 0;
  if (isDir && stored == 0) {
    rc = ::lremovexattr(hostPath.c_str(), kDosAttribXattr);
    if (rc != 0 && errno == ENODATA) rc = 0;
  } else {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", stored);
    // A value already there is not written again: each write is a journal
    // update, and clearing a directory that is as it was costs a read only.
    if (GetXattr(hostPath.c_str(), &found, kDosAttribXattr) != std::string(text))
      rc = ::lsetxattr(hostPath.c_str(), kDosAttribXattr, text, std::strlen(text), 0);
  }
  if (rc != 0) result = XattrError(errno);
  if (result.ok() && !isDir) {
    if ((stored & kAttrArchive) == 0) {
      // The record is of the file as stat found it: neither the chmod nor
      // the xattr change its data time, size or inode.
      const std::string record = ArchiveRecord(st);
      if (GetXattr(hostPath.c_str(), &found, kArchiveXattr) != record &&
          ::lsetxattr(hostPath.c_str(), kArchiveXattr, record.data(), record.size(), 0) != 0) {
        result = XattrError(errno);
      }
    } else {
      ::lremovexattr(hostPath.c_str(), kArchiveXattr);
    }
  }

  const mode_t granted = wasReadOnly ? (oldMode | S_IWUSR) : oldMode;
  mode_t wanted = oldMode;
  if (!isDir && result.ok()) {
    wanted = (attr & kAttrReadOnly) ? (oldMode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : granted;
  }
  if (wanted != granted && ::chmod(hostPath.c_str(), wanted) != 0 && result.ok()) {
    result = FromErrno(errno);
  }
  return result;
}

}  // namespace dos
