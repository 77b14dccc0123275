// The fault tests' machine and their tools: a Wine-style machine on the host
// (drive C: with the installed programs in C:\PROG, the save directory
// C:\SAVE, the watched directories C:\APP and C:\WINDOWS; drive A: the
// diskette), copied whole for every run so that each kill or injected error
// starts from the same disk; the programs started in the pseudo-terminal,
// under strace when it is there; and the checks of what a run left behind.
//
// The test language's message N reads "<N>" and the error text of code N
// reads "err<N>". Key letters: FirstUseKeys "GNQ", YesNoKeys "YN",
// RemovalKeys "KR", FinalKeys "AQF".
#pragma once

#include "tests/support/language_file.h"
#include "tests/support/host_file.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace fault {

namespace fs = std::filesystem;

using test::Crlf;
using test::Msg;
using test::ReadHostFile;
using test::WriteHostFile;
// Deterministic bytes of every value (NUL, ^Z, CR, LF among them).
std::string Payload(std::size_t sizeBytes, unsigned seed);

// The path of an installed strace, or nothing.
std::optional<std::string> StracePath();

class Machine {
 public:
  // A new machine under the system temp directory, with the programs
  // installed: sveltix, and as Purgr17 the real eraser (realEraser) or a
  // stand-in script that only ends.
  explicit Machine(bool realEraser = true);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // A copy of the whole machine (xattrs, modes and times kept): the next
  // run's disk.
  std::unique_ptr<Machine> Clone() const;

  const fs::path& Top() const { return top_; }
  fs::path Prefix() const { return top_ / "prefix"; }
  fs::path C(const std::string& rel = "") const { return top_ / "drive_c" / rel; }
  fs::path A(const std::string& rel = "") const { return top_ / "floppy" / rel; }

  void Write(const std::string& relC, const std::string& bytes) const { WriteHostFile(C(relC), bytes); }
  std::optional<std::string> Read(const fs::path& p) const;
  // UNINSTAL.INI with the run state given.
  void WriteConfig(const std::string& runState) const;

  // Points A: at another host path (missing: no diskette in the drive).
  void MapA(const fs::path& target) const;

  // Every regular file below a folder, by name relative to it, with its bytes.
  static std::map<std::string, std::string> Files(const fs::path& dir);

 private:
  struct Blank {};
  explicit Machine(Blank) {}
  fs::path top_;
};

// One step of a session: wait until the text stands on the screen, then
// send the bytes (or the key).
struct Step {
  std::string waitFor;
  std::string send;
  std::optional<e2e::Pty::Key> key = std::nullopt;
  // Let the program fall quiet before the keys go (it may empty the
  // keyboard buffer before its next question).
  bool settle = false;
};

struct RunResult {
  std::size_t stepsDone = 0;
  bool ended = false;  // the program ended within the time
  std::optional<int> status;  // its exit status, 128 + signal when killed
  std::string screen;
};

struct SessionOptions {
  std::vector<std::string> prefix;  // strace and its options, or nothing
  std::vector<std::string> args;    // the program's own arguments ("/R")
  std::chrono::milliseconds stepTimeout = std::chrono::seconds(8);
  // Runs once a step's text has come, before its keys are sent.
  std::function<void(std::size_t step, e2e::Pty&)> beforeSend;
  // Kills the program this long after the last step's keys (a kill at a
  // moment of the clock, where strace is missing).
  std::optional<std::chrono::microseconds> killAfterLastStep;
};

// Runs a program of C:\PROG through the steps in an 80x25 terminal and
// waits for its end. Stops at the first step whose text does not come (the
// program was killed, or shows something else).
RunResult RunSession(const Machine& m, const std::string& program, const std::vector<Step>& steps,
                     const SessionOptions& options = {});

// The file-system calls that can change a disk: a kill at any other call
// leaves the disk as a kill at the next of these would.
const std::vector<std::string>& ChangingCalls();

// Per call name, how many times a traced run made it, read from an strace
// log; `lines` limits the count to the log's first lines.
std::map<std::string, int> CountCalls(const fs::path& log, std::size_t lines = SIZE_MAX);
std::size_t LogLines(const fs::path& log);

}  // namespace fault
