// The setup program that `sveltix --install` runs between the before run and
// the after run (snapshot/command.h): its command, its run in the prefix and
// the wait for Wine after it, and what the result says of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/support.h"
#include "formats/setup_record.h"
#include "platform/prefix_program.h"
#include "platform/wine.h"

namespace snapshot {

// How a setup program is started, by its name's ending (letters without
// case): ".exe" by Wine's loader (`wine` for a 32-bit program), ".msi" by
// `msiexec /i`, ".bat" and ".cmd" by `cmd /c`; anything else is a host
// command, run as it stands.
enum class SetupKind { kWindowsProgram, kPackage, kBatch, kHostCommand };
SetupKind SetupKindOf(const std::string& program);

// The argument vector that runs program (the user's words: the program, then
// its arguments) in the prefix. A Windows program is named to Wine by a DOS
// path as given, or by its host path; a package and a batch file, which
// Wine's own programs open, by a DOS path as given or "Z:" and the host
// path made absolute. is32Bit picks wine.loader32 for a Windows program.
std::vector<std::string> SetupCommand(const std::vector<std::string>& program,
                                      const dos::WinePrograms& wine, bool is32Bit);

// What became of the setup program, and its outcome's word.
using InstallerRun = dos::PrefixRun;
using dos::OutcomeWord;

// Runs the setup program (the user's words) in the prefix (dos::Prefix())
// with WINEPREFIX and, where Wine is found, WINELOADER and WINESERVER set,
// by dos::RunInPrefix (platform/prefix_program.h): the wait for Wine, the
// timeout and Ctrl-C as it says. Without Wine, a Windows program, package
// or batch file is not started.
// quiet: its output and error go to /dev/null (the screen's run).
InstallerRun RunInstaller(common::Support& sup, const std::vector<std::string>& program,
                          int timeoutSeconds, bool quiet = false);

// The setup program's words from the path typed at the end of the screen's
// before run (CP437, quotes around it dropped): a DOS path as it is for Wine's
// programs, and for a host command its host path; a host path ("~/" for the
// home directory) in UTF-8. Empty for a blank line.
std::vector<std::string> TypedSetupProgram(const std::string& typed);

// The record of the run that the after run keeps with the installation
// (formats/setup_record.h), which Purgr17 --show then gives.
common::SetupRun SetupRunOf(const InstallerRun& run);

}  // namespace snapshot
