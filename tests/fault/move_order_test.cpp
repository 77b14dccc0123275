// The order of a tree removal's calls, for what a kill cannot show: a power
// cut loses what is not yet on the medium, so a source may go only once its
// copy's data and its copy's name on A: are both flushed. The removal runs
// under strace; for every moved file the log must read, in this order: the
// copy created under a scratch name, a flush (syncfs or fsync), the copy
// renamed to its name, a flush, the source deleted.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/fault/fault_machine.h"
#include "tests/fault/scenario.h"

namespace fault {
namespace {

struct Call {
  std::string name;
  std::string text;  // the whole line
};

std::vector<Call> ReadLog(const fs::path& log) {
  static const std::regex call(R"(^(?:\[pid +)?\d*\]? *([a-z_0-9]+)\()");
  std::vector<Call> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, call)) calls.push_back({m[1].str(), line});
  }
  return calls;
}

bool IsFlush(const Call& c) { return c.name == "syncfs" || c.name == "fsync" || c.name == "fdatasync"; }

// The first call at or after `from` that the test accepts, or the log's end.
template <typename Test>
std::size_t Find(const std::vector<Call>& calls, std::size_t from, Test test) {
  for (std::size_t i = from; i < calls.size(); ++i)
    if (test(calls[i])) return i;
  return calls.size();
}

bool Names(const Call& c, const fs::path& path) {
  return c.text.find("\"" + path.string() + "\"") != std::string::npos;
}

// A deletion of path: by its whole name, or by its name in a folder
// descriptor (strace -y shows the folder the descriptor stands for).
bool Deletes(const Call& c, const fs::path& path) {
  if (c.name != "unlink" && c.name != "unlinkat") return false;
  return Names(c, path) ||
         c.text.find("<" + path.parent_path().string() + ">, \"" + path.filename().string() + "\"") !=
             std::string::npos;
}

TEST(MoveOrder, ATreeSourceGoesOnlyAfterItsCopyAndItsNameAreFlushed) {
  if (e2e::SveltixPath().empty() || e2e::EraserPath().empty()) GTEST_SKIP() << "the programs are not built";
  const auto strace = StracePath();
  if (!strace) GTEST_SKIP() << "strace is not installed: the calls cannot be traced";
  auto m = TreeRemovalMachine();
  const std::string config = *m->Read(m->C("PROG/UNINSTAL.INI"));
  const fs::path log = m->Top() / "calls.log";
  SessionOptions o;
  o.prefix = {*strace, "-f", "-qq", "-y", "-o", log.string(), "-e",
              "trace=openat,rename,renameat,renameat2,unlink,unlinkat,syncfs,fsync,fdatasync"};
  const RunResult run = RunSession(*m, "Purgr17", RemovalSteps(), o);
  ASSERT_TRUE(run.ended) << run.screen;
  ASSERT_FALSE(CheckTreeRemoval(*m, config).Any());
  const std::vector<Call> calls = ReadLog(log);

  for (const auto& f : TreeRemovalFiles()) {
    SCOPED_TRACE(f.source);
    const fs::path source = m->C("Program Files/" + f.source);
    const fs::path target = m->A("INST004/PROGF/" + f.source);
    ASSERT_FALSE(m->Read(source)) << "not moved";
    ASSERT_EQ(m->Read(target), f.bytes);
    const std::size_t deleted = Find(calls, 0, [&](const Call& c) { return Deletes(c, source); });
    ASSERT_LT(deleted, calls.size()) << "the source's deletion is not in the log";
    // The last rename onto the target before the deletion, and the scratch
    // file it came from.
    std::size_t renamed = calls.size();
    for (std::size_t i = 0; i < deleted; ++i)
      if (calls[i].name.rfind("rename", 0) == 0 && Names(calls[i], target)) renamed = i;
    ASSERT_LT(renamed, deleted) << "no copy was renamed onto the target before the source went";
    const std::smatch scratch = [&] {
      std::smatch s;
      static const std::regex from(R"re("([^"]*~SV[^"]*\.TMP)")re");
      std::regex_search(calls[renamed].text, s, from);
      return s;
    }();
    ASSERT_FALSE(scratch.empty()) << calls[renamed].text;
    std::size_t created = calls.size();
    for (std::size_t i = 0; i < renamed; ++i)
      if (calls[i].name == "openat" && calls[i].text.find(scratch[1].str()) != std::string::npos &&
          calls[i].text.find("O_CREAT") != std::string::npos)
        created = i;
    ASSERT_LT(created, renamed) << "the copy's creation is not in the log";
    EXPECT_LT(Find(calls, created + 1, IsFlush), renamed) << "the copy was named before it was flushed";
    EXPECT_LT(Find(calls, renamed + 1, IsFlush), deleted) << "the source went before the name was flushed";
  }
}


// With a manifest on A: the moves of a tree go a batch at a time as well:
// each file's line is appended to the manifest before its copy is named,
// and the manifest is written whole (a scratch file renamed over it) only
// at the start and at the end of the removal, however many files move, so
// that the removal's cost grows with its files alone. Its put-back writes
// the manifest whole a few times, not once a file.
TEST(MoveOrder, ATreeRemovalWithAManifestAppendsItsLinesAndWritesItWholeAtItsEnds) {
  if (e2e::SveltixPath().empty() || e2e::EraserPath().empty()) GTEST_SKIP() << "the programs are not built";
  const auto strace = StracePath();
  if (!strace) GTEST_SKIP() << "strace is not installed: the calls cannot be traced";
  auto m = TreeRemovalMachine();
  const std::string config = *m->Read(m->C("PROG/UNINSTAL.INI"));
  m->Write("PROG/UNINSTAL.INI", config + "[Ripristino]\r\nsi\r\n");
  const std::string t = " 1767178800.000000000 ";
  std::string result = *m->Read(m->C("SAVE/PROGF.006"));
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const std::string rel = "Beta\\lib\\more" + std::to_string(i) + ".dat";
    result += "N F 3" + t + std::to_string(rel.size()) + " " + rel + "\r\n";
    m->Write("Program Files/Beta/lib/more" + std::to_string(i) + ".dat", "abc");
  }
  m->Write("SAVE/PROGF.006", result);
  const fs::path log = m->Top() / "calls.log";
  SessionOptions o;
  o.prefix = {*strace, "-f", "-qq", "-o", log.string(), "-e",
              "trace=openat,rename,renameat,renameat2,syncfs,fsync,fdatasync"};
  const RunResult run = RunSession(*m, "Purgr17", RemovalSteps(), o);
  ASSERT_TRUE(run.ended) << run.screen;
  const std::vector<Call> calls = ReadLog(log);

  const fs::path manifest = m->A("INST004/MANIFEST.DAT");
  const auto text = m->Read(manifest);
  ASSERT_TRUE(text);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "more" + std::to_string(i) + ".dat";
    ASSERT_EQ(m->Read(m->A("INST004/PROGF/Beta/lib/" + name)), "abc") << name;
    ASSERT_FALSE(m->Read(m->C("Program Files/Beta/lib/" + name))) << name;
    EXPECT_NE(text->find("\\Beta\\lib\\" + name + " "), std::string::npos) << name;
  }
  int whole = 0;
  for (const Call& c : calls)
    if (c.name.rfind("rename", 0) == 0 && Names(c, manifest)) ++whole;
  EXPECT_GE(whole, 1);
  EXPECT_LE(whole, 4) << "the manifest was written whole " << whole << " times for " << kFiles << " files";
  // Before each file takes its name on A:, the manifest was opened to take
  // a line and then A: was flushed.
  for (std::size_t r = 0; r < calls.size(); ++r) {
    if (calls[r].name.rfind("rename", 0) != 0 ||
        calls[r].text.find("INST004/PROGF/Beta/lib/more") == std::string::npos)
      continue;
    std::size_t appended = calls.size();
    for (std::size_t i = 0; i < r; ++i)
      if (calls[i].name == "openat" && Names(calls[i], manifest) &&
          calls[i].text.find("O_APPEND") != std::string::npos)
        appended = i;
    ASSERT_LT(appended, r) << calls[r].text;
    EXPECT_LT(Find(calls, appended + 1, IsFlush), r) << "named before its line was flushed: " << calls[r].text;
  }

  // The put-back takes the files out of the manifest a batch at a time too.
  const fs::path backLog = m->Top() / "back.log";
  o.prefix = {*strace, "-f", "-qq", "-o", backLog.string(), "-e", "trace=rename,renameat,renameat2"};
  o.args = {"/R"};
  const RunResult back = RunSession(*m, "Purgr17", PutBackSteps(), o);
  ASSERT_TRUE(back.ended) << back.screen;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "more" + std::to_string(i) + ".dat";
    ASSERT_EQ(m->Read(m->C("Program Files/Beta/lib/" + name)), "abc") << name;
  }
  EXPECT_FALSE(m->Read(manifest)) << "everything is back";
  whole = 0;
  for (const Call& c : ReadLog(backLog))
    if (c.name.rfind("rename", 0) == 0 && Names(c, manifest)) ++whole;
  EXPECT_LE(whole, 12) << "the put-back wrote the manifest whole " << whole << " times for " << kFiles << " files";
}

}  // namespace
}  // namespace fault
