// A program run in the Wine prefix (dos::Prefix()) and the wait for Wine
// after it: the setup program that sveltix --install starts, and the
// application's own uninstaller that Purgr17 --uninstall starts. The command
// is an argument vector, never a host shell's line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_program.h"

namespace dos {

// What became of a program run in the prefix.
struct PrefixRun {
  std::vector<std::string> command;  // as run
  HostRunResult run;
  std::int64_t wineMs = 0;   // how long Wine ran on the prefix after the program had ended
  bool wineStopped = false;  // Wine was stopped (Ctrl-C or the timeout) rather than waited for
};

// Runs command (argv[0] and its arguments, as they are to be run) with
// WINEPREFIX and, where Wine is found, WINELOADER and WINESERVER set, its
// output passed through; then waits until no wineserver runs on the prefix.
// The timeout (seconds, 0 for none) counts from the start: past it the
// program is stopped, and Wine's server with `wineserver -k`. A Ctrl-C
// stops the program (or, after it, Wine) the same way; a second one ends
// the wait: run.end is then kBrokenTwice.
// quiet: its output and error go to /dev/null instead (HostRunLimits).
PrefixRun RunInPrefix(const std::vector<std::string>& command, int timeoutSeconds,
                      bool quiet = false);

// The outcome as the results name it: "ended" (status 0), "failed" (another
// status), "signalled", "stopped" (Ctrl-C), "timed-out", "not-started".
std::string OutcomeWord(const PrefixRun& run);

}  // namespace dos
