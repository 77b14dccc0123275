// What both programs share when they run from the command line, without the
// screen (cli/options.h): the steps are the screen's own, they write to
// a screen that nobody sees, and every line of text they write there goes to
// standard error; standard output carries the command's result alone.
//
// Both programs' commands go through RunCommand, the one front: it builds a
// CommandRun, reads the options into it, and runs the program's body, which
// runs its steps on the support state, writes its result with PrintResult
// and gives the exit status (cli/options.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "common/support.h"
#include "platform/run_error.h"
#include "platform/screen.h"

namespace common {

class CommandRun {
  // The screen comes first: the support state holds on to it.
  screen::MemoryBackend unseen_{25};  // no keys: a key read ends the run as Ctrl-C would
  screen::Screen scr_{unseen_};

 public:
  // The hidden screen and the support state, Unattended, the screen's lines
  // going to standard error in UTF-8, and the progress of a long listing
  // shown there: updated in place when standard error is a terminal, one line
  // with the count at its end otherwise.
  explicit CommandRun(Program program);
  CommandRun(const CommandRun&) = delete;
  CommandRun& operator=(const CommandRun&) = delete;

  Support sup;

  // Reads [Lingua] without a word (the program directory found first), so
  // that a refusal of the command line can be told in the configuration's
  // language. False when it cannot be read.
  bool LearnLanguage();

 private:
  void ToStandardError(const std::string& line);
  void ShowProgress(std::uint64_t entries, bool done);

  bool muted_ = false;
  bool errorIsTerminal_ = false;
  bool inPlace_ = false;  // a progress line stands unended on the terminal
  long long lastShownMs_ = 0;
};

// What a program runs once the command line is read: its steps on sup (the
// hidden screen's support state, its places taken), for options. Gives the
// exit status.
using CommandBody = std::function<int(Support& sup, const Options& options)>;

// The whole run of a program's command line (host bytes), in this order:
// the options are read (ParseOptions; a refusal is told in the
// configuration's language when its [Lingua] reads, in both otherwise, and
// gives kExitWrongUse); the help switch prints help and gives its status;
// --version prints VersionText and gives kExitDone (kExitReported when
// standard output cannot be written);
// --prefix and --config are taken (TakePlaces; a refusal gives
// kExitWrongUse); a prefix that is not set up (PrefixIsSetUp) gives
// kExitUnreadable, except for --setup; then body runs. A run-time failure in body (dos::RunError,
// or no memory: kFailureNoMemory) is reported and gives FailureStatus's
// status. Gives the exit status.
int RunCommand(Program program, const std::vector<std::string>& args, int (*help)(),
               const CommandBody& body);

// The program's name and the build's version (cli/version.h): one line,
// "sveltix 1.7", or with json the document {"program": ..., "version": ...}.
std::string VersionText(Program program, bool json);

// For programs installed outside the prefix (common::InstalledOutsidePrefix,
// the program directory found here): true when the prefix has its
// UNINSTAL.INI (or --config names the settings); otherwise the refusal,
// naming the prefix and "sveltix --setup", is told in both languages.
// Always true for programs inside the prefix.
bool PrefixIsSetUp(Support& sup);

// Writes one line (CP437) to standard error through the run's screen: the
// Italian text or the English one, by the configuration's language.
void Tell(Support& sup, const std::string& italian, const std::string& english);

// Both texts, Italian first: for a refusal found before the language is
// known.
void TellBoth(Support& sup, const std::string& italian, const std::string& english);

// Points the DOS machine at --prefix (a host directory that must hold
// dosdevices/, made absolute) and the configuration at --config (a DOS
// path "X:\...", or a host path made absolute and named through the drive
// map, Z: at the least). False, with the reason told in both languages,
// when the prefix is not such a directory or the path has no DOS name.
bool TakePlaces(Support& sup, const Options& options);

// The exit status of a run-time failure, after its report (the program's
// form of common::ErrorReport) on standard error: Ctrl-C gives
// kExitStopped, any other failure kExitUnreadable.
int FailureStatus(Support& sup, int code, const dos::RunError* where);

// Writes the result (UTF-8) to standard output. False when it could not be
// written.
bool PrintResult(const std::string& utf8);

// CP437 text as UTF-8 (cp437::ToUtf8).
std::string Utf8(const std::string& dosText);

// The host path that a DOS path stands for, as its bytes, as the host names
// it; for a path whose folders are still to be made, the host path they
// will have. Empty when the drive has no medium or the path cannot be named.
std::string HostPathBytes(const std::string& dosPath);

// True when the bytes are UTF-8 throughout.
bool IsUtf8(const std::string& bytes);

// Each byte as two lower-case hex digits ("/x/caf\xE9" gives
// "2f782f636166e9").
std::string HexText(const std::string& bytes);

}  // namespace common
