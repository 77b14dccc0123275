// Scratch files: the names under which the programs write a file before it
// takes its own name, and the clearing of those that a killed run left.
//
// Each scratch file lives in the directory of the file it stands for:
//   ~RPLnnnn.TMP   the atomic replace of a file (platform/replace.h), in the
//                  save directory for the snapshot program's index;
//   ~SVCOPY.TMP    a copy under way (CopyFile), on A: for the eraser's moves
//                  and in the save directory for the INI copies;
//   ~SVBnnnn.TMP   the copies of a batch of moves (the eraser's removal of a
//                  tree's files), one per file of the batch, each in the
//                  folder of its file on A:;
//   NOMEINST.$$$   the eraser's new index, in the save directory;
//   ~SVREG.TMP     a registry file rewritten whole: a result in the save
//                  directory, a live registry file in the Wine prefix.
// None of them ever holds anything a later run needs: a scratch file whose
// rename did not happen is only a leftover.
#pragma once

#include <string>

#include "common/support.h"

namespace common {

inline constexpr char kCopyScratchName[] = "~SVCOPY.TMP";
inline constexpr char kIndexScratchName[] = "NOMEINST.$$$";
inline constexpr char kRegistryScratchName[] = "~SVREG.TMP";

// The scratch name of the index-th copy of a batch of moves (0 to 9999).
std::string BatchCopyScratchName(std::size_t index);

// True for the exact names above, letter case included ("~RPL" or "~SVB"
// and four digits); a name that merely looks like one is not.
bool IsScratchName(const std::string& name);

// Deletes every ordinary file with a scratch name in SaveDir and in the root
// of A:. Called once at start-up, before the program writes anything. Says
// nothing: a directory or drive that cannot be searched, and a file that
// cannot be deleted, are passed over.
void ClearScratchFiles(const Support& sup);

}  // namespace common
