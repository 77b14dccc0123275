/*
 * Starts a host program in a process group of its own, optionally catches its output through a
 * pipe, and watches it until it has been reaped. RunHostProgram builds the argument and
 * environment vectors, spawns, then loops: it reads the pipe or sleeps, polls waitpid, and looks
 * at Ctrl-C and the deadline. Either of these sets off the Stopper, whose Tick must then be called
 * repeatedly to reach the harder signals. FindOnPath stands apart and looks up an executable.
 */
#include "platform/host_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "platform/dos.h"

extern char** environ;

namespace dos {
namespace {

using Clock = std::chrono::steady_clock;

// Entries that limits replaces are dropped and the new ones appended, as a name present twice
// could be read either way. The "=" is part of the comparison, so replacing PATH leaves PATHEXT
// alone.
std::vector<std::string> EnvironmentWith(const HostRunLimits& limits) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : limits.environment)
      if (entry.rfind(name + "=", 0) == 0) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : limits.environment) env.push_back(name + "=" + value);
  return env;
}

// The stop of a program's group in steps: SIGINT, SIGTERM, SIGKILL.
struct Stopper {
  pid_t group = 0;
  int step = 0;
  // Set by Start and not moved by Tick, so both waits count from SIGINT: SIGTERM is due after 2
  // seconds and SIGKILL after 5, not 5 more.
  Clock::time_point since;

  void Start() {
    // A Ctrl-C after the timeout must not begin the steps anew.
    if (step != 0) return;
    ::kill(-group, SIGINT);
    step = 1;
    since = Clock::now();
  }
  void Tick() {
    if (step == 0) return;
    const auto waited = Clock::now() - since;
    if (step == 1 && waited >= std::chrono::seconds(2)) {
      ::kill(-group, SIGTERM);
      step = 2;
    } else if (step == 2 && waited >= std::chrono::seconds(5)) {
      ::kill(-group, SIGKILL);
      step = 3;
    }
  }
};

}  // namespace

std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

HostRunResult RunHostProgram(const std::vector<std::string>& argv, const HostRunLimits& limits) {
  HostRunResult result;
  if (argv.empty()) {
    result.status = ENOENT;
    return result;
  }
  // The spawn takes char* arrays, so a and e point into these copies, which must stay unchanged
  // until it has returned.
  std::vector<std::string> args = argv, env = EnvironmentWith(limits);
  std::vector<char*> a, e;
  for (std::string& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  for (std::string& s : env) e.push_back(s.data());
  e.push_back(nullptr);

  int out[2] = {-1, -1};
  if (limits.output != nullptr) {
    if (::pipe(out) != 0) {
      result.status = errno;
      return result;
    }
    // Without close-on-exec the child would keep stray copies of both ends; dup2 leaves the flag
    // off its standard output.
    for (int fd : out) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out[1] >= 0) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (limits.quiet) {
    if (out[1] < 0)
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  // Blocked and ignored signals pass through exec, so the child gets an empty mask and default
  // actions, or it might not react to SIGINT.
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 means a new group numbered like the child's pid, which is why a kill to -pid reaches
  // the child and the processes it starts in that group.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETPGROUP);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, a[0], &actions, &attr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While the parent holds a write end, read would never report the end of the pipe.
  if (out[1] >= 0) ::close(out[1]);
  if (rc != 0) {
    if (out[0] >= 0) ::close(out[0]);
    result.status = rc;
    return result;
  }

  Stopper stopper{pid, 0, Clock::now()};
  bool timedOut = false, stoppedOnBreak = false;
  const auto deadline = start + std::chrono::seconds(limits.timeoutSeconds);
  int status = 0;
  for (;;) {
    if (out[0] >= 0) {
      pollfd fd{out[0], POLLIN, 0};
      if (::poll(&fd, 1, 50) > 0) {
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) {
          limits.output->append(buf, static_cast<std::size_t>(n));
          continue;
        }
        if (n == 0 || errno != EINTR) {
          ::close(out[0]);
          out[0] = -1;
        }
      }
    } else {
      ::usleep(50 * 1000);
    }
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (TakeBreak()) {
      if (stoppedOnBreak) {
        ::kill(-pid, SIGKILL);
        // SIGKILL cannot be caught, so a blocking wait will do here, and it leaves no zombie
        // behind.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (out[0] >= 0) ::close(out[0]);
        result.end = HostRunEnd::kBrokenTwice;
        result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return result;
      }
      stoppedOnBreak = true;
      stopper.Start();
    }
    if (limits.timeoutSeconds > 0 && !timedOut && !stoppedOnBreak && Clock::now() >= deadline) {
      timedOut = true;
      stopper.Start();
    }
    stopper.Tick();
  }
  if (out[0] >= 0) {
    // What it wrote last, up to the end of the pipe.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) limits.output->append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
  }
  result.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // A stop takes precedence over how the program ended: one that answers SIGINT with exit(0) is
  // still kStopped, with status 0. A Ctrl-C also outranks an earlier timeout.
  if (stoppedOnBreak) {
    result.end = HostRunEnd::kStopped;
  } else if (timedOut) {
    result.end = HostRunEnd::kTimedOut;
  } else if (WIFEXITED(status)) {
    result.end = HostRunEnd::kEnded;
  } else {
    result.end = HostRunEnd::kSignalled;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace dos
