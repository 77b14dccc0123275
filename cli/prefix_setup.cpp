/*
 * Prepares the Wine prefix in use and offers to do so from the screen. PreparePrefix checks the
 * prefix and HOME before it creates anything, then makes the program folder, links drive A: and
 * writes the configuration, stopping with a status and a reason in PrefixSetup where a step fails.
 * The tree lines come from MenuFolders and ShellFolderTrees, are placed by SetupConfigLines and
 * stay UTF-8 until just before the write. OfferPrefixSetup shows the same PrefixSetup on a code
 * page 437 screen, so host text passes through ScreenText first.
 */
#include "cli/prefix_setup.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "cli/config_screen.h"
#include "cli/options.h"
#include "common/text.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/replace.h"
#include "platform/screen.h"

namespace common {
namespace {

namespace fs = std::filesystem;

std::string EnvOr(const char* name, const std::string& fallback) {
  // A variable set to nothing counts as unset, so an empty XDG_DATA_HOME still gives the folder
  // below home.
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// What Wine's menu builder writes for a shortcut goes into these folders
// (it follows the XDG variables, as Wine does).
struct HostTree {
  const char* stem;
  fs::path dir;
};

std::vector<HostTree> MenuFolders(const std::string& home) {
  const fs::path data = EnvOr("XDG_DATA_HOME", home + "/.local/share");
  const fs::path config = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  return {{"MENUAPPS", data / "applications/wine"},
          {"MENUDIRS", data / "desktop-directories"},
          {"ICONS", data / "icons"},
          {"MENUS", config / "menus/applications-merged"}};
}

std::string DosHostPath(char letter, const fs::path& dir) {
  std::string path = dir.string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return std::string(1, letter) + ":" + path;
}

// The host name of an entry of the folder named as DOS names it, matched
// without case; empty where none is.
fs::path EntryWithoutCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string found = e.path().filename().string();
    // Equal lengths keep std::equal, which is given no end for name, from reading past it.
    if (found.size() != name.size()) continue;
    if (std::equal(found.begin(), found.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return e.path();
  }
  return {};
}

// wineboot links the shell folders of the prefix's users (Desktop,
// Documents, ...) into the home: what an installer writes through such a
// link lands outside the prefix. Each link that leads out of it is a tree of
// its own ("STEM=C:\users\<user>\<name>", the programs following it at each
// run), one per folder it leads to. The first link to the home itself
// (wineboot's choice where an XDG folder is missing) goes to homeTrees: the
// home is watched shallow, its own entries and whatever new folder comes
// there, never the rest of it. Stems are the link's letters and digits, upper
// case, at most 8, made distinct from taken ones with a number at the end.
std::vector<std::string> ShellFolderTrees(const fs::path& prefix, const fs::path& driveC,
                                          const std::string& home, std::vector<std::string> taken,
                                          std::vector<std::string>& homeTrees) {
  std::error_code ec;
  const fs::path realPrefix = fs::canonical(prefix, ec);
  fs::path realHome = fs::canonical(home, ec);
  if (ec) realHome = home;
  // The slash added to both sides makes whole components match: /home/ab is not inside /home/a,
  // while a folder counts as inside itself. Only text is compared, so both paths have to be
  // canonical.
  auto inside = [](const fs::path& path, const fs::path& folder) {
    const std::string p = path.string() + "/", f = folder.string() + "/";
    return p.compare(0, f.size(), f) == 0;
  };
  std::vector<fs::path> targets;
  std::vector<std::string> trees;
  std::vector<fs::path> users;
  for (const auto& u : fs::directory_iterator(driveC / "users", ec))
    if (u.is_directory()) users.push_back(u.path());
  // Directory order is unspecified; sorting users and links fixes which link wins an overlap and
  // which stem gets a number.
  std::sort(users.begin(), users.end());
  for (const fs::path& user : users) {
    std::vector<fs::path> links;
    for (const auto& e : fs::directory_iterator(user, ec))
      if (e.is_symlink() && e.is_directory()) links.push_back(e.path());
    std::sort(links.begin(), links.end());
    for (const fs::path& link : links) {
      std::error_code lec;
      const fs::path target = fs::canonical(link, lec);
      if (lec || inside(target, realPrefix)) continue;
      const bool atHome = target == realHome;
      if (atHome && !homeTrees.empty()) continue;
      // Trees in [Alberi] may not overlap, so a target equal to, below or above one already taken
      // is dropped: with ~/Documents taken, a later link to ~/Documents/Work adds nothing. The
      // home stays out of this test and out of targets, or it would shut out the folders below it.
      if (!atHome &&
          std::any_of(targets.begin(), targets.end(),
                      [&](const fs::path& t) { return inside(target, t) || inside(t, target); }))
        continue;
      if (!atHome) targets.push_back(target);
      const std::string name = link.filename().string();
      std::string stem;
      for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) && stem.size() < 8)
          stem += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (stem.empty()) stem = "SHELL";
      const std::string base = stem;
      for (int n = 2; std::find(taken.begin(), taken.end(), stem) != taken.end(); ++n) {
        const std::string number = std::to_string(n);
        // The number replaces the tail of a full stem: a second "My Documents" turns MYDOCUME into
        // MYDOCUM2, a tenth into MYDOCU10. Cutting from base rather than stem keeps the numbers
        // from piling up.
        stem = base.substr(0, 8 - number.size()) + number;
      }
      // Trees of both kinds add to the same list, since a stem has to be unique across them.
      taken.push_back(stem);
      (atHome ? homeTrees : trees)
          .push_back(stem + "=C:\\users\\" + user.filename().string() + "\\" + name);
    }
  }
  return trees;
}

}  // namespace

std::vector<std::string> SetupConfigLines(const std::string& language,
                                          const std::vector<std::string>& hostTrees,
                                          const std::vector<std::string>& shallowTrees) {
  // Position matters here: the reader skips 11 and 16 characters of the two count lines to reach
  // each 2, then takes that many INI names and that many pairs of path and stem. Another entry
  // needs its count raised too. [Alberi] stands last so that hostTrees can simply be appended to
  // it.
  std::vector<std::string> lines{"[Lingua]",
                                 language,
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
  // The leading empty string ends whichever tree list came last.
  for (const char* line : {"", "[Registro]", "SYSREG=system.reg", "USERREG=user.reg",
                           "DEFREG=userdef.reg", "", "[RigheIni]", "togli", "[Ripristino]", "si"})
    lines.emplace_back(line);
  return lines;
}

std::optional<char> RootLetter(const fs::path& prefix) {
  const fs::path devices = prefix / "dosdevices";
  std::error_code ec;
  // symlink_status looks at the entry itself, so a dangling z: still counts as present and sends
  // the search on to the links.
  if (!fs::exists(fs::symlink_status(devices / "z:", ec))) return 'Z';
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const fs::path target = fs::read_symlink(devices / (std::string(1, letter) + ":"), ec);
    if (!ec && target == "/") return static_cast<char>(letter - 'a' + 'A');
  }
  return std::nullopt;
}

PrefixSetup PreparePrefix() {
  PrefixSetup out;
  const fs::path prefix = dos::Prefix();
  std::error_code ec;
  fs::path driveC;
  if (!fs::is_directory(prefix / "dosdevices", ec) || !dos::HostPath("C:\\", driveC).ok()) {
    out.status = kExitWrongUse;
    out.notWinePrefix = true;
    return out;
  }
  const char* home = std::getenv("HOME");
  // Tested before the first folder is made, which keeps "nothing was done" true.
  if (home == nullptr || *home == '\0') {
    out.status = kExitWrongUse;
    out.failure = "HOME is not set (Wine and the watched menu folders need it); nothing was done";
    return out;
  }

  // Named as the prefix lays it out where C: is its drive_c.
  if (fs::equivalent(driveC, prefix / "drive_c", ec)) driveC = prefix / "drive_c";
  out.programDir = driveC / "SVELTIX";
  fs::create_directories(out.programDir, ec);
  if (ec) {
    out.status = kExitUnreadable;
    out.failure = "cannot make " + out.programDir.string() + ": " + ec.message();
    return out;
  }

  const fs::path driveA = prefix / "dosdevices/a:";
  // The entry is tested, not its target, so an a: link that leads nowhere is still kept as a
  // mapping.
  if (!fs::exists(fs::symlink_status(driveA, ec))) {
    fs::create_directories(prefix / "removed", ec);
    // The link text is resolved from dosdevices, so it reaches the removed folder beside it, and
    // still does after the prefix is moved.
    if (!ec) fs::create_directory_symlink("../removed", driveA, ec);
    if (ec) {
      out.status = kExitUnreadable;
      out.failure =
          "cannot link drive A: to " + (prefix / "removed").string() + ": " + ec.message();
      return out;
    }
    out.driveA = prefix / "removed";
    out.done.push_back("Drive A: is " + out.driveA.string());
  }

  // A host file system may tell uninstal.ini from UNINSTAL.INI where DOS names do not; an exact
  // test could miss the user's file and write a second one.
  out.config = EntryWithoutCase(out.programDir, kConfigFileName);
  out.configWritten = out.config.empty();
  if (!out.configWritten) {
    out.done.push_back("Keeping " + out.config.string());
    return out;
  }
  std::vector<std::string> trees;
  const std::optional<char> letter = RootLetter(prefix);
  if (!letter)
    out.notes.push_back("no drive of " + prefix.string() +
                        " maps /; the host menu folders are not watched");
  std::vector<std::string> stems{"DRIVEC"};
  // Without a letter this list is empty, yet the shell folder trees below are still added, since
  // they are named through C:.
  for (const HostTree& tree : letter ? MenuFolders(home) : std::vector<HostTree>{}) {
    // The reader of [Alberi] demands that each path name an existing directory, and a home may not
    // have these folders yet.
    fs::create_directories(tree.dir, ec);
    trees.push_back(std::string(tree.stem) + "=" +
                    DosHostPath(*letter, fs::absolute(tree.dir).lexically_normal()));
    stems.emplace_back(tree.stem);
  }
  std::vector<std::string> homeTrees;
  // The call also fills homeTrees, so it has to come before SetupConfigLines is given that list.
  for (const std::string& tree : ShellFolderTrees(prefix, driveC, home, stems, homeTrees))
    trees.push_back(tree);
  // UNINSTAL.INI is code page 437: a host path without a CP437 form
  // cannot be named in it.
  std::vector<std::string> lines;
  for (const std::string& line :
       SetupConfigLines(EnvOr("SVELTIX_LANGUAGE", "english"), trees, homeTrees)) {
    // Each line is converted before the file is written, so one that fails leaves no configuration
    // behind and the next run tries again. The program folder and the drive A: link made above
    // stay.
    const std::optional<std::string> cp = cp437::FromUtf8(line);
    if (!cp) {
      out.status = kExitWrongUse;
      out.failure = std::string("a path has no code page 437 form: ") + home;
      return out;
    }
    lines.push_back(*cp);
  }
  if (dos::ReplaceTextFile(std::string(kPrefixProgramDir) + "\\" + kConfigFileName, lines)) {
    out.status = kExitUnreadable;
    out.failure = "cannot write " + (out.programDir / kConfigFileName).string();
    return out;
  }
  out.config = out.programDir / kConfigFileName;
  out.done.push_back("Wrote " + out.config.string());
  return out;
}

namespace {

// A UTF-8 line for the screen: its CP437 form, with "?" for what has none.
std::string ScreenText(const std::string& utf8) {
  if (std::optional<std::string> cp = cp437::FromUtf8(utf8)) return Cut255(*cp);
  std::string text;
  // A single character without a form sends the whole line here, so accented letters that have one
  // turn into "?" too. Only the lead byte of a sequence gives a mark: of D0 96, D0 becomes "?" and
  // 96, a continuation byte, is dropped.
  for (unsigned char c : utf8)
    if (c < 0x80)
      text += static_cast<char>(c);
    else if ((c & 0xC0) != 0x80)
      text += '?';
  return Cut255(text);
}

void ScreenLine(Support& sup, const std::string& text) {
  sup.screen.WriteText(text);
  sup.screen.EndLine();
}

std::uint8_t ReadOneKey(screen::Screen& scr) {
  const std::uint8_t c = scr.ReadKey();
  // Left unread, it would answer the next prompt in place of a real key.
  if (c == 0) scr.ReadKey();  // the scan code goes with it
  return c;
}

}  // namespace

bool OfferPrefixSetup(Support& sup) {
  if (sup.Unattended || !InstalledOutsidePrefix(sup.config) || !sup.config.ConfigFile.empty())
    return true;
  dos::DirEntry entry;
  if (dos::EntryOf(ConfigPath(sup), entry).ok()) return true;
  screen::Screen& scr = sup.screen;
  // The low four bits are the foreground colour, put back after each part shown in red.
  const int colour = scr.TextAttr() & 0x0F;
  const std::string prefix = ScreenText(dos::Prefix().string());
  const std::string config = ConfigPath(sup);
  ScreenLine(sup, Cut255("Prefisso/Prefix: " + prefix));
  scr.SetTextColour(screen::kRed);
  ScreenLine(sup, Cut255("Il prefisso non ha la configurazione " + config + "."));
  ScreenLine(sup, Cut255("The prefix has no configuration " + config + "."));
  scr.SetTextColour(colour);
  ScreenLine(sup, "S = preparalo ora (come sveltix --setup); un altro tasto = fine.");
  ScreenLine(sup, "Y = set it up now (as sveltix --setup does); any other key = stop.");
  const char key = static_cast<char>(std::toupper(ReadOneKey(scr)));
  if (key != 'S' && key != 'Y') return false;
  scr.EndLine();

  const PrefixSetup made = PreparePrefix();
  for (const std::string& line : made.notes) ScreenLine(sup, ScreenText(line));
  for (const std::string& line : made.done) ScreenLine(sup, ScreenText(line));
  if (made.status != kExitDone) {
    scr.SetTextColour(screen::kRed);
    // failure is empty in this case, so the text is built here, directly in code page 437, where
    // \x8A is "è"; prefix has already been through ScreenText.
    if (made.notWinePrefix) {
      ScreenLine(
          sup, Cut255(prefix + " non \x8A un prefisso di Wine (manca dosdevices, o il drive C:)."));
      ScreenLine(sup, Cut255(prefix + " is not a Wine prefix (no dosdevices, or no drive C:)."));
    } else {
      ScreenLine(sup, ScreenText(made.failure));
    }
    scr.SetTextColour(colour);
  }
  ScreenLine(sup, "Un tasto per continuare. / Any key to go on.");
  ReadOneKey(scr);
  return made.status == kExitDone;
}

}  // namespace common
