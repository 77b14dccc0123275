// The command line of a run without the screen: long options, taken only
// when the first parameter starts with "--" and is not a help switch, so
// that every other command line keeps what the screen programs do with it.
//
//   sveltix --before NAME | --after            [--json]
//           | --install NAME [--timeout SECONDS] [--] PROGRAM [ARGS...]
//           | --setup                             [--json]
//   Purgr17 --list | --show N | --dry-run N | --remove N --yes
//           | --remove N --dry-run | --put-back NAME-OR-N   [--json]
//           (--dry-run and --remove also [--take-shared])
//           | --uninstall N --yes [--timeout SECONDS] [-- ARGS...]
//           | --uninstall N --dry-run                   [--json]
//           | --report N [FILE] | --report N --csv [FILE]
//   and, for any of them, --config PATH and --prefix DIR;
//   either program: --version [--json].
//
// N is an installation's base number (1 to 997). An option's value follows
// it as the next parameter or after "=" ("--show=4"); a next parameter that
// starts with "--" is never taken as a value, so a forgotten one is missed,
// not swallowed ("--before=--x" gives such a name all the same). "--help"
// or "-h" anywhere asks for the help. After --install NAME, "--" or the
// first parameter that is no option starts the setup program's command: it
// and every parameter after it are the program's, whatever they hold. After
// --uninstall N, "--" starts the words given to the own uninstaller.
#pragma once

#include <string>
#include <vector>

#include "formats/save_dir.h"
#include "common/support.h"

namespace common {

// The exit statuses of a run from the command line. The screen programs keep
// returning 0 whatever happened.
inline constexpr int kExitDone = 0;
inline constexpr int kExitReported = 1;    // done, with something reported (a file left, a line kept)
inline constexpr int kExitWrongUse = 2;    // the command line, or a command the records do not allow
inline constexpr int kExitUnreadable = 3;  // the configuration, a language or record file cannot be used
inline constexpr int kExitWineRunning = 4; // Wine still runs on the prefix
inline constexpr int kExitDiskette = 5;    // A: not ready, write-protected or full
inline constexpr int kExitStopped = 130;   // Ctrl-C

enum class Command {
  kNone, kHelp, kVersion, kSetup, kBefore, kAfter, kInstall, kList, kShow, kDryRun, kRemove,
  kUninstall, kPutBack, kReport
};

inline constexpr int kHighestBase = kHighestBaseNumber;

struct Options {
  Command command = Command::kNone;
  std::string name;     // --before, --install: the installation's name, in CP437
  // --install: the setup program and its arguments, as given; --uninstall:
  // the words after "--", given to the own uninstaller after its own.
  std::vector<std::string> program;
  int timeoutSeconds = 0;            // --timeout: 0 for none
  bool dryRun = false;               // --uninstall with --dry-run
  int base = 0;         // --show, --dry-run, --remove, --uninstall, --report: the base number
  std::string putBack;  // --put-back: a name (CP437) or a base number's digits
  bool yes = false;
  // --remove, --dry-run: a file or folder that a later installation uses
  // too is taken all the same, as the screen's question allows.
  bool takeShared = false;
  bool json = false;
  bool csv = false;         // --report: rows for a spreadsheet instead of the page
  std::string reportFile;   // --report: the host file written; empty: standard output
  std::string config;   // --config: as given, a host path (or a DOS path "X:\...")
  std::string prefix;   // --prefix: as given, a host directory
};

// Why a command line is refused, in Italian and in English.
struct OptionError {
  std::string italian;
  std::string english;
};

// True when the command line is one for the run without the screen: its
// first parameter starts with "--" and is not "--help".
bool IsCommandLineRun(const std::vector<std::string>& args);

// Reads the command line (host bytes, UTF-8 as a rule) of program. False,
// with error, for an unknown option or one of the other program, a
// parameter that is no option, a missing value, a base number outside 1 to
// 997, a name with no CP437 form (or empty, or longer than 255), two
// commands, none, --yes without --remove or --uninstall, --take-shared without
// --remove or --dry-run, and --remove with neither --yes
// nor --dry-run (a removal changes the disk: it is never the default),
// --install without a program, --uninstall with neither --yes nor --dry-run,
// --timeout without --install or --uninstall or not a whole number of
// seconds from 1 to 999999, --csv without --report, --json with --report.
// The one parameter after --report N that does not start with "--" is the
// file it writes.
bool ParseOptions(Program program, const std::vector<std::string>& args, Options& out,
                  OptionError& error);

}  // namespace common
