// Watched trees on the host: one recursive walk that lists every entry under
// a directory, and the look-up of one entry of such a listing.
//
// The walk never follows a symbolic link: a link is an entry of its own
// (kind kLink, its own size and time), never a directory to go into. Entries
// of every DOS attribute are listed (hidden and system files too); nothing is
// read or written but the directories and the entries' stat data.
//
// Paths are relative to the tree's root: DOS names joined with "\", each in
// the form that directory searches give (dos.h, Names: host "ő.dll" is
// "|C591|.dll"), so that a listing keeps what finds the very same host entry
// again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace dos {

enum class TreeKind : char {
  kFile = 'F',
  kDirectory = 'D',
  kLink = 'L',   // a symbolic link, never followed
  kOther = 'O',  // a device, a pipe, a socket
};

struct TreeEntry {
  std::string path;  // relative to the root, DOS names joined with "\"
  TreeKind kind = TreeKind::kFile;
  std::uint64_t sizeBytes = 0;  // 0 for a directory
  std::int64_t mtimeSec = 0;    // modification time, seconds since 1970 (UTC)
  std::uint32_t mtimeNsec = 0;
  bool inMarkedDir = false;  // its directory is one of the walk's marked ones
};

struct TreeWalkOptions {
  // Directories (DOS paths) that are never part of the tree wherever they
  // lie: neither they nor anything under them is listed. A path that does
  // not resolve is passed over.
  std::vector<std::string> excludedDirs;
  // Directories (DOS paths) whose own entries get inMarkedDir.
  std::vector<std::string> markedDirs;
};

// Walks the tree under the directory root (a DOS path) depth first: a
// directory's entries in the order of a directory search (names compared
// without letter case), each directory's own entry followed at once by what
// it holds. The root itself is not an entry; a root in one of the excluded
// directories gives no entry at all. A subdirectory that cannot be read is
// listed and not gone into. Errors: those of resolving root (3 when
// it is not a directory), or of reading it.
DosError WalkTree(const std::string& root, const TreeWalkOptions& options,
                  const std::function<void(const TreeEntry&)>& visit);

// The same walk for callers that turn each entry into text (a listing's
// line): the text is made on the walk's threads, and the caller's thread
// only passes it on in the walk's order.
struct TreeWalkText {
  // Called on any of the walk's threads, on several at once: appends the
  // entry's text to out. True when the entry must also go to pick.
  std::function<bool(const TreeEntry& entry, std::string& out)> format;
  // Called on the caller's thread in the walk's order: the text of the next
  // `entries` entries, as format made it.
  std::function<void(std::string_view text, std::uint64_t entries)> write;
  // Called on the caller's thread for each entry that format picked, in the
  // walk's order, once its own text and all the text before it have gone to
  // write.
  std::function<void(const TreeEntry& entry)> pick;
};

// WalkTree with the entries' text made by format: the text written is that
// of the entries WalkTree gives, in its order. An exception from format,
// write or pick ends the walk and is passed on to the caller.
DosError WalkTreeText(const std::string& root, const TreeWalkOptions& options,
                      const TreeWalkText& text);

// How many threads a walk uses (the setting SVELTIX_WALK_THREADS, otherwise
// the processors this process may run on): for work that goes along with it.
int TreeWalkThreadCount();

// Looks up one entry of a tree by its relative path, exactly as the walk
// names it: every component but the last must be a real directory (a
// symbolic link on the way gives 3), the last is taken as it stands (a link
// is kLink, never followed). An entry in one of the excluded directories
// (the tree's root in one of them included) gives 5, as the walk never
// lists it. Errors: 3 for the way, 2 for a missing entry.
DosError LookUpTreeEntry(const std::string& root, const std::string& relative,
                         const std::vector<std::string>& excludedDirs, TreeEntry& entryOut);

// True when the directory dir (a DOS path) is the directory outer or lies
// below it, links on the way resolved: the two name the same host
// directories. False when either does not resolve.
bool DirectoryWithin(const std::string& dir, const std::string& outer);

}  // namespace dos
