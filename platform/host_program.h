// A host program started by its argument vector and watched while it runs:
// the setup programs that sveltix starts in the prefix, and the eraser's
// results that it reads back. Never through a host shell.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dos {

struct HostRunLimits {
  int timeoutSeconds = 0;  // 0: waits for as long as the program runs
  // Standard output caught into this string instead of passed through.
  std::string* output = nullptr;
  // Standard output and error to /dev/null (a program run under the screen).
  bool quiet = false;
  // Variables set in the program's environment over the program's own.
  std::vector<std::pair<std::string, std::string>> environment;
};

enum class HostRunEnd {
  kEnded,        // it ended by itself: status is its exit status
  kSignalled,    // a signal ended it: status is the signal's number
  kStopped,      // a Ctrl-C stopped it
  kTimedOut,     // it ran past the timeout and was stopped
  kBrokenTwice,  // a second Ctrl-C: it was killed at once
  kNotStarted,   // it could not be started: status is the errno
};

struct HostRunResult {
  HostRunEnd end = HostRunEnd::kNotStarted;
  int status = 0;
  std::int64_t elapsedMs = 0;
};

// Runs argv[0] (looked up on PATH when it holds no "/") with the rest as its
// arguments, each as one argument whatever it holds, in a process group of
// its own, standard input from /dev/null, standard error passed through.
// A Ctrl-C while it runs (dos::BreakPending) is taken: the first sends its
// group SIGINT, SIGTERM two seconds later and SIGKILL five seconds later; a
// second one kills its group at once. The timeout stops it the same way.
// Gives how it ended and how long it ran.
HostRunResult RunHostProgram(const std::vector<std::string>& argv, const HostRunLimits& limits);

// The host path of an executable found on PATH (or name itself when it
// holds a "/" and is executable); empty when there is none.
std::string FindOnPath(const std::string& name);

}  // namespace dos
