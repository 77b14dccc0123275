/*
 * Runs a program with Wine's environment pointing at the prefix, then waits for the prefix's
 * wineserver to go, looking again after pauses of 100 milliseconds. The program's end decides what
 * follows: after a stop or a timeout the server is told to quit instead of being waited for, and
 * after a second Ctrl-C there is no wait at all. OutcomeWord turns the recorded end into a word.
 */
#include "platform/prefix_program.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/dos.h"
#include "platform/wine.h"

namespace dos {

using Clock = std::chrono::steady_clock;

PrefixRun RunInPrefix(const std::vector<std::string>& command, int timeoutSeconds, bool quiet) {
  PrefixRun result;
  result.command = command;
  WinePrograms wine;
  const bool haveWine = FindWine(wine);
  HostRunLimits limits;
  limits.timeoutSeconds = timeoutSeconds;
  limits.quiet = quiet;
  limits.environment.emplace_back("WINEPREFIX", Prefix().string());
  if (haveWine) {
    limits.environment.emplace_back("WINESERVER", wine.server);
    if (std::filesystem::path(wine.loader).filename() == "wine64")
      limits.environment.emplace_back("WINELOADER", wine.loader);
  }
  const Clock::time_point start = Clock::now();
  result.run = RunHostProgram(command, limits);
  if (result.run.end == HostRunEnd::kBrokenTwice) return result;

  // Wine writes the registry files when its server ends: wait for it.
  const Clock::time_point ended = Clock::now();
  const bool stopWine =
      result.run.end == HostRunEnd::kStopped || result.run.end == HostRunEnd::kTimedOut;
  auto stopServer = [&] {
    // Set before the command runs; the loop tests it, so wineserver -k is sent once however long
    // the server takes to go.
    result.wineStopped = true;
    HostRunLimits stop;
    stop.environment = limits.environment;
    stop.quiet = quiet;
    RunHostProgram({wine.server, "-k"}, stop);
  };
  bool broken = false;
  while (haveWine && WineServerRunning(Prefix())) {
    if (TakeBreak()) {
      // Once a stop has been asked for, whatever the cause, one more Ctrl-C gives up the wait.
      if (broken || result.wineStopped) {
        result.run.end = HostRunEnd::kBrokenTwice;
        return result;
      }
      broken = true;
    }
    // The program's own time counts: with a timeout of 60 and a program that took 50 seconds, Wine
    // has about 10 left.
    const bool late =
        timeoutSeconds > 0 && Clock::now() - start >= std::chrono::seconds(timeoutSeconds);
    if (!result.wineStopped && (stopWine || broken || late)) stopServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  result.wineMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ended).count();
  return result;
}

std::string OutcomeWord(const PrefixRun& run) {
  switch (run.run.end) {
    case HostRunEnd::kEnded:
      return run.run.status == 0 ? "ended" : "failed";
    case HostRunEnd::kSignalled:
      return "signalled";
    case HostRunEnd::kStopped:
    case HostRunEnd::kBrokenTwice:
      return "stopped";
    case HostRunEnd::kTimedOut:
      return "timed-out";
    case HostRunEnd::kNotStarted:
      return "not-started";
  }
  return "";
}

}  // namespace dos
