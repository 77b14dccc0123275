// A program of C:\PROG run as a plain child process, the way a script
// runs it: standard input from /dev/null, standard output and error caught,
// no TERM; killed after 30 seconds.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/eraser_machine.h"
#include "tests/e2e/harness.h"

extern char** environ;

namespace eraser_e2e {

struct Outcome {
  std::optional<int> status;  // nothing when it had to be killed
  std::string out, err;
};

// Runs a program of C:\PROG as a plain child process: standard input from
// /dev/null, standard output and error into pipes, no TERM.
inline Outcome RunProgram(const Machine& m, const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("TERM=", 0) != 0 && entry.rfind("WINEPREFIX=", 0) != 0) env.push_back(entry);
  }
  env.push_back("WINEPREFIX=" + (m.Top() / "prefix").string());
  std::vector<std::string> argv{m.C("PROG/" + program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(s.data());
  e.push_back(nullptr);

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Outcome result;
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  std::vector<pollfd> fds{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < end) {
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int st = 0;
  if (open > 0) kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  if (open == 0) result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return result;
}

// Both programs in C:\PROG; watched: C:\APP (stem APP), WIN.INI and the tree
// C:\PROGRAMS (stem PROGF), with more sections of UNINSTAL.INI after those;
// A: an empty directory; nothing recorded yet (the first run makes C:\SAVE).
inline std::unique_ptr<Machine> CommandMachine(const std::vector<std::string>& moreSettings) {
  auto m = std::make_unique<Machine>();
  m->Install(e2e::SveltixPath(), "sveltix");
  Machine::Write(m->C("WINDOWS/WIN.INI"), Crlf({"[windows]", "run="}));
  Machine::Write(m->C("APP/OLD.EXE"), "there before");
  Machine::Write(m->C("PROGRAMS/Other/KEEP.TXT"), "there before");
  std::vector<std::string> settings{"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]",
                                    "C:\\WINDOWS", "[RichiestaNome]", "nonchiesto", "[NomiFile]",
                                    "INI files: 1", "Directories:    1", "WIN", "C:\\APP", "APP",
                                    "[Alberi]", "PROGF=C:\\PROGRAMS"};
  settings.insert(settings.end(), moreSettings.begin(), moreSettings.end());
  Machine::Write(m->C("PROG/UNINSTAL.INI"), Crlf(settings));
  std::filesystem::remove_all(m->C("SAVE"));
  return m;
}

// n bytes of a pattern that seed starts.
inline std::string Bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7) % 53);
  return s;
}

inline std::string Show(const Outcome& o) {
  return "status " + (o.status ? std::to_string(*o.status) : "none") + "\nstdout:\n" + o.out +
         "\nstderr:\n" + o.err;
}

}  // namespace eraser_e2e
