// The records of the save directory as the eraser sees them: extensions,
// record paths, the lookup of one directory entry, and the checks that keep
// a damaged index or result file from steering the eraser.
#pragma once

#include <optional>
#include <vector>

#include "formats/records.h"
#include "formats/save_dir.h"
#include "common/support.h"
#include "platform/dos.h"

namespace eraser {

using common::Str255;

using common::kHighestRecordNumber;

using common::ExtensionText;

// The record file name.ext(n) in SaveDir (formats/save_dir.h).
inline Str255 RecordPath(const common::Support& sup, const Str255& name, int n) {
  return common::RecordPath(sup.config.SaveDir, name, n);
}

// Looks up the one entry that path names (entries of any attribute), exactly
// as named: no wildcard matching and no cut at a blank. A directory has
// size 0. False when there is no such entry or the path is not valid.
bool FindEntry(const Str255& path, dos::DirEntry& entry);

// The check of a directory result file's line (formats/records.h).
using common::IsBareFileName;

// The base number that an index line's number text stands for
// (formats/save_dir.h); nothing for any other text.
using common::BaseNumberOf;

// The lines of SaveDir\NOMEINST.DAT, blank lines at its end left out; none
// when there is no index or it cannot be read.
std::vector<Str255> IndexLines(const common::Support& sup);

}  // namespace eraser
