#include "eraser/report_page.h"

#include <algorithm>
#include <vector>

#include "cli/command_run.h"
#include "common/text.h"
#include "eraser/places.h"
#include "formats/registry.h"

namespace eraser {
namespace {

using common::Utf8;

std::string Bytes(std::uint64_t n) {
  return common::GroupedNumber(static_cast<std::int64_t>(n), 1);
}

bool HasSize(const AddedItem& item) {
  return item.kind != AddedKind::kFolder &&
         (item.state == AddedState::kPresent || item.state == AddedState::kTooLong);
}

// The tree's entries: every file, folder and other entry in its place.
std::vector<Placed> PlacedOf(const ShowResult& r) {
  std::vector<Placed> placed;
  auto add = [&](const AddedItem& item) {
    const std::string path = Utf8(item.path);
    Placed& p = placed.emplace_back();
    if (item.kind == AddedKind::kFolder) {
      p.place = path;
      p.isNew = true;
      p.missing = item.state != AddedState::kPresent;
      return;
    }
    const std::size_t slash = path.rfind('\\');
    p.place = slash == std::string::npos ? std::string() : path.substr(0, slash);
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    p.bytes = HasSize(item) ? static_cast<std::int64_t>(item.sizeBytes) : 0;
    p.column = item.state == AddedState::kPresent ? std::string() : StateName(item.state);
  };
  for (const auto* group : {&r.files, &r.folders, &r.otherEntries})
    for (const AddedItem& item : *group) add(item);
  return placed;
}

bool Inside(const std::string& path, const std::string& folder) {
  if (path.size() <= folder.size() || path[folder.size()] != '\\') return false;
  return common::SameText(path.substr(0, folder.size()), folder);
}

struct Node {
  const PlaceGroup* group;
  std::vector<std::size_t> children;
  std::int64_t totalBytes = 0;
  std::size_t totalEntries = 0;
};

// The groups as a tree: each under the nearest folder that holds it. The
// roots' indexes go to roots.
std::vector<Node> TreeOf(const std::vector<PlaceGroup>& groups, std::vector<std::size_t>& roots) {
  std::vector<Node> nodes;
  std::vector<std::size_t> open;  // the folders that hold the next one, outermost first
  for (const PlaceGroup& g : groups) {
    while (!open.empty() && !Inside(g.path, nodes[open.back()].group->path)) open.pop_back();
    nodes.push_back(Node{&g, {}, g.bytes, g.entries.size()});
    const std::size_t at = nodes.size() - 1;
    if (open.empty())
      roots.push_back(at);
    else
      nodes[open.back()].children.push_back(at);
    open.push_back(at);
  }
  for (std::size_t i = nodes.size(); i-- > 0;)  // children come after their folder
    for (std::size_t c : nodes[i].children) {
      nodes[i].totalBytes += nodes[c].totalBytes;
      nodes[i].totalEntries += nodes[c].totalEntries;
    }
  return nodes;
}

void WriteNode(const std::vector<Node>& nodes, std::size_t at, std::string& out) {
  const Node& n = nodes[at];
  out += "<li><details open><summary><span class=\"path\">" + HtmlText(n.group->path) + "</span>";
  if (n.group->isNew) out += " <span class=\"new\">new</span>";
  if (n.group->missing) out += " <span class=\"state\">missing</span>";
  out += " <span class=\"count\">" + std::to_string(n.totalEntries) + " entries, " +
         Bytes(static_cast<std::uint64_t>(n.totalBytes)) + " bytes</span></summary><ul>";
  for (std::size_t c : n.children) WriteNode(nodes, c, out);
  for (const PlaceEntry& e : n.group->entries) {
    out += "<li class=\"file\">" + HtmlText(e.name);
    if (!e.column.empty()) out += " <span class=\"state\">" + HtmlText(e.column) + "</span>";
    out += "</li>";
  }
  out += "</ul></details></li>";
}

// A bar per top folder, as wide as its share of the largest.
void WriteBars(const std::vector<Node>& nodes, const std::vector<std::size_t>& roots,
               std::string& out) {
  std::int64_t most = 1;
  for (std::size_t r : roots) most = std::max(most, nodes[r].totalBytes);
  const int rowPx = 22;
  out += "<svg class=\"bars\" width=\"760\" height=\"" +
         std::to_string(rowPx * static_cast<int>(roots.size()) + 4) + "\" role=\"img\">";
  int y = 2;
  for (std::size_t r : roots) {
    const long width = static_cast<long>(300.0 * static_cast<double>(nodes[r].totalBytes) /
                                         static_cast<double>(most));
    out += "<rect x=\"0\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(std::max(width, 1L)) + "\" height=\"16\" fill=\"#4a7bb7\"/>";
    out += "<text x=\"310\" y=\"" + std::to_string(y + 13) + "\">" +
           HtmlText(nodes[r].group->path) + " \xE2\x80\x94 " +
           Bytes(static_cast<std::uint64_t>(nodes[r].totalBytes)) + " bytes</text>";
    y += rowPx;
  }
  out += "</svg>";
}

std::string RegistryKeyText(const RegistryPart& part, const std::u16string& key) {
  return std::string(common::RootKeyName(part.changes.root)) + "\\" + common::Utf8(key);
}

void WriteRegistry(const ShowResult& r, std::string& out) {
  out += "<h2>Registry</h2>";
  if (r.registry.empty()) out += "<p>No registry file is watched.</p>";
  for (const RegistryPart& part : r.registry) {
    out += "<h3>" + HtmlText(Utf8(part.file)) + "</h3>";
    if (part.fault) {
      out += "<p class=\"state\">" + HtmlText(Utf8(part.resultPath)) + " does not read (line " +
             std::to_string(part.fault->line) + "): " + HtmlText(part.fault->what) + "</p>";
      continue;
    }
    std::vector<const common::RegistryKeyChange*> keys;
    for (const common::RegistryKeyChange& k : part.changes.keys) keys.push_back(&k);
    std::stable_sort(keys.begin(), keys.end(), [&](const auto* a, const auto* b) {
      return PathBefore(RegistryKeyText(part, a->path), RegistryKeyText(part, b->path));
    });
    out += "<ul class=\"tree\">";
    for (const common::RegistryKeyChange* key : keys) {
      out += "<li><details open><summary><span class=\"path\">" +
             HtmlText(RegistryKeyText(part, key->path)) + "</span>";
      if (key->added) out += " <span class=\"new\">new</span>";
      out += " <span class=\"count\">" + std::to_string(key->values.size()) +
             " values</span></summary><table>";
      for (const common::RegistryValueChange& v : key->values) {
        out += "<tr><td>" + HtmlText(v.value.name.empty() ? "@" : common::Utf8(v.value.name)) +
               "</td><td>" + HtmlText(common::RegeditDataText(v.value)) + "</td><td>";
        if (!key->added)
          out +=
              v.before ? "changed, was " + HtmlText(common::RegeditDataText(*v.before)) : "added";
        out += "</td></tr>";
      }
      out += "</table></details></li>";
    }
    out += "</ul>";
  }
}

constexpr char kStyle[] =
    "body{font:14px/1.4 sans-serif;margin:1.5em;color:#222}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "ul.tree,ul.tree ul{list-style:none;padding-left:1.2em}"
    "summary{cursor:pointer}.path{font-family:monospace}.file{font-family:monospace}"
    ".new{color:#176117;font-weight:bold}.state{color:#a11}.count{color:#555}"
    "table{border-collapse:collapse}td,th{border:1px solid #ddd;padding:2px 6px;"
    "font-family:monospace;text-align:left}svg text{font:12px monospace}";

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string Field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void Row(std::string& out, const std::string& kind, const std::string& path,
         const std::string& host, const std::string& size, const std::string& state) {
  out += Field(kind) + "," + Field(path) + "," + Field(host) + "," + Field(size) + "," +
         Field(state) + "\r\n";
}

}  // namespace

// No host name breaks the page or a row.
std::string HostText(const std::string& bytes) {
  if (common::IsUtf8(bytes)) return bytes;
  std::string out;
  for (char c : bytes)
    out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
  return out;
}

void CsvRow(std::string& out, const std::string& kind, const std::string& path,
            const std::string& host, const std::string& size, const std::string& state) {
  Row(out, kind, path, host, size, state);
}

std::string PageStart(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>" + kStyle + "</style></head><body>\n<h1>" + title + "</h1>\n";
}

std::string HtmlText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string HtmlOf(const ShowResult& r, const std::string& more) {
  const std::string title =
      "Installation " + std::to_string(r.chosen.base) + ": " + HtmlText(Utf8(r.chosen.name));
  std::string out = PageStart(title);
  out += "<p class=\"total\">" + std::to_string(r.files.size()) + " files, " +
         Bytes(static_cast<std::uint64_t>(r.totalBytes)) + " bytes counted; " +
         std::to_string(r.folders.size()) + " folders.</p>\n";

  const std::vector<PlaceGroup> groups = GroupByPlace(PlacedOf(r));
  std::vector<std::size_t> roots;
  const std::vector<Node> nodes = TreeOf(groups, roots);
  out += "<h2>Where its bytes went</h2>\n";
  WriteBars(nodes, roots, out);
  out += "\n<h2>Folders and files</h2>\n<ul class=\"tree\" id=\"tree\">";
  for (std::size_t root : roots) WriteNode(nodes, root, out);
  out += "</ul>\n";

  if (!r.changedFiles.empty()) {
    out += "<h2>Changed by the installation (left in place)</h2><ul>";
    for (const AddedItem& item : r.changedFiles)
      out += "<li class=\"file\">" + HtmlText(Utf8(item.path)) + " \xE2\x80\x94 " +
             Bytes(item.sizeBytes) + " bytes</li>";
    out += "</ul>\n";
  }
  out += "<h2>INI lines</h2>";
  if (r.iniLines.empty())
    out += "<p>None.</p>";
  else {
    out += "<table><tr><th>File</th><th>Section</th><th>Line</th></tr>";
    for (const IniLine& l : r.iniLines)
      out += "<tr><td>" + HtmlText(Utf8(l.file)) + "</td><td>[" + HtmlText(Utf8(l.line.section)) +
             "]</td><td>" + HtmlText(l.line.header ? "(the section itself)" : Utf8(l.line.text)) +
             "</td></tr>";
    out += "</table>";
  }
  out += "\n";
  WriteRegistry(r, out);

  out += "\n<h2>Missing or refused</h2>";
  std::string stays;
  for (const auto* group : {&r.files, &r.folders, &r.otherEntries, &r.changedFiles})
    for (const AddedItem& item : *group)
      if (item.state != AddedState::kPresent)
        stays += "<li><span class=\"path\">" + HtmlText(Utf8(item.path)) +
                 "</span> <span class=\"state\">" + StateName(item.state) + "</span></li>";
  out += stays.empty() ? "<p>Nothing.</p>" : "<ul>" + stays + "</ul>";
  out += "\n" + more + "</body></html>\n";
  return out;
}

std::string CsvOf(const ShowResult& r) {
  std::string out;
  Row(out, "kind", "path", "host_path", "size", "state");
  for (const auto* group : {&r.files, &r.folders, &r.otherEntries, &r.changedFiles, &r.iniCopies})
    for (const AddedItem& item : *group)
      Row(out, KindName(item.kind), Utf8(item.path), HostText(common::HostPathBytes(item.path)),
          HasSize(item) ? std::to_string(item.sizeBytes) : "", StateName(item.state));
  for (const IniLine& l : r.iniLines)
    Row(out, l.line.header ? "ini_section" : "ini_line",
        Utf8(l.file) + " [" + Utf8(l.line.section) + "] " + Utf8(l.line.text),
        HostText(common::HostPathBytes(l.file)), "", "present");
  for (const RegistryPart& part : r.registry) {
    if (part.fault) {
      Row(out, "registry_file", Utf8(part.file), "", "", "refused");
      continue;
    }
    for (const common::RegistryKeyChange& key : part.changes.keys) {
      const std::string keyText = RegistryKeyText(part, key.path);
      if (key.added)
        Row(out, "registry_key", keyText, "", std::to_string(key.values.size()), "present");
      for (const common::RegistryValueChange& v : key.values)
        Row(out, "registry_value",
            keyText + "\\" + (v.value.name.empty() ? "@" : common::Utf8(v.value.name)), "", "",
            key.added  ? "present"
            : v.before ? "changed"
                       : "added");
    }
  }
  return out;
}

}  // namespace eraser
