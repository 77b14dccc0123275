// What a removal kept on A: tells the report (Purgr17 --report N): from its
// manifest (formats/manifest.h) where each thing went, and from the result
// files it took to A: what they name that went nowhere, left in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/config_values.h"
#include "eraser/put_back.h"

namespace eraser {

struct WentItem {
  common::ManifestKind kind = common::ManifestKind::kFile;
  std::string path;   // where it was (a registry item: its registry file)
  std::string place;  // where it is on A:
  std::uint64_t size = 0;
};

struct WentWhere {
  Str255 folder;  // A:\INSTnnn
  Str255 name;    // the installation's name, from the manifest's index line
  int base = 0;
  std::vector<WentItem> went;     // folders, files, links, records, INI copies, registry parts
  int iniLines = 0;               // INI lines taken out of their files
  std::vector<std::string> left;  // named by a result file on A:, gone nowhere
  std::vector<std::string> refused;  // manifest lines refused, as they stand
};

// The removal of installation `base` on A: (A:\INST<base> holding a
// manifest), read with the settings' watched places; none when there is no
// such removal or drive A: cannot be searched.
std::optional<WentWhere> WentWhereOf(const common::Config& cfg, int base);

// The page's section "What went where" (HTML), and its CSV rows (kind
// went_<kind> or left; the host path of the place on A:; state on_a or
// left).
void WriteWentWhere(const WentWhere& w, std::string& html);
void WriteWentWhereRows(const WentWhere& w, std::string& csv);

// A page of its own for an installation that the index no longer holds.
std::string HtmlOfRemoval(const WentWhere& w);

}  // namespace eraser
