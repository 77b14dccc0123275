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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/tree_entry.h"

namespace dos {

struct TreeWalkOptions {
  // Directories (DOS paths) that are never part of the tree wherever they
  // lie: neither they nor anything under them is listed. A path that does
  // not resolve is passed over.
  std::vector<std::string> excludedDirs;
  // Directories (DOS paths) whose own entries get inMarkedDir.
  std::vector<std::string> markedDirs;
  // A shallow walk: the entries directly in the root, and of the folders
  // among them only those that enterFolder accepts are gone into (wholly,
  // as any walk goes into a folder). enterFolder is called on the caller's
  // thread with each such folder's entry; unset, no folder is gone into.
  bool shallow = false;
  std::function<bool(const TreeEntry&)> enterFolder;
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
// An entry found this way is the one that the DOS path root\relative
// names too: each name of the way is the exact spelling of a real
// directory, which a DOS look-up takes before any case twin. hostOut (when
// given) gets that path's host path as HostPath gives it, when the root and
// the folders of the way were known to the folder cache; it is left empty
// otherwise.
DosError LookUpTreeEntry(const std::string& root, const std::string& relative,
                         const std::vector<std::string>& excludedDirs, TreeEntry& entryOut,
                         std::string* hostOut = nullptr);

// ---- Entries held for a removal --------------------------------------------
//
// An entry held by descriptor: the folder that holds it stays open from the
// look-up on, and the entry is known by its name in that folder and by its
// identity (device and inode). Whatever is renamed or swapped for a link
// meanwhile, reading and deleting reach the very entry that was looked up
// or nothing: a folder on the way is never looked up by name again, and the
// entry's name is checked to stand for it still before anything is done.
// Copies share their folder.
class HeldEntry {
 public:
  HeldEntry();
  ~HeldEntry();
  HeldEntry(const HeldEntry&);
  HeldEntry& operator=(const HeldEntry&);
  HeldEntry(HeldEntry&&) noexcept;
  HeldEntry& operator=(HeldEntry&&) noexcept;

  bool IsHeld() const;
  TreeKind Kind() const { return kind_; }
  std::uint64_t Size() const { return size_; }  // a file's or a link's own, 0 for a directory

  // The held file opened for reading, never through a link: 5 when its name
  // stands for another entry now (or for no file), 2 when it is gone.
  DosError OpenForReading(File& out) const;
  // Deletes the entry from its folder while its name still stands for it:
  // a file (5 when read-only, as DeleteFile), a link itself (never what it
  // leads to), a special file, or a directory once it is empty (5 when it
  // is not). 5 when the name stands for another entry now, 2 when it is gone.
  DosError Remove() const;
  // What a held link leads to, as text that a line of a text file can hold:
  // each byte outside printable ASCII, and '|', written as '|', its two
  // upper-case hex digits and '|' ("../lib/libz.so.1"; "|C5||91|.dll").
  // 5 when the name no longer stands for the held link.
  DosError LinkText(std::string& out) const;
  // Whether both are held in the same folder; ShareFolder then lets this
  // one use the other's descriptor and gives its own back.
  bool SameFolder(const HeldEntry& other) const;
  void ShareFolder(const HeldEntry& other);

  struct Folder;  // the platform's own: the open folder

 private:
  friend DosError HoldTreeEntry(const std::string&, const std::string&,
                                const std::vector<std::string>&, HeldEntry&, TreeEntry*);
  friend DosError HoldEntry(const std::string&, HeldEntry&);
  std::shared_ptr<Folder> folder_;
  std::string name_;  // the host name in the folder
  TreeKind kind_ = TreeKind::kFile;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// LookUpTreeEntry made by descriptors alone (each folder on the way opened
// relative to the one before, never through a link), with the same results
// (in entryOut, when given), and the entry held. The folders on the way are
// kept as LookUpTreeEntry keeps them, and the folder of the entry held last
// serves the next entry of that folder while it is held and kept.
DosError HoldTreeEntry(const std::string& root, const std::string& relative,
                       const std::vector<std::string>& excludedDirs, HeldEntry& out,
                       TreeEntry* entryOut = nullptr);

// Holds the entry a DOS path names: its folder resolved as every path is
// (HostPath), the entry itself taken as it stands (a link is kLink, never
// followed). Errors: those of HostPath, 2 for a missing entry.
DosError HoldEntry(const std::string& path, HeldEntry& out);

// What one look-up of the entry a DOS path names tells: its own kind and
// size, taken as it stands as HoldEntry takes it (a link is kLink, its own
// size, never followed, wherever it leads), its size and directory bit as
// EntryOf gives them for any other entry (no other attribute is read), and
// its host path as HostPath names it. Errors: those of HostPath, 2 for a
// missing entry.
struct EntryLook {
  TreeKind kind = TreeKind::kFile;
  DirEntry entry;    // a link's: its own size, as a file's
  std::string host;  // the host path
};
DosError LookAtEntry(const std::string& path, EntryLook& out);

// A reading of many entries that only reports what it finds (a list),
// folder by folder: while one lives, the folder cache is asked whether
// anything changed at the first look-up after In names another folder (a
// DOS path), in place of before every look-up, so that the look-ups of one
// folder's entries, one after the other, take the folders on their way as
// the first of them found them; each entry itself is still looked at when
// it is asked for. Never to be held while anything is changed. One at a
// time, on the thread that looks up.
class FolderReading {
 public:
  FolderReading();
  ~FolderReading();
  FolderReading(const FolderReading&) = delete;
  FolderReading& operator=(const FolderReading&) = delete;
  void In(const std::string& folder);
};

// Makes the symbolic link `path` (a DOS path; its folder resolved as every
// path is) leading to what the text of LinkText says. 5 when an entry of
// that name is there already, 2 for text that LinkText never gives.
DosError MakeLink(const std::string& path, const std::string& text);

// Where a tree's root leads when its last name is a symbolic link: the root
// of a tree is reached through such a link wherever it leads, off its drive
// too (the root only: below it a link is never followed). targetOut is the
// DOS path of the directory the link leads to now, through the drive that
// holds it (Z: as a rule), and empty for a root that is no link. Errors:
// those of resolving the root's folder, 3 when the root is missing, or a
// link that leads to no directory or to none that a drive holds.
DosError TreeRootLink(const std::string& root, std::string& targetOut);

// True when the directory dir (a DOS path) is the directory outer or lies
// below it, links on the way resolved: the two name the same host
// directories. False when either does not resolve.
bool DirectoryWithin(const std::string& dir, const std::string& outer);

}  // namespace dos
