// The lines of the record files that name what an installation added, as
// both programs write and read them, and the rules that decide whether the
// eraser may act on a line. Every check that keeps a damaged or hand-edited
// record from reaching outside its watched directory or tree lives here.
// The lines themselves (a watched directory's listing and result, a tree's
// listing and result) are written down in docs/formats.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_values.h"
#include "platform/dos.h"
#include "platform/tree_walk.h"

namespace common {

// True when a line of a directory result file is a bare file name that the
// eraser may move: not empty, not "." or "..", and without "\", "/", ":",
// "*" or "?". Any other line is listed with " *" and never touched.
bool IsBareFileName(const Str255& line);

enum class TreeStatus : char {
  kListed = 0,     // a listing line: no status
  kNew = 'N',      // added by the installation
  kChanged = 'C',  // there before, its size or time changed since
};

struct TreeRecord {
  TreeStatus status = TreeStatus::kListed;
  dos::TreeEntry entry;
};

// The line of a record, without its line end.
std::string TreeLine(const TreeRecord& record);
// Appends the listing line of an entry, with a status in front when it is not
// kListed, without its line end.
void AppendTreeLine(std::string& out, TreeStatus status, const dos::TreeEntry& entry);

// Reads a line in the form above (withStatus for a result line). Nothing
// for a line that does not have every field, whose numbers are not decimal,
// or whose LENGTH is not the length of its PATH.
std::optional<TreeRecord> ParseTreeLine(std::string_view line, bool withStatus);
// The same into record (its path's room used again): false where the above
// gives nothing, and then record holds no meaning.
bool ParseTreeLine(std::string_view line, bool withStatus, TreeRecord& record);

// The first line of a tree's listing and result when its root is a symbolic
// link: "T LENGTH PATH", PATH the DOS path of the folder the link led to
// when the run listed it, LENGTH its number of characters.
std::string TreeRootLine(std::string_view target);
// The target such a line names; nothing for any other line.
std::optional<std::string> ParseTreeRootLine(std::string_view line);

// True when a relative path of a tree's result line may be acted on: not
// empty, no drive, no leading or trailing "\", no empty, "." or ".."
// component, no "/", no wildcard and no control byte. Whether it still
// resolves inside the tree without a symbolic link on the way is asked of
// the disk (dos::LookUpTreeEntry).
bool IsSafeTreePath(std::string_view path);

// The directories that are never part of a watched tree, wherever they lie:
// the save directory, the program directory and A:'s target. The walk leaves
// them out and the eraser never acts on an entry inside them.
std::vector<std::string> NeverInTrees(const Config& cfg);

// What is never part of the tree: NeverInTrees, and for a shallow tree the
// Wine prefix (its DOS path, where a drive names it) and every other tree's
// place too. The walk and the eraser both leave these out.
std::vector<std::string> TreeExclusions(const Config& cfg, const WatchedDir& tree);

// True for a tree whose root is a link that leads outside the Wine prefix
// now (linkTarget): the user's home as a rule, where the user's own files
// lie beside what an installation adds.
bool OutsidePrefix(const WatchedDir& tree);

// Reads a record file line by line, whole: CR LF and LF both end a line,
// and a line is never cut at 255 characters (a tree's path may be longer).
// A line past kMaxRecordLine is cut there, and then fails every check that
// its LENGTH field makes.
class RecordReader {
 public:
  static constexpr std::size_t kMaxRecordLine = 65536;
  dos::DosError Open(const std::string& path);
  // The next line; false at the end of the file (then line is empty).
  bool Next(std::string& line);
  dos::DosError Close();
  // The first read error, if any (Next then gives false).
  dos::DosError Error() const { return error_; }

 private:
  static constexpr std::size_t kBlockBytes = 65536;
  bool Fill();
  dos::File file_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  dos::DosError error_;
};

}  // namespace common
