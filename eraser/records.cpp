/*
 * Finds directory entries by exact name and reads the index into memory; only empty lines at its
 * end are dropped, so a filled index always ends in its last filled line.
 */
#include "eraser/records.h"

#include <cstdint>
#include <string>

namespace eraser {

bool FindEntry(const Str255& path, dos::DirEntry& entry) { return dos::EntryOf(path, entry).ok(); }

std::vector<Str255> IndexLines(const common::Support& sup) {
  std::vector<Str255> lines;
  const Str255 index = common::IndexPath(sup.config.SaveDir);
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
