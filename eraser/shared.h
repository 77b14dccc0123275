// Files that other installations use too, found while the plan is built
// (BuildPlan looks them up once the trees' and the registry's
// results are read).
//
// Windows' count of a shared file's users: HKLM's
// Software\Microsoft\Windows\CurrentVersion\SharedDLLs, and the same below
// Software\Wow6432Node, one DWORD per file path. This installation's part in
// a count is what its registry result added to it (the value it left less
// the value it found; a value it made counts whole). When the live count is
// larger than that part, the file is kept and the count lowered by the part
// instead of the value being taken out (RegistryResult::lowered); otherwise
// the value goes whatever the count says (its user count is spent).
//
// A file kept for its count goes to the first later installation whose
// registry result raised the same count: this installation's line for it
// is put at the end of that installation's result of the same tree (where
// it has one), so that the removal that spends the count takes the file.
//
// Beyond the count, a later installation (a base number above the chosen
// one, in the index) whose tree result lists a file this installation added
// (a line of its after run, changed or new, of the same tree and path) uses
// the file too: the file is kept and named ("used by installation N too",
// N its place in the index) unless the user asks to take it all the same
// (Questions::TakeSharedFile), and the later installation's changed line
// for it becomes a new one, so that its removal takes the file. A folder
// that holds a kept file is kept since it is not empty (trees.h).
//
// The same goes for a folder this installation added that a later
// installation's tree result adds to or changes (a line of the folder
// itself, or of an entry anywhere below it): it is kept and named, unless
// taken all the same (then removed once empty, as any other). The later
// installation gets it as its own: its changed line for the folder becomes
// a new one, or, where it has no line of the folder, this installation's
// line is put before its first line below the folder, so that its removal
// takes the folder once it empties it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "eraser/state.h"

namespace eraser {

// A later installation's changed line for a file or folder this one added,
// to be made a new line of its own once it is kept for it; or (insert) this
// installation's line of a folder, to be put before the later line below it.
struct HandOverLine {
  Str255 result;         // the later installation's tree result
  std::size_t line = 0;  // its line for the entry (from 0)
  std::string text;      // as it was read
  std::string inserted;  // not empty: put before the first line that reads text
                         // (at the end for an empty text), unless it is there
};

// Why a file that this installation added is kept for others.
struct SharedMark {
  std::string why;           // for the screen and the results
  bool usedByLater = false;  // a later installation's result lists it
  std::optional<HandOverLine> handOver;  // that line is a changed one
};

class SharedFiles {
 public:
  // Reads the shared counts of the chosen installation's registry results
  // (adjusting their changes and lowered values as above; the live files
  // read quietly, one that cannot be read counts nothing) and the later
  // installations' tree results.
  static SharedFiles Read(const State& st, std::vector<RegistryResult>& registry);

  // The mark of a new file of the tree stem, at relative (its DOS path
  // path, its line in this installation's result line), that others use
  // too; nothing for one that no other uses.
  std::optional<SharedMark> MarkOf(const State& st, const Str255& stem, const std::string& relative,
                                   const std::string& path, const std::string& line) const;
  // The same for a new folder of the tree stem, at relative, whose line in
  // this installation's result reads line.
  std::optional<SharedMark> FolderMarkOf(const State& st, const Str255& stem,
                                         const std::string& relative, const std::string& line) const;

  struct Count {
    std::uint32_t part = 0;  // this installation's part
    std::uint32_t live = 0;  // the live count
  };
  struct LaterLine {
    int place = 0;  // the installation's place in the index, from 1
    Str255 name;
    HandOverLine line;
    bool changed = false;
  };
  // The folder's own line where the installation has one, else its first
  // line below it (own false).
  struct LaterFolder {
    LaterLine line;
    bool own = false;
  };

 private:
  std::map<std::string, Count> counts_;         // by the path counted, letters folded
  std::map<std::string, int> laterCounts_;      // the same: the first later base that raised it
  std::map<std::string, LaterLine> laterLines_;  // by stem "" relative path, folded
  // The folders that later lines name or lie below, the same way.
  std::map<std::string, LaterFolder> laterFolders_;
};

// Gives a later installation's changed line to it as a new line, or puts
// the inserted line in, through st.mover; a result that no longer holds the
// line as it was is left as it is.
void HandOver(State& st, const HandOverLine& line);

}  // namespace eraser
