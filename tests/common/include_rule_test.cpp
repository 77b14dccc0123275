// The layers of the code and how they may include each other, read from the
// sources themselves: platform/ includes nothing of the project above it,
// common/ only platform/, formats/ only those two, cli/ only those three,
// and the two programs only the layers below them, never each other. The
// formats never reach the screen, not even through another header, and no
// folder and no module reaches itself again through its includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the programs' code, each with the folders it may include
// besides itself.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"platform", {}},
    {"common", {"platform"}},
    {"formats", {"platform", "common"}},
    {"cli", {"platform", "common", "formats"}},
    {"snapshot", {"platform", "common", "formats", "cli"}},
    {"eraser", {"platform", "common", "formats", "cli"}},
};

// The headers that bring in the screen.
const std::set<std::string> kScreenHeaders = {"platform/screen.h", "common/window.h",
                                              "common/line_list.h"};

// Every include of the project in each source, by its path below the top
// (for example "formats/config.cpp" -> {"formats/config.h", ...}).
std::map<std::string, std::vector<std::string>> IncludesOfTheSources() {
  const fs::path top = SVELTIX_SOURCE_DIR;
  const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::map<std::string, std::vector<std::string>> includes;
  for (const auto& [folder, _] : kMayInclude) {
    for (const auto& e : fs::recursive_directory_iterator(top / folder)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string file = fs::relative(e.path(), top).generic_string();
      std::ifstream in(e.path());
      std::vector<std::string>& of = includes[file];
      for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, include)) of.push_back(m[1]);
      }
    }
  }
  return includes;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

TEST(IncludeRule, EachLayerIncludesOnlyTheLayersBelowIt) {
  const auto includes = IncludesOfTheSources();
  ASSERT_FALSE(includes.empty());
  for (const auto& [file, included] : includes) {
    const std::string folder = FolderOf(file);
    const std::set<std::string>& allowed = kMayInclude.at(folder);
    for (const std::string& inc : included) {
      const std::string to = FolderOf(inc);
      if (!kMayInclude.count(to)) continue;  // not the programs' code
      EXPECT_TRUE(to == folder || allowed.count(to)) << file << " includes " << inc;
    }
  }
}

// Every header a file reaches, through the project's own headers.
std::set<std::string> Reached(const std::map<std::string, std::vector<std::string>>& includes,
                              const std::string& file) {
  std::set<std::string> seen;
  std::vector<std::string> todo = {file};
  while (!todo.empty()) {
    const std::string at = todo.back();
    todo.pop_back();
    const auto it = includes.find(at);
    if (it == includes.end()) continue;
    for (const std::string& inc : it->second)
      if (seen.insert(inc).second) todo.push_back(inc);
  }
  return seen;
}

TEST(IncludeRule, TheFormatsNeverReachTheScreen) {
  const auto includes = IncludesOfTheSources();
  int formats = 0;
  for (const auto& [file, _] : includes) {
    if (FolderOf(file) != "formats") continue;
    ++formats;
    for (const std::string& inc : Reached(includes, file))
      EXPECT_FALSE(kScreenHeaders.count(inc)) << file << " reaches " << inc;
  }
  EXPECT_GT(formats, 0);
}

// Depth first over the edges: a node met again while it is still on the
// path closes a circle, which fails the test with the circle named.
void ExpectNoCircle(std::map<std::string, std::set<std::string>> edges) {
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& node) {
    state[node] = 1;
    path.push_back(node);
    for (const std::string& next : edges[node]) {
      if (state[next] == 1) {
        std::string circle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
          circle += *it + " -> ";
        ADD_FAILURE() << "include circle: " << circle << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  std::vector<std::string> nodes;
  for (const auto& [node, _] : edges) nodes.push_back(node);
  for (const std::string& node : nodes)
    if (state[node] == 0) visit(node);
}

// Folder A includes folder B, B includes C, ... and back to A: no such
// circle, whatever kMayInclude allows.
TEST(IncludeRule, NoFoldersIncludeEachOtherInACircle) {
  std::map<std::string, std::set<std::string>> edges;
  for (const auto& [file, included] : IncludesOfTheSources())
    for (const std::string& inc : included) {
      const std::string from = FolderOf(file), to = FolderOf(inc);
      if (from != to && kMayInclude.count(to)) edges[from].insert(to);
    }
  ExpectNoCircle(edges);
}

// Nor does a module (a header and its source) reach itself again through
// its includes: the lower steps never call back up into what calls them.
TEST(IncludeRule, NoModuleReachesItselfThroughItsIncludes) {
  auto moduleOf = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
  std::map<std::string, std::set<std::string>> edges;
  for (const auto& [file, included] : IncludesOfTheSources())
    for (const std::string& inc : included)
      if (kMayInclude.count(FolderOf(inc)) && moduleOf(inc) != moduleOf(file))
        edges[moduleOf(file)].insert(moduleOf(inc));
  ExpectNoCircle(edges);
}

}  // namespace
