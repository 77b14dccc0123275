// The layers of the code and how they may include each other, read from the
// sources themselves: platform/ includes nothing of the project above it,
// common/ only platform/, and the two programs only the layers below them,
// never each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
