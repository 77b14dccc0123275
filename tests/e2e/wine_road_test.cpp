// The programs on a real Wine prefix: a prefix made by wineboot, the
// installer played by Wine's own cmd, the programs in the pseudo-terminal.
// What Wine creates and writes (lower-case win.ini, system32, its DOSATTRIB
// xattrs, read-only in the permissions) is what the programs meet here.
//
// One prefix serves every test of this binary; it is made on first use and
// removed at the end. Where Wine cannot run, the tests skip with the reason.

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/wine/installed_language.h"
#include "tests/e2e/wine/wine_prefix.h"
#include "tests/support/host_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- Host helpers ----------------------------------------------------------

// Deterministic file contents holding every byte value (NUL, ^Z, CR, LF...),
// so a copy that treats the file as text shows.
std::string Payload(std::size_t sizeBytes, unsigned seed) {
  std::string s(sizeBytes, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// ---- A listing of a whole tree --------------------------------------------

// What a listing keeps of an entry: enough to see any change of content,
// permissions, attributes or link target. Directory and link times are left
// out (they move whenever an entry is added or removed).
struct EntryState {
  char type = '?';  // f file, d directory, l link
  std::uintmax_t sizeBytes = 0;
  unsigned mode = 0;
  std::int64_t mtimeNs = 0;  // files only
  std::string linkTarget;
  std::map<std::string, std::string> xattrs;
};

std::map<std::string, std::string> XattrsOf(const fs::path& path) {
  std::map<std::string, std::string> out;
  ssize_t n = llistxattr(path.c_str(), nullptr, 0);
  if (n <= 0) return out;
  std::string names(static_cast<std::size_t>(n), '\0');
  n = llistxattr(path.c_str(), names.data(), names.size());
  if (n <= 0) return out;
  names.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < names.size();) {
    std::string name = names.c_str() + i;
    i += name.size() + 1;
    ssize_t len = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
    std::string value(len > 0 ? static_cast<std::size_t>(len) : 0, '\0');
    if (len > 0) lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    out[name] = value;
  }
  return out;
}

using Tree = std::map<std::string, EntryState>;  // by path relative to the root

Tree ListTree(const fs::path& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    EntryState e;
    e.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      e.type = 'l';
      e.linkTarget = fs::read_symlink(it->path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      e.type = 'd';
    } else {
      e.type = 'f';
      e.sizeBytes = static_cast<std::uintmax_t>(st.st_size);
      e.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    e.xattrs = XattrsOf(it->path());
    tree[fs::relative(it->path(), root).generic_string()] = e;
  }
  return tree;
}

// The hidden and system bits of Wine's attribute xattr ("0x6" and so on).
unsigned HiddenSystemBits(const std::map<std::string, std::string>& xattrs) {
  auto it = xattrs.find("user.DOSATTRIB");
  if (it == xattrs.end()) return 0;
  return static_cast<unsigned>(std::strtoul(it->second.c_str(), nullptr, 16)) & 0x06u;
}

// The paths whose state differs between two listings. In the watched
// directories the programs clear the archive attribute of every entry by
// design, so there only the hidden and system bits of the attribute xattr
// count (the layer's own bookkeeping xattrs may come); everywhere else every
// xattr must be as it was.
std::set<std::string> ChangedPaths(const Tree& before, const Tree& after,
                                   const std::set<std::string>& watchedDirs) {
  std::set<std::string> changed;
  auto inWatched = [&](const std::string& p) {
    return watchedDirs.count(fs::path(p).parent_path().generic_string()) != 0;
  };
  for (const auto& [path, b] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      changed.insert(path);
      continue;
    }
    const EntryState& a = it->second;
    bool same = a.type == b.type && a.sizeBytes == b.sizeBytes && a.mode == b.mode &&
                a.mtimeNs == b.mtimeNs && a.linkTarget == b.linkTarget;
    if (inWatched(path)) {
      same = same && HiddenSystemBits(a.xattrs) == HiddenSystemBits(b.xattrs);
      for (const auto& [name, value] : b.xattrs)
        if (name != "user.DOSATTRIB" && (!a.xattrs.count(name) || a.xattrs.at(name) != value))
          same = false;
    } else {
      same = same && a.xattrs == b.xattrs;
    }
    if (!same) changed.insert(path);
  }
  for (const auto& [path, a] : after)
    if (!before.count(path)) changed.insert(path);
  return changed;
}

// Leaves out what is not the road's business: the programs' own directory
// (program files, UNINSTAL.INI, the save directory) and Wine's own registry
// files, which its server rewrites at the end of every Wine session.
Tree WithoutNoise(Tree tree) {
  for (auto it = tree.begin(); it != tree.end();) {
    const std::string& p = it->first;
    bool noise = p == "drive_c/SVELTIX" || p.rfind("drive_c/SVELTIX/", 0) == 0 ||
                 (p.find('/') == std::string::npos && fs::path(p).extension() == ".reg");
    it = noise ? tree.erase(it) : std::next(it);
  }
  return tree;
}

class WineRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (wine::SharedPrefix().SkipReason().empty()) wine::SharedPrefix().KeepServerUp();
  }
  void SetUp() override {
    if (!wine::SharedPrefix().SkipReason().empty())
      GTEST_SKIP() << wine::SharedPrefix().SkipReason();
  }
  const wine::Prefix& W() const { return wine::SharedPrefix(); }
};

// Wine's attrib letters for one file ("A", "AHS", "AR" ...), from the line
// "A   H        c:\windows\X.DAT" that attrib writes.
std::string WineAttribLetters(const wine::Prefix& w, const std::string& dosPath) {
  wine::HostRun r = w.Cmd({"attrib", dosPath});
  std::stringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line, want = dosPath;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = lower.find(want);
    if (at == std::string::npos) continue;
    std::string letters;
    for (char c : line.substr(0, at))
      if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
    std::sort(letters.begin(), letters.end());
    return letters;
  }
  return "(attrib: " + r.output + ")";
}

// ---- Wine's built-in programs are 64-bit processes ---------------------------

// A 32-bit cmd (Debian's wrapper picks one when Wine's 32-bit part is
// installed) would see syswow64 as C:\WINDOWS\SYSTEM32, and the installer it
// plays would not write the system32 the programs watch.
TEST_F(WineRoad, BuiltInProgramsRunAs64BitProcesses) {
  if (!W().Wine().is64) GTEST_SKIP() << "no 64-bit loader: " << W().Wine().wine;
  // The second variable is set only in a 32-bit process on a 64-bit Windows;
  // cmd leaves an unset one as written. The inner cmd is started by Wine
  // itself, as a played installer starts its programs.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"echo", "%PROCESSOR_ARCHITECTURE%/%PROCESSOR_ARCHITEW6432%"},
        std::vector<std::string>{"cmd", "/c", "echo",
                                 "%PROCESSOR_ARCHITECTURE%/%PROCESSOR_ARCHITEW6432%"}}) {
    wine::HostRun r = W().Cmd(words);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "AMD64/%PROCESSOR_ARCHITEW6432%\r\n") << words.front();
  }
}

// ---- Wine and the DOS layer read each other's attributes -------------------

TEST_F(WineRoad, WineAndTheProgramsReadEachOthersAttributes) {
  const fs::path dir = W().Host("drive_c/ATTRTEST");
  fs::create_directories(dir);
  for (const char* name : {"plain.txt", "hid.txt", "sys.txt", "ro.txt", "l_hid.txt", "l_sys.txt",
                           "l_ro.txt", "l_hs.txt", "l_clear.txt", "written.ini", "readonly.ini"})
    test::WriteHostFile(dir / name, "data\r\n");
  dos::SetPrefix(W().Path());

  // Wine sets, the layer reads (one flag per attrib call: Wine 8.0 applies only
  // one of several flags given together).
  for (const char* cmd : {"attrib +h c:\\attrtest\\hid.txt", "attrib +s c:\\attrtest\\sys.txt",
                          "attrib +r c:\\attrtest\\ro.txt"}) {
    std::stringstream words(cmd);
    std::vector<std::string> argv;
    for (std::string w; words >> w;) argv.push_back(w);
    ASSERT_EQ(W().Cmd(argv).status, 0) << cmd;
  }
  struct {
    const char* dosPath;
    std::uint8_t attr;
  } const wineSet[] = {
      {"C:\\ATTRTEST\\PLAIN.TXT", 0x20},
      {"C:\\ATTRTEST\\HID.TXT", 0x22},
      {"C:\\ATTRTEST\\SYS.TXT", 0x24},
      {"C:\\ATTRTEST\\RO.TXT", 0x21},
  };
  for (const auto& c : wineSet) {
    std::uint8_t attr = 0xFF;
    EXPECT_TRUE(dos::GetAttributes(c.dosPath, attr).ok()) << c.dosPath;
    EXPECT_EQ(attr, c.attr) << c.dosPath;
  }
  // An ordinary-files search (mask 32) leaves out what Wine made hidden or
  // system and keeps what it made read-only.
  std::set<std::string> found;
  dos::SearchRec rec;
  for (auto e = dos::FindFirst("C:\\ATTRTEST\\*.TXT", 0x20, rec); e.ok(); e = dos::FindNext(rec))
    found.insert(rec.name);
  EXPECT_EQ(found, (std::set<std::string>{"l_clear.txt", "l_hid.txt", "l_hs.txt", "l_ro.txt",
                                          "l_sys.txt", "plain.txt", "ro.txt"}));

  // The layer sets, Wine's attrib reads (Wine shows archive on every file).
  ASSERT_TRUE(dos::SetAttributes("C:\\ATTRTEST\\L_CLEAR.TXT", 0x02).ok());
  struct {
    const char* dosPath;
    std::uint8_t attr;
    const char* wineLetters;
  } const layerSet[] = {
      {"C:\\ATTRTEST\\L_HID.TXT", 0x02, "AH"},  {"C:\\ATTRTEST\\L_SYS.TXT", 0x04, "AS"},
      {"C:\\ATTRTEST\\L_RO.TXT", 0x01, "AR"},   {"C:\\ATTRTEST\\L_HS.TXT", 0x06, "AHS"},
      {"C:\\ATTRTEST\\L_CLEAR.TXT", 0x00, "A"},
  };
  for (const auto& c : layerSet) {
    ASSERT_TRUE(dos::SetAttributes(c.dosPath, c.attr).ok()) << c.dosPath;
    EXPECT_EQ(WineAttribLetters(W(), c.dosPath), c.wineLetters) << c.dosPath;
  }
  EXPECT_EQ(fs::status(dir / "l_ro.txt").permissions() & fs::perms::owner_write, fs::perms::none);

  // The archive bit: cleared by the layer, set again when Wine writes the
  // file, left clear when Wine only reads it.
  ASSERT_TRUE(dos::SetAttributes("C:\\ATTRTEST\\WRITTEN.INI", 0).ok());
  ASSERT_TRUE(dos::SetAttributes("C:\\ATTRTEST\\READONLY.INI", 0).ok());
  ASSERT_EQ(W().Cmd({">>c:\\attrtest\\written.ini", "echo", "[New]"}).status, 0);
  ASSERT_EQ(W().Cmd({"type", "c:\\attrtest\\readonly.ini"}).status, 0);
  std::uint8_t written = 0xFF, readOnly = 0xFF;
  EXPECT_TRUE(dos::GetAttributes("C:\\ATTRTEST\\WRITTEN.INI", written).ok());
  EXPECT_TRUE(dos::GetAttributes("C:\\ATTRTEST\\READONLY.INI", readOnly).ok());
  EXPECT_EQ(written, 0x20);
  EXPECT_EQ(readOnly, 0x00);
  EXPECT_EQ(test::ReadHostFile(dir / "written.ini"), "data\r\n[New]\r\n");

  std::error_code ec;
  fs::permissions(dir / "ro.txt", fs::perms::owner_write, fs::perm_options::add, ec);
  fs::permissions(dir / "l_ro.txt", fs::perms::owner_write, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

// ---- The road of one installation ------------------------------------------

using wine::Language;

// The entry of dir named `name` in any letter case (DOS names ignore case),
// or an empty path.
fs::path FindCaseless(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string a = e.path().filename().string(), b = name;
    if (a.size() != b.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < a.size(); ++i)
      same = same && std::toupper(static_cast<unsigned char>(a[i])) ==
                         std::toupper(static_cast<unsigned char>(b[i]));
    if (same) return e.path();
  }
  return {};
}

std::set<std::string> UpperNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    for (auto& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.insert(n);
  }
  return names;
}

struct AddedFile {
  std::string hostDir;  // relative to the prefix
  std::string dosDir;
  std::string name;  // as the installer names it
  std::string bytes;
  std::string listLine;  // the eraser's browser line: path in 30 columns, size in 10
};

// The built programs, or why the road cannot run.
std::string ProgramsMissingReason() {
  for (const std::string& p : {e2e::SveltixPath(), e2e::EraserPath()})
    if (p.empty() || access(p.c_str(), X_OK) != 0) return "programs not built: " + p;
  return "";
}

TEST_F(WineRoad, InstallationIsRecordedAndItsFilesMovedToTheDiskette) {
  if (auto reason = ProgramsMissingReason(); !reason.empty()) GTEST_SKIP() << reason;
  const wine::Prefix& w = W();
  const fs::path progDir = w.Host("drive_c/SVELTIX");
  const fs::path saveDir = progDir / "SAVE";
  const fs::path floppy = w.Root() / "floppy";
  const fs::path dist = w.Root() / "dist";
  fs::create_directories(floppy);
  fs::create_directories(dist);
  std::error_code ec;
  fs::remove(w.Host("dosdevices/a:"), ec);
  fs::create_directory_symlink(floppy, w.Host("dosdevices/a:"));
  const std::string distDos = "Z:" + [&] {
    std::string s = dist.string();
    for (auto& c : s) c = c == '/' ? '\\' : c;
    return s;
  }() + "\\";

  // A prefix in use holds files with attributes of their own: a read-only
  // library and a hidden file, set by Wine before the programs come.
  test::WriteHostFile(dist / "OLDRO.DLL", Payload(640, 1));
  test::WriteHostFile(dist / "OLDHID.SYS", Payload(90, 2));
  test::WriteHostFile(
      dist / "SETUP.BAT",
      Crlf({"@echo off", "copy \"%~dp0OLDRO.DLL\" c:\\windows\\system32\\OLDRO.DLL",
            "copy \"%~dp0OLDHID.SYS\" c:\\windows\\OLDHID.SYS",
            "attrib +r c:\\windows\\system32\\OLDRO.DLL", "attrib +h c:\\windows\\OLDHID.SYS"}));
  ASSERT_EQ(w.Cmd({distDos + "SETUP.BAT"}).status, 0);
  ASSERT_EQ(WineAttribLetters(w, "c:\\windows\\system32\\OLDRO.DLL"), "AR");

  const std::string winIniBefore = test::ReadHostFile(w.Host("drive_c/windows/win.ini"));
  const std::string systemIniBefore = test::ReadHostFile(w.Host("drive_c/windows/system.ini"));
  const std::set<std::string> watched{"drive_c/windows", "drive_c/windows/system32"};
  const Tree start = WithoutNoise(ListTree(w.Path()));

  // The programs, installed the way a user installs them into the prefix.
  wine::HostRun install = wine::RunHost(
      {SVELTIX_CMAKE_COMMAND, "--install", SVELTIX_BUILD_DIR, "--prefix", progDir.string()},
      w.Env(), w.Root() / "install.out");
  ASSERT_EQ(install.status, 0) << install.output;
  const fs::path mes = FindCaseless(progDir, "english.MES");
  ASSERT_TRUE(fs::exists(progDir / "sveltix") && fs::exists(progDir / "Purgr17") && !mes.empty())
      << "cmake --install left: " << install.output;
  const Language lang = Language::Load(mes);
  ASSERT_GE(lang.firstUseKeys.size(), 3u);
  ASSERT_GE(lang.yesNoKeys.size(), 2u);
  ASSERT_GE(lang.removalKeys.size(), 2u);
  ASSERT_GE(lang.finalKeys.size(), 3u);

  // The configuration names the Windows directory, its system32 and the INI
  // files in upper case, as a DOS user writes them; on the host Wine made
  // them in lower case.
  test::WriteHostFile(
      progDir / "UNINSTAL.INI",
      Crlf({"[Lingua]", "english", "[SaveDir]", "C:\\SVELTIX\\SAVE", "[WinDir]", "C:\\WINDOWS",
            "[RichiestaNome]", "nonchiesto", "[NomiFile]", "INI files: 2", "Directories:    2",
            "WIN", "SYSTEM", "C:\\WINDOWS", "WINDIR", "C:\\WINDOWS\\SYSTEM32", "SYSDIR"}));

  // ---- before run
  e2e::Pty term({(progDir / "sveltix").string()}, 80, 50, w.Env(), progDir.string());
  ASSERT_TRUE(term.WaitFor(lang.Shown(7))) << term.ScreenText();  // first use of the save dir
  term.SendText(std::string(1, lang.firstUseKeys[0]));
  ASSERT_TRUE(term.WaitFor(lang.Shown(31))) << term.ScreenText();
  term.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(term.WaitFor(lang.Shown(10))) << term.ScreenText();
  term.SendText("Demo App");
  term.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(term.WaitFor(lang.Shown(46), 60s)) << term.ScreenText();  // the before run is done
  EXPECT_EQ(UpperNames(saveDir), (std::set<std::string>{"SYSDIR.001", "SYSTEM.001", "TEMP.DAT",
                                                        "WIN.001", "WINDIR.001"}));

  // ---- the installer, played by Wine: three visible files (one named in
  // mixed case), one hidden and one system file, a section added to win.ini.
  const std::vector<AddedFile> visible{
      {"drive_c/windows", "C:\\WINDOWS", "DEMOAPP.HLP", Payload(1500, 3),
       "C:\\WINDOWS\\DEMOAPP.HLP             1.500 bytes"},
      // 31 characters of path: shortened to 30
      {"drive_c/windows/system32", "C:\\WINDOWS\\SYSTEM32", "DEMOAPP.DLL", Payload(20000, 4),
       "C:\\WINDOWS\\SYST...\\DEMOAPP.DLL    20.000 bytes"},
      {"drive_c/windows/system32", "C:\\WINDOWS\\SYSTEM32", "Demo32.Vxd", Payload(777, 5),
       "C:\\WINDOWS\\SYSTEM32\\Demo32.Vxd       777 bytes"},
  };
  const std::vector<std::string> addedLines{"[Demo App]", "Path=C:\\DEMOAPP", "Flags=on"};
  std::vector<std::string> bat{"@echo off"};
  for (const auto& f : visible) {
    test::WriteHostFile(dist / f.name, f.bytes);
    bat.push_back("copy \"%~dp0" + f.name + "\" " + f.dosDir + "\\" + f.name);
  }
  test::WriteHostFile(dist / "DEMOHID.DAT", Payload(300, 6));
  test::WriteHostFile(dist / "DEMOSYS.BIN", Payload(400, 7));
  bat.push_back("copy \"%~dp0DEMOHID.DAT\" c:\\windows\\DEMOHID.DAT");
  bat.push_back("copy \"%~dp0DEMOSYS.BIN\" c:\\windows\\system32\\DEMOSYS.BIN");
  bat.push_back("attrib +h c:\\windows\\DEMOHID.DAT");
  bat.push_back("attrib +s c:\\windows\\system32\\DEMOSYS.BIN");
  for (const auto& l : addedLines) bat.push_back(">>c:\\windows\\win.ini echo " + l);
  test::WriteHostFile(dist / "INSTALL.BAT", Crlf(bat));
  wine::HostRun installer = w.Cmd({distDos + "INSTALL.BAT"});
  ASSERT_EQ(installer.status, 0) << installer.output;
  const std::string winIniAfter = winIniBefore + Crlf(addedLines);
  ASSERT_EQ(test::ReadHostFile(w.Host("drive_c/windows/win.ini")), winIniAfter);
  ASSERT_EQ(XattrsOf(w.Host("drive_c/windows/DEMOHID.DAT"))["user.DOSATTRIB"], "0x2");
  ASSERT_EQ(XattrsOf(w.Host("drive_c/windows/system32/DEMOSYS.BIN"))["user.DOSATTRIB"], "0x4");

  // ---- after run in the same invocation, then the eraser
  term.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(term.WaitFor(lang.Shown(32))) << term.ScreenText();
  ASSERT_TRUE(term.WaitFor("Demo App)")) << term.ScreenText();
  term.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(term.WaitFor(lang.Shown(34), 60s)) << term.ScreenText();  // the eraser has started

  // What the after run recorded: the visible new files of each directory (the
  // hidden and the system file left out), win.ini's before copy and its
  // result with exactly the added lines marked; system.ini, which Wine did
  // not write, leaves nothing.
  EXPECT_EQ(UpperNames(saveDir), (std::set<std::string>{"NOMEINST.DAT", "SYSDIR.003", "WIN.001",
                                                        "WIN.003", "WINDIR.003"}));
  EXPECT_EQ(test::ReadHostFile(FindCaseless(saveDir, "WINDIR.003")), Crlf({"DEMOAPP.HLP"}));
  EXPECT_EQ(test::ReadHostFile(FindCaseless(saveDir, "SYSDIR.003")),
            Crlf({"Demo32.Vxd", "DEMOAPP.DLL"}));
  EXPECT_EQ(test::ReadHostFile(FindCaseless(saveDir, "WIN.001")), winIniBefore);
  std::string marked = winIniBefore;
  for (const auto& l : addedLines) marked += "!" + l + "\r\n";
  EXPECT_EQ(test::ReadHostFile(FindCaseless(saveDir, "WIN.003")), marked);
  EXPECT_EQ(test::ReadHostFile(FindCaseless(saveDir, "NOMEINST.DAT")), Crlf({"1 Demo App"}));

  // ---- the eraser: menu, browser, removal
  term.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(term.WaitFor(lang.Shown(48))) << term.ScreenText();
  ASSERT_TRUE(term.WaitFor("1 Demo App")) << term.ScreenText();
  term.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(term.WaitFor(lang.Shown(35))) << term.ScreenText();
  for (const auto& f : visible)
    EXPECT_TRUE(term.WaitFor(f.listLine, 1s)) << f.name << "\n" << term.ScreenText();
  EXPECT_TRUE(term.WaitFor("TOT:      22.277 bytes.", 1s)) << term.ScreenText();
  EXPECT_TRUE(term.WaitFor("C:\\SVELTIX\\SAVE\\WIN.001", 1s)) << term.ScreenText();
  EXPECT_TRUE(term.WaitFor("C:\\SVELTIX\\SAVE\\WIN.003", 1s)) << term.ScreenText();
  EXPECT_EQ(term.ScreenText().find("DEMOHID"), std::string::npos);
  EXPECT_EQ(term.ScreenText().find("DEMOSYS"), std::string::npos);

  term.SendText(std::string(1, lang.removalKeys[1]));
  ASSERT_TRUE(term.WaitFor(lang.Shown(42))) << term.ScreenText();
  term.SendText(std::string(1, lang.yesNoKeys[0]));
  ASSERT_TRUE(term.WaitFor(lang.Shown(63))) << term.ScreenText();
  term.SendKey(e2e::Pty::kEnter);
  ASSERT_TRUE(term.WaitFor(lang.Shown(41), 60s)) << term.ScreenText();  // closing question
  term.SendText(std::string(1, lang.finalKeys[1]));
  ASSERT_TRUE(term.WaitFor(lang.Shown(49))) << term.ScreenText();
  term.SendKey(e2e::Pty::kEnter);
  EXPECT_EQ(term.WaitExit(30s), std::optional<int>(0));

  // Every added file is on the diskette with its bytes and gone from its
  // directory; the INI copies went with them; the save directory is empty.
  std::set<std::string> onFloppy;
  for (const auto& e : fs::directory_iterator(floppy)) onFloppy.insert(e.path().filename());
  EXPECT_EQ(onFloppy, (std::set<std::string>{"DEMOAPP.HLP", "DEMOAPP.DLL", "Demo32.Vxd", "WIN.001",
                                             "WIN.003"}));
  for (const auto& f : visible) {
    EXPECT_EQ(test::ReadHostFile(floppy / f.name), f.bytes) << f.name;
    EXPECT_FALSE(fs::exists(w.Host(f.hostDir + "/" + f.name))) << f.name;
  }
  EXPECT_EQ(test::ReadHostFile(floppy / "WIN.001"), winIniBefore);
  EXPECT_EQ(test::ReadHostFile(floppy / "WIN.003"), marked);
  EXPECT_TRUE(fs::is_empty(saveDir));

  // Wine sees the attributes the programs left: the archive bit they cleared
  // is not Wine's to show, hidden, system and read-only are as Wine set them.
  struct {
    const char* dosPath;
    const char* letters;
  } const attribs[] = {
      {"c:\\windows\\DEMOHID.DAT", "AH"}, {"c:\\windows\\system32\\DEMOSYS.BIN", "AS"},
      {"c:\\windows\\OLDHID.SYS", "AH"},  {"c:\\windows\\system32\\OLDRO.DLL", "AR"},
      {"c:\\windows\\win.ini", "A"},      {"a:\\DEMOAPP.DLL", "A"},
  };
  for (const auto& a : attribs) EXPECT_EQ(WineAttribLetters(w, a.dosPath), a.letters) << a.dosPath;

  // Nothing else in the prefix changed: the installer's hidden and system
  // files stay (the programs never listed them) and win.ini keeps what the
  // installer wrote; system.ini and every other file are as they were.
  const Tree end = WithoutNoise(ListTree(w.Path()));
  EXPECT_EQ(ChangedPaths(start, end, watched),
            (std::set<std::string>{"drive_c/windows/win.ini", "drive_c/windows/DEMOHID.DAT",
                                   "drive_c/windows/system32/DEMOSYS.BIN"}));
  EXPECT_EQ(test::ReadHostFile(w.Host("drive_c/windows/win.ini")), winIniAfter);
  EXPECT_EQ(test::ReadHostFile(w.Host("drive_c/windows/system.ini")), systemIniBefore);
}

}  // namespace
