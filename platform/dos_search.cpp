// The host side of DOS directory searches: find first / find next.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace dos {
namespace fs = std::filesystem;
using namespace host;

namespace {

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
    // From right to left, because a '*' reads row[n + 1] of the row being filled. Every cell from
    // ni on is rewritten, so what the swap left in row does no harm.
    for (std::size_t n = nameLen + 1; n-- > ni;) {
      bool m;
      if (pc == '*') {
        // The '*' stands for nothing (next[n]), or takes name[n] and stays in force (row[n + 1]).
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

// Splits at the last dot: "A.B.TXT" gives "A.B" and "TXT". "." and ".." stay whole as a base, or
// their dots would be taken for separators.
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
  // A lone "*" has an empty extension after the split and would otherwise match just the names
  // without one.
  if (foldedPattern == "*.*" || foldedPattern == "*") return true;
  std::string pb, pe, nb, ne;
  SplitExtension(foldedPattern, pb, pe);
  SplitExtension(Fold(name), nb, ne);
  return GlobMatch(pb, 0, nb, 0) && GlobMatch(pe, 0, ne, 0);
}

// A hidden, system or directory bit that mask lacks holds the entry back, so a hidden directory
// needs both bits in mask.
bool Shown(std::uint8_t attr, std::uint8_t mask) {
  const std::uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attr & special & ~mask) == 0;
}

bool EntryLess(const DirEntry& a, const DirEntry& b) {
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
  std::string fa = Fold(a.name), fb = Fold(b.name);
  if (fa != fb) return fa < fb;
  // The unfolded name breaks ties, so names that differ in case alone come in a fixed order
  // whatever readdir gave.
  return a.name < b.name;
}

void TakeNext(SearchRec& rec) {
  const DirEntry& e = rec.matches[rec.next++];
  rec.name = e.name;
  rec.attr = e.attr;
  rec.size = e.size;
}

}  // namespace

// ---- directory search ----

DosError FindFirst(const std::string& pattern, std::uint8_t mask, SearchRec& rec) {
  // The whole directory is read and sorted here into rec.matches and FindNext just walks that
  // list, so later changes in the directory do not show in a running search.
  rec.matches.clear();
  rec.next = 0;
  rec.name.clear();
  rec.attr = 0;
  rec.size = 0;

  // The directory part and the name pattern: the pattern ends at its first
  // blank.
  std::size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1]) && !(cut == 2 && pattern[1] == ':')) --cut;
  // For "C:*.TXT" the walk stops at cut 2, giving "C:" and "*.TXT"; without a separator or drive
  // the directory part is empty.
  std::string dirPart = pattern.substr(0, cut);
  std::string namePattern = pattern.substr(cut);
  if (auto blank = namePattern.find(' '); blank != std::string::npos) namePattern.resize(blank);

  ParsedPath parsed;
  if (Parse(dirPart, parsed, false)) return kPathNotFound;
  std::string rootHost, dirHost;
  if (DosError e = ResolveFolder(parsed.drive, parsed.parts, parsed.parts.size(), rootHost, dirHost))
    return e;
  const fs::path root = rootHost;
  const fs::path dir = dirHost;
  if (namePattern.empty()) return kNoMoreFiles;
  if (!IsDosComponent(namePattern, true)) return kFileNotFound;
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
    const std::string dosName = DosNameOf(hostName);
    if (!PatternMatches(folded, dosName)) continue;
    fs::path entry = dir / hostName;
    struct stat own;
    if (!LStat(entry, own)) continue;
    struct stat st = own;  // what the entry leads to
    if (S_ISLNK(own.st_mode)) {
      // A link counts as what it leads to, provided that lies within root; a dangling link or one
      // leading outside is left out.
      auto target = ResolveLinks(entry);
      if (!target || !Within(*target, root) || !Stat(entry, st)) continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    std::uint8_t attr = AttributesOf(entry, own, st);
    if (!Shown(attr, mask)) continue;
    std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    rec.matches.push_back(DirEntry{dosName, attr, size});
  }
  ::closedir(d);
  std::sort(rec.matches.begin(), rec.matches.end(), EntryLess);
  if (rec.matches.empty()) return kNoMoreFiles;
  TakeNext(rec);
  return kOk;
}

// At the end the record keeps the last entry's fields, and further calls give kNoMoreFiles again.
DosError FindNext(SearchRec& rec) {
  if (rec.next >= rec.matches.size()) return kNoMoreFiles;
  TakeNext(rec);
  return kOk;
}

}  // namespace dos
