// What a Wine prefix and its home folder hold, measured from the host, and
// the comparison of two such measures: every file and folder of the prefix
// (its bytes, its kind, permissions, link target and DOS attributes), every
// file and folder under the home folder (where Wine's menu builder writes),
// and every key and value of the prefix's registry files.
//
//   wine::State before = wine::Measure(w);   // after w.Wait()
//   ... the installer, the programs ...
//   wine::Differences d = wine::Compare(before, wine::Measure(w), except);
//   EXPECT_TRUE(d.Empty()) << d.Describe();
//
// Kept out of the comparison: the registry files' own bytes (their keys and
// values are compared instead, without Wine's time stamps), file and
// folder times (a file put back is a new copy with the same bytes), a
// file's execute bits (Wine gives them to a .exe it writes; a copy has none,
// and Wine runs it all the same; DOS has no such bit), the archive attribute
// and the DOS layer's own bookkeeping xattrs (the programs clear the archive
// attribute in the directories they watch).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/wine/wine_prefix.h"

namespace wine {

struct EntryState {
  char kind = '?';  // f file, d directory, l symbolic link, o other
  std::uintmax_t sizeBytes = 0;
  unsigned mode = 0;
  std::size_t bytesHash = 0;  // files
  std::string linkTarget;
  unsigned dosBits = 0;  // hidden and system from Wine's attribute xattr
  std::map<std::string, std::string> otherXattrs;
  std::vector<std::string> lines;  // .ini files: their lines, CR LF dropped

  bool operator==(const EntryState&) const = default;
};

using Entries = std::map<std::string, EntryState>;  // by path below the top, "/" between

// Registry values by key: the key path with "\" between names (as regedit
// shows it, "HKLM\Software\Wine"), then the value name ("@" the default) and
// its text as the .reg file writes it. Names are kept as written; they are
// compared without ASCII letter case, as Windows compares them.
using Values = std::map<std::string, std::string>;
struct Registry {
  std::map<std::string, Values> keys;        // by folded path: every key that exists
  std::map<std::string, std::string> names;  // folded path -> the path as written
};

// Reads a Wine registry file ("WINE REGISTRY Version 2") into reg, each key
// under root ("HKLM", "HKCU", "HKU\.Default"). A key that the file leaves
// out because it has only subkeys exists all the same. Returns why the file
// could not be read, or an empty string.
std::string ReadRegistryFile(const std::filesystem::path& file, const std::string& root,
                             Registry& reg);

struct State {
  Entries prefix;  // below WINEPREFIX, the registry files left out
  Entries home;    // below HOME
  Registry registry;
  std::string error;  // why a part could not be measured
};

// Measures the prefix as it is on disk: call it once Wine is done with the
// prefix (Prefix::Wait), so that the registry files are complete.
State Measure(const Prefix& w);

// What may differ without counting: paths below the prefix or the home
// folder (an entry and everything below it), registry keys (and their
// subkeys) and single values (the key, a newline, the value's name), all
// registry names folded to lower case.
struct Exceptions {
  std::set<std::string> prefixPaths, homePaths;
  std::set<std::string> registryKeys;
  std::set<std::string> registryValues;
  void Add(const Exceptions& other);
};

struct Difference {
  char sign = '~';   // '+' there now and not before, '-' gone, '~' changed
  std::string what;  // the path, key or "key: name" as written
  std::string id;    // the same as an exception names it

  bool operator==(const Difference&) const = default;
};

struct Differences {
  std::vector<Difference> files, folders, hostFiles, hostFolders, iniLines, keys, values;
  bool Empty() const;
  // Every difference, one a line ("+ file drive_c/x.dll"), grouped by kind.
  std::string Describe() const;
  // "files 0, folders 1, host files 0, host folders 0, INI lines 0,
  // registry keys 6, registry values 0", for a test's output.
  std::string Counts() const;
  // What differs, as exceptions for another comparison (Wine's own changes,
  // measured on a prefix that nothing was installed on).
  Exceptions AsExceptions() const;
};

// Compares two measures. Files and folders are told apart by what they are
// in either measure; an INI file of the prefix that is there in both counts
// its lines instead (each line there in one and not in the other, as often
// as it is); a registry key counts when it is in one measure and not in the
// other, a value when it is added, gone or changed in a key that is in both.
Differences Compare(const State& before, const State& after, const Exceptions& except);

}  // namespace wine
