// A temporary DOS machine for the benchmarks and the bench driver: a
// Wine-style prefix under the system temp directory whose drive letters
// point at host directories. The constructor points the DOS layer at it
// (current drive C:, verify off); the destructor removes the prefix and the
// scratch drives it made, never a directory it was only given.
#pragma once

#include <filesystem>
#include <string>

namespace bench {

class BenchMachine {
 public:
  BenchMachine();
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;
  ~BenchMachine();

  // Whether the prefix could be made; every other call needs it.
  bool Ready() const { return !top_.empty(); }
  const std::string& Error() const { return error_; }

  // Maps a letter to a fresh empty directory of this machine and returns it.
  std::filesystem::path MapScratch(char letter);
  // Maps a letter to an existing host directory (not removed at the end).
  bool MapTo(char letter, const std::filesystem::path& target);

 private:
  std::filesystem::path top_;
  std::string error_;
};

}  // namespace bench
