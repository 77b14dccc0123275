// No module (a header and its source) reaches itself again through its
// includes, read from the sources themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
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
    {"snapshot", {"platform", "common"}},
    {"eraser", {"platform", "common"}},
};

// Every include of the project in each source, by its path below the top
// (for example "common/config.cpp" -> {"cli/config_screen.h", ...}).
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
std::string ModuleOf(const std::string& path) { return path.substr(0, path.rfind('.')); }

TEST(IncludeRule, NoModuleReachesItselfThroughItsIncludes) {
  std::map<std::string, std::set<std::string>> edges;
  for (const auto& [file, included] : IncludesOfTheSources())
    for (const std::string& inc : included)
      if (kMayInclude.count(FolderOf(inc)) && ModuleOf(inc) != ModuleOf(file))
        edges[ModuleOf(file)].insert(ModuleOf(inc));
  // Depth first; a module met again while it is on the way is a circle.
  std::map<std::string, int> state;  // 1 on the way, 2 done
  std::vector<std::string> way;
  std::function<void(const std::string&)> visit = [&](const std::string& m) {
    state[m] = 1;
    way.push_back(m);
    for (const std::string& next : edges[m]) {
      if (state[next] == 1) {
        std::string circle;
        for (auto it = std::find(way.begin(), way.end(), next); it != way.end(); ++it) circle += *it + " -> ";
        ADD_FAILURE() << "include circle: " << circle << next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    way.pop_back();
    state[m] = 2;
  };
  for (const auto& [m, _] : edges)
    if (state[m] == 0) visit(m);
}

}  // namespace
