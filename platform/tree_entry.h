// The entries of a watched tree's walk (tree_walk.h), as the walk and its
// engine (tree_scan.h) both give them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace dos
