/*
 * Builds and recognises scratch file names, and deletes the leftovers that bear them from the save
 * directory and A:.
 */
#include "common/scratch.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/dos.h"
#include "platform/replace.h"

namespace common {
namespace {

void ClearIn(const std::string& dir) {
  // Ordinary files only: a directory, or a file the user marked hidden or
  // system, is never a scratch file of these programs.
  dos::SearchRec rec;
  // Names are gathered first, so no file is deleted while the search is still walking the
  // directory.
  std::vector<std::string> found;
  for (dos::DosError e = dos::FindFirst(dir + "\\*.*", dos::kAttrArchive, rec); e.ok();
       e = dos::FindNext(rec)) {
    if (IsScratchName(rec.name)) found.push_back(rec.name);
  }
  for (const std::string& name : found) dos::DeleteFile(dir + "\\" + name);
}

}  // namespace

std::string BatchCopyScratchName(std::size_t index) {
  char name[16];
  // The modulo keeps the number to four digits: 7 gives ~SVB0007.TMP, and 10000 wraps to
  // ~SVB0000.TMP.
  std::snprintf(name, sizeof name, "~SVB%04u.TMP", static_cast<unsigned>(index % 10000));
  return name;
}

bool IsScratchName(const std::string& name) {
  if (name == kCopyScratchName || name == kIndexScratchName || name == kRegistryScratchName ||
      dos::IsReplaceScratchName(name))
    return true;
  // 4 + 4 + 4 characters; testing the length first keeps the compares and the digit range inside
  // the string.
  if (name.size() != 12 || name.compare(0, 4, "~SVB") != 0 || name.compare(8, 4, ".TMP") != 0)
    return false;
  return std::all_of(name.begin() + 4, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

void ClearScratchFiles(const Support& sup) {
  // An empty SaveDir would turn the search pattern into a root directory's.
  if (!sup.config.SaveDir.empty()) ClearIn(sup.config.SaveDir);
  ClearIn("A:");
}

}  // namespace common
