/*
 * Forks a child that takes the lock and then blocks, because POSIX record locks do not conflict
 * within one process. One pipe brings the child's answer to the constructor; the other lets
 * Release() end the child.
 */
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace test {

LockHolder::LockHolder(const std::filesystem::path& file) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(stop_) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    // F_SETLK does not wait: a lock held elsewhere gives 'n' at once.
    const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(stop_[0], &c, 1);
    ::_exit(0);
  }
  char ok = 'n';
  if (pid_ > 0) (void)!::read(ready[0], &ok, 1);
  locked_ = ok == 'y';
  ::close(ready[0]);
  ::close(ready[1]);
}

LockHolder::~LockHolder() {
  Release();
}

// Waits for the child's exit, so the lock is gone on return. The reset fields make a second call,
// such as the destructor's, do nothing.
void LockHolder::Release() {
  if (pid_ > 0) {
    (void)!::write(stop_[1], "x", 1);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int& fd : stop_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  pid_ = -1;
  locked_ = false;
}

std::string ServerDirName(const std::filesystem::path& prefix) {
  struct stat st {};
  ::stat(prefix.c_str(), &st);
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return name;
}

}  // namespace test
