// The tree walk on several threads: the very same entries in the very same
// order as on one, and a visitor's exception ends it cleanly.
#include "platform/tree_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tree_walk.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

// One line per entry, everything the walk tells about it.
std::string Line(const dos::TreeEntry& e) {
  // The size and time are part of the line, so comparing two walks also catches an entry paired
  // with another one's data, not just a wrong order.
  return std::string(1, static_cast<char>(e.kind)) + " " + std::to_string(e.sizeBytes) + " " +
         std::to_string(e.mtimeSec) + "." + std::to_string(e.mtimeNsec) + " " + e.path +
         (e.inMarkedDir ? " (marked)" : "");
}

class TreeScanTest : public ::testing::Test {
 protected:
  TreeScanTest() {
    // Names of every kind in many folders: letter case apart and alike,
    // blanks, dots, names with no code page 437 form, escapes' own sign.
    const std::vector<std::string> names = {
        "Setup.exe", "setup.EXE", "a", "A b", "README", "readme.txt", "Z~1", "_x", "caf\xC3\xA9",
        "\xC5\x91.dll", "q|r", "long name of a library.dll", "1", "10", "9", "Ab", "aB", "ab"};
    for (int top = 0; top < 6; ++top) {
      // Even numbers get an x, so the names used further down are Vendor 0x, Vendor 1 and Vendor
      // 3.
      const std::string vendor = "Program Files/Vendor " + std::to_string(top) + (top % 2 ? "" : "x");
      for (int sub = 0; sub < 7; ++sub) {
        const std::string dir = vendor + "/" + names[(top + sub) % names.size()] + "/bin" +
                                std::to_string(sub);
        for (std::size_t k = 0; k < names.size(); ++k) {
          // Sizes run from 0 to 12 bytes: the third name in bin3 (k 2, sub 3) gets 17 % 13 = 4.
          m.WriteFile(dir + "/" + names[k], std::string((k * 7 + sub) % 13, 'x'));
        }
        m.MakeDir(dir + "/empty");
      }
    }
    m.WriteFile("Program Files/Vendor 1/SAVE/B.001", "record");
    m.WriteFile("Outside/secret.txt", "s");
    fs::create_directory_symlink(m.Host("Outside"), m.Host("Program Files/Vendor 1/link"));
    ::mkfifo(m.Host("Program Files/Vendor 3/pipe").c_str(), 0600);
    options.excludedDirs = {"C:\\Program Files\\Vendor 1\\SAVE"};
    options.markedDirs = {"C:\\Program Files\\Vendor 0x"};
  }

  // Sets the thread count through the environment, which the walk reads, and clears it afterwards
  // so that later walks are not bound by it. The visitor appends without a lock, so the walk must
  // call it for one entry at a time even with many readers.
  std::vector<std::string> WalkWith(const char* threads) {
    ::setenv("SVELTIX_WALK_THREADS", threads, 1);
    std::vector<std::string> seen;
    const dos::DosError e = dos::WalkTree("C:\\Program Files", options,
                                          [&](const dos::TreeEntry& entry) { seen.push_back(Line(entry)); });
    ::unsetenv("SVELTIX_WALK_THREADS");
    EXPECT_TRUE(e.ok()) << e.code;
    return seen;
  }

  test::TempMachine m;
  dos::TreeWalkOptions options;
};

TEST_F(TreeScanTest, ManyThreadsListTheTreeAsOneDoes) {
  const std::vector<std::string> one = WalkWith("1");
  // The files alone are 756 (6 x 7 x 18); the folders around them take the count past 800.
  ASSERT_GT(one.size(), 800u);
  EXPECT_TRUE(one.front().ends_with(" Vendor 0x")) << one.front();
  std::size_t marked = 0, escaped = 0;
  for (const std::string& line : one) {
    marked += line.ends_with("(marked)");
    escaped += line.find("|C591|.dll") != std::string::npos;
    EXPECT_EQ(line.find("SAVE"), std::string::npos) << line;
  }
  // Only entries directly inside Vendor 0x count as marked, one for each value of sub; what lies
  // deeper does not.
  EXPECT_EQ(marked, 7u);  // the vendor's own folders
  // Each of the 42 bin folders holds one such file, and paths below a folder of that name add
  // more.
  EXPECT_GT(escaped, 40u);
  for (const char* threads : {"2", "8", "64"}) EXPECT_EQ(WalkWith(threads), one) << threads << " threads";
}

TEST_F(TreeScanTest, HelpersHeldBackByTheReadAheadLimitStillGiveTheSameOrder) {
  const std::vector<std::string> one = WalkWith("1");
  for (std::size_t maxHeld : {1u, 7u, 100u}) {
    const int fd = ::open(m.Host("Program Files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // ScanTree takes folders as device and inode pairs instead of DOS paths, so the two folders
    // named in options are looked up here by stat.
    std::vector<dos::host::DirIdentity> excluded;
    struct stat st;
    ASSERT_EQ(::stat(m.Host("Program Files/Vendor 1/SAVE").c_str(), &st), 0);
    excluded.push_back({st.st_dev, st.st_ino});
    ASSERT_EQ(::stat(m.Host("Program Files/Vendor 0x").c_str(), &st), 0);
    const std::vector<dos::host::DirIdentity> marked = {{st.st_dev, st.st_ino}};
    std::vector<std::string> seen;
    ASSERT_TRUE(dos::host::ScanTree(
        fd, false, excluded, marked, 6, [&](const dos::TreeEntry& e) { seen.push_back(Line(e)); },
        maxHeld));
    EXPECT_EQ(seen, one) << "at most " << maxHeld << " entries ahead";
  }
}

TEST_F(TreeScanTest, AVisitorsExceptionEndsTheWalk) {
  ::setenv("SVELTIX_WALK_THREADS", "8", 1);
  int seen = 0;
  EXPECT_THROW(dos::WalkTree("C:\\Program Files", options,
                             [&](const dos::TreeEntry&) {
                               if (++seen == 100) throw std::runtime_error("disk full");
                             }),
               std::runtime_error);
  ::unsetenv("SVELTIX_WALK_THREADS");
  // The tree has over 800 entries, so helpers may have read past the hundredth; the count shows
  // that the visitor is not called again once it has thrown.
  EXPECT_EQ(seen, 100);
}

// The walk with text, on the readers' threads: the text is the visitor's
// entries in its order, each picked entry comes once its own line and all
// before it are written, at every read-ahead limit; what format throws on a
// helper reaches the caller.
TEST_F(TreeScanTest, TheWalkWithTextWritesTheVisitorsEntriesInOrder) {
  const std::vector<std::string> one = WalkWith("1");
  std::string expected, expectedPicks;
  for (const std::string& line : one) {
    expected += line + "\n";
    // The match is on the whole path and minds case, so everything below a folder named README is
    // picked too, but readme.txt on its own is not.
    if (line.find("README") != std::string::npos) expectedPicks += line + "\n";
  }
  const int fd0 = ::open(m.Host("Program Files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd0, 0);
  struct stat st;
  ASSERT_EQ(::stat(m.Host("Program Files/Vendor 1/SAVE").c_str(), &st), 0);
  const std::vector<dos::host::DirIdentity> excluded = {{st.st_dev, st.st_ino}};
  ASSERT_EQ(::stat(m.Host("Program Files/Vendor 0x").c_str(), &st), 0);
  const std::vector<dos::host::DirIdentity> marked = {{st.st_dev, st.st_ino}};
  ::close(fd0);
  // 1u << 16 is 65536, far more than the tree holds, so that limit is never reached; 1 and 7 are
  // far below it.
  for (const auto& [threads, maxHeld] : {std::pair{1, 1u << 16}, {6, 1u}, {6, 7u}, {16, 1u << 16}}) {
    std::string written, picks;
    std::uint64_t entries = 0;
    dos::TreeWalkText text;
    // format can run on several helpers at once, so it touches only its arguments; write and pick
    // change the test's own variables without a lock and so must not overlap.
    text.format = [](const dos::TreeEntry& e, std::string& out) {
      out += Line(e) + "\n";
      return e.path.find("README") != std::string::npos;
    };
    text.write = [&](std::string_view lines, std::uint64_t n) {
      written += lines;
      entries += n;
    };
    text.pick = [&](const dos::TreeEntry& e) {
      // Ending with this line means that the text up to the entry is written and nothing after it
      // yet.
      EXPECT_TRUE(written.ends_with(Line(e) + "\n")) << e.path;
      picks += Line(e) + "\n";
    };
    const int fd = ::open(m.Host("Program Files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(dos::host::ScanTreeText(fd, false, excluded, marked, threads, text, maxHeld));
    EXPECT_EQ(written, expected) << threads << " threads, " << maxHeld << " ahead";
    EXPECT_EQ(entries, one.size());
    EXPECT_EQ(picks, expectedPicks);
  }
  EXPECT_FALSE(expectedPicks.empty());

  ::setenv("SVELTIX_WALK_THREADS", "8", 1);
  dos::TreeWalkText failing;
  failing.format = [](const dos::TreeEntry& e, std::string&) -> bool {
    // Every vendor has a bin3 folder, so the throw can come up in six places and more than one
    // helper may meet it.
    if (e.path.find("bin3") != std::string::npos) throw std::runtime_error("no room");
    return false;
  };
  failing.write = [](std::string_view, std::uint64_t) {};
  failing.pick = [](const dos::TreeEntry&) {};
  EXPECT_THROW(dos::WalkTreeText("C:\\Program Files", options, failing), std::runtime_error);
  ::unsetenv("SVELTIX_WALK_THREADS");
}

TEST(TreeWalkThreadsTest, TheSettingCapsTheThreads) {
  // Only a whole number from 1 to 64 is taken; 0, 65, 3x and an empty string fall back to the
  // machine's count.
  const struct {
    const char* value;
    int threads;  // 0: the machine's own count
  } cases[] = {{"1", 1}, {"2", 2}, {"64", 64}, {"0", 0}, {"65", 0}, {"two", 0}, {"3x", 0}, {"", 0}};
  ::unsetenv("SVELTIX_WALK_THREADS");
  // Read with the variable unset, as the value to compare the fallbacks with. It is held to 16 at
  // most, though the setting may go up to 64.
  const int machine = dos::host::TreeWalkThreads();
  EXPECT_GE(machine, 1);
  EXPECT_LE(machine, 16);
  for (const auto& c : cases) {
    ::setenv("SVELTIX_WALK_THREADS", c.value, 1);
    EXPECT_EQ(dos::host::TreeWalkThreads(), c.threads ? c.threads : machine) << c.value;
  }
  ::unsetenv("SVELTIX_WALK_THREADS");
}

}  // namespace
