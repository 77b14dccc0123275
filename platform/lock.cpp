#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_host.h"

namespace dos {

DosError DirectoryLock::Take(const std::string& dir) {
  if (Held()) return kOk;
  std::filesystem::path hostDir;
  if (DosError e = HostPath(dir, hostDir)) return e;
  const std::filesystem::path file = hostDir / kLockFileName;
  for (;;) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A missing name on the way is a missing directory.
    if (fd < 0) return errno == ENOENT ? kPathNotFound : host::FromErrno(errno);
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      const int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? kLockViolation : host::FromErrno(err);
    }
    // The holder before us may have deleted the file between our open and
    // our lock: then the lock is on a file nobody else can find. Try again.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      file_ = file;
      return kOk;
    }
    ::close(fd);
  }
}

void DirectoryLock::Release() {
  if (!Held()) return;
  // Deleted while still locked: whoever opens the name next makes a new file.
  ::unlink(file_.c_str());
  ::close(fd_);
  fd_ = -1;
  file_.clear();
}

}  // namespace dos
