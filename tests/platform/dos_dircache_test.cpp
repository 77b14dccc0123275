// The folders a look-up keeps: whatever the host does between two look-ups
// to a folder on the way (renamed, removed, replaced, a case twin made), to
// the drive's dosdevices entry or to the directories it leads through, the
// second look-up answers as a look-up without the cache does. The changes
// are made behind the layer's back, on the host, and every answer is checked
// against the same look-up with the cache switched off.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_host.h"
#include "platform/tree_walk.h"
#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

void Rename(const fs::path& from, const fs::path& to) {
  ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
}

// Relinks a drive's dosdevices entry in one step, as a user would (not
// through the fixture, which would tell the layer).
void Relink(const test::TempMachine& m, const fs::path& target) {
  const fs::path entry = m.Prefix() / "dosdevices" / "c:";
  const fs::path fresh = entry.string() + ".new";
  fs::create_directory_symlink(target, fresh);
  Rename(fresh, entry);
}

// The cache drops everything when the mount table changes, and other tests
// running beside these mount and unmount small file systems when they may.
// A check of what the cache holds is worth something only while the mount
// table stayed as it was.
class MountTableWatch {
 public:
  MountTableWatch() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}
  ~MountTableWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;
  // Whether a file system was mounted or unmounted since it was made.
  bool Changed() const {
    pollfd p{fd_, POLLPRI, 0};
    return fd_ >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
  }

 private:
  int fd_;
};

class FolderCacheFixture {
 protected:
  FolderCacheFixture() {
    dos::host::SetFolderCache(true);
    m.WriteFile("Apps/Data/F.TXT", "apps");
    m.WriteFile("Other/Data/F.TXT", "other!");
    m.WriteFile("Apps/Deep/Er/G.TXT", "g");
  }
  ~FolderCacheFixture() {
    dos::host::BypassFolderCache(false);
    dos::host::SetFolderCacheBudget(0, 0);
    dos::host::SetFolderCache(true);
  }

  // What a look-up gives: its error, or the host entry (relative to the
  // fixture's top) and the size.
  std::string Ask(const std::string& dosPath) {
    dos::DirEntry entry;
    if (dos::DosError e = dos::EntryOf(dosPath, entry)) return "error " + std::to_string(e.code);
    fs::path host;
    if (dos::DosError e = dos::HostPath(dosPath, host)) return "error " + std::to_string(e.code);
    return host.lexically_relative(fs::canonical(m.Top())).string() + " " +
           std::to_string(entry.size);
  }
  // The answer through the cache, checked against the one without it (the
  // cache keeps what it holds meanwhile).
  std::string Found(const std::string& dosPath) {
    const std::string cached = Ask(dosPath);
    dos::host::BypassFolderCache(true);
    EXPECT_EQ(cached, Ask(dosPath)) << dosPath << " differs from the look-up without the cache";
    dos::host::BypassFolderCache(false);
    return cached;
  }
  fs::path Host(const std::string& relative) const { return m.Host(relative); }

  test::TempMachine m;
};

// One change between two look-ups of a file and of another deeper down, and
// what each must find before and after it.
struct HostChange {
  const char* what;
  const char* flat;  // the first path asked
  std::function<void(test::TempMachine&)> prepare;
  std::function<void(test::TempMachine&)> change;
  const char* flatBefore;
  const char* flatAfter;
  const char* deepAfter;  // C:\APPS\DEEP\ER\G.TXT
};

class DosFolderCache : public FolderCacheFixture, public ::testing::TestWithParam<HostChange> {};

constexpr const char* kFlat = "C:\\APPS\\DATA\\F.TXT";
constexpr const char* kDeep = "C:\\APPS\\DEEP\\ER\\G.TXT";
constexpr const char* kApps = "drive_c/Apps/Data/F.TXT 4";
constexpr const char* kDeepFound = "drive_c/Apps/Deep/Er/G.TXT 1";

void Nothing(test::TempMachine&) {}
void RenameAway(test::TempMachine& m) { Rename(m.Host("Apps"), m.Host("Gone")); }
// c: -> disks/c (a link) -> drive_c.
void ThroughALink(test::TempMachine& m) {
  fs::create_directories(m.Top() / "disks");
  fs::create_directory_symlink(m.Top() / "drive_c", m.Top() / "disks" / "c");
  Relink(m, m.Top() / "disks" / "c");
}

const HostChange kChanges[] = {
    {"FolderRenamedAway", kFlat, Nothing, RenameAway, kApps, "error 3", "error 3"},
    {"DeeperFolderRenamedAway", kFlat, Nothing,
     [](test::TempMachine& m) { Rename(m.Host("Apps/Deep"), m.Host("Apps/Gone")); }, kApps, kApps,
     "error 3"},
    {"FolderRenamedByTheLayer", kFlat, Nothing,
     [](test::TempMachine&) { ASSERT_EQ(dos::RenameFile("C:\\APPS", "C:\\GONE"), dos::kOk); },
     kApps, "error 3", "error 3"},
    {"AnotherFolderRenamedIntoItsPlace", kFlat, Nothing,
     [](test::TempMachine& m) {
       RenameAway(m);
       Rename(m.Host("Other"), m.Host("Apps"));
     },
     kApps, "drive_c/Apps/Data/F.TXT 6", "error 3"},
    {"RenamedOverByAnEmptyFolder", kFlat, Nothing,
     [](test::TempMachine& m) {
       fs::create_directory(m.Host("Empty"));
       fs::remove_all(m.Host("Apps/Data"));
       Rename(m.Host("Empty"), m.Host("Apps/Data"));
     },
     kApps, "error 2", kDeepFound},
    {"RemovedAndAFileMadeInItsPlace", kFlat, Nothing,
     [](test::TempMachine& m) {
       fs::remove_all(m.Host("Apps"));
       Write(m.Host("Apps"), "now a file");
     },
     kApps, "error 3", "error 3"},
    {"ReplacedByALinkToAnotherFolder", kFlat, Nothing,
     [](test::TempMachine& m) {
       RenameAway(m);
       fs::create_directory_symlink(m.Host("Other"), m.Host("Apps"));
     },
     kApps, "drive_c/Other/Data/F.TXT 6", "error 3"},
    {"TheExactSpellingMadeBesideACaseTwin", kFlat, Nothing,
     [](test::TempMachine& m) { Write(m.Host("APPS/DATA/F.TXT"), "exact"); }, kApps,
     "drive_c/APPS/DATA/F.TXT 5", "error 3"},
    {"ACaseTwinMadeThatComesFirstInByteOrder", "C:\\Apps\\Data\\F.TXT",
     [](test::TempMachine& m) { Rename(m.Host("Apps/Data"), m.Host("Apps/data")); },
     [](test::TempMachine& m) { Write(m.Host("Apps/DATa/F.TXT"), "first!!"); },
     "drive_c/Apps/data/F.TXT 4", "drive_c/Apps/DATa/F.TXT 7", kDeepFound},
    {"AFolderMadeThatNowMatches", "C:\\NEWDIR\\F.TXT", Nothing,
     [](test::TempMachine& m) { Write(m.Host("NewDir/f.txt"), "new"); }, "error 3",
     "drive_c/NewDir/f.txt 3", kDeepFound},
    {"TheDrivesEntryRelinkedToAnotherDirectory", kFlat, Nothing,
     [](test::TempMachine& m) {
       Write(m.Top() / "drive_e" / "APPS" / "DATA" / "F.TXT", "elsewhere");
       Relink(m, m.Top() / "drive_e");
     },
     kApps, "drive_e/APPS/DATA/F.TXT 9", "error 3"},
    {"TheDrivesDirectoryRenamed", kFlat, Nothing,
     [](test::TempMachine& m) { Rename(m.Top() / "drive_c", m.Top() / "old_c"); }, kApps,
     "error 152", "error 152"},
    {"ALinkOnTheEntrysWayRelinked", kFlat, ThroughALink,
     [](test::TempMachine& m) {
       Write(m.Top() / "drive_e" / "APPS" / "DATA" / "F.TXT", "elsewhere");
       fs::remove(m.Top() / "disks" / "c");
       fs::create_directory_symlink(m.Top() / "drive_e", m.Top() / "disks" / "c");
     },
     kApps, "drive_e/APPS/DATA/F.TXT 9", "error 3"},
    {"ADirectoryOnTheEntrysWayRenamed", kFlat, ThroughALink,
     [](test::TempMachine& m) { Rename(m.Top() / "disks", m.Top() / "disks2"); }, kApps,
     "error 152", "error 152"},
    {"TheDrivesEntryRemoved", kFlat, Nothing,
     [](test::TempMachine& m) { fs::remove(m.Prefix() / "dosdevices" / "c:"); }, kApps,
     "error 15", "error 15"},
};

TEST_P(DosFolderCache, TheNextLookUpSeesTheChange) {
  const HostChange& c = GetParam();
  c.prepare(m);
  const MountTableWatch mounts;
  EXPECT_EQ(Found(c.flat), c.flatBefore);
  ASSERT_EQ(Found(kDeep), kDeepFound);
  const std::size_t held = dos::host::FolderCacheSoFar().folders;
  if (!mounts.Changed()) {
    EXPECT_GE(held, 3u) << "the look-ups went past the cache";
  }
  c.change(m);
  EXPECT_EQ(Found(c.flat), c.flatAfter);
  EXPECT_EQ(Found(kDeep), c.deepAfter);
}

INSTANTIATE_TEST_SUITE_P(HostChanges, DosFolderCache, ::testing::ValuesIn(kChanges),
                         [](const auto& p) { return std::string(p.param.what); });

class DosFolderCacheKeeps : public FolderCacheFixture, public ::testing::Test {};

TEST_F(DosFolderCacheKeeps, NothingChangedTakesTheFoldersAsKept) {
  // Again from an empty cache while a mount elsewhere came in between.
  dos::host::FolderCacheFootprint held, after;
  bool undisturbed = false;
  for (int attempt = 0; attempt < 20 && !undisturbed; ++attempt) {
    const MountTableWatch mounts;
    dos::host::DropFolderCache();
    EXPECT_EQ(Found("C:\\APPS\\DATA\\F.TXT"), "drive_c/Apps/Data/F.TXT 4");
    held = dos::host::FolderCacheSoFar();
    // Files made and removed in a kept folder change no folder.
    m.WriteFile("Apps/new.txt", "n");
    fs::remove(m.Host("Apps/new.txt"));
    EXPECT_EQ(Ask("C:\\apps\\data\\f.txt"), "drive_c/Apps/Data/F.TXT 4");
    after = dos::host::FolderCacheSoFar();
    undisturbed = !mounts.Changed();
  }
  if (undisturbed) {
    EXPECT_EQ(held.roots, 1u);
    EXPECT_EQ(held.folders, 2u);
    EXPECT_EQ(after.folders, 4u);  // other spellings are keys of their own
  } else {
    std::cout << "the mount table changed during every try: what the cache held is not checked\n";
  }
  // A search goes through the same folders.
  Rename(Host("Apps"), Host("Gone"));
  Rename(Host("Other"), Host("Apps"));
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("C:\\APPS\\DATA\\*.*", dos::kAttrArchive, rec), dos::kOk);
  EXPECT_EQ(rec.name, "F.TXT");
  EXPECT_EQ(rec.size, 6u);
}

TEST_F(DosFolderCacheKeeps, ALostEventDropsEverything) {
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  long queued = 0;
  if (!(limit >> queued) || queued > 100'000) GTEST_SKIP() << "inotify queue too long to fill";
  ASSERT_EQ(Found("C:\\APPS\\DATA\\F.TXT"), "drive_c/Apps/Data/F.TXT 4");
  // More entries made in a watched folder than the queue holds, then the
  // change that matters, whose event is lost.
  for (long i = 0; i <= queued; ++i) std::ofstream(m.Host("Apps/f" + std::to_string(i)));
  Rename(Host("Apps/Data"), Host("Apps/Gone"));
  EXPECT_EQ(Ask("C:\\APPS\\DATA\\F.TXT"), "error 3");
}

TEST_F(DosFolderCacheKeeps, AMountOverAFolderIsSeen) {
  // In a mount namespace of its own, so that nothing else sees the mount.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      ::_exit(2);
    if (Ask("C:\\APPS\\DATA\\F.TXT") != kApps) ::_exit(1);
    if (::mount("none", Host("Apps").c_str(), "tmpfs", 0, "size=1m") != 0) ::_exit(2);
    const bool over = Ask("C:\\APPS\\DATA\\F.TXT") == "error 3";
    ::umount(Host("Apps").c_str());
    const bool back = Ask("C:\\APPS\\DATA\\F.TXT") == kApps;
    ::_exit(over && back ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no right to mount here (needs root)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the look-up under the mount went through the cache";
}

TEST_F(DosFolderCacheKeeps, AChildTakesNoEventOfTheParent) {
  ASSERT_EQ(Found("C:\\APPS\\DATA\\F.TXT"), "drive_c/Apps/Data/F.TXT 4");
  Rename(Host("Apps"), Host("Gone"));
  // The event waits in the queue; a child looks up before the parent does.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dos::DirEntry entry;
    const bool right = dos::EntryOf("C:\\APPS\\DATA\\F.TXT", entry) == dos::kPathNotFound;
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Ask("C:\\APPS\\DATA\\F.TXT"), "error 3");
}

TEST_F(DosFolderCacheKeeps, ManyFoldersStayWithinTheBudget) {
  dos::host::SetFolderCacheBudget(8, 24);
  for (int i = 0; i < 40; ++i) m.WriteFile("Tree/D" + std::to_string(i) + "/E/F.TXT", "x");
  std::size_t most = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i) {
      const std::string path = "C:\\TREE\\D" + std::to_string(i) + "\\E\\F.TXT";
      ASSERT_EQ(Ask(path), "drive_c/Tree/D" + std::to_string(i) + "/E/F.TXT 1");
      const auto held = dos::host::FolderCacheSoFar();
      ASSERT_LE(held.folders, 8u);
      ASSERT_LE(held.watches, 24u);
      most = std::max(most, held.folders);
    }
  }
  EXPECT_GE(most, 3u);
  Rename(Host("Tree/D39"), Host("Tree/X39"));
  EXPECT_EQ(Ask("C:\\TREE\\D39\\E\\F.TXT"), "error 3");
}

TEST_F(DosFolderCacheKeeps, ATreeOfManyFoldersLeavesDescriptorsToSpare) {
  for (int i = 0; i < 300; ++i) m.WriteFile("Tree/D" + std::to_string(i) + "/F.TXT", "x");
  // A child whose limit leaves few descriptors beyond those open now: it
  // looks up a file in every folder twice (the second time through the
  // kept folders), then must still be able to make a file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++open;
    const rlimit tight{open + 24, open + 24};
    if (::setrlimit(RLIMIT_NOFILE, &tight) != 0) ::_exit(2);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 300; ++i) {
        dos::DirEntry entry;
        if (dos::EntryOf("C:\\TREE\\D" + std::to_string(i) + "\\F.TXT", entry) != dos::kOk)
          ::_exit(1);
      }
    }
    dos::File f;
    if (dos::CreateFile("C:\\TREE\\NEW.TXT", f) != dos::kOk || f.Close() != dos::kOk) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a look-up failed, 3: no descriptor left to make a file";
}

TEST_F(DosFolderCacheKeeps, UnmappedZIsKeptUntilThePrefixMapsIt) {
  const std::string onZ =
      "Z:" + (fs::canonical(m.DriveRoot()) / "Apps" / "Data" / "F.TXT").string();
  std::string dosPath = onZ;
  std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
  EXPECT_EQ(Found(dosPath), kApps);
  EXPECT_EQ(Found(dosPath), kApps);
  // The prefix maps z: now: Z:\ is that directory from the next look-up on.
  Write(m.Top() / "drive_z" / "F.TXT", "on z");
  fs::create_directory_symlink(m.Top() / "drive_z", m.Prefix() / "dosdevices" / "z:");
  EXPECT_EQ(Found(dosPath), "error 3");
  EXPECT_EQ(Found("Z:\\F.TXT"), "drive_z/F.TXT 4");
}

// A tree's look-ups share what its root and its excluded directories
// resolve to; any change to those between two look-ups is seen.
TEST_F(DosFolderCacheKeeps, ATreeLookUpSeesChangesOnItsWay) {
  m.WriteFile("Tree/A/B/f.txt", "f");
  m.WriteFile("Tree/A/C/g.txt", "g");
  m.MakeDir("SAVE");
  m.MakeDir("SVELTIX");
  m.MapDrive('A');
  const std::vector<std::string> excluded = {"C:\\SAVE", "C:\\SVELTIX", "A:\\"};
  const auto look = [&](const std::string& relative) {
    dos::TreeEntry entry;
    const dos::DosError e = dos::LookUpTreeEntry("C:\\TREE", relative, excluded, entry);
    dos::host::BypassFolderCache(true);
    dos::TreeEntry uncached;
    EXPECT_EQ(e, dos::LookUpTreeEntry("C:\\TREE", relative, excluded, uncached)) << relative;
    dos::host::BypassFolderCache(false);
    return e.ok() ? "size " + std::to_string(entry.sizeBytes) : "error " + std::to_string(e.code);
  };
  EXPECT_EQ(look("A\\B\\f.txt"), "size 1");
  EXPECT_EQ(look("A\\B\\f.txt"), "size 1");
  EXPECT_EQ(look("A\\C\\g.txt"), "size 1");
  Rename(Host("Tree/A"), Host("Tree/X"));
  EXPECT_EQ(look("A\\B\\f.txt"), "error 3");
  Rename(Host("Tree/X"), Host("Tree/A"));
  EXPECT_EQ(look("A\\B\\f.txt"), "size 1");
  // A link on the way.
  Rename(Host("Tree/A/B"), Host("Tree/A/Old"));
  fs::create_directory_symlink(Host("Tree/A/Old"), Host("Tree/A/B"));
  EXPECT_EQ(look("A\\B\\f.txt"), "error 3");
  fs::remove(Host("Tree/A/B"));
  Rename(Host("Tree/A/Old"), Host("Tree/A/B"));
  EXPECT_EQ(look("A\\B\\f.txt"), "size 1");
  // An excluded directory that now leads into the tree keeps that part out.
  fs::remove(Host("SAVE"));
  fs::create_directory_symlink(Host("Tree/A/B"), Host("SAVE"));
  EXPECT_EQ(look("A\\B\\f.txt"), "error 5");
  EXPECT_EQ(look("A\\C\\g.txt"), "size 1");
  // The tree's root replaced.
  fs::remove(Host("SAVE"));
  m.MakeDir("SAVE");
  Rename(Host("Tree"), Host("OldTree"));
  m.WriteFile("Tree/A/B/f.txt", "new f");
  EXPECT_EQ(look("A\\B\\f.txt"), "size 5");
  EXPECT_EQ(look("A\\C\\g.txt"), "error 3");
}

}  // namespace

namespace {

// A tree's look-ups through a cache too small for the tree: a watch that
// fills it drops it, the descriptor of the folder before on the way with
// it, and every entry is still found, at the host path that HostPath gives
// its DOS path.
TEST_F(DosFolderCacheKeeps, ATreeLookUpThroughAFullCacheFindsEveryEntry) {
  dos::host::SetFolderCacheBudget(6, 64);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j)
      m.WriteFile("Tree/D" + std::to_string(i) + "/E" + std::to_string(j) + "/f.txt", "x");
  std::size_t named = 0;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 8; ++j) {
        const std::string relative = "D" + std::to_string(i) + "\\E" + std::to_string(j) + "\\f.txt";
        dos::TreeEntry entry;
        std::string host;
        ASSERT_EQ(dos::LookUpTreeEntry("C:\\Tree", relative, {}, entry, &host), dos::kOk) << relative;
        if (host.empty()) continue;  // the root was not kept at that moment
        fs::path path;
        ASSERT_TRUE(dos::HostPath("C:\\Tree\\" + relative, path).ok());
        EXPECT_EQ(host, path.string()) << relative;
        ++named;
      }
  EXPECT_GT(named, 0u);
}

// A reading polls at its first look-up in each folder: a change on the way
// to a folder made while the reading was in another one is seen there.
TEST_F(DosFolderCacheKeeps, AReadingSeesAChangeOnceItComesToTheFolder) {
  m.WriteFile("Tree/A/f.txt", "f");
  m.WriteFile("Tree/B/g.txt", "gg");
  const auto look = [](const std::string& relative) {
    dos::TreeEntry entry;
    const dos::DosError e = dos::LookUpTreeEntry("C:\\Tree", relative, {}, entry);
    return e.ok() ? "size " + std::to_string(entry.sizeBytes) : "error " + std::to_string(e.code);
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(look("B\\g.txt"), "size 2");  // the root and B kept
  {
    dos::FolderReading reading;
    reading.In("A");
    EXPECT_EQ(look("A\\f.txt"), "size 1");
    Rename(Host("Tree/B"), Host("Tree/Gone"));
    EXPECT_EQ(look("A\\f.txt"), "size 1");
    reading.In("B");
    EXPECT_EQ(look("B\\g.txt"), "error 3");
  }
  Rename(Host("Tree/Gone"), Host("Tree/B"));
  EXPECT_EQ(look("B\\g.txt"), "size 2");
}

}  // namespace
