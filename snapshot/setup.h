// sveltix --setup: makes a Wine prefix ready for the programs, as they find
// it when they are installed outside it (common/config_values.h,
// kPrefixProgramDir), and as scripts/install-wine lays it out for the
// programs inside it; the script runs this same step.
//
// In this order, on the prefix in use (dos::Prefix(), which must hold
// dosdevices/ and map drive C:):
//   1. the folder C:\SVELTIX is made where it is missing;
//   2. drive A:, where the prefix maps none, is PREFIX/removed, linked as
//      winecfg links a drive ("../removed");
//   3. where C:\SVELTIX holds no UNINSTAL.INI (names compared without case),
//      one made for a Wine prefix is written (SetupConfigLines); an existing
//      one is kept, whatever it holds.
// Each thing done or kept is one line of the result on standard output
// ("Drive A: is DIR", "Wrote FILE", "Keeping FILE"; with --json the object
// {"program_dir", "config", "config_written", "drive_a"}: host paths,
// drive_a the folder made for A: or null where the prefix maps A: already).
// Run again, it changes nothing.
//
// Exit status: 0 done; 2 the prefix is no Wine prefix, HOME is not set, or
// a host folder has no code page 437 form; 3 a folder, link or file could
// not be made.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "common/support.h"

namespace snapshot {

// The lines of the configuration made for a prefix (UTF-8, without line
// ends): [Lingua] language, the save directory C:\SVELTIX\SAVE, [WinDir]
// C:\WINDOWS, no name asked after the run, WIN.INI and SYSTEM.INI of
// C:\WINDOWS and C:\WINDOWS\SYSTEM32 watched, the trees of drive C: and of
// hostTrees ("STEM=X:\...": the host's menu folders, and each shell folder
// of the prefix's users that wineboot linked out of the prefix, as
// C:\users\<user>\<name>), the registry files, INI lines taken out and
// removals kept to be put back.
std::vector<std::string> SetupConfigLines(const std::string& language,
                                          const std::vector<std::string>& hostTrees);

// The letter of the drive that maps the host's root "/": Z: where the
// prefix has no z: entry, else the first entry (a: to z:) whose link is "/";
// nullopt where none is.
std::optional<char> RootLetter(const std::filesystem::path& prefix);

int SetUpPrefix(common::Support& sup, const common::Options& options);

}  // namespace snapshot
