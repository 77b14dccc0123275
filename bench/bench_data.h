// Data for the benchmarks: 8.3 file names, listings, directories of files
// and large files, made on the host side so that only the routine measured
// goes through the DOS layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// count distinct upper-case 8.3 names ("QZ0A1B.DLL"), 4 to 8 characters
// before the dot, the same for the same arguments. Names of different
// firstIndex ranges never coincide.
std::vector<std::string> DosNames(std::size_t count, std::size_t firstIndex = 0);

// A before listing of `lines` names and its after listing: every 200th name
// gone, lines / 100 new names mixed in, both sorted as a directory search
// gives them.
struct ListingPair {
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::size_t newNames = 0;
};
ListingPair MakeListingPair(std::size_t lines);

// Writes the lines as a DOS text file (CR LF after every line). False when
// the file cannot be written.
bool WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines);
// Creates an empty file for every name in dir (made when missing).
bool MakeEmptyFiles(const std::filesystem::path& dir, const std::vector<std::string>& names);
// Creates a file of the given size with non-zero bytes.
bool MakeFileOfSize(const std::filesystem::path& path, std::uint64_t sizeBytes);

}  // namespace bench
