// A lock held by another process, as a running wineserver holds the lock
// file of its server directory: a child process takes a POSIX write lock on
// the file (made when missing) and keeps it until Release() or the end of
// the holder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace test {

class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& file);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  bool Locked() const { return locked_; }
  void Release();

 private:
  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
  bool locked_ = false;
};

// The name of a prefix's server directory: "server-<dev>-<inode>" in hex.
std::string ServerDirName(const std::filesystem::path& prefix);

}  // namespace test
