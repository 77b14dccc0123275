// scripts/install-wine on prefixes laid out as wineboot lays them out
// (drive_c, dosdevices/c: -> ../drive_c, z: -> /), without Wine: what it
// writes, that the programs take the configuration it writes, that a second
// run changes nothing, and what it refuses. The road with Wine itself is in
// wine/.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/host_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A host path as a DOS path through a drive that maps "/".
std::string DosPath(char letter, const fs::path& host) {
  std::string s = std::string(1, letter) + ":" + host.string();
  for (auto& c : s) c = c == '/' ? '\\' : c;
  return s;
}

struct ScriptRun {
  int status = -1;
  std::string output;
};

// A prefix as wineboot leaves it, and a home folder, in a fresh temporary
// directory.
class FakePrefix {
 public:
  FakePrefix() {
    std::string buf = (fs::temp_directory_path() / "sveltix-iw-XXXXXX").string();
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = buf;
    prefix = root / "prefix";
    home = root / "home";
    fs::create_directories(home / ".local/share/applications");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(prefix / "drive_c/windows/system32");
    fs::create_directories(prefix / "drive_c/Program Files");
    test::WriteHostFile(prefix / "drive_c/windows/win.ini",
                        Crlf({"[windows]", "[mail]", "mapi=1"}));
    test::WriteHostFile(prefix / "drive_c/windows/system.ini", Crlf({"[drivers]"}));
    test::WriteHostFile(prefix / "drive_c/windows/system32/kernel32.dll", "MZ");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
    fs::create_directory_symlink("/", prefix / "dosdevices/z:");
  }
  ~FakePrefix() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // scripts/install-wine with the prefix as its argument (or none), HOME
  // the fake home (or unset), the programs taken from this build; env
  // entries "NAME=value" are added.
  ScriptRun InstallWine(const std::vector<std::string>& env = {}, bool withArgument = true,
                        bool withHome = true) const {
    std::string command = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u WINEPREFIX " +
                          (withHome ? "HOME='" + home.string() + "'" : std::string("-u HOME")) +
                          " SVELTIX_BUILD_DIR='" + SVELTIX_BUILD_DIR + "'";
    for (const auto& e : env) command += " '" + e + "'";
    command += " '" + std::string(SVELTIX_SOURCE_DIR) + "/scripts/install-wine'";
    if (withArgument) command += " '" + prefix.string() + "'";
    command += " >'" + (root / "out").string() + "' 2>&1 </dev/null";
    ScriptRun r;
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = test::ReadHostFile(root / "out");
    return r;
  }

  fs::path root, prefix, home;
};

// Every entry below a directory with what would show any change: type,
// size, modification time, permissions, link target, and a file's bytes.
std::map<std::string, std::string> Listing(const fs::path& top) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISLNK(st.st_mode)) state += " -> " + fs::read_symlink(it->path()).string();
    if (S_ISREG(st.st_mode)) state += " " + test::ReadHostFile(it->path());
    out[fs::relative(it->path(), top).string()] = state;
  }
  return out;
}

// The configuration written for a prefix whose host folders are named
// through `letter`, in the order the script writes them.
std::string ExpectedIni(const std::vector<std::string>& hostTrees,
                        const std::vector<std::string>& shallowTrees = {}) {
  std::vector<std::string> lines{"[Lingua]",
                                 "english",
                                 "[SaveDir]",
                                 "C:\\SVELTIX\\SAVE",
                                 "[WinDir]",
                                 "C:\\WINDOWS",
                                 "[RichiestaNome]",
                                 "nonchiesto",
                                 "[NomiFile]",
                                 "INI files: 2",
                                 "Directories:    2",
                                 "WIN",
                                 "SYSTEM",
                                 "C:\\WINDOWS",
                                 "WINDIR",
                                 "C:\\WINDOWS\\SYSTEM32",
                                 "SYSDIR",
                                 "[Alberi]",
                                 "DRIVEC=C:\\"};
  lines.insert(lines.end(), hostTrees.begin(), hostTrees.end());
  if (!shallowTrees.empty()) {
    lines.insert(lines.end(), {"", "[AlberiBassi]"});
    lines.insert(lines.end(), shallowTrees.begin(), shallowTrees.end());
  }
  for (const char* l : {"", "[Registro]", "SYSREG=system.reg", "USERREG=user.reg",
                        "DEFREG=userdef.reg", "", "[RigheIni]", "togli", "[Ripristino]", "si"})
    lines.push_back(l);
  return Crlf(lines);
}

std::vector<std::string> HostTrees(char letter, const fs::path& data, const fs::path& config) {
  return {"MENUAPPS=" + DosPath(letter, data / "applications/wine"),
          "MENUDIRS=" + DosPath(letter, data / "desktop-directories"),
          "ICONS=" + DosPath(letter, data / "icons"),
          "MENUS=" + DosPath(letter, config / "menus/applications-merged")};
}

// Line n (1-based) of the shipped English language file.
std::string Mes(int n) {
  std::string all = test::ReadHostFile(fs::path(SVELTIX_SOURCE_DIR) / "data/english.MES");
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = all.find('\n', at) + 1;
  std::string line = all.substr(at, all.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto first = line.find_first_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first, 40);
}

TEST(InstallWine, SetsUpAPrefixWhoseBeforeRunWatchesTheDriveAndTheMenuFolders) {
  FakePrefix f;
  const ScriptRun r = f.InstallWine();
  ASSERT_EQ(r.status, 0) << r.output;
  const fs::path prog = f.prefix / "drive_c/SVELTIX";
  EXPECT_NE(r.output.find("Start sveltix on this prefix with:\n  WINEPREFIX=" + f.prefix.string() +
                          " " + (prog / "sveltix").string() + "\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(test::ReadHostFile(prog / "UNINSTAL.INI"),
            ExpectedIni(HostTrees('Z', f.home / ".local/share", f.home / ".config")));
  for (const char* name : {"sveltix", "Purgr17", "english.MES", "italian.MES"})
    EXPECT_TRUE(fs::exists(prog / name)) << name;
  EXPECT_EQ(fs::read_symlink(f.prefix / "dosdevices/a:"), "../removed");
  EXPECT_TRUE(fs::is_directory(f.prefix / "removed"));

  // The programs take the configuration: a before run lists every tree
  // (the program directory, where the records are, left out of drive C:).
  e2e::Pty p({(prog / "sveltix").string()}, 80, 30, {"WINEPREFIX=" + f.prefix.string()});
  ASSERT_TRUE(p.WaitFor(Mes(7))) << p.ScreenText();  // first use of the save directory
  p.SendText("C");
  ASSERT_TRUE(p.WaitFor(Mes(33))) << p.ScreenText();
  p.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p.WaitFor(Mes(12))) << p.ScreenText();
  p.SendText("Test");
  p.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(p.WaitFor(Mes(50), 30s)) << p.ScreenText();  // the before run is done
  p.SendKey(e2e::Pty::kEscape);
  std::set<std::string> records;
  for (const auto& e : fs::directory_iterator(prog / "SAVE")) records.insert(e.path().filename());
  EXPECT_EQ(records, (std::set<std::string>{"DRIVEC.001", "ICONS.001", "MENUAPPS.001",
                                            "MENUDIRS.001", "MENUS.001", "SYSDIR.001", "SYSTEM.001",
                                            "TEMP.DAT", "WIN.001", "WINDIR.001"}));
  const std::string drive = test::ReadHostFile(prog / "SAVE/DRIVEC.001");
  EXPECT_NE(drive.find(" windows\\system32\\kernel32.dll\r\n"), std::string::npos) << drive;
  EXPECT_EQ(drive.find("SVELTIX"), std::string::npos) << drive;
}

TEST(InstallWine, RunAgainItChangesNothing) {
  FakePrefix f;
  ASSERT_EQ(f.InstallWine().status, 0);
  const auto prefixBefore = Listing(f.prefix), homeBefore = Listing(f.home);
  const ScriptRun again = f.InstallWine();
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Keeping "), std::string::npos) << again.output;
  EXPECT_EQ(Listing(f.prefix), prefixBefore);
  EXPECT_EQ(Listing(f.home), homeBefore);
}

TEST(InstallWine, KeepsTheUsersOwnConfigurationAndDriveA) {
  FakePrefix f;
  const std::string mine = Crlf({"[Lingua]", "italian"});
  test::WriteHostFile(f.prefix / "drive_c/SVELTIX/uninstal.ini", mine);
  fs::create_directory_symlink("/media/floppy", f.prefix / "dosdevices/a:");
  const ScriptRun r = f.InstallWine();
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(test::ReadHostFile(f.prefix / "drive_c/SVELTIX/uninstal.ini"), mine);
  EXPECT_FALSE(fs::exists(f.prefix / "drive_c/SVELTIX/UNINSTAL.INI"));
  EXPECT_EQ(fs::read_symlink(f.prefix / "dosdevices/a:"), "/media/floppy");
  EXPECT_FALSE(fs::exists(f.prefix / "removed"));
  EXPECT_TRUE(fs::exists(f.prefix / "drive_c/SVELTIX/sveltix"));
}

// The host folders are named through the drive that maps the host's root,
// where Wine's menu builder writes them (XDG_DATA_HOME and XDG_CONFIG_HOME
// followed); with no such drive they are left out, with a word.
TEST(InstallWine, NamesTheHostFoldersThroughTheDriveThatMapsTheRoot) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> links;  // dosdevices entry -> target ("" removes)
    bool xdg;
    char letter;  // 0: no host folders
  } const cases[] = {
      {"z: maps /", {}, false, 'Z'},
      {"no z: (Z: is / then)", {{"z:", ""}}, false, 'Z'},
      {"z: elsewhere, y: maps /", {{"z:", "/tmp"}, {"y:", "/"}}, false, 'Y'},
      {"the XDG folders", {}, true, 'Z'},
      {"no drive maps /", {{"z:", "/tmp"}}, false, 0},
  };
  for (const Case& c : cases) {
    FakePrefix f;
    for (const auto& [entry, target] : c.links) {
      fs::remove(f.prefix / "dosdevices" / entry);
      if (!target.empty()) fs::create_directory_symlink(target, f.prefix / "dosdevices" / entry);
    }
    const fs::path data = c.xdg ? f.root / "xdg-data" : f.home / ".local/share";
    const fs::path config = c.xdg ? f.root / "xdg-config" : f.home / ".config";
    std::vector<std::string> env;
    if (c.xdg) env = {"XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + config.string()};
    const ScriptRun r = f.InstallWine(env);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
    const std::vector<std::string> trees =
        c.letter ? HostTrees(c.letter, data, config) : std::vector<std::string>{};
    EXPECT_EQ(test::ReadHostFile(f.prefix / "drive_c/SVELTIX/UNINSTAL.INI"), ExpectedIni(trees))
        << c.what;
    if (c.letter) {
      EXPECT_TRUE(fs::is_directory(data / "applications/wine")) << c.what;
      EXPECT_TRUE(fs::is_directory(config / "menus/applications-merged")) << c.what;
    } else {
      EXPECT_NE(r.output.find("the host menu folders are not watched"), std::string::npos)
          << r.output;
    }
  }
}

TEST(InstallWine, RefusesWhatIsNotAPrefixAndTouchesNothing) {
  struct Case {
    const char* what;
    void (*shape)(const FakePrefix&);
    const char* message;
  } const cases[] = {
      {"a folder without drive_c",
       [](const FakePrefix& f) { fs::remove_all(f.prefix / "drive_c"); }, "is not a Wine prefix"},
      {"C: that is not drive_c",
       [](const FakePrefix& f) {
         fs::remove(f.prefix / "dosdevices/c:");
         fs::create_directory_symlink(f.home, f.prefix / "dosdevices/c:");
       },
       "is not its drive_c"},
  };
  for (const Case& c : cases) {
    FakePrefix f;
    c.shape(f);
    const auto before = Listing(f.root);
    const ScriptRun r = f.InstallWine();
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
    auto after = Listing(f.root);
    after.erase("out");
    EXPECT_EQ(after, before) << c.what;
  }
}

// Without HOME the script says what is missing before it does anything:
// no prefix made (Wine would write its menu folders into the account's
// home), no folder, no drive A:, no configuration. A Wine of the test's own
// on the PATH marks any run of it.
TEST(InstallWine, WithoutAHomeItSaysSoAndWritesNothing) {
  struct Case {
    const char* what;
    bool argument;
    bool newPrefix;
    const char* message;
  } const cases[] = {
      {"an existing prefix", true, false, "HOME is not set (Wine"},
      {"a prefix still to be made", true, true, "HOME is not set (Wine"},
      {"no PREFIX and no WINEPREFIX", false, false, "neither PREFIX nor WINEPREFIX"},
  };
  for (const Case& c : cases) {
    FakePrefix f;
    if (c.newPrefix) fs::remove_all(f.prefix);
    const fs::path bin = f.root / "bin";
    fs::create_directories(bin);
    test::WriteHostFile(bin / "wine64", "#!/bin/sh\ntouch '" + (f.root / "wine-ran").string() + "'\n");
    test::WriteHostFile(bin / "wineserver", "#!/bin/sh\nexit 0\n");
    fs::permissions(bin / "wine64", fs::perms::owner_all);
    fs::permissions(bin / "wineserver", fs::perms::owner_all);
    const auto before = Listing(f.root);
    const ScriptRun r = f.InstallWine(
        {"PATH=" + bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")},
        c.argument, false);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find("nothing was done"), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_EQ(r.output.find("unbound variable"), std::string::npos) << c.what << "\n" << r.output;
    auto after = Listing(f.root);
    after.erase("out");
    EXPECT_EQ(after, before) << c.what;
    EXPECT_FALSE(fs::exists(f.root / "wine-ran")) << c.what;
  }
}

// Without an argument the prefix is $WINEPREFIX.
TEST(InstallWine, TakesThePrefixFromWinePrefix) {
  FakePrefix f;
  const ScriptRun r = f.InstallWine({"WINEPREFIX=" + f.prefix.string()}, false);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(f.prefix / "drive_c/SVELTIX/UNINSTAL.INI"));
}

}  // namespace

namespace {

// The shell folders that wineboot links into the home are trees of their
// own, one per folder they lead to, and the programs follow the links.
TEST(InstallWine, WatchesTheShellFoldersWhereTheirLinksLead) {
  FakePrefix f;
  const fs::path user = f.prefix / "drive_c/users/ann";
  fs::create_directories(user);
  fs::create_directories(f.prefix / "drive_c/users/Public/Desktop");  // inside the prefix
  fs::create_directories(f.home / "Desktop");
  fs::create_directories(f.home / "Documents");
  test::WriteHostFile(f.home / "Desktop/mine.txt", "the user's");
  test::WriteHostFile(f.home / "notes.txt", "the user's");
  fs::create_directory_symlink(f.home / "Desktop", user / "Desktop");
  fs::create_directory_symlink(f.home / "Documents", user / "Documents");
  fs::create_directory_symlink(f.home / "Desktop", user / "Downloads");  // the same folder again
  fs::create_directory_symlink(f.home, user / "Music");                  // the home itself
  fs::create_directory_symlink(f.home, user / "Pictures");               // the home again
  fs::create_directory_symlink(f.home / "gone", user / "Videos");        // leads nowhere
  const ScriptRun r = f.InstallWine();
  ASSERT_EQ(r.status, 0) << r.output;
  const fs::path prog = f.prefix / "drive_c/SVELTIX";
  std::vector<std::string> trees = HostTrees('Z', f.home / ".local/share", f.home / ".config");
  trees.push_back("DESKTOP=C:\\users\\ann\\Desktop");
  trees.push_back("DOCUMENT=C:\\users\\ann\\Documents");
  EXPECT_EQ(test::ReadHostFile(prog / "UNINSTAL.INI"),
            ExpectedIni(trees, {"MUSIC=C:\\users\\ann\\Music"}));

  // The before run lists the home's Desktop through the link.
  const std::string command = "WINEPREFIX='" + f.prefix.string() + "' '" +
                              (prog / "sveltix").string() + "' --before Test >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string desktop = test::ReadHostFile(prog / "SAVE/DESKTOP.001");
  EXPECT_EQ(desktop.rfind("T ", 0), 0U) << desktop;
  EXPECT_NE(desktop.find(" 8 mine.txt\r\n"), std::string::npos) << desktop;
  // The home, shallow: its own entries; its Desktop and Documents are the
  // other trees'.
  const std::string music = test::ReadHostFile(prog / "SAVE/MUSIC.001");
  EXPECT_NE(music.find(" 9 notes.txt\r\n"), std::string::npos) << music;
  for (const char* other : {" Desktop\r\n", " Documents\r\n", "mine.txt"})
    EXPECT_EQ(music.find(other), std::string::npos) << other << "\n" << music;
}

}  // namespace
