/*
 * Each factory tries to mount on a directory and returns an object that either owns the mount or
 * holds the error text. The mounted_ flag alone decides whether the destructor unmounts, so it has
 * to follow ownership through moves and failures.
 */
#include "tests/support/test_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace test {

TestMount TestMount::SmallTmpfs(const std::filesystem::path& dir, std::size_t sizeBytes) {
  TestMount m;
  m.dir_ = dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0777";
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    m.reason_ = std::string("cannot mount a small tmpfs (needs root): ") + std::strerror(errno);
    return m;
  }
  m.mounted_ = true;
  return m;
}

TestMount TestMount::Ramfs(const std::filesystem::path& dir) {
  TestMount m;
  m.dir_ = dir;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (::mount("ramfs", dir.c_str(), "ramfs", 0, "mode=0777") != 0) {
    m.reason_ = std::string("cannot mount a ramfs (needs root): ") + std::strerror(errno);
    return m;
  }
  m.mounted_ = true;
  return m;
}

TestMount TestMount::ReadOnlyBind(const std::filesystem::path& dir) {
  TestMount m;
  m.dir_ = dir;
  if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    m.reason_ = std::string("cannot bind-mount (needs root): ") + std::strerror(errno);
    return m;
  }
  m.mounted_ = true;
  // Linux ignores MS_RDONLY on the first bind call, so read-only takes a second, remounting call.
  if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    m.reason_ = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
    ::umount2(dir.c_str(), MNT_DETACH);
    // Already detached here, so the destructor must not unmount dir again.
    m.mounted_ = false;
  }
  return m;
}

TestMount::TestMount(TestMount&& other) noexcept
    : dir_(std::move(other.dir_)), mounted_(other.mounted_), reason_(std::move(other.reason_)) {
  // Otherwise the moved-from object's destructor would unmount what the new owner still uses.
  other.mounted_ = false;
}

TestMount::~TestMount() {
  // MNT_DETACH detaches the mount even while files on it are open.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

}  // namespace test
