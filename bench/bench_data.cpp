/*
 * Makes repeatable benchmark input from nothing but counts and indexes: names are computed from an
 * index through a fixed hash, with no random source and no state kept between calls.
 * MakeListingPair takes its old and new names from two adjoining index ranges of DosNames, which
 * keeps them apart. The file makers work on host paths and report failure as false; what they had
 * created by then stays on disk.
 */
#include "bench/bench_data.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace bench {
namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 10> kExtensions = {"DLL", "EXE", "INI", "HLP", "TXT",
                                                     "FON", "DRV", "SYS", "386", "GRP"};
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::uint32_t Mix(std::uint64_t x) {
  // For an x below 2^33 this first step changes nothing; the multiplication spreads the bits, and
  // the last shift brings the high half down into the 32 bits that are kept.
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

}  // namespace

std::vector<std::string> DosNames(std::size_t count, std::size_t firstIndex) {
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = firstIndex; i < firstIndex + count; ++i) {
    // Mix(0) is 0, so the index goes in plus one.
    const std::uint32_t r = Mix(i + 1);
    // The last five characters before the dot spell the index in base 36
    // (36^5 names), so names never coincide; 0 to 3 letters go before them.
    std::string base;
    for (std::uint32_t k = 0, letters = r % 4; k < letters; ++k) {
      base += static_cast<char>('A' + (r >> (4 + 5 * k)) % 26);
    }
    std::size_t v = i;
    char tail[5];
    for (int k = 4; k >= 0; --k) {
      // Digits fill from the right: index 37 gives "00011".
      tail[k] = kDigits[v % 36];
      v /= 36;
    }
    base.append(tail, 5);
    names.push_back(base + "." + kExtensions[(r >> 24) % kExtensions.size()]);
  }
  return names;
}

ListingPair MakeListingPair(std::size_t lines) {
  ListingPair pair;
  pair.before = DosNames(lines);
  for (std::size_t i = 0; i < pair.before.size(); ++i) {
    // 1000 lines lose indexes 199, 399, 599, 799 and 999 and gain 10 names, so after holds 1005.
    if (i % 200 != 199) pair.after.push_back(pair.before[i]);
  }
  pair.newNames = lines / 100;
  std::vector<std::string> added = DosNames(pair.newNames, lines);
  pair.after.insert(pair.after.end(), added.begin(), added.end());
  std::sort(pair.before.begin(), pair.before.end());
  std::sort(pair.after.begin(), pair.after.end());
  return pair;
}

bool WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

bool MakeEmptyFiles(const fs::path& dir, const std::vector<std::string>& names) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  for (const std::string& name : names) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    if (!out) return false;
  }
  return true;
}

bool MakeFileOfSize(const fs::path& path, std::uint64_t sizeBytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('A' + i % 26);
  while (out && sizeBytes > 0) {
    // 2.5 MiB goes out as two full blocks and one of 524288 bytes; size 0 writes nothing.
    const std::uint64_t n = std::min<std::uint64_t>(sizeBytes, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    sizeBytes -= n;
  }
  return static_cast<bool>(out);
}

}  // namespace bench
