/*
 * Replaces files so that a reader finds either the old content or the new, not a half-written mix.
 * ReplaceFileBytes writes a scratch file beside the target, syncs it and renames it over the
 * target; ReplaceFile does the same with a file that exists already. The order is what makes this
 * work: bytes to the medium, then the rename, then the directory. ReplaceTextFile just joins lines
 * and hands on the bytes.
 */
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_host.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// Gives 12 characters, as in ~RPL0042.TMP; IsReplaceScratchName checks this very form, so the two
// must change together.
constexpr char kScratchPattern[] = "~RPL%04d.TMP";

DosError SyncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host::FromErrno(errno);
  DosError result;
  // EINVAL means the file system cannot sync a directory, which does not count as a failure.
  if (::fsync(fd) != 0 && errno != EINVAL) result = host::FromErrno(errno);
  ::close(fd);
  return result;
}

DosError WriteAll(int fd, const std::string& bytes) {
  std::size_t put = 0;
  while (put < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (w < 0) {
      if (errno == EINTR) continue;
      return host::FromErrno(errno);
    }
    // Without this, a write that makes no progress would loop for ever.
    if (w == 0) return kDiskWriteFault;
    put += static_cast<std::size_t>(w);
  }
  return kOk;
}

// The replacement keeps what the old file carried besides its bytes: its
// permissions and its DOS attribute byte (the archive record is not copied,
// so the new file reads as written).
void CarryOver(const fs::path& old, int fd) {
  struct stat st;
  if (::stat(old.c_str(), &st) != 0) return;
  ::fchmod(fd, st.st_mode & 07777);
  char value[64];
  ssize_t n = ::getxattr(old.c_str(), host::kDosAttribXattr, value, sizeof value);
  if (n > 0) ::fsetxattr(fd, host::kDosAttribXattr, value, static_cast<std::size_t>(n), 0);
}

}  // namespace

DosError ReplaceTextFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return ReplaceFileBytes(path, bytes);
}

DosError ReplaceFileBytes(const std::string& path, const std::string& bytes) {
  fs::path target;
  if (DosError e = HostPath(path, target)) return e;
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // Asked here because rename needs write permission on the directory, not on the file it
  // replaces.
  if (exists && (S_ISDIR(st.st_mode) || host::IsReadOnly(st.st_mode))) return kAccessDenied;

  const fs::path dir = target.parent_path();
  fs::path scratch;
  int fd = -1;
  // Process 12345 tries ~RPL2345.TMP, then ~RPL2346.TMP; O_EXCL keeps it off a file that another
  // run left or is using.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, kScratchPattern,
                  (static_cast<int>(::getpid()) + attempt) % 10000);
    scratch = dir / name;
    fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno == ENOENT ? kPathNotFound : host::FromErrno(errno);
  }
  if (fd < 0) return kAccessDenied;

  DosError result = WriteAll(fd, bytes);
  if (result.ok() && ::fsync(fd) != 0) result = host::FromErrno(errno);
  if (result.ok() && exists) CarryOver(target, fd);
  // A write error may first show at close, so this too must prevent the rename.
  if (::close(fd) != 0 && result.ok()) result = host::FromErrno(errno);
  if (result.ok() && ::rename(scratch.c_str(), target.c_str()) != 0)
    result = host::FromErrno(errno);
  // Done on failure as well, since the scratch file has changed the directory by then.
  host::NoteOwnChange(dir);
  if (!result.ok()) {
    ::unlink(scratch.c_str());
    return result;
  }
  // An error from here comes after the rename: the new file is already in place.
  return SyncDirectory(dir);
}

DosError ReplaceFile(const std::string& from, const std::string& to) {
  fs::path hostFrom, hostTo;
  if (DosError e = HostPath(from, hostFrom)) return e;
  if (DosError e = HostPath(to, hostTo)) return e;
  struct stat st;
  if (::lstat(hostFrom.c_str(), &st) != 0) return host::FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // The new bytes reach the medium before the name points at them.
  if (int fd = ::open(hostFrom.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    const bool synced = ::fsync(fd) == 0;
    // Saved because close may change errno.
    const int err = errno;
    ::close(fd);
    if (!synced && err != EINVAL) return host::FromErrno(err);
  } else {
    return host::FromErrno(errno);
  }
  struct stat old;
  if (::stat(hostTo.c_str(), &old) == 0 &&
      (S_ISDIR(old.st_mode) || host::IsReadOnly(old.st_mode))) {
    return kAccessDenied;
  }
  // A move between file systems fails here; there is no fallback to copying, and the source stays
  // as it was.
  if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return host::FromErrno(errno);
  host::NoteOwnChange(hostFrom.parent_path());
  host::NoteOwnChange(hostTo.parent_path());
  if (DosError e = SyncDirectory(hostTo.parent_path())) return e;
  // A rename across directories changes both, so the source's is synced too.
  if (hostFrom.parent_path() != hostTo.parent_path()) return SyncDirectory(hostFrom.parent_path());
  return kOk;
}

bool IsReplaceScratchName(const std::string& name) {
  if (name.size() != 12 || name.compare(0, 4, "~RPL") != 0 || name.compare(8, 4, ".TMP") != 0)
    return false;
  for (std::size_t i = 4; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace dos
