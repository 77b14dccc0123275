#include "common/scratch.h"

#include <vector>

#include "platform/dos.h"
#include "platform/replace.h"

namespace common {
namespace {

void ClearIn(const std::string& dir) {
  // Ordinary files only: a directory, or a file the user marked hidden or
  // system, is never a scratch file of these programs.
  dos::SearchRec rec;
  std::vector<std::string> found;
  for (dos::DosError e = dos::FindFirst(dir + "\\*.*", dos::kAttrArchive, rec); e.ok();
       e = dos::FindNext(rec)) {
    if (IsScratchName(rec.name)) found.push_back(rec.name);
  }
  for (const std::string& name : found) dos::DeleteFile(dir + "\\" + name);
}

}  // namespace

bool IsScratchName(const std::string& name) {
  return name == kCopyScratchName || name == kIndexScratchName || name == kRegistryScratchName ||
         dos::IsReplaceScratchName(name);
}

void ClearScratchFiles(const Support& sup) {
  if (!sup.config.SaveDir.empty()) ClearIn(sup.config.SaveDir);
  ClearIn("A:");
}

}  // namespace common
