// A program's hold on a directory it writes in: the lock file kLockFileName
// in that directory, locked with flock() for as long as the hold lasts.
//
// The lock belongs to the open lock file, so it ends with the process however
// the process ends (a kill included): a lock file left behind by a killed
// program is taken over by the next one. The file is opened close-on-exec, so
// a program started meanwhile does not hold it too. Release deletes the file
// while it is still locked; Take checks that the file it locked is still the
// one in the directory, so a program that waited on a deleted file never
// counts as holding it.
#pragma once

#include <string>

#include "platform/dos.h"

namespace dos {

inline constexpr char kLockFileName[] = "SVELTIX.LCK";
// The DOS error "lock violation": another program holds the lock.
inline constexpr DosError kLockViolation{33};

class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() { Release(); }

  // Takes the lock on DOS directory `dir` without waiting. kOk when taken
  // (or held already), kLockViolation while another program holds it, or
  // the DOS error of making the lock file (3 for a missing directory, 5 for
  // one that cannot be written, ...); nothing is held then.
  DosError Take(const std::string& dir);
  // Deletes the lock file and ends the lock; nothing when none is held.
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::filesystem::path file_;
};

}  // namespace dos
