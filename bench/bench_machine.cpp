/*
 * Builds a throwaway drive layout on the host and points the DOS layer at it. The constructor sets
 * top_ only once the temporary directory exists and clears it again if the rest fails, so an empty
 * top_ marks a machine that was not made, and MapTo and the destructor then do nothing. MapScratch
 * makes a directory below top_ and hands it to MapTo, which replaces the letter's symlink in
 * dosdevices.
 */
#include "bench/bench_machine.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/dos.h"

namespace bench {
namespace fs = std::filesystem;

namespace {

std::string EntryName(char letter) {
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))) + ":";
}

}  // namespace

BenchMachine::BenchMachine() {
  std::string templ = (fs::temp_directory_path() / "sveltix-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    error_ = std::string("cannot make a temporary directory: ") + std::strerror(errno);
    return;
  }
  top_ = fs::path(buffer.data());
  std::error_code ec;
  fs::create_directories(top_ / "prefix" / "dosdevices", ec);
  if (ec) {
    error_ = "cannot make dosdevices: " + ec.message();
    fs::remove_all(top_, ec);
    top_.clear();
    return;
  }
  dos::SetPrefix(top_ / "prefix");
  dos::SetCurrentDrive('C');
  dos::SetVerify(false);
  dos::TakeBreak();
}

BenchMachine::~BenchMachine() {
  if (top_.empty()) return;
  std::error_code ec;
  // The dosdevices entries are symlinks: remove_all does not follow them, so
  // a directory that was only mapped stays as it was.
  fs::remove_all(top_, ec);
}

fs::path BenchMachine::MapScratch(char letter) {
  fs::path dir = top_ / ("drive_" + EntryName(letter).substr(0, 1));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !MapTo(letter, dir)) return {};
  return dir;
}

bool BenchMachine::MapTo(char letter, const fs::path& target) {
  if (top_.empty()) return false;
  fs::path entry = top_ / "prefix" / "dosdevices" / EntryName(letter);
  std::error_code ec;
  // The old link must go first, as a symlink cannot be made over an existing name. A relative
  // target would be resolved from dosdevices, hence the absolute path.
  fs::remove(entry, ec);
  fs::create_directory_symlink(fs::absolute(target, ec), entry, ec);
  if (ec) {
    error_ = "cannot map " + std::string(1, letter) + ": " + ec.message();
    return false;
  }
  dos::SetPrefix(top_ / "prefix");  // forget any cached drive map
  return true;
}

}  // namespace bench
