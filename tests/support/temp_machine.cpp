/*
 * Builds a throwaway directory tree with one dosdevices symlink per drive letter and points the
 * DOS layer at it. The file helpers find their target through Host() and DriveRoot(), which read
 * the symlink afresh on each call, so a remapped letter takes effect at once. Reported failures
 * use ADD_FAILURE, which marks the test failed but lets it run on.
 */
#include "tests/support/temp_machine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/dos.h"

namespace test {
namespace fs = std::filesystem;

namespace {

// 'C' gives "c:". The cast to unsigned char is needed because tolower is undefined for negative
// char values.
std::string EntryName(char letter) {
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))) + ":";
}

// Gives every directory of the tree owner rwx so that a test that made
// something read-only can still be cleaned up.
void MakeRemovable(const fs::path& top) {
  // The error_code overloads keep filesystem errors from throwing, which matters because the
  // destructor calls this.
  std::error_code ec;
  fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ec);
  // The body opens up a directory before increment() descends into it, so even one with mode 0 can
  // be entered. increment() also resets ec, so one failed chmod does not end the walk.
  for (auto it =
           fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // permissions() follows symlinks, so without this skip a mapped drive's target outside the
    // tree would have its mode changed.
    if (it->is_symlink(ec)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

}  // namespace

TempMachine::TempMachine() : TempMachine(Options{}) {}

TempMachine::TempMachine(Options options) {
  std::string templ = (fs::temp_directory_path() / "sveltix-machine-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory: " << std::strerror(errno);
    return;
  }
  top_ = fs::path(buffer.data());
  std::error_code ec;
  fs::create_directories(Prefix() / "dosdevices", ec);
  if (ec) ADD_FAILURE() << "cannot make dosdevices: " << ec.message();
  MapDrive('C');
  if (options.withDiskette) MapDrive('A');
  dos::SetPrefix(Prefix());
  dos::SetCurrentDrive('C');
  dos::SetVerify(false);
  dos::TakeBreak();
}

TempMachine::~TempMachine() {
  // top_ stays empty when mkdtemp failed, and then there is nothing to remove.
  if (top_.empty()) return;
  MakeRemovable(top_);
  std::error_code ec;
  // remove_all deletes symlinks without following them, so a directory outside the tree given to
  // MapDriveTo() keeps its contents.
  fs::remove_all(top_, ec);
}

fs::path TempMachine::MapDrive(char letter) {
  fs::path dir = top_ / ("drive_" + EntryName(letter).substr(0, 1));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) ADD_FAILURE() << "cannot make drive directory " << dir << ": " << ec.message();
  MapDriveTo(letter, dir);
  return dir;
}

void TempMachine::MapDriveTo(char letter, const fs::path& target) {
  fs::path entry = Prefix() / "dosdevices" / EntryName(letter);
  std::error_code ec;
  // Creating a symlink fails if the name exists, so the old entry goes first. Removing a missing
  // entry is no error.
  fs::remove(entry, ec);
  fs::create_directory_symlink(target, entry, ec);
  if (ec) ADD_FAILURE() << "cannot map " << letter << ": " << ec.message();
  dos::SetPrefix(Prefix());  // forget any cached drive map
}

void TempMachine::UnmapDrive(char letter) {
  std::error_code ec;
  fs::remove(Prefix() / "dosdevices" / EntryName(letter), ec);
  dos::SetPrefix(Prefix());
}

fs::path TempMachine::DriveRoot(char letter) const {
  fs::path entry = Prefix() / "dosdevices" / EntryName(letter);
  std::error_code ec;
  fs::path target = fs::read_symlink(entry, ec);
  // An unmapped letter, or an entry that is no symlink, yields the entry path itself.
  if (ec) return entry;
  // A relative link target counts from the directory that holds the link: "../drive_c" becomes
  // dosdevices/../drive_c under the prefix.
  return target.is_absolute() ? target : entry.parent_path() / target;
}

fs::path TempMachine::Host(const std::string& relative, char drive) const {
  // relative_path() drops a leading "/", since joining an absolute path would replace the drive
  // root altogether.
  return DriveRoot(drive) / fs::path(relative).relative_path();
}

void TempMachine::WriteFile(const std::string& relative, const std::string& bytes, char drive) {
  fs::path p = Host(relative, drive);
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << p;
}

void TempMachine::MakeDir(const std::string& relative, char drive) {
  std::error_code ec;
  fs::create_directories(Host(relative, drive), ec);
  if (ec) ADD_FAILURE() << "cannot make " << relative << ": " << ec.message();
}

std::optional<std::string> TempMachine::ReadFile(const std::string& relative, char drive) const {
  std::ifstream in(Host(relative, drive), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file gives an empty string, distinct from the nullopt of a file that cannot be
  // opened.
  text << in.rdbuf();
  return text.str();
}

bool TempMachine::Exists(const std::string& relative, char drive) const {
  std::error_code ec;
  // symlink_status does not follow a final symlink, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(Host(relative, drive), ec));
}

void TempMachine::SetXattr(const std::string& relative, const std::string& name,
                           const std::string& value, char drive) {
  fs::path p = Host(relative, drive);
  if (setxattr(p.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
    ADD_FAILURE() << "cannot set " << name << " on " << p << ": " << std::strerror(errno);
  }
}

std::optional<std::string> TempMachine::GetXattr(const std::string& relative,
                                                 const std::string& name, char drive) const {
  fs::path p = Host(relative, drive);
  char value[256];
  // A value over 256 bytes fails with ERANGE and returns nullopt, just as a missing attribute
  // does.
  ssize_t n = getxattr(p.c_str(), name.c_str(), value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

void TempMachine::SetDosAttrib(const std::string& relative, std::uint8_t attr, char drive) {
  char text[8];
  // No zero padding: 0x21 gives "0x21" and 5 gives "0x5". The longest result, "0xff", fits the
  // buffer.
  std::snprintf(text, sizeof text, "0x%x", attr);
  SetXattr(relative, "user.DOSATTRIB", text, drive);
}

}  // namespace test
