// The host side of the DOS machine: errno to DOS numbers, the Wine-style
// drive map, the machine-wide switches and Ctrl-Break.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace dos {
namespace fs = std::filesystem;

namespace host {

DosError FromErrno(int err) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case ENOTSUP:
    case ENODATA:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EXDEV:
      return kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteFault;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    default:
      return kGeneralFailure;
  }
}

bool IsReadOnly(mode_t mode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

MachineState& Machine() {
  static MachineState state;
  return state;
}

namespace {

std::atomic<bool> gBreakPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

DosError DriveRootHost(char letter, std::string& rootOut, bool cacheReady) {
  letter = Upper(letter);
  if (letter < 'A' || letter > 'Z') return kInvalidDrive;
  if (cacheReady) {
    if (const std::string* kept = CachedRoot(letter)) {
      rootOut = *kept;
      return kOk;
    }
  }
  fs::path entry = Prefix() / "dosdevices" / (std::string(1, Lower(letter)) + ":");
  // The entry may be relinked at any time (a diskette put in, a prefix
  // moved): the cached root counts only while the entry leads to the same
  // directory. An entry that leads nowhere is looked at itself: missing, or
  // there without its medium.
  struct stat target;
  if (::stat(entry.c_str(), &target) != 0) {
    struct stat st;
    if (LStat(entry, st)) return kDriveNotReady;
    if (letter == 'Z') {
      rootOut = "/";
      KeepUnmappedRoot(letter, entry.native(), rootOut);
      return kOk;
    }
    return kInvalidDrive;
  }
  if (!S_ISDIR(target.st_mode)) return kDriveNotReady;
  auto& cached = Machine().roots[static_cast<std::size_t>(letter - 'A')];
  if (!cached || cached->device != target.st_dev || cached->inode != target.st_ino) {
    std::error_code ec;
    fs::path root = fs::canonical(entry, ec);
    if (ec || !fs::is_directory(root, ec)) return kDriveNotReady;
    cached = MachineState::CachedRoot{root, target.st_dev, target.st_ino};
  }
  rootOut = cached->root.native();
  // The folder cache keeps it only while nothing on the entry's way changes.
  KeepRoot(letter, entry.native(), rootOut);
  return kOk;
}

DosError DriveRoot(char letter, fs::path& rootOut) {
  std::string root;
  DosError e = DriveRootHost(letter, root, FolderCacheReady());
  if (e.ok()) rootOut = root;
  return e;
}

}  // namespace host

using namespace host;

// ---- the machine ----

void SetPrefix(const fs::path& prefix) {
  Machine().prefix = prefix;
  Machine().prefixSet = true;
  Machine().roots = {};
  DropFolderCache();
}

const fs::path& Prefix() {
  MachineState& m = Machine();
  if (!m.prefixSet) {
    m.prefix = DefaultPrefix();
    m.prefixSet = true;
  }
  return m.prefix;
}

fs::path DefaultPrefix() {
  if (const char* p = std::getenv("WINEPREFIX"); p != nullptr && *p != '\0') return p;
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "/") / ".wine";
}

std::vector<Drive> Drives() {
  std::vector<Drive> drives;
  bool haveZ = false;
  std::error_code ec;
  for (auto it = fs::directory_iterator(Prefix() / "dosdevices", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) {
      continue;
    }
    Drive d;
    d.letter = Upper(name[0]);
    fs::path root;
    if (DriveRoot(d.letter, root).ok()) {
      d.root = root;
    } else {
      std::error_code linkEc;
      fs::path target = fs::read_symlink(it->path(), linkEc);
      d.root =
          linkEc ? it->path() : (target.is_absolute() ? target : it->path().parent_path() / target);
    }
    if (d.letter == 'Z') haveZ = true;
    drives.push_back(d);
  }
  if (!haveZ) drives.push_back(Drive{'Z', "/"});
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  return drives;
}

void SetCurrentDrive(char letter) {
  Machine().currentDrive = Upper(letter);
}
char CurrentDrive() {
  return Machine().currentDrive;
}

// ---- switches, environment, break ----

void SetVerify(bool on) {
  Machine().verify = on;
}
bool Verify() {
  return Machine().verify;
}

namespace {
void OnInterrupt(int) {
  gBreakPending.store(true);
}
}  // namespace

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  // The terminal hanging up ends the run the same way, at the next output
  // or key read, never in the middle of a file operation.
  ::sigaction(SIGHUP, &action, nullptr);
}

bool BreakPending() {
  return gBreakPending.load();
}
bool TakeBreak() {
  return gBreakPending.exchange(false);
}
void RaiseBreak() {
  gBreakPending.store(true);
}

}  // namespace dos
