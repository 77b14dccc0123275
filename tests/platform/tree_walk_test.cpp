// The walk of a watched tree and the look-up of one of its entries.
#include "platform/tree_walk.h"

#include <fcntl.h>
#include <stdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

std::vector<std::string> Walk(const std::string& root, const dos::TreeWalkOptions& options = {},
                              dos::DosError* error = nullptr) {
  std::vector<std::string> seen;
  const dos::DosError e = dos::WalkTree(root, options, [&](const dos::TreeEntry& entry) {
    seen.push_back(std::string(1, static_cast<char>(entry.kind)) + " " + entry.path +
                   (entry.inMarkedDir ? " (marked)" : ""));
  });
  if (error != nullptr)
    *error = e;
  else
    EXPECT_TRUE(e.ok()) << e.code;
  return seen;
}

class TreeWalkTest : public ::testing::Test {
 protected:
  TreeWalkTest() {
    m.WriteFile("Program Files/App/app.exe", "12345");
    m.WriteFile("Program Files/App/bin/b.dll", "b");
    m.WriteFile("Program Files/App/.hidden", "h");
    m.SetDosAttrib("Program Files/App/.hidden", dos::kAttrHidden | dos::kAttrSystem);
    m.MakeDir("Program Files/App/empty");
    m.WriteFile("Program Files/App/\xC5\x91.dll", "o");  // "ő": no code page 437 form
    m.WriteFile("Outside/secret.txt", "s");
    fs::create_directory_symlink(m.Host("Outside"), m.Host("Program Files/App/link"));
  }
  test::TempMachine m;
};

TEST_F(TreeWalkTest, ListsEverythingDepthFirstAndNeverFollowsALink) {
  EXPECT_EQ(Walk("C:\\Program Files"),
            (std::vector<std::string>{"D App", "F App\\.hidden", "F App\\app.exe", "D App\\bin",
                                      "F App\\bin\\b.dll", "D App\\empty", "L App\\link",
                                      "F App\\|C591|.dll"}));
}

TEST_F(TreeWalkTest, SizesAndTimes) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {1767178800, 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, m.Host("Program Files/App/app.exe").c_str(), times, 0), 0);
  std::vector<dos::TreeEntry> entries;
  ASSERT_TRUE(dos::WalkTree("C:\\PROGRAM FILES\\APP", {}, [&](const dos::TreeEntry& e) {
                entries.push_back(e);
              }).ok());
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(entries[1].path, "app.exe");
  EXPECT_EQ(entries[1].sizeBytes, 5u);
  EXPECT_EQ(entries[1].mtimeSec, 1767178800);
  EXPECT_EQ(entries[1].mtimeNsec, 250000000u);
  EXPECT_EQ(entries[2].kind, dos::TreeKind::kDirectory);
  EXPECT_EQ(entries[2].sizeBytes, 0u);
}

TEST_F(TreeWalkTest, ExcludedDirectoriesAreLeftOutWhereverTheyLie) {
  m.WriteFile("Program Files/App/bin/SAVE/B.001", "record");
  dos::TreeWalkOptions options;
  options.excludedDirs = {"C:\\PROGRAM FILES\\APP\\BIN\\SAVE", "C:\\Program Files\\App\\empty",
                          "C:\\NOT THERE", "Q:\\"};
  options.markedDirs = {"C:\\Program Files\\App\\bin"};
  EXPECT_EQ(Walk("C:\\Program Files\\App", options),
            (std::vector<std::string>{"F .hidden", "F app.exe", "D bin", "F bin\\b.dll (marked)",
                                      "L link", "F |C591|.dll"}));
}

TEST_F(TreeWalkTest, NothingIsListedOrLookedUpInsideAnExcludedDirectory) {
  dos::TreeWalkOptions options;
  options.excludedDirs = {"C:\\Program Files\\App"};
  EXPECT_TRUE(Walk("C:\\Program Files\\App\\bin", options).empty());  // a root inside it
  dos::TreeEntry entry;
  EXPECT_EQ(
      dos::LookUpTreeEntry("C:\\Program Files", "App\\bin\\b.dll", options.excludedDirs, entry),
      dos::kAccessDenied);
  EXPECT_EQ(
      dos::LookUpTreeEntry("C:\\Program Files\\App\\bin", "b.dll", options.excludedDirs, entry),
      dos::kAccessDenied);
  EXPECT_TRUE(
      dos::LookUpTreeEntry("C:\\Program Files", "App\\bin\\b.dll", {"C:\\Outside"}, entry).ok());
}

TEST_F(TreeWalkTest, RootErrors) {
  dos::DosError e;
  EXPECT_TRUE(Walk("C:\\Nowhere", {}, &e).empty());
  EXPECT_EQ(e, dos::kPathNotFound);
  Walk("C:\\Program Files\\App\\app.exe", {}, &e);
  EXPECT_EQ(e, dos::kPathNotFound);
  Walk("Q:\\", {}, &e);
  EXPECT_EQ(e, dos::kInvalidDrive);
}

TEST_F(TreeWalkTest, LookUpTakesTheExactNameAndNoLinkOnTheWay) {
  dos::TreeEntry entry;
  ASSERT_TRUE(dos::LookUpTreeEntry("C:\\Program Files", "App\\bin\\b.dll", {}, entry).ok());
  EXPECT_EQ(entry.kind, dos::TreeKind::kFile);
  EXPECT_EQ(entry.sizeBytes, 1u);
  ASSERT_TRUE(dos::LookUpTreeEntry("C:\\Program Files", "App\\|C591|.dll", {}, entry).ok());
  EXPECT_EQ(entry.sizeBytes, 1u);
  ASSERT_TRUE(dos::LookUpTreeEntry("C:\\Program Files", "App\\link", {}, entry).ok());
  EXPECT_EQ(entry.kind, dos::TreeKind::kLink);
  EXPECT_EQ(dos::LookUpTreeEntry("C:\\Program Files", "App\\link\\secret.txt", {}, entry),
            dos::kPathNotFound);
  EXPECT_EQ(dos::LookUpTreeEntry("C:\\Program Files", "App\\app.exe\\x", {}, entry),
            dos::kPathNotFound);
  EXPECT_EQ(dos::LookUpTreeEntry("C:\\Program Files", "App\\gone.exe", {}, entry),
            dos::kFileNotFound);
  EXPECT_EQ(
      dos::LookUpTreeEntry("C:\\Program Files", "App\\..\\..\\Outside\\secret.txt", {}, entry),
      dos::kPathNotFound);
}

// One look at an entry by its DOS path: the entry as it stands (a link
// itself, wherever it leads), and the host path that HostPath gives.
TEST_F(TreeWalkTest, LookAtEntryTakesTheEntryAsItStands) {
  fs::create_directory_symlink("/", m.Host("Program Files/App/off"));
  ASSERT_EQ(::mkfifo(m.Host("Program Files/App/pipe").c_str(), 0600), 0);
  struct Case {
    const char* path;
    std::string seen;  // kind and size, or the error
    const char* host;  // relative to C:'s root; "" for a link's
  };
  const Case cases[] = {
      {"C:\\Program Files\\App\\app.exe", "F 5", "Program Files/App/app.exe"},
      {"C:\\PROGRAM FILES\\APP\\APP.EXE", "F 5", "Program Files/App/app.exe"},
      {"C:\\Program Files\\App\\empty", "D 0", "Program Files/App/empty"},
      {"C:\\Program Files\\App\\pipe", "O 0", "Program Files/App/pipe"},
      {"C:\\Program Files\\App\\link", "L " + std::to_string(m.Host("Outside").string().size()), ""},
      {"C:\\Program Files\\App\\off", "L 1", ""},
      {"C:\\Program Files\\App\\gone.exe", "error 2", ""},
      {"C:\\Program Files\\Gone\\app.exe", "error 3", ""},
  };
  for (const Case& c : cases) {
    dos::EntryLook look;
    const dos::DosError e = dos::LookAtEntry(c.path, look);
    const std::string seen = e ? "error " + std::to_string(e.code)
                               : std::string(1, static_cast<char>(look.kind)) + " " +
                                     std::to_string(look.entry.size);
    EXPECT_EQ(seen, c.seen) << c.path;
    if (e || look.kind == dos::TreeKind::kLink) continue;
    fs::path named;
    ASSERT_TRUE(dos::HostPath(c.path, named).ok()) << c.path;
    EXPECT_EQ(look.host, named.string()) << c.path;
    EXPECT_EQ(fs::path(look.host), fs::canonical(m.Host(c.host))) << c.path;
  }
}

// A held entry stays the entry looked up: its folder swapped for a link to
// another folder with a file of the same name, reading and deleting still
// reach the held file; a name given to another file meanwhile is refused and
// nothing is deleted.
TEST_F(TreeWalkTest, AHeldEntryIsReadAndDeletedWhereItWasLookedUp) {
  m.WriteFile("Program Files/App/bin/twin.txt", "tree");
  m.WriteFile("Outside/bin/twin.txt", "outside");
  dos::HeldEntry held;
  ASSERT_TRUE(dos::HoldTreeEntry("C:\\Program Files", "App\\bin\\twin.txt", {}, held).ok());
  EXPECT_EQ(held.Kind(), dos::TreeKind::kFile);
  EXPECT_EQ(held.Size(), 4u);
  fs::create_directory_symlink(m.Host("Outside/bin"), m.Host("Program Files/App/swap"));
  ASSERT_EQ(::renameat2(AT_FDCWD, m.Host("Program Files/App/bin").c_str(), AT_FDCWD,
                        m.Host("Program Files/App/swap").c_str(), RENAME_EXCHANGE),
            0);
  dos::File file;
  ASSERT_TRUE(held.OpenForReading(file).ok());
  char buffer[16];
  std::size_t got = 0;
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, got).ok());
  EXPECT_EQ(std::string(buffer, got), "tree");
  file.Close();
  EXPECT_TRUE(held.Remove().ok());
  EXPECT_FALSE(fs::exists(m.Host("Program Files/App/swap/twin.txt")));
  EXPECT_EQ(m.ReadFile("Outside/bin/twin.txt"), "outside");
  // Now the link stands on the way: no entry below it is held at all.
  dos::HeldEntry through;
  EXPECT_EQ(dos::HoldTreeEntry("C:\\Program Files", "App\\bin\\twin.txt", {}, through), dos::kPathNotFound);

  m.WriteFile("Program Files/App/app2.exe", "first");
  ASSERT_TRUE(dos::HoldTreeEntry("C:\\Program Files", "App\\app2.exe", {}, held).ok());
  m.WriteFile("Program Files/App/other.exe", "second");
  fs::rename(m.Host("Program Files/App/other.exe"), m.Host("Program Files/App/app2.exe"));
  EXPECT_EQ(held.Remove(), dos::kAccessDenied);
  EXPECT_EQ(held.OpenForReading(file), dos::kAccessDenied);
  EXPECT_EQ(m.ReadFile("Program Files/App/app2.exe"), "second");
}

// The entries of one folder are held through one open folder, but only
// while that folder is the one the path reaches: once it is moved away and a
// link to another folder takes its name, an entry of the same name below is
// refused, as the walk refuses a link on its way, and not taken from the
// folder held before.
TEST_F(TreeWalkTest, AFolderHeldBeforeServesOnlyWhileItsPathStillReachesIt) {
  for (const char* name : {"one.txt", "two.txt", "three.txt"})
    m.WriteFile(std::string("Program Files/App/bin/") + name, "tree");
  m.WriteFile("Outside/bin/three.txt", "outside");
  dos::HeldEntry one, two, three;
  ASSERT_TRUE(dos::HoldTreeEntry("C:\\Program Files", "App\\bin\\one.txt", {}, one).ok());
  ASSERT_TRUE(dos::HoldTreeEntry("C:\\Program Files", "App\\bin\\two.txt", {}, two).ok());
  EXPECT_TRUE(two.SameFolder(one));
  fs::rename(m.Host("Program Files/App/bin"), m.Host("Program Files/App/old"));
  fs::create_directory_symlink(m.Host("Outside/bin"), m.Host("Program Files/App/bin"));
  EXPECT_EQ(dos::HoldTreeEntry("C:\\Program Files", "App\\bin\\three.txt", {}, three), dos::kPathNotFound);
  EXPECT_FALSE(three.IsHeld());
  // The entries held before are still the ones looked up.
  EXPECT_TRUE(one.Remove().ok());
  EXPECT_FALSE(fs::exists(m.Host("Program Files/App/old/one.txt")));
}

}  // namespace

namespace {

// A prefix whose user folder links to a home on another drive, as wineboot
// links the shell folders.
class LinkedRootTest : public ::testing::Test {
 protected:
  LinkedRootTest() {
    home = m.MapDrive('Z');
    m.WriteFile("Desktop/mine.txt", "m", 'Z');
    m.WriteFile("Elsewhere/secret.txt", "s", 'Z');
    fs::create_directory_symlink(home / "Elsewhere", home / "Desktop" / "link");
    m.MakeDir("users/ann");
    fs::create_directory_symlink(home / "Desktop", m.Host("users/ann/Desktop"));
  }
  test::TempMachine m;
  fs::path home;
};

TEST_F(LinkedRootTest, ARootLinkIsFollowedOnceAndNeverBelow) {
  std::string target;
  ASSERT_TRUE(dos::TreeRootLink("C:\\users\\ann\\desktop", target).ok());
  EXPECT_EQ(target, "Z:\\Desktop");
  EXPECT_EQ(Walk(target), (std::vector<std::string>{"L link", "F mine.txt"}));
  // Below the root a link is looked at itself, never gone through.
  dos::TreeEntry entry;
  EXPECT_EQ(dos::LookUpTreeEntry(target, "link\\secret.txt", {}, entry), dos::kPathNotFound);
  // A root that is no link leads nowhere else.
  ASSERT_TRUE(dos::TreeRootLink("C:\\users\\ann", target).ok());
  EXPECT_EQ(target, "");
}

TEST_F(LinkedRootTest, ARootLinkThatLeadsToNoFolderIsRefused) {
  std::string target;
  fs::create_symlink(home / "gone", m.Host("users/ann/Music"));
  EXPECT_EQ(dos::TreeRootLink("C:\\users\\ann\\Music", target), dos::kPathNotFound);
  fs::create_symlink(home / "Desktop" / "mine.txt", m.Host("users/ann/Notes"));
  EXPECT_EQ(dos::TreeRootLink("C:\\users\\ann\\Notes", target), dos::kPathNotFound);
  EXPECT_EQ(dos::TreeRootLink("C:\\users\\ann\\Nothing", target), dos::kPathNotFound);
  // Off every drive: no DOS path names it.
  fs::create_directory(m.Top() / "nowhere");
  fs::create_directory_symlink(m.Top() / "nowhere", m.Host("users/ann/Videos"));
  EXPECT_EQ(dos::TreeRootLink("C:\\users\\ann\\Videos", target), dos::kPathNotFound);
}

}  // namespace

namespace {

// A shallow walk lists the root's own entries and goes only into the
// folders it is told to, wholly; an excluded folder is not even listed.
TEST_F(TreeWalkTest, AShallowWalkGoesOnlyIntoTheFoldersItIsToldTo) {
  dos::TreeWalkOptions options;
  options.shallow = true;
  EXPECT_EQ(Walk("C:\\Program Files\\App", options),
            (std::vector<std::string>{"F .hidden", "F app.exe", "D bin", "D empty", "L link",
                                      "F |C591|.dll"}));
  m.WriteFile("Program Files/App/bin/deep/d.dll", "d");
  std::vector<std::string> asked;
  options.enterFolder = [&](const dos::TreeEntry& e) {
    asked.push_back(e.path);
    return e.path == "bin";
  };
  options.excludedDirs = {"C:\\Program Files\\App\\empty"};
  EXPECT_EQ(Walk("C:\\Program Files\\App", options),
            (std::vector<std::string>{"F .hidden", "F app.exe", "D bin", "F bin\\b.dll",
                                      "D bin\\deep", "F bin\\deep\\d.dll", "L link",
                                      "F |C591|.dll"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"bin"}));
}

}  // namespace
