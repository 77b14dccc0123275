/*
 * Runs a program given by its DOS name as a child and waits for it. RunCommand parses a "/C" line
 * into words, while RunProgram takes path and arguments ready made; both go through FindProgram
 * for the host file and then Spawn. The child shares the terminal and process group, so Spawn
 * restores the terminal modes afterwards and drops a Ctrl-C meant for the child. The child's exit
 * status is not returned: kOk means that it was started.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/cp437.h"
#include "platform/dos_host.h"

extern char** environ;

namespace dos {
namespace {

constexpr DosError kInvalidFunction{1};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Quotes have no meaning here, and a run of blanks makes no empty word.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The program file of a DOS name: the name as given, then with .EXE and
// .COM, the way the command interpreter looks for it.
DosError FindProgram(const std::string& program, std::filesystem::path& hostOut) {
  DosError firstError = kFileNotFound;
  bool sawNonExecutable = false;
  for (const char* suffix : {"", ".EXE", ".COM"}) {
    std::filesystem::path candidate;
    DosError e = HostPath(program + suffix, candidate);
    // These errors concern the drive or the directory, which a suffix does not change.
    if (e == kInvalidDrive || e == kDriveNotReady || e == kPathNotFound) return e;
    if (e) {
      firstError = e;
      continue;
    }
    struct stat st;
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file without an execute bit does not end the search, as FOO may lie beside a runnable
    // FOO.EXE; kAccessDenied is given if nothing better turns up.
    if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
      sawNonExecutable = true;
      continue;
    }
    hostOut = candidate;
    return kOk;
  }
  return sawNonExecutable ? kAccessDenied : firstError;
}

DosError Spawn(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> hostArgs;
  hostArgs.push_back(program.string());
  // Arguments are converted from code page 437 to UTF-8; program is a host path already.
  for (const std::string& a : args) hostArgs.push_back(cp437::ToUtf8(a));
  std::vector<char*> argv;
  for (std::string& a : hostArgs) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The child may leave the terminal in its own modes: take ours back after.
  struct termios saved;
  const bool haveTerminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  // A Ctrl-C already pending before the start belongs to the caller and must survive the TakeBreak
  // below.
  const bool breakBefore = BreakPending();

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (rc != 0) return rc == ENOENT ? kFileNotFound : host::FromErrno(rc);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (haveTerminal) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
  // A Ctrl-C typed while the child ran was the child's.
  if (!breakBefore) TakeBreak();
  return kOk;
}

}  // namespace

DosError RunCommand(const std::string& commandLine) {
  std::size_t i = 0;
  while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
  // The length test comes first, so commandLine[i + 1] exists when it is read.
  if (i + 1 >= commandLine.size() || commandLine[i] != '/' ||
      (commandLine[i + 1] != 'C' && commandLine[i + 1] != 'c')) {
    return kInvalidFunction;
  }
  // No blank is needed after the letter: "/CFOO A" gives FOO and A.
  std::vector<std::string> words = SplitAtBlanks(commandLine.substr(i + 2));
  if (words.empty()) return kInvalidFunction;
  std::filesystem::path program;
  if (DosError e = FindProgram(words.front(), program)) return e;
  words.erase(words.begin());
  return Spawn(program, words);
}

DosError RunProgram(const std::string& programPath, const std::vector<std::string>& args) {
  std::filesystem::path program;
  if (DosError e = FindProgram(programPath, program)) return e;
  return Spawn(program, args);
}

}  // namespace dos
