// The values both programs take from their own path and from UNINSTAL.INI,
// without a screen: the configuration values, a refusal of the file as a
// value (ConfigFault) and the one look-up of a section's value line that
// every reader of the file shares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/str255.h"

namespace common {

// Which program runs: the two read different lines of the language file and
// report errors in different forms.
enum class Program { kSnapshot, kEraser };

struct WatchedDir {
  Str255 path;
  Str255 stem;
  // A watched tree whose root is a symbolic link: the DOS path of the folder
  // it leads to at this run, where the tree is walked; empty otherwise.
  Str255 linkTarget = {};
  // A tree watched shallow ([AlberiBassi]): the entries directly in its
  // root, and all of what a folder that is new there holds.
  bool shallow = false;
};

// Where a watched tree is reached: the folder its root's link leads to, or
// its own path.
inline const Str255& TreePlace(const WatchedDir& tree) {
  return tree.linkTarget.empty() ? tree.path : tree.linkTarget;
}

inline constexpr int kMaxListEntries = 10;
// At most this many watched trees ([Alberi]); a stem has 1 to 8 letters or
// digits.
inline constexpr int kMaxTrees = 50;
inline constexpr std::size_t kMaxStemChars = 8;

// Configuration values, filled at start-up from the program's own path and
// UNINSTAL.INI.
struct Config {
  Str255 ProgramDir;       // no trailing backslash
  Str255 ProgramFileName;  // the executable's name with its extension
  // Installed outside the prefix (OwnDir's host folder has
  // ../share/sveltix): the folder of the program's own file and the folder
  // of the language files, ProgramDir then being the prefix's
  // kPrefixProgramDir. Empty when the programs live in ProgramDir itself.
  Str255 OwnDir;
  Str255 DataDir;
  // The settings file as a DOS path when it is not UNINSTAL.INI in the
  // program directory (the command line's --config); empty otherwise.
  Str255 ConfigFile;
  Str255 SaveDir;
  Str255 Language;
  Str255 WindowsDir;
  bool AfterRun = false;
  std::int16_t IniCount = 0;
  std::array<Str255, kMaxListEntries> IniNames;  // entry i of the Parts is [i - 1]
  std::int16_t DirCount = 0;
  std::array<WatchedDir, kMaxListEntries> WatchedDirs;  // entry i is [i - 1]
  std::vector<WatchedDir> WatchedTrees;  // [Alberi], then [AlberiBassi]: each tree's root path and stem
  bool KeepManifest = false;      // [Ripristino] "si": a removal can be put back from A:
  bool TakeIniLinesOut = false;   // [RigheIni] "togli": a removal takes the added INI lines out
  bool TypedSetup = false;        // [Installatore] "si": the before run's end takes a setup program
  // [AttesaDisinstallatore]: how long the list's own-uninstaller key waits
  // for the uninstaller before it stops it and removes what it left.
  static constexpr int kDefaultUninstallerWaitSeconds = 30 * 60;
  int UninstallerWaitSeconds = kDefaultUninstallerWaitSeconds;

  // [Registro]: each registry file's name in the prefix's root, and its stem.
  std::vector<WatchedDir> RegistryFiles;
  // [IgnoraChiavi]: further key prefixes left out of the comparison.
  std::vector<Str255> IgnoredKeys;
};

inline constexpr char kConfigFileName[] = "UNINSTAL.INI";
// Where each prefix keeps its UNINSTAL.INI (and, as set up, its save
// directory) when the programs are installed outside it.
inline constexpr char kPrefixProgramDir[] = "C:\\SVELTIX";
// The language files' folder of an installation outside the prefix, from the
// folder that holds the programs.
inline constexpr char kSharedDataFolder[] = "../share/sveltix";

// Why UNINSTAL.INI (or the settings file named on the command line) cannot
// be used: a value of the reader, shown by the screen's caller.
//   a bad line:        section and line set (line > 0), text the line as
//                      read, italian and english why;
//   a missing section: section set, line 0, italian the one Italian line;
//   a missing file:    section empty, italian and english the notice.
struct ConfigFault {
  std::string section;
  int line = 0;
  std::string text;
  std::string italian;
  std::string english;
  bool operator==(const ConfigFault&) const = default;
};

// The refusal of a missing section, in Italian only as the programs have
// always shown it.
ConfigFault MissingSection(const std::string& header);

// The lines that show fault, in order: a bad line gets "Errore nel file
// UNINSTAL.INI, sezione S, riga N:", its English twin in parentheses, the
// line, the Italian reason and the English one in parentheses; a missing
// section "Errore nel file UNINSTAL.INI:" and its line; a missing file its
// Italian line and the English one in parentheses. Each line is cut to 255
// characters.
std::vector<std::string> NoticeLines(const ConfigFault& fault);

// Fills ProgramDir (everything before the last backslash of the program's
// own DOS path) and ProgramFileName (everything after it). Where the
// program's host folder has kSharedDataFolder (an installation in /usr/bin),
// that folder is DataDir, the program's own folder OwnDir, and ProgramDir
// the prefix's kPrefixProgramDir.
void FindProgramDirectory(Config& cfg);

// True when the programs are installed outside the prefix (OwnDir is set).
bool InstalledOutsidePrefix(const Config& cfg);

// The folder of the program's own file: OwnDir, else ProgramDir.
Str255 OwnDirOf(const Config& cfg);

// The folder of the language files (.MES, .err, .hel): DataDir, else
// ProgramDir.
Str255 DataDirOf(const Config& cfg);

// ProgramDir + "\UNINSTAL.INI", or ConfigFile when one is set.
Str255 ConfigPath(const Config& cfg);

// The value line of a section: the line after the first line that equals
// header under SameText (a value line missing at the end of the file reads
// as empty), cut to 255 characters; nullopt when no line is the header.
// valueLine, when given, gets the value line's number in the file. A failing
// open, read or close of the file ends the program (RAISE).
std::optional<Str255> SectionValue(const Config& cfg, const Str255& header,
                                   int* valueLine = nullptr);

}  // namespace common
