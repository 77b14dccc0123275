// The application's own uninstaller, which Purgr17 --uninstall runs before
// it removes what the uninstaller left (eraser/command.h).
//
// It is found in the installation's registry results (eraser/registry.h):
// a key that the installation added under
// Software\Microsoft\Windows\CurrentVersion\Uninstall, in either view of the
// registry (also below Software\Wow6432Node) and in either root, with its
// UninstallString; for a Windows Installer package (WindowsInstaller 1, or
// an UninstallString that starts msiexec, in a key named by its product
// code) the command is `msiexec /x {ProductCode}` instead. The string is
// the registry's, not the user's: it is split into words here, never given
// to a shell, and only a program on one of the prefix's drives (not one that
// maps the host's root, as Wine's Z: does) or msiexec is run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eraser/state.h"
#include "platform/wine.h"

namespace eraser {

struct UninstallEntry {
  std::string key;          // the key with its root key's name in front (UTF-8)
  std::string command;      // its UninstallString (UTF-8)
  std::string productCode;  // a package's "{...}"; empty for another program
};

// Every entry that the registry results of st's walk (st.Registry, in
// [Registro]'s order, each in its keys' order) name; results with a fault
// name none.
std::vector<UninstallEntry> FindUninstallEntries(const State& st);

// A command line split into words as Windows programs split theirs: the
// program first (in quotes, or up to the first blank), then the arguments
// (blanks separate outside quotes; 2n backslashes and a quote give n
// backslashes and open or close a quoted part, 2n+1 give n and a quote;
// other backslashes are themselves).
std::vector<std::string> CommandWords(const std::string& line);

// The argument vector that runs the entry in the prefix, the user's words
// after its own: msiexec and a Windows program (.exe, by `wine` when it is
// a 32-bit one) by Wine's loader, a batch file (.bat, .cmd) by `cmd /c`,
// any other file of the prefix's drives as a host command at its host path.
// A program named without quotes whose path holds blanks is the shortest
// run of words that names a file. False, with why (English), for a program
// that is not a file on one of the prefix's drives, a package without its
// product code, and a Windows program while Wine is not there.
bool UninstallerCommand(const UninstallEntry& entry, const std::vector<std::string>& userWords,
                        const dos::WinePrograms& wine, bool haveWine,
                        std::vector<std::string>& command, std::string& why);

// What the own uninstaller took and left, item by item: the installation's
// files, folders, links and other entries, the lines it added to INI files,
// the keys it added and the values it added or changed in keys that were
// there.
enum class UninstalledKind { kFile, kFolder, kLink, kOther, kIniLine, kRegistryKey, kRegistryValue };
struct UninstalledItem {
  UninstalledKind kind = UninstalledKind::kFile;
  // A DOS path; for the registry the key with its root key's name in front,
  // and for a value "\" and its name ("@" for the default value), UTF-8.
  std::string path;
  std::uint64_t sizeBytes = 0;  // a file's, as the walk found it
  // An INI line: path is the live INI file; its section and the line
  // ("[section]" for a section header it made), CP437.
  std::string section;
  std::string text;
};

// A line that the installation added to a live INI file (its DOS path), as
// the marked copy records it.
struct InstalledIniLine {
  Str255 file;
  common::AddedIniLine line;
};

// What of the installation is there as it left it, from one walk (st.Added,
// st.Registry, BuildFileList), its INI lines (as --show lists them) and the
// live INI and registry files: the entries that are there, the INI lines
// that stand as recorded, the keys that exist and the values that hold what
// the installation gave them.
struct InstalledThere {
  std::vector<UninstalledItem> items;  // in the list's order, then the registry's
  // Per item, what it is matched by: its kind and its path with the letters
  // A to Z folded (a registry item's path relative to its root, after the
  // registry file's stem, as RegistryResult::changedSince names it).
  std::vector<std::string> ids;
  // The registry's keys and values that are not as the installation left
  // them: an added key that is gone or whose values do not all hold what
  // they held, and a value that does not; matched as ids are.
  std::vector<std::string> notAsInstalled;
};
InstalledThere WhatIsThere(const State& st, const std::vector<InstalledIniLine>& iniLines);

// The items there before that are gone after (took) and those still there.
void TookAndLeft(const InstalledThere& before, const InstalledThere& after,
                 std::vector<UninstalledItem>& took, std::vector<UninstalledItem>& left);

// Drops from each result's changedSince the keys and values that the own
// uninstaller took or changed (gone or changed by its hand, not by
// another's: those changed already before it ran stay), and from
// IniLinesKept the INI lines it took.
void ForgetTakenByUninstaller(State& st, const InstalledThere& before, const InstalledThere& after);

}  // namespace eraser
