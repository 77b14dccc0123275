// The host side of making many files durable at once (one syncfs of their
// file system, where a flush per file would wait for the medium each time)
// and of the room left on a file system.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace dos {

DosError File::CloseUnflushed() {
  if (fd_ < 0) return kInvalidHandle;
  DosError result;
  if (::close(fd_) != 0) result = host::FromErrno(errno);
  fd_ = -1;
  written_ = false;
  madeHere_ = false;
  return result;
}

DosError FlushDrive(const std::string& path) {
  std::filesystem::path hostPath;
  if (DosError e = HostPath(path, hostPath)) return e;
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return host::FromErrno(errno);
  DosError result;
  if (::syncfs(fd) != 0) result = host::FromErrno(errno);
  if (::close(fd) != 0 && result.ok()) result = host::FromErrno(errno);
  return result;
}

DosError DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& blockBytes) {
  std::filesystem::path hostPath;
  if (DosError e = HostPath(path, hostPath)) return e;
  struct statvfs fs;
  if (::statvfs(hostPath.c_str(), &fs) != 0) return host::FromErrno(errno);
  blockBytes = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  freeBytes = static_cast<std::uint64_t>(fs.f_bavail) * blockBytes;
  if (fs.f_flag & ST_RDONLY) return kWriteProtected;
  if (::access(hostPath.c_str(), W_OK) != 0) return host::FromErrno(errno);
  return {};
}

}  // namespace dos
