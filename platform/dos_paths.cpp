// The host side of DOS names and paths: parsing, matching each component
// without case, keeping every path inside its drive, and host paths back to
// DOS paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_host.h"

namespace dos {
namespace fs = std::filesystem;

namespace host {

char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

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

bool IsInvalidNameChar(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b < 32 || b == 127) return true;
  switch (c) {
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

bool IsWildcard(char c) {
  return c == '*' || c == '?';
}

bool Within(const std::string& ps, const std::string& rs) {
  if (rs == "/") return !ps.empty() && ps[0] == '/';
  if (ps.size() < rs.size() || ps.compare(0, rs.size(), rs) != 0) return false;
  return ps.size() == rs.size() || ps[rs.size()] == '/';
}
bool Within(const fs::path& p, const fs::path& root) {
  return Within(p.native(), root.native());
}

bool LStat(const fs::path& p, struct stat& st) {
  return ::lstat(p.c_str(), &st) == 0;
}
bool Stat(const fs::path& p, struct stat& st) {
  return ::stat(p.c_str(), &st) == 0;
}
bool LStat(const std::string& p, struct stat& st) {
  return ::lstat(p.c_str(), &st) == 0;
}
bool Stat(const std::string& p, struct stat& st) {
  return ::stat(p.c_str(), &st) == 0;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of the escape that opens at name[at] (a '|'), and where it
// ends (the closing '|'); nothing when it is not one: hex digits in upper
// case, two a byte, at least one byte, never a byte that no host name can
// hold (NUL, '/').
std::optional<std::string> EscapeAt(const std::string& name, std::size_t at, std::size_t& close) {
  close = name.find('|', at + 1);
  if (close == std::string::npos) return std::nullopt;
  const std::size_t digits = close - at - 1;
  if (digits == 0 || digits % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = at + 1; i < close; i += 2) {
    const int high = HexValue(name[i]);
    const int low = HexValue(name[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    const char b = static_cast<char>(high * 16 + low);
    if (b == '\0' || b == '/') return std::nullopt;
    bytes += b;
  }
  return bytes;
}

}  // namespace

std::string DosNameOf(const std::string& hostName) {
  std::string out;
  out.reserve(hostName.size());
  for (std::size_t i = 0; i < hostName.size();) {
    char32_t cp = 0;
    std::size_t length = cp437::DecodeUtf8(hostName, i, cp);
    if (length != 0) {
      if (const auto b = cp437::TextByteOf(cp)) {
        const char c = static_cast<char>(*b);
        if (!IsSeparator(c) && !IsInvalidNameChar(c)) {
          out += c;
          i += length;
          continue;
        }
      }
    } else {
      length = 1;  // a byte that is not UTF-8 is escaped on its own
    }
    out += '|';
    for (std::size_t k = i; k < i + length; ++k) {
      const auto b = static_cast<unsigned char>(hostName[k]);
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 0x0F];
    }
    out += '|';
    i += length;
  }
  return out;
}

std::optional<std::string> HostNameOf(const std::string& dosName) {
  std::string out;
  out.reserve(dosName.size());
  bool escaped = false;
  for (std::size_t i = 0; i < dosName.size(); ++i) {
    const char c = dosName[i];
    if (c == '|') {
      std::size_t close = 0;
      auto bytes = EscapeAt(dosName, i, close);
      if (!bytes) return std::nullopt;
      out += *bytes;
      escaped = true;
      i = close;
    } else if (IsSeparator(c) || IsInvalidNameChar(c)) {
      return std::nullopt;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      cp437::AppendUtf8(out, cp437::Glyph(static_cast<std::uint8_t>(c)));
    }
  }
  // Escapes never spell a way out of the directory.
  if (escaped && (out == "." || out == "..")) return std::nullopt;
  return out;
}

bool IsDosComponent(const std::string& dosName, bool allowWildcards) {
  if (!allowWildcards) return HostNameOf(dosName).has_value();
  for (std::size_t i = 0; i < dosName.size(); ++i) {
    const char c = dosName[i];
    std::size_t close = 0;
    if (c == '|') {
      if (!EscapeAt(dosName, i, close)) return false;
      i = close;
    } else if (!IsWildcard(c) && (IsSeparator(c) || IsInvalidNameChar(c))) {
      return false;
    }
  }
  return true;
}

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

namespace {

// The host entry of a directory that matches a DOS name, letters a to z
// without case. The exact spelling wins; among other spellings the first in
// byte order, so the answer is stable. The other spellings come from the
// directory's name index, so a name that is not there costs no reading of
// the directory.
// With found, the entry's lstat when the name as spelled is there (the
// look-up took it).
// With joined, the host path of the exact spelling in dir (the one to use
// when the answer is that spelling).
// With dirFd (a descriptor of dir), the exact spelling is looked at
// relative to it.
std::optional<std::string> MatchEntry(const std::string& dir, const std::string& dosName,
                                      DosError& error, EntryStat* found = nullptr,
                                      std::string* joined = nullptr, int dirFd = -1,
                                      const DirIdentity* dirId = nullptr) {
  error = kOk;
  auto exact = HostNameOf(dosName);
  if (!exact) return std::nullopt;
  std::string unused;
  std::string& path = joined != nullptr ? *joined : unused;
  path = JoinHost(dir, *exact);
  struct stat st;
  const bool there = dirFd >= 0 ? ::fstatat(dirFd, exact->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                                : LStat(path, st);
  const bool spelledMissing = !there && errno == ENOENT;
  if (there) {
    if (found != nullptr) {
      found->taken = true;
      found->own = st;
      if (dirFd >= 0) {
        found->dirFd = dirFd;
        found->name = *exact;
      }
    }
    return exact;
  }
  auto other = IndexedMatch(fs::path(dir), Fold(dosName), error, dirId);
  if (found != nullptr) found->missing = spelledMissing && !other && error.ok();
  return other;
}

// One folder of a walk: the entry of the canonical host directory current
// that matches part, as a canonical host directory kept inside the drive
// root; viaLink when a symlink led there.
DosError StepInto(const std::string& root, const std::string& current, const std::string& part,
                  std::string& next, bool& viaLink, DirIdentity* id = nullptr) {
  DosError error;
  EntryStat found;
  auto name = MatchEntry(current, part, error, &found, &next);
  if (!name) return error == kAccessDenied ? error : kPathNotFound;
  // current is canonical and the name a real entry of it, so only a
  // symlink needs resolving (and checking that it stays on the drive).
  if (!found.taken) next = JoinHost(current, *name);
  struct stat& st = found.own;
  if (!found.taken && !LStat(next, st)) return kPathNotFound;
  viaLink = S_ISLNK(st.st_mode);
  if (id != nullptr) *id = DirIdentity{st.st_dev, st.st_ino};
  if (viaLink) {
    std::error_code ec;
    fs::path resolved = fs::canonical(next, ec);
    if (ec || !Within(resolved.native(), root) || !fs::is_directory(resolved, ec))
      return kPathNotFound;
    next = resolved.native();
  } else if (!S_ISDIR(st.st_mode)) {
    return kPathNotFound;
  }
  return kOk;
}

}  // namespace

DosError Parse(const std::string& dosPath, ParsedPath& out, bool allowWildcardsInLast) {
  std::size_t at = 0;
  out.drive = Machine().currentDrive;
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
    out.drive = Upper(dosPath[0]);
    at = 2;
  }
  // The components are taken in place, each into a string the last parse
  // left (no allocation for a path of the usual shape).
  const std::size_t size = dosPath.size();
  std::size_t kept = 0;
  std::string part;
  for (;;) {
    while (at < size && IsSeparator(dosPath[at])) ++at;
    if (at == size) break;
    std::size_t end = at;
    while (end < size && !IsSeparator(dosPath[end])) ++end;
    std::size_t after = end;
    while (after < size && IsSeparator(dosPath[after])) ++after;
    const bool last = after == size;
    part.assign(dosPath, at, end - at);
    at = end;
    if (!IsDosComponent(part, allowWildcardsInLast && last)) {
      out.parts.resize(kept);
      return last ? kFileNotFound : kPathNotFound;
    }
    if (part == ".") continue;
    if (part == "..") {
      if (kept > 0) --kept;
      continue;
    }
    if (kept < out.parts.size()) {
      out.parts[kept].swap(part);
    } else {
      out.parts.push_back(std::move(part));
      part = std::string();
    }
    ++kept;
  }
  out.parts.resize(kept);
  return kOk;
}

DosError ResolveFolder(char drive, const std::vector<std::string>& parts, std::size_t count,
                       std::string& rootOut, std::string& dirOut, int* dirFd, bool* wholeKept,
                       std::optional<DirIdentity>* keptId) {
  if (dirFd != nullptr) *dirFd = -1;
  if (wholeKept != nullptr) *wholeKept = false;
  const bool ready = FolderCacheReady();
  if (DosError e = DriveRootHost(drive, rootOut, ready)) return e;
  drive = Upper(drive);
  // The folders are kept only below a kept root: a change to the drive's
  // entry drops them with it.
  bool caching = CachedRoot(drive) != nullptr;
  std::size_t done = 0;
  const std::string* from = &rootOut;
  std::string key(1, drive);
  if (caching && count > 0) {
    // The deepest folder of the path that is kept.
    for (std::size_t i = 0; i < count; ++i) {
      key += '\\';
      key += parts[i];
    }
    for (std::size_t n = count; n > 0; --n) {
      if (const std::string* kept = CachedFolder(key)) {
        from = kept;
        done = n;
        break;
      }
      key.resize(key.size() - parts[n - 1].size() - 1);
    }
  }
  if (caching && done == count) {
    // All of it kept: the look-up in it can be made relative to it.
    dirOut.assign(*from);
    if (dirFd != nullptr) *dirFd = KeptFolderFd(key);
    if (wholeKept != nullptr) *wholeKept = true;
    if (keptId != nullptr) *keptId = KeptIdentity(key);
    return kOk;
  }
  std::string current = *from;
  for (std::size_t i = done; i < count; ++i) {
    const int watch = caching ? WatchForFolder(current, parts[i]) : -1;
    if (watch < 0) caching = false;
    std::string next;
    bool viaLink = false;
    DirIdentity id{};
    if (DosError e = StepInto(rootOut, current, parts[i], next, viaLink, &id)) return e;
    if (viaLink) caching = false;
    if (caching) {
      key += '\\';
      key += parts[i];
      KeepFolder(key, next, watch, parts[i], id);
    }
    current = std::move(next);
  }
  dirOut = std::move(current);
  if (wholeKept != nullptr) *wholeKept = caching && CachedFolder(key) != nullptr;
  return kOk;
}

namespace {

// The host entry for the last component in a host directory: an existing
// entry matched without case, or the name as given. A symlink that leaves
// the drive gives 5.
DosError LastEntry(const std::string& root, const std::string& dir, int dirFd,
                   const DirIdentity* dirId, const std::string& dosName, std::string& hostOut,
                   EntryStat& found, bool linkItself) {
  DosError error;
  std::string entry;
  auto name = MatchEntry(dir, dosName, error, &found, &entry, dirFd, dirId);
  if (error) return error;
  if (!name) {
    if (!HostNameOf(dosName)) return kFileNotFound;
    hostOut = std::move(entry);  // the name as spelled
    return kOk;
  }
  if (!found.taken) {
    entry = JoinHost(dir, *name);
    found.taken = LStat(entry, found.own);
  }
  const struct stat& st = found.own;
  if (found.taken && S_ISLNK(st.st_mode) && !linkItself) {
    auto target = ResolveLinks(entry);
    if (!target || !Within(target->native(), root)) return kAccessDenied;
  }
  hostOut = std::move(entry);
  return kOk;
}

}  // namespace

DosError ResolveHost(const std::string& dosPath, std::string& hostOut, char* driveOut,
                     EntryStat* entry, bool linkItself) {
  EntryStat unused;
  EntryStat& found = entry != nullptr ? *entry : unused;
  found = EntryStat{};
  // Kept from one look-up to the next, so that their room is reused.
  thread_local ParsedPath parsed;
  thread_local std::string root, dir;
  if (DosError e = Parse(dosPath, parsed, false)) return e;
  if (driveOut != nullptr) *driveOut = parsed.drive;
  if (parsed.parts.empty()) return DriveRootHost(parsed.drive, hostOut, FolderCacheReady());
  int dirFd = -1;
  std::optional<DirIdentity> dirId;
  if (DosError e = ResolveFolder(parsed.drive, parsed.parts, parsed.parts.size() - 1, root, dir,
                                 &dirFd, nullptr, &dirId))
    return e;
  return LastEntry(root, dir, dirFd, dirId ? &*dirId : nullptr, parsed.parts.back(), hostOut,
                   found, linkItself);
}

DosError Resolve(const std::string& dosPath, fs::path& hostOut, char* driveOut, EntryStat* entry) {
  std::string host;
  DosError e = ResolveHost(dosPath, host, driveOut, entry);
  if (e.ok()) hostOut = std::move(host);
  return e;
}

}  // namespace host

using namespace host;

std::string ShownName(const std::string& dosText) {
  if (dosText.find('|') == std::string::npos) return dosText;
  std::string out;
  out.reserve(dosText.size());
  for (std::size_t i = 0; i < dosText.size(); ++i) {
    std::size_t close = 0;
    if (dosText[i] == '|' && EscapeAt(dosText, i, close)) {
      out += kStandIn;
      i = close;
    } else {
      out += dosText[i];
    }
  }
  return out;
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
    for (const fs::path& part : relative) {
      std::string s = part.string();
      if (s.empty() || s == ".") continue;
      if (!first) dos += '\\';
      dos += DosNameOf(s);
      first = false;
    }
    return dos;
  }
  return std::nullopt;
}

std::string OwnPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return DosPathOf(exe).value_or(std::string{});
}

}  // namespace dos
