/*
 * Matches what a manifest says went to A: against what the result files kept there name, so that a
 * removal can be reported with what it left in place. WentWhereOf builds one WentWhere from the
 * settings and the first usable manifest of the installation's folder, and the writers only read
 * it. They append to text that the caller owns, so the same value can feed a section of a larger
 * page, CSV rows or the separate page of HtmlOfRemoval.
 */
#include "eraser/went_where.h"

#include <set>

#include "cli/command_run.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "eraser/journal.h"
#include "eraser/menu.h"
#include "eraser/report_page.h"
#include "formats/records.h"
#include "formats/save_dir.h"

namespace eraser {
namespace {

using common::ManifestKind;

// Folds a copy, used only as a key for comparing; the paths put into the report keep their own
// letters.
std::string Upper(std::string text) {
  for (char& c : text) c = common::UpCase(c);
  return text;
}

// These words stand in the HTML table and, after "went_", in the CSV's first column, so changing
// one changes the CSV too.
const char* KindName(ManifestKind kind) {
  switch (kind) {
    case ManifestKind::kDirectory:
      return "folder";
    case ManifestKind::kFile:
      return "file";
    case ManifestKind::kLink:
      return "link";
    case ManifestKind::kRecord:
      return "record";
    case ManifestKind::kSavedIni:
      return "ini_copy";
    case ManifestKind::kRegistry:
      return "registry";
    default:
      return "other";
  }
}

// The file name's stem and extension of a DOS path.
void StemAndExtension(const std::string& path, std::string& stem, std::string& ext) {
  const std::size_t slash = path.rfind('\\');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Without a dot, dot is npos and the whole name is the stem: C:\DATA\FILES gives FILES and an
  // empty extension, C:\DATA\FILES.003 gives FILES and 003.
  stem = Upper(name.substr(0, dot));
  ext = dot == std::string::npos ? std::string() : Upper(name.substr(dot + 1));
}

// The paths that a result file on A: names: a watched directory's file
// names in it, or a watched tree's entries below its root.
std::vector<std::string> NamedBy(const common::Config& cfg, const WentItem& record,
                                 const std::string& resultExt) {
  std::string stem, ext;
  StemAndExtension(record.path, stem, ext);
  // The name is judged by where the record was, but its bytes are read from its place on A:.
  if (ext != resultExt) return {};
  std::string bytes;
  // A record that cannot be read names nothing, so its paths are missing from the left list and no
  // error is told.
  if (!common::ReadWholeFile(record.place, bytes).ok()) return {};
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < bytes.size();) {
    std::size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    // When the last line has no line feed, end is the size and from becomes one past it, which
    // ends the loop.
    from = end + 1;
  }
  std::vector<std::string> named;
  for (int i = 0; i < cfg.DirCount; ++i) {
    const common::WatchedDir& dir = cfg.WatchedDirs[static_cast<std::size_t>(i)];
    // Lines hold no directory of their own: the stem leads to the watched place whose path goes in
    // front. A stem that the settings do not hold gives no paths.
    if (Upper(dir.stem) != stem) continue;
    for (const std::string& line : lines)
      if (common::IsBareFileName(line)) named.push_back(dir.path + "\\" + line);
  }
  for (const common::WatchedDir& tree : cfg.WatchedTrees) {
    if (Upper(tree.stem) != stem) continue;
    for (const std::string& line : lines) {
      if (common::ParseTreeRootLine(line)) continue;
      const std::optional<common::TreeRecord> r = common::ParseTreeLine(line, true);
      // A tree at C:\APPS with the entry BIN\RUN.EXE gives C:\APPS\BIN\RUN.EXE; a line that does
      // not parse or whose path fails the check is passed over.
      if (r && common::IsSafeTreePath(r->entry.path)) named.push_back(tree.path + "\\" + r->entry.path);
    }
  }
  return named;
}

}  // namespace

std::optional<WentWhere> WentWhereOf(const common::Config& cfg, int base) {
  const std::string folder = common::InstallationFolderOnA(base);
  for (const Found& f : FindManifests(cfg)) {
    if (!common::SameText(f.folder, folder) || !f.read.usable) continue;
    WentWhere w;
    w.folder = f.folder;
    w.base = base;
    w.name = SplitIndexLine(f.read.manifest.indexLine).name;
    for (const common::ManifestEntry& e : f.read.manifest.entries) {
      switch (e.kind) {
        case ManifestKind::kIniLine:
          ++w.iniLines;
          break;
        case ManifestKind::kIniSection:
        // Neither counted nor listed, so the INI total is of lines alone.
        case ManifestKind::kIniPutBack:
          break;
        default:
          w.went.push_back({e.kind, e.path, e.place, e.size});
      }
    }
    // A usable manifest can still have refused lines; they are shown beside the entries that were
    // read.
    for (const common::ManifestFault& fault : f.read.faults) w.refused.push_back(fault.line);
    // Filled from all items before any record is read, since a record may stand in the list ahead
    // of the files it names.
    std::set<std::string> gone;
    for (const WentItem& item : w.went) gone.insert(Upper(item.path));
    const std::string resultExt = Upper(common::ExtensionText(base + 2));
    // Keeps a path that several records or lines name, in whatever case, to one entry in left; the
    // first spelling met is the one shown.
    std::set<std::string> told;
    for (const WentItem& item : w.went) {
      if (item.kind != ManifestKind::kRecord) continue;
      for (const std::string& path : NamedBy(cfg, item, resultExt))
        if (!gone.count(Upper(path)) && told.insert(Upper(path)).second) w.left.push_back(path);
    }
    return w;
  }
  return std::nullopt;
}

void WriteWentWhere(const WentWhere& w, std::string& html) {
  // The item count is of all of went, so it includes the records themselves and the folders and
  // links, which have no size shown.
  html += "<h2 id=\"went\">What went where</h2>\n<p>The removal on A: in <span class=\"path\">" +
          HtmlText(common::Utf8(w.folder)) + "</span>: " + std::to_string(w.went.size()) +
          " items there, " + std::to_string(w.iniLines) + " INI lines taken out, " +
          std::to_string(w.left.size()) + " recorded but not taken there (left).</p>\n";
  html += "<table><tr><th>Kind</th><th>Was</th><th>Is on A:</th><th>Bytes</th></tr>";
  for (const WentItem& item : w.went)
    html += "<tr><td>" + std::string(KindName(item.kind)) + "</td><td>" +
            HtmlText(common::Utf8(item.path)) + "</td><td>" + HtmlText(common::Utf8(item.place)) +
            "</td><td>" +
            (item.kind == ManifestKind::kDirectory || item.kind == ManifestKind::kLink
                 ? std::string()
                 : common::GroupedNumber(static_cast<std::int64_t>(item.size), 1)) +
            "</td></tr>";
  html += "</table>\n<h3>Left: recorded, not taken to A:</h3>";
  if (w.left.empty()) {
    html += "<p>Nothing.</p>\n";
  } else {
    html += "<ul>";
    for (const std::string& path : w.left)
      html += "<li class=\"path\">" + HtmlText(common::Utf8(path)) + "</li>";
    html += "</ul>\n";
  }
  if (!w.refused.empty()) {
    html += "<h3>Manifest lines refused</h3><ul>";
    for (const std::string& line : w.refused)
      html += "<li class=\"path\">" + HtmlText(HostText(line)) + "</li>";
    html += "</ul>\n";
  }
}

void WriteWentWhereRows(const WentWhere& w, std::string& csv) {
  for (const WentItem& item : w.went)
    CsvRow(csv, std::string("went_") + KindName(item.kind), common::Utf8(item.path),
           // A folder or a link has no place on A: (the manifest names it
           // to make it again): no host path then, not the drive's root.
           item.place.empty() ? std::string() : HostText(common::HostPathBytes(item.place)),
           item.kind == ManifestKind::kDirectory || item.kind == ManifestKind::kLink
               ? std::string()
               : std::to_string(item.size),
           "on_a");
  // Nothing moved these, so the host path is that of the original place, and the size stays empty
  // because a result file's names are all that is kept of them here.
  for (const std::string& path : w.left)
    CsvRow(csv, "left", common::Utf8(path), HostText(common::HostPathBytes(path)), "", "left");
}

std::string HtmlOfRemoval(const WentWhere& w) {
  std::string out = PageStart("Installation " + std::to_string(w.base) + ": " +
                              HtmlText(common::Utf8(w.name)) + " (removed)");
  out += "<p>The index no longer holds it: what it added went to A:.</p>\n";
  // Adds a fragment without page tags; the page is closed here, after it.
  WriteWentWhere(w, out);
  return out + "</body></html>\n";
}

}  // namespace eraser
