#include "eraser/records.h"

#include <cstdint>
#include <string>

namespace eraser {

Str255 RecordPath(const common::Support& sup, const Str255& name, int n) {
  return common::Cut255(sup.config.SaveDir + "\\" + name + "." + ExtensionText(n));
}

bool FindEntry(const Str255& path, dos::DirEntry& entry) { return dos::EntryOf(path, entry).ok(); }

std::vector<Str255> IndexLines(const common::Support& sup) {
  std::vector<Str255> lines;
  const Str255 index = sup.config.SaveDir + "\\NOMEINST.DAT";
  dos::DirEntry entry;
  if (!FindEntry(index, entry)) return lines;
  dos::TextReader reader;
  if (reader.Open(index)) return lines;
  while (!reader.AtEnd()) {
    Str255 line;
    if (reader.ReadLine(line)) break;
    lines.push_back(line);
  }
  reader.Close();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace eraser
