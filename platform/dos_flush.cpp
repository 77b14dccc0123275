// The host side of making many files durable at once: one syncfs of their
// file system, where a flush per file would wait for the medium each time.
#include <fcntl.h>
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

}  // namespace dos
