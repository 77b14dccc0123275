// A temporary DOS machine for tests: a Wine-style prefix under the system
// temp directory whose dosdevices/c: points at a fresh host directory. The
// constructor points the DOS layer at it (dos::SetPrefix, current drive C:,
// verify off, break flag cleared); the destructor removes the whole tree.
//
// Paths given to the helpers are host paths relative to a drive's root,
// with "/" between components and UTF-8 names, so a test can build a tree
// with any spelling ("Windows/WIN.INI") and read back what the layer wrote.
// Helper failures are reported as gtest failures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace test {

class TempMachine {
 public:
  struct Options {
    bool withDiskette = false;  // also map a: to a fresh directory
  };

  TempMachine();
  explicit TempMachine(Options options);
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;
  ~TempMachine();

  // The fixture's own top directory (holds the prefix and the drives).
  const std::filesystem::path& Top() const { return top_; }
  // The prefix (the directory that holds dosdevices/), for WINEPREFIX.
  std::filesystem::path Prefix() const { return top_ / "prefix"; }

  // Maps a drive letter to a new empty host directory and returns it.
  std::filesystem::path MapDrive(char letter);
  // Maps a drive letter to any target, which need not exist (a missing
  // target is a drive without a medium).
  void MapDriveTo(char letter, const std::filesystem::path& target);
  // Removes a drive letter's dosdevices entry.
  void UnmapDrive(char letter);
  // The host directory of a mapped drive (the dosdevices entry resolved).
  std::filesystem::path DriveRoot(char letter = 'C') const;

  // The host path of a path relative to a drive's root.
  std::filesystem::path Host(const std::string& relative, char drive = 'C') const;

  // Creates (or replaces) a file with the given bytes, parents included.
  void WriteFile(const std::string& relative, const std::string& bytes, char drive = 'C');
  // Creates a directory, parents included.
  void MakeDir(const std::string& relative, char drive = 'C');
  // The bytes of a file; nothing when it cannot be read.
  std::optional<std::string> ReadFile(const std::string& relative, char drive = 'C') const;
  bool Exists(const std::string& relative, char drive = 'C') const;

  // Extended attributes on the host entry (value written as given).
  void SetXattr(const std::string& relative, const std::string& name, const std::string& value,
                char drive = 'C');
  std::optional<std::string> GetXattr(const std::string& relative, const std::string& name,
                                      char drive = 'C') const;
  // Writes user.DOSATTRIB as Wine writes it ("0x" and the hex value).
  void SetDosAttrib(const std::string& relative, std::uint8_t attr, char drive = 'C');

 private:
  std::filesystem::path top_;
};

}  // namespace test
