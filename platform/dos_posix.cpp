// The host side of the DOS machine: POSIX calls, Wine-style drive map,
// xattr-kept attributes. errno becomes a DOS number here (FromErrno).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/cp437.h"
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

}  // namespace host

namespace {

using host::FromErrno;
using host::kArchiveXattr;
using host::kDosAttribXattr;

// The DOS machine's process-wide state. The break flag lives apart: a
// signal handler may only touch a lock-free atomic.
struct MachineState {
  fs::path prefix;
  bool prefixSet = false;
  char currentDrive = 'C';
  bool verify = false;
  // Each drive's canonical root as last worked out, with the device and
  // inode it stood for: a path call checks that the entry still leads there
  // (one stat) instead of resolving the whole chain again.
  struct CachedRoot {
    fs::path root;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::array<std::optional<CachedRoot>, 26> roots;
};

MachineState& Machine() {
  static MachineState state;
  return state;
}

std::atomic<bool> gBreakPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

const fs::path& Prefix() {
  MachineState& m = Machine();
  if (!m.prefixSet) {
    m.prefix = DefaultPrefix();
    m.prefixSet = true;
  }
  return m.prefix;
}

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// DOS compares names with the letters a to z folded; other bytes as they are.
std::string Fold(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// A character no DOS name component may hold (separators are split off
// before this is asked).
bool IsInvalidNameChar(char c) {
  auto b = static_cast<unsigned char>(c);
  return b < 32 || c == ':' || c == '*' || c == '?';
}

bool IsWildcard(char c) {
  return c == '*' || c == '?';
}

bool Within(const fs::path& p, const fs::path& root) {
  const std::string& ps = p.native();
  const std::string& rs = root.native();
  if (rs == "/") return !ps.empty() && ps[0] == '/';
  if (ps.size() < rs.size() || ps.compare(0, rs.size(), rs) != 0) return false;
  return ps.size() == rs.size() || ps[rs.size()] == '/';
}

bool LStat(const fs::path& p, struct stat& st) {
  return ::lstat(p.c_str(), &st) == 0;
}
bool Stat(const fs::path& p, struct stat& st) {
  return ::stat(p.c_str(), &st) == 0;
}

// Where a chain of symlinks ends, resolved one hop at a time so that a
// dangling link is followed too (creating through it would land there).
std::optional<fs::path> ResolveLinks(const fs::path& link) {
  fs::path current = link;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (!LStat(current, st)) {
      std::error_code ec;
      fs::path resolved = fs::weakly_canonical(current, ec);
      if (ec) return std::nullopt;
      return resolved;
    }
    if (!S_ISLNK(st.st_mode)) {
      std::error_code ec;
      fs::path resolved = fs::canonical(current, ec);
      if (ec) return std::nullopt;
      return resolved;
    }
    std::error_code ec;
    fs::path target = fs::read_symlink(current, ec);
    if (ec) return std::nullopt;
    fs::path parent = fs::weakly_canonical(current.parent_path(), ec);
    if (ec) return std::nullopt;
    current = target.is_absolute() ? target : parent / target;
  }
  return std::nullopt;
}

// A drive's canonical root, or its error: 15 no entry, 152 no medium.
DosError DriveRoot(char letter, fs::path& rootOut) {
  letter = Upper(letter);
  if (letter < 'A' || letter > 'Z') return kInvalidDrive;
  fs::path entry = Prefix() / "dosdevices" / (std::string(1, Lower(letter)) + ":");
  struct stat st;
  if (!LStat(entry, st)) {
    if (letter == 'Z') {
      rootOut = "/";
      return kOk;
    }
    return kInvalidDrive;
  }
  // The entry may be relinked at any time (a diskette put in, a prefix
  // moved): the cached root counts only while the entry leads to the same
  // directory.
  struct stat target;
  if (::stat(entry.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return kDriveNotReady;
  auto& cached = Machine().roots[static_cast<std::size_t>(letter - 'A')];
  if (cached && cached->device == target.st_dev && cached->inode == target.st_ino) {
    rootOut = cached->root;
    return kOk;
  }
  std::error_code ec;
  fs::path root = fs::canonical(entry, ec);
  if (ec || !fs::is_directory(root, ec)) return kDriveNotReady;
  cached = MachineState::CachedRoot{root, target.st_dev, target.st_ino};
  rootOut = root;
  return kOk;
}

// The host entry of a directory that matches a DOS name, letters a to z
// without case. The exact spelling wins; among other spellings the first in
// byte order, so the answer is stable.
std::optional<std::string> MatchEntry(const fs::path& dir, const std::string& dosName,
                                      DosError& error) {
  error = kOk;
  std::string exact = cp437::ToUtf8(dosName);
  struct stat st;
  if (LStat(dir / exact, st)) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    error = FromErrno(errno);
    return std::nullopt;
  }
  std::string folded = Fold(dosName);
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    auto asDos = cp437::FromUtf8(name);
    if (!asDos || Fold(*asDos) != folded) continue;
    if (!best || name < *best) best = name;
  }
  ::closedir(d);
  return best;
}

// A DOS path taken apart: its drive and its components with "." and ".."
// resolved (clamped at the root).
struct ParsedPath {
  char drive = 'C';
  std::vector<std::string> parts;
};

DosError Parse(const std::string& dosPath, ParsedPath& out, bool allowWildcardsInLast) {
  std::string rest = dosPath;
  out.drive = Machine().currentDrive;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    out.drive = Upper(rest[0]);
    rest = rest.substr(2);
  }
  std::vector<std::string> raw;
  std::string current;
  for (char c : rest) {
    if (IsSeparator(c)) {
      if (!current.empty()) raw.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) raw.push_back(current);
  out.parts.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string& part = raw[i];
    bool last = i + 1 == raw.size();
    for (char c : part) {
      if (allowWildcardsInLast && last && IsWildcard(c)) continue;
      if (IsInvalidNameChar(c)) return last ? kFileNotFound : kPathNotFound;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (!out.parts.empty()) out.parts.pop_back();
      continue;
    }
    out.parts.push_back(part);
  }
  return kOk;
}

// Walks the directories of a parsed path on the host, each matched without
// case and kept inside the drive root. Gives the canonical host directory.
DosError WalkDirectories(const fs::path& root, const std::vector<std::string>& parts,
                         std::size_t count, fs::path& dirOut) {
  fs::path current = root;
  for (std::size_t i = 0; i < count; ++i) {
    DosError error;
    auto name = MatchEntry(current, parts[i], error);
    if (!name) return error == kAccessDenied ? error : kPathNotFound;
    // current is canonical and the name a real entry of it, so only a
    // symlink needs resolving (and checking that it stays on the drive).
    fs::path next = current / *name;
    struct stat st;
    if (!LStat(next, st)) return kPathNotFound;
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      next = fs::canonical(next, ec);
      if (ec || !Within(next, root) || !fs::is_directory(next, ec)) return kPathNotFound;
    } else if (!S_ISDIR(st.st_mode)) {
      return kPathNotFound;
    }
    current = next;
  }
  dirOut = current;
  return kOk;
}

// The host entry for the last component in a host directory: an existing
// entry matched without case, or the name as given. A symlink that leaves
// the drive gives 5.
DosError LastEntry(const fs::path& root, const fs::path& dir, const std::string& dosName,
                   fs::path& hostOut) {
  DosError error;
  auto name = MatchEntry(dir, dosName, error);
  if (error) return error;
  if (!name) {
    hostOut = dir / cp437::ToUtf8(dosName);
    return kOk;
  }
  fs::path entry = dir / *name;
  struct stat st;
  if (LStat(entry, st) && S_ISLNK(st.st_mode)) {
    auto target = ResolveLinks(entry);
    if (!target || !Within(*target, root)) return kAccessDenied;
  }
  hostOut = entry;
  return kOk;
}

DosError Resolve(const std::string& dosPath, fs::path& hostOut, char* driveOut = nullptr) {
  ParsedPath parsed;
  if (DosError e = Parse(dosPath, parsed, false)) return e;
  if (driveOut != nullptr) *driveOut = parsed.drive;
  fs::path root;
  if (DosError e = DriveRoot(parsed.drive, root)) return e;
  if (parsed.parts.empty()) {
    hostOut = root;
    return kOk;
  }
  fs::path dir;
  if (DosError e = WalkDirectories(root, parsed.parts, parsed.parts.size() - 1, dir)) return e;
  return LastEntry(root, dir, parsed.parts.back(), hostOut);
}

// ---- attributes ----

std::optional<std::string> GetXattr(const fs::path& p, const char* name) {
  char value[256];
  ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// The byte Wine keeps: "0x" and hex digits (a Samba value may carry more
// after them).
std::optional<std::uint8_t> ParseDosAttrib(const std::string& text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  unsigned value = 0;
  std::size_t i = 2;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    char c = text[i];
    unsigned digit = std::isdigit(static_cast<unsigned char>(c)) ? unsigned(c - '0')
                                                                 : unsigned(Lower(c) - 'a' + 10);
    value = (value * 16 + digit) & 0xFFFFu;
  }
  if (i == 2) return std::nullopt;
  return static_cast<std::uint8_t>(value & 0xFF);
}

std::string ArchiveRecord(const struct stat& st) {
  char text[96];
  std::snprintf(text, sizeof text, "%lld.%09ld %llu %llu",
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                static_cast<unsigned long long>(st.st_size),
                static_cast<unsigned long long>(st.st_ino));
  return text;
}

std::uint8_t AttributesOf(const fs::path& p, const struct stat& st) {
  const bool isDir = S_ISDIR(st.st_mode);
  std::uint8_t attr = isDir ? kAttrDirectory : kAttrArchive;
  if (auto text = GetXattr(p, kDosAttribXattr)) {
    if (auto stored = ParseDosAttrib(*text)) {
      attr = static_cast<std::uint8_t>(*stored & (kAttrHidden | kAttrSystem | kAttrArchive));
      if (isDir) {
        attr |= kAttrDirectory;
      } else if ((attr & kAttrArchive) == 0) {
        // Cleared by this layer: set again once the file is not the one
        // recorded then (written, resized, or replaced by a new inode).
        auto record = GetXattr(p, kArchiveXattr);
        if (!record || *record != ArchiveRecord(st)) attr |= kAttrArchive;
      }
    }
  }
  if (!isDir && host::IsReadOnly(st.st_mode)) attr |= kAttrReadOnly;
  return attr;
}

DosError XattrError(int err) {
  // No user xattrs on this file system, or not allowed: DOS says access denied.
  if (err == EROFS) return kWriteProtected;
  if (err == EIO) return kGeneralFailure;
  if (err == ENOSPC || err == EDQUOT) return kDiskWriteFault;
  return kAccessDenied;
}

// ---- searches ----

bool GlobMatch(const std::string& pattern, std::size_t pi, const std::string& name,
               std::size_t ni) {
  // Worked out row by row from the pattern's end (next = the row of
  // pattern[p + 1]), so that a pattern full of '*' costs its length times the
  // name's, never an exponential search. match[n]: pattern from p matches
  // name from n.
  const std::size_t nameLen = name.size();
  std::vector<char> next(nameLen + 2, 0), row(nameLen + 2, 0);
  for (std::size_t n = ni; n <= nameLen; ++n) next[n] = (n == nameLen);
  for (std::size_t p = pattern.size(); p-- > pi;) {
    const char pc = pattern[p];
    for (std::size_t n = nameLen + 1; n-- > ni;) {
      bool m;
      if (pc == '*') {
        m = next[n] || (n < nameLen && row[n + 1]);
      } else if (pc == '?') {
        // DOS lets a '?' stand for nothing at the end of a name or extension.
        m = n < nameLen ? next[n + 1] : next[n];
      } else {
        m = n < nameLen && pc == name[n] && next[n + 1];
      }
      row[n] = m;
    }
    std::swap(row, next);
  }
  return next[ni] != 0;
}

void SplitExtension(const std::string& s, std::string& base, std::string& ext) {
  auto dot = s.rfind('.');
  if (dot == std::string::npos || s == "." || s == "..") {
    base = s;
    ext.clear();
  } else {
    base = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

bool PatternMatches(const std::string& foldedPattern, const std::string& name) {
  if (foldedPattern == "*.*" || foldedPattern == "*") return true;
  std::string pb, pe, nb, ne;
  SplitExtension(foldedPattern, pb, pe);
  SplitExtension(Fold(name), nb, ne);
  return GlobMatch(pb, 0, nb, 0) && GlobMatch(pe, 0, ne, 0);
}

bool Shown(std::uint8_t attr, std::uint8_t mask) {
  const std::uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attr & special & ~mask) == 0;
}

bool NameIsDosSpellable(const std::string& dosName) {
  for (char c : dosName) {
    if (IsSeparator(c) || IsInvalidNameChar(c)) return false;
  }
  return true;
}

bool EntryLess(const DirEntry& a, const DirEntry& b) {
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
  std::string fa = Fold(a.name), fb = Fold(b.name);
  if (fa != fb) return fa < fb;
  return a.name < b.name;
}

void TakeNext(SearchRec& rec) {
  const DirEntry& e = rec.matches[rec.next++];
  rec.name = e.name;
  rec.attr = e.attr;
  rec.size = e.size;
}

}  // namespace

// ---- the machine ----

void SetPrefix(const fs::path& prefix) {
  Machine().prefix = prefix;
  Machine().prefixSet = true;
  Machine().roots = {};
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

DosError HostPath(const std::string& dosPath, fs::path& hostOut) {
  return Resolve(dosPath, hostOut);
}

std::optional<std::string> DosPathOf(const fs::path& host) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(fs::absolute(host, ec), ec);
  if (ec) return std::nullopt;
  struct Candidate {
    char letter;
    fs::path root;
  };
  std::vector<Candidate> candidates;
  for (const Drive& d : Drives()) {
    fs::path root;
    if (DriveRoot(d.letter, root).ok()) candidates.push_back({d.letter, root});
  }
  // The deepest root names the path; Z: ("/" as a rule) only when no
  // lettered drive holds it.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if ((a.letter == 'Z') != (b.letter == 'Z')) return b.letter == 'Z';
                     return a.root.native().size() > b.root.native().size();
                   });
  for (const Candidate& c : candidates) {
    if (!Within(target, c.root)) continue;
    std::string dos = std::string(1, c.letter) + ":\\";
    fs::path relative = target.lexically_relative(c.root);
    bool first = true;
    bool ok = true;
    for (const fs::path& part : relative) {
      std::string s = part.string();
      if (s.empty() || s == ".") continue;
      auto asDos = cp437::FromUtf8(s);
      if (!asDos || !NameIsDosSpellable(*asDos)) {
        ok = false;
        break;
      }
      if (!first) dos += '\\';
      dos += *asDos;
      first = false;
    }
    if (ok) return dos;
  }
  return std::nullopt;
}

std::string OwnPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return DosPathOf(exe).value_or(std::string{});
}

// ---- files ----

File::File(File&& other) noexcept : fd_(other.fd_), written_(other.written_) {
  other.fd_ = -1;
  other.written_ = false;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    written_ = other.written_;
    other.fd_ = -1;
    other.written_ = false;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

DosError File::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kInvalidHandle;
  auto* out = static_cast<char*>(buffer);
  while (got < n) {
    ssize_t r = ::read(fd_, out + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return kOk;
}

DosError File::Write(const void* buffer, std::size_t n, std::size_t& put) {
  put = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (!written_ && n > 0) {
    // DOS sets the archive bit on every write: forget the state recorded
    // when it was last cleared.
    ::fremovexattr(fd_, kArchiveXattr);
    written_ = true;
  }
  const auto* in = static_cast<const char*>(buffer);
  while (put < n) {
    ssize_t w = ::write(fd_, in + put, n - put);
    if (w < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (w == 0) return kDiskWriteFault;
    put += static_cast<std::size_t>(w);
  }
  return kOk;
}

DosError File::Close() {
  if (fd_ < 0) return kInvalidHandle;
  DosError result;
  if (written_ && Machine().verify && ::fsync(fd_) != 0) result = FromErrno(errno);
  if (::close(fd_) != 0 && result.ok()) result = FromErrno(errno);
  fd_ = -1;
  written_ = false;
  return result;
}

DosError OpenFile(const std::string& path, OpenMode mode, File& out) {
  if (out.IsOpen()) out.Close();
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (!Stat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // Root could write a file without write permission; DOS never does.
  if (mode == OpenMode::kReadWrite && host::IsReadOnly(st.st_mode)) return kAccessDenied;
  int flags = (mode == OpenMode::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  int fd = ::open(hostPath.c_str(), flags);
  if (fd < 0) return FromErrno(errno);
  out.fd_ = fd;
  out.written_ = false;
  return kOk;
}

DosError CreateFile(const std::string& path, File& out) {
  if (out.IsOpen()) out.Close();
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (Stat(hostPath, st)) {
    if (S_ISDIR(st.st_mode) || host::IsReadOnly(st.st_mode)) return kAccessDenied;
  }
  int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno == ENOENT ? kPathNotFound : FromErrno(errno);
  ::fremovexattr(fd, kArchiveXattr);
  out.fd_ = fd;
  out.written_ = false;
  return kOk;
}

DosError DeleteFile(const std::string& path) {
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (!LStat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  struct stat target;
  bool isDir = S_ISDIR(st.st_mode) ||
               (S_ISLNK(st.st_mode) && Stat(hostPath, target) && S_ISDIR(target.st_mode));
  if (isDir) return kAccessDenied;
  if (!S_ISLNK(st.st_mode) && host::IsReadOnly(st.st_mode)) return kAccessDenied;
  if (::unlink(hostPath.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

DosError RenameFile(const std::string& from, const std::string& to) {
  fs::path hostFrom, hostTo;
  char driveFrom = 0, driveTo = 0;
  if (DosError e = Resolve(from, hostFrom, &driveFrom)) return e;
  if (DosError e = Resolve(to, hostTo, &driveTo)) return e;
  struct stat stFrom;
  if (!LStat(hostFrom, stFrom)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  if (driveFrom != driveTo) return kNotSameDevice;
  struct stat stTo;
  if (LStat(hostTo, stTo)) {
    bool sameEntry = stTo.st_ino == stFrom.st_ino && stTo.st_dev == stFrom.st_dev;
    if (!sameEntry) return kAccessDenied;
    // Only the spelling changes: rename to the name as given.
    ParsedPath parsed;
    Parse(to, parsed, false);
    if (parsed.parts.empty()) return kAccessDenied;
    hostTo = hostTo.parent_path() / cp437::ToUtf8(parsed.parts.back());
  }
  if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

DosError MakeDirectory(const std::string& path) {
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e == kFileNotFound ? kPathNotFound : e;
  struct stat st;
  if (LStat(hostPath, st)) return kAccessDenied;
  if (::mkdir(hostPath.c_str(), 0777) != 0)
    return errno == ENOENT ? kPathNotFound : FromErrno(errno);
  return kOk;
}

DosError RemoveDirectory(const std::string& path) {
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e == kFileNotFound ? kPathNotFound : e;
  ParsedPath parsed;
  Parse(path, parsed, false);
  if (parsed.parts.empty()) return kAccessDenied;
  struct stat st;
  if (!LStat(hostPath, st) || !S_ISDIR(st.st_mode)) return kPathNotFound;
  if (::rmdir(hostPath.c_str()) != 0) return FromErrno(errno);
  return kOk;
}

DosError FileSize(const std::string& path, std::uint64_t& sizeOut) {
  sizeOut = 0;
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (!Stat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  sizeOut = static_cast<std::uint64_t>(st.st_size);
  return kOk;
}

// ---- text files ----

namespace {
constexpr std::size_t kTextBufferBytes = 16384;
constexpr char kCtrlZ = 26;
}  // namespace

DosError TextReader::Open(const std::string& path) {
  if (file_.IsOpen()) file_.Close();
  buffer_.assign(kTextBufferBytes, '\0');
  pos_ = len_ = 0;
  eof_ = false;
  return OpenFile(path, OpenMode::kRead, file_);
}

DosError TextReader::Fill() {
  pos_ = len_ = 0;
  std::size_t got = 0;
  if (DosError e = file_.Read(buffer_.data(), buffer_.size(), got)) return e;
  if (got == 0) {
    eof_ = true;
    return kOk;
  }
  auto end = buffer_.begin() + static_cast<std::ptrdiff_t>(got);
  auto z = std::find(buffer_.begin(), end, kCtrlZ);
  if (z != end) {
    got = static_cast<std::size_t>(z - buffer_.begin());
    eof_ = true;
  }
  len_ = got;
  return kOk;
}

DosError TextReader::ReadLine(std::string& line) {
  line.clear();
  if (!file_.IsOpen()) return kFileNotOpen;
  bool crStored = false;  // the last byte read was a CR and it is in line
  for (;;) {
    if (pos_ == len_) {
      if (eof_) break;
      if (DosError e = Fill()) return e;
      if (pos_ == len_) break;
    }
    char c = buffer_[pos_++];
    if (c == '\n') {
      if (crStored) line.pop_back();
      return kOk;
    }
    crStored = false;
    if (line.size() < kMaxLine) {
      line += c;
      crStored = c == '\r';
    }
  }
  if (crStored) line.pop_back();
  return kOk;
}

DosError TextReader::ReadChar(char& c) {
  if (!file_.IsOpen()) return kFileNotOpen;
  if (pos_ == len_ && !eof_) {
    if (DosError e = Fill()) return e;
  }
  if (pos_ == len_) {
    c = kCtrlZ;
    return kOk;
  }
  c = buffer_[pos_++];
  return kOk;
}

bool TextReader::AtEnd() {
  if (!file_.IsOpen()) return true;
  if (pos_ == len_ && !eof_ && Fill()) return true;
  return pos_ == len_ && eof_;
}

DosError TextReader::Close() {
  if (!file_.IsOpen()) return kFileNotOpen;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return file_.Close();
}

DosError TextWriter::Create(const std::string& path) {
  if (file_.IsOpen()) file_.Close();
  pending_.clear();
  return CreateFile(path, file_);
}

DosError TextWriter::Flush() {
  if (pending_.empty()) return kOk;
  std::size_t put = 0;
  DosError e = file_.Write(pending_.data(), pending_.size(), put);
  pending_.erase(0, put);
  if (e) pending_.clear();
  return e;
}

DosError TextWriter::Write(const std::string& text) {
  if (!file_.IsOpen()) return kFileNotOpen;
  pending_ += text;
  if (pending_.size() >= kTextBufferBytes) return Flush();
  return kOk;
}

DosError TextWriter::WriteLine(const std::string& line) {
  return Write(line + "\r\n");
}

DosError TextWriter::Close() {
  if (!file_.IsOpen()) return kFileNotOpen;
  DosError flushed = Flush();
  DosError closed = file_.Close();
  return flushed ? flushed : closed;
}

// ---- attributes ----

DosError GetAttributes(const std::string& path, std::uint8_t& attrOut) {
  attrOut = 0;
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (!Stat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  attrOut = AttributesOf(hostPath, st);
  return kOk;
}

DosError EntryOf(const std::string& path, DirEntry& entryOut) {
  entryOut = DirEntry{};
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (!Stat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  const auto cut = path.find_last_of("\\/:");
  entryOut.name = cut == std::string::npos ? path : path.substr(cut + 1);
  entryOut.attr = AttributesOf(hostPath, st);
  if (!S_ISDIR(st.st_mode)) entryOut.size = static_cast<std::uint64_t>(st.st_size);
  return kOk;
}

DosError SetAttributes(const std::string& path, std::uint8_t attr) {
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (!Stat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  const bool isDir = S_ISDIR(st.st_mode);
  const mode_t oldMode = st.st_mode & 07777;
  const bool wasReadOnly = !isDir && host::IsReadOnly(oldMode);

  // A user's xattr cannot be written on a file without write permission:
  // grant the owner write for the moment of the change, as DOS lets attrib
  // change a read-only file.
  if (wasReadOnly && ::chmod(hostPath.c_str(), oldMode | S_IWUSR) != 0) return FromErrno(errno);

  const std::uint8_t stored = attr & (kAttrHidden | kAttrSystem | kAttrArchive);
  DosError result;
  int rc = 0;
  if (isDir && stored == 0) {
    rc = ::removexattr(hostPath.c_str(), kDosAttribXattr);
    if (rc != 0 && errno == ENODATA) rc = 0;
  } else {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", stored);
    // A value already there is not written again: each write is a journal
    // update, and clearing a directory that is as it was costs a read only.
    if (GetXattr(hostPath, kDosAttribXattr) != std::string(text))
      rc = ::setxattr(hostPath.c_str(), kDosAttribXattr, text, std::strlen(text), 0);
  }
  if (rc != 0) result = XattrError(errno);
  if (result.ok() && !isDir) {
    if ((stored & kAttrArchive) == 0) {
      // The record is of the file as stat found it: neither the chmod nor
      // the xattr change its data time, size or inode.
      const std::string record = ArchiveRecord(st);
      if (GetXattr(hostPath, kArchiveXattr) != record &&
          ::setxattr(hostPath.c_str(), kArchiveXattr, record.data(), record.size(), 0) != 0) {
        result = XattrError(errno);
      }
    } else {
      ::removexattr(hostPath.c_str(), kArchiveXattr);
    }
  }

  const mode_t granted = wasReadOnly ? (oldMode | S_IWUSR) : oldMode;
  mode_t wanted = oldMode;
  if (!isDir && result.ok()) {
    wanted = (attr & kAttrReadOnly) ? (oldMode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : granted;
  }
  if (wanted != granted && ::chmod(hostPath.c_str(), wanted) != 0 && result.ok()) {
    result = FromErrno(errno);
  }
  return result;
}

// ---- directory search ----

DosError FindFirst(const std::string& pattern, std::uint8_t mask, SearchRec& rec) {
  rec.matches.clear();
  rec.next = 0;
  rec.name.clear();
  rec.attr = 0;
  rec.size = 0;

  // The directory part and the name pattern: the pattern ends at its first
  // blank.
  std::size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1]) && !(cut == 2 && pattern[1] == ':')) --cut;
  std::string dirPart = pattern.substr(0, cut);
  std::string namePattern = pattern.substr(cut);
  if (auto blank = namePattern.find(' '); blank != std::string::npos) namePattern.resize(blank);

  ParsedPath parsed;
  if (Parse(dirPart, parsed, false)) return kPathNotFound;
  fs::path root;
  if (DosError e = DriveRoot(parsed.drive, root)) return e;
  fs::path dir;
  if (DosError e = WalkDirectories(root, parsed.parts, parsed.parts.size(), dir)) return e;
  if (namePattern.empty()) return kNoMoreFiles;
  for (char c : namePattern) {
    if (!IsWildcard(c) && IsInvalidNameChar(c)) return kFileNotFound;
  }
  const std::string folded = Fold(namePattern);
  const bool atRoot = dir == root;

  if (!atRoot && (mask & kAttrDirectory) != 0) {
    for (const char* dots : {".", ".."}) {
      if (PatternMatches(folded, dots)) rec.matches.push_back(DirEntry{dots, kAttrDirectory, 0});
    }
  }

  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return FromErrno(errno);
  while (dirent* e = ::readdir(d)) {
    std::string hostName = e->d_name;
    if (hostName == "." || hostName == "..") continue;
    auto dosName = cp437::FromUtf8(hostName);
    if (!dosName || !NameIsDosSpellable(*dosName)) continue;
    if (!PatternMatches(folded, *dosName)) continue;
    fs::path entry = dir / hostName;
    struct stat st;
    if (!LStat(entry, st)) continue;
    if (S_ISLNK(st.st_mode)) {
      auto target = ResolveLinks(entry);
      if (!target || !Within(*target, root) || !Stat(entry, st)) continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    std::uint8_t attr = AttributesOf(entry, st);
    if (!Shown(attr, mask)) continue;
    std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    rec.matches.push_back(DirEntry{*dosName, attr, size});
  }
  ::closedir(d);
  std::sort(rec.matches.begin(), rec.matches.end(), EntryLess);
  if (rec.matches.empty()) return kNoMoreFiles;
  TakeNext(rec);
  return kOk;
}

DosError FindNext(SearchRec& rec) {
  if (rec.next >= rec.matches.size()) return kNoMoreFiles;
  TakeNext(rec);
  return kOk;
}

// ---- switches, environment, break ----

void SetVerify(bool on) {
  Machine().verify = on;
}
bool Verify() {
  return Machine().verify;
}

std::string GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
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
