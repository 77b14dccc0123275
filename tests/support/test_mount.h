// Real mounts for tests that need a full disk or a write-protected one.
// Both need root (or CAP_SYS_ADMIN); when the machine refuses, Mounted() is
// false and Reason() tells why, for GTEST_SKIP. The destructor unmounts.
// Declare a TestMount after the TempMachine whose tree it mounts into, so
// that it is unmounted before the tree is removed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace test {

class TestMount {
 public:
  // A tmpfs of the given size on dir (created when missing): a disk that
  // fills up after about sizeBytes.
  static TestMount SmallTmpfs(const std::filesystem::path& dir, std::size_t sizeBytes);
  // A ramfs on dir: a file system without user xattrs.
  static TestMount Ramfs(const std::filesystem::path& dir);
  // dir bound read-only onto itself: writes below it fail with EROFS.
  static TestMount ReadOnlyBind(const std::filesystem::path& dir);

  TestMount(TestMount&& other) noexcept;
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;
  TestMount& operator=(TestMount&&) = delete;
  ~TestMount();

  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }

 private:
  TestMount() = default;
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace test
