// The host side of DOS files and text lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace dos {
namespace fs = std::filesystem;
using namespace host;

// ---- files ----

File::File(File&& other) noexcept
    : fd_(other.fd_), written_(other.written_), madeHere_(other.madeHere_) {
  // The descriptor has one owner. Without this reset both objects would close it, and the second
  // close could hit a number the process has since reused.
  other.fd_ = -1;
  other.written_ = false;
  other.madeHere_ = false;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    written_ = other.written_;
    madeHere_ = other.madeHere_;
    other.fd_ = -1;
    other.written_ = false;
    other.madeHere_ = false;
  }
  return *this;
}

// Closes without reporting an error and without the fsync that verify asks for; a caller that
// needs either must call Close first.
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// Loops because one read may give fewer bytes than asked. kOk with got below n therefore means the
// end of the file; after an error, got still counts the bytes that arrived before it.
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
    // when it was last cleared (a file this handle made has none).
    if (!madeHere_) ::fremovexattr(fd_, kArchiveXattr);
    written_ = true;
  }
  const auto* in = static_cast<const char*>(buffer);
  while (put < n) {
    ssize_t w = ::write(fd_, in + put, n - put);
    if (w < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    // No progress on a request that is not empty would repeat forever, so it is reported as an
    // error.
    if (w == 0) return kDiskWriteFault;
    put += static_cast<std::size_t>(w);
  }
  return kOk;
}

// Makes one kernel copy, which may move fewer than n bytes, so the caller has to go by got. True
// with got at 0 for a positive n means the source is at its end; false carries no DOS error.
bool File::CopyFrom(File& source, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0 || source.fd_ < 0) return false;
  if (!written_ && n > 0) {
    ::fremovexattr(fd_, kArchiveXattr);  // as Write does
    written_ = true;
  }
  for (;;) {
    // Null offsets make the call use and advance both descriptors' own positions, so it continues
    // where Read and Write left off. Linux refuses a destination opened with O_APPEND, which gives
    // false here.
    const ssize_t r = ::copy_file_range(source.fd_, nullptr, fd_, nullptr, n, 0);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

// The first failure is the one returned: an fsync error is not replaced by a later close error.
// The handle is given up even when close fails, since Linux has released the number by then and a
// second close could hit another file.
DosError File::Close() {
  if (fd_ < 0) return kInvalidHandle;
  DosError result;
  if (written_ && Machine().verify && ::fsync(fd_) != 0) result = FromErrno(errno);
  if (::close(fd_) != 0 && result.ok()) result = FromErrno(errno);
  fd_ = -1;
  written_ = false;
  madeHere_ = false;
  return result;
}

// A file already open in out is closed before anything is checked, so after a failure out is
// closed rather than still on the old file.
DosError OpenFile(const std::string& path, OpenMode mode, File& out) {
  if (out.IsOpen()) out.Close();
  fs::path hostPath;
  EntryStat found;
  if (DosError e = Resolve(path, hostPath, nullptr, &found)) return e;
  if (found.missing) return kFileNotFound;
  struct stat st;
  // Stat follows links, so a link whose target is gone counts as a file not found.
  if (!Stat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  // Root could write a file without write permission; DOS never does.
  if (mode != OpenMode::kRead && host::IsReadOnly(st.st_mode)) return kAccessDenied;
  int flags = (mode == OpenMode::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (mode == OpenMode::kAppend) flags |= O_APPEND;
  int fd = ::open(hostPath.c_str(), flags);
  if (fd < 0) return FromErrno(errno);
  out.fd_ = fd;
  out.written_ = false;
  out.madeHere_ = false;
  return kOk;
}

DosError CreateFile(const std::string& path, File& out) {
  if (out.IsOpen()) out.Close();
  fs::path hostPath;
  EntryStat found;
  if (DosError e = Resolve(path, hostPath, nullptr, &found)) return e;
  struct stat st;
  const bool there = !found.missing && Stat(hostPath, st);
  if (there && (S_ISDIR(st.st_mode) || host::IsReadOnly(st.st_mode))) return kAccessDenied;
  // A name that is free is taken only if it still is: the file made then
  // is new, without a record of a cleared archive bit to forget.
  int fd = there ? -1 : ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool made = fd >= 0;
  // When there is true no open was tried, so errno is not consulted. EEXIST means the exclusive
  // open met an entry after all; this open, without O_EXCL, empties it instead.
  if (!made && (there || errno == EEXIST))
    fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // With O_CREAT a missing file is no error, so ENOENT points to a missing folder on the way.
  if (fd < 0) return errno == ENOENT ? kPathNotFound : FromErrno(errno);
  NoteOwnChange(hostPath.parent_path());
  // O_TRUNC empties the contents but leaves extended attributes, so an existing file's old record
  // has to be removed separately.
  if (!made) ::fremovexattr(fd, kArchiveXattr);
  out.fd_ = fd;
  out.written_ = false;
  out.madeHere_ = made;
  return kOk;
}

DosError DeleteFile(const std::string& path) {
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e;
  struct stat st;
  if (!LStat(hostPath, st)) return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  struct stat target;
  // A link to a directory is refused like a directory, although unlink could remove the link.
  bool isDir = S_ISDIR(st.st_mode) ||
               (S_ISLNK(st.st_mode) && Stat(hostPath, target) && S_ISDIR(target.st_mode));
  if (isDir) return kAccessDenied;
  // A link's own mode bits say nothing about write permission on Linux, so they are not tested.
  if (!S_ISLNK(st.st_mode) && host::IsReadOnly(st.st_mode)) return kAccessDenied;
  if (::unlink(hostPath.c_str()) != 0) return FromErrno(errno);
  NoteOwnChange(hostPath.parent_path());
  return kOk;
}

DosError RenameFile(const std::string& from, const std::string& to) {
  fs::path hostFrom, hostTo;
  char driveFrom = 0, driveTo = 0;
  EntryStat foundFrom, foundTo;
  if (DosError e = Resolve(from, hostFrom, &driveFrom, &foundFrom)) return e;
  if (DosError e = Resolve(to, hostTo, &driveTo, &foundTo)) return e;
  // The look-ups' own lstats serve, and a name they found nowhere is free.
  struct stat stFrom;
  if (foundFrom.missing) return kFileNotFound;
  if (foundFrom.taken)
    stFrom = foundFrom.own;
  else if (!LStat(hostFrom, stFrom))
    return errno == ENOENT ? kFileNotFound : FromErrno(errno);
  // Tested after the source look-up, so a missing source gives kFileNotFound even when the drives
  // differ.
  if (driveFrom != driveTo) return kNotSameDevice;
  struct stat stTo;
  bool toThere = false;
  if (foundTo.taken) {
    stTo = foundTo.own;
    toThere = true;
  } else if (!foundTo.missing) {
    toThere = LStat(hostTo, stTo);
  }
  if (toThere) {
    // Look-ups ignore case, so a new name that differs only in case finds the source itself.
    // Device and inode tell that from a different entry, which must not be overwritten: rename
    // would replace it silently.
    bool sameEntry = stTo.st_ino == stFrom.st_ino && stTo.st_dev == stFrom.st_dev;
    if (!sameEntry) return kAccessDenied;
    // Only the spelling changes: rename to the name as given.
    ParsedPath parsed;
    Parse(to, parsed, false);
    if (parsed.parts.empty()) return kAccessDenied;
    const auto spelled = HostNameOf(parsed.parts.back());
    if (!spelled) return kAccessDenied;
    // Resolve gave the spelling on disk. Renaming a.txt to A.TXT has hostTo ending in a.txt, and
    // rename would change nothing; the last name is replaced by A.TXT.
    hostTo = hostTo.parent_path() / *spelled;
  }
  if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return FromErrno(errno);
  NoteOwnChange(hostFrom.parent_path());
  NoteOwnChange(hostTo.parent_path());
  return kOk;
}

DosError MakeDirectory(const std::string& path) {
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e == kFileNotFound ? kPathNotFound : e;
  struct stat st;
  // LStat counts an entry of any kind, even a dangling link, as taking the name.
  if (LStat(hostPath, st)) return kAccessDenied;
  if (::mkdir(hostPath.c_str(), 0777) != 0)
    return errno == ENOENT ? kPathNotFound : FromErrno(errno);
  NoteOwnChange(hostPath.parent_path());
  return kOk;
}

DosError RemoveDirectory(const std::string& path) {
  fs::path hostPath;
  if (DosError e = Resolve(path, hostPath)) return e == kFileNotFound ? kPathNotFound : e;
  ParsedPath parsed;
  Parse(path, parsed, false);
  // No parts means the drive's root, also when ".." steps were clamped there; it must not be
  // removed.
  if (parsed.parts.empty()) return kAccessDenied;
  struct stat st;
  if (!LStat(hostPath, st) || !S_ISDIR(st.st_mode)) return kPathNotFound;
  if (::rmdir(hostPath.c_str()) != 0) return FromErrno(errno);
  NoteOwnChange(hostPath.parent_path());
  return kOk;
}

DosError FileSize(const std::string& path, std::uint64_t& sizeOut) {
  sizeOut = 0;
  fs::path hostPath;
  EntryStat found;
  if (DosError e = Resolve(path, hostPath, nullptr, &found)) return e;
  if (found.missing) return kFileNotFound;
  struct stat st;
  // The look-up's lstat is the stat of anything but a link.
  if (found.taken && !S_ISLNK(found.own.st_mode))
    st = found.own;
  else if (!Stat(hostPath, st))
    return errno == ENOENT ? kFileNotFound : FromErrno(errno);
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

// Overwrites the buffer, so it may be called only once pos_ has reached len_. A Ctrl-Z ends the
// text wherever it stands: for "ab", Ctrl-Z, "cd", len_ becomes 2 and eof_ is set, so "cd" is
// never delivered.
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

// Ends a line at LF and drops one CR directly before it. Bytes beyond kMaxLine are consumed but
// not stored, so the next call starts on the next line. At the end of the text it gives an empty
// line with kOk; AtEnd tells that from a blank line.
DosError TextReader::ReadLine(std::string& line) {
  line.clear();
  if (!file_.IsOpen()) return kFileNotOpen;
  bool crStored = false;  // the last byte read was a CR and it is in line
  for (;;) {
    if (pos_ == len_) {
      if (eof_) break;
      if (DosError e = Fill()) return e;
      // Fill can succeed without a byte, at the end of the file or when a block opens with Ctrl-Z.
      if (pos_ == len_) break;
    }
    char c = buffer_[pos_++];
    if (c == '\n') {
      if (crStored) line.pop_back();
      return kOk;
    }
    // Only a CR that is the latest byte and was stored may be popped: "a", CR, "b", LF keeps its
    // CR, and a CR cut off by the length limit must not cost the line its last stored byte.
    crStored = false;
    if (line.size() < kMaxLine) {
      line += c;
      crStored = c == '\r';
    }
  }
  if (crStored) line.pop_back();
  return kOk;
}

// At the end it gives Ctrl-Z with kOk, and does so again at each further call.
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

// May read a block, since the end shows only once Fill finds nothing. A read error counts as the
// end, so a loop on AtEnd stops.
bool TextReader::AtEnd() {
  if (!file_.IsOpen()) return true;
  if (pos_ == len_ && !eof_ && Fill()) return true;
  return pos_ == len_ && eof_;
}

DosError TextReader::Close() {
  if (!file_.IsOpen()) return kFileNotOpen;
  buffer_.clear();
  // clear alone would keep the block's memory allocated.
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
  // After a failure the unwritten rest is discarded, so a later Flush does not send it again.
  if (e) pending_.clear();
  return e;
}

DosError TextWriter::Write(const std::string& text) {
  if (!file_.IsOpen()) return kFileNotOpen;
  pending_ += text;
  // Text is held until 16384 bytes are pending, so kOk does not mean it reached the file: a
  // failure may surface in a later Write or in Close.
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
  // The file is closed even when the flush failed, and the flush's error takes precedence because
  // it came first.
  return flushed ? flushed : closed;
}

}  // namespace dos
