// A Wine prefix made ready for programs installed outside it: the one step
// behind `sveltix --setup` (snapshot/setup.h), the screen's offer on a
// prefix that has no configuration yet, and scripts/install-wine (which
// runs the command). The programs then find the prefix as
// common/config_values.h says (kPrefixProgramDir).
//
// In this order, on the prefix in use (dos::Prefix(), which must hold
// dosdevices/ and map drive C:):
//   1. the folder C:\SVELTIX is made where it is missing;
//   2. drive A:, where the prefix maps none, is PREFIX/removed, linked as
//      winecfg links a drive ("../removed");
//   3. where C:\SVELTIX holds no UNINSTAL.INI (names compared without case),
//      one made for a Wine prefix is written (SetupConfigLines); an existing
//      one is kept, whatever it holds.
// Run again, it changes nothing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/support.h"

namespace common {

// What the step did, or why it stopped. The lines are UTF-8 and carry host
// paths.
struct PrefixSetup {
  // kExitDone; kExitWrongUse: not a Wine prefix, HOME not set, or a host
  // folder without a code page 437 form; kExitUnreadable: a folder, link or
  // file could not be made.
  int status = 0;
  bool notWinePrefix = false;      // no dosdevices, or no drive C: (failure empty)
  std::string failure;             // why it stopped otherwise
  std::vector<std::string> notes;  // told on the way, the step going on
  std::vector<std::string> done;   // "Drive A: is DIR", "Wrote FILE", "Keeping FILE"
  std::filesystem::path programDir, config;
  bool configWritten = false;
  std::filesystem::path driveA;  // the folder made for A:; empty where A: was mapped
};

// The lines of the configuration made for a prefix (UTF-8, without line
// ends): [Lingua] language, the save directory C:\SVELTIX\SAVE, [WinDir]
// C:\WINDOWS, no name asked after the run, WIN.INI and SYSTEM.INI of
// C:\WINDOWS and C:\WINDOWS\SYSTEM32 watched, the trees of drive C: and of
// hostTrees ("STEM=X:\...": the host's menu folders, and each shell folder
// of the prefix's users that wineboot linked out of the prefix, as
// C:\users\<user>\<name>), then [AlberiBassi] with shallowTrees where
// there are any (the shell folder linked to the home itself), the registry
// files, INI lines taken out and removals kept to be put back.
std::vector<std::string> SetupConfigLines(const std::string& language,
                                          const std::vector<std::string>& hostTrees,
                                          const std::vector<std::string>& shallowTrees = {});

// The letter of the drive that maps the host's root "/": Z: where the
// prefix has no z: entry, else the first entry (a: to z:) whose link is "/";
// nullopt where none is.
std::optional<char> RootLetter(const std::filesystem::path& prefix);

// Makes the prefix in use ready (the steps above); the language of the
// configuration is $SVELTIX_LANGUAGE, "english" where it is not set.
PrefixSetup PreparePrefix();

// The screen's offer, for a program installed outside the prefix
// (InstalledOutsidePrefix) whose prefix has no UNINSTAL.INI and whose
// settings no ConfigFile names; otherwise, and Unattended (the command line
// refuses such a prefix before its steps: cli/command_run.h), nothing is
// shown and true is given. Says in both languages, Italian first, that the prefix has no
// configuration and asks for a key: S or Y (either case) runs PreparePrefix,
// shows what it did (or why it stopped, in red) and waits for a key; any
// other key shows nothing more. True when the configuration is there
// afterwards: the caller's RequireConfigFile then shows its notice where it
// is not, as it always has.
bool OfferPrefixSetup(Support& sup);

}  // namespace common
