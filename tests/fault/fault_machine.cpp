/*
 * Builds a throwaway Wine-style disk, runs the programs on it in a pseudo-terminal and reads back
 * what they left. A Machine keeps its whole state in one temporary folder, so Clone can hand each
 * run an equal disk and the destructor can delete it. RunSession plays the steps against such a
 * machine and reports how far it got; Read and Files then show the disk. LogLines and CountCalls
 * work apart from this, on the log of a traced run.
 */
#include "tests/fault/fault_machine.h"

#include "tests/support/language_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

namespace fault {

std::string Payload(std::size_t sizeBytes, unsigned seed) {
  std::string s(sizeBytes, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    // Unsigned arithmetic wraps, so equal seeds give equal bytes, and a shorter payload is the
    // start of a longer one. The top byte is taken because the low bits of such a generator repeat
    // after short periods.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::optional<std::string> StracePath() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string candidate = std::string(dir) + "/strace";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

namespace {

void Install(const std::string& built, const fs::path& to) {
  // Without the overwrite option the copy would throw when the target already exists.
  fs::copy_file(built, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

// Runs a host command given as an argument vector; its exit status.
int RunHost(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit, not exit: the child must not flush the output buffers or run the exit handlers it
    // inherited from the test. It is reached only when execv fails.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  // Death by a signal gives -1, like a failed fork or wait, so 0 means a normal, successful end.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Machine::Machine(bool realEraser) {
  std::string templ = (fs::temp_directory_path() / "sveltix-fault-XXXXXX").string();
  // mkdtemp overwrites the X's in place. On failure top_ stays empty, which tells the destructor
  // that there is nothing to delete.
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return;
  }
  top_ = templ;
  fs::create_directories(Prefix() / "dosdevices");
  for (const char* dir : {"PROG", "SAVE", "APP", "WINDOWS"}) fs::create_directories(C(dir));
  fs::create_directories(A());
  // Relative links, so that a copy of the machine maps its own drives.
  fs::create_directory_symlink("../../drive_c", Prefix() / "dosdevices" / "c:");
  // A link resolves from the folder that holds it: from prefix/dosdevices, ../../floppy is the
  // floppy folder under the top.
  fs::create_directory_symlink("../../floppy", Prefix() / "dosdevices" / "a:");
  Write("PROG/test.MES", test::LanguageFile());
  std::string err;
  for (int n = 1; n <= 254; ++n) err += "err" + std::to_string(n) + "\r\n";
  Write("PROG/test.err", err);
  Write("PROG/test.hel", Crlf({"HELP"}));
  WriteConfig("nonchiesto");
  if (!e2e::SveltixPath().empty()) Install(e2e::SveltixPath(), C("PROG/sveltix"));
  // An eraser that was not built also gets the script, even with realEraser set, so tests that
  // need the real one check EraserPath first.
  if (realEraser && !e2e::EraserPath().empty()) {
    Install(e2e::EraserPath(), C("PROG/Purgr17"));
  } else {
    Write("PROG/Purgr17", "#!/bin/sh\nexit 0\n");
    fs::permissions(C("PROG/Purgr17"), fs::perms::owner_all, fs::perm_options::add);
  }
}

Machine::~Machine() {
  if (top_.empty()) return;
  std::error_code ec;
  // A test may have left parts read-only; the owner gets them back first.
  for (auto it = fs::recursive_directory_iterator(top_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Links are skipped because changing permissions follows them and could alter a file outside
    // the machine. A folder gets its rights back before the iterator steps into it.
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(top_, ec);
}

std::unique_ptr<Machine> Machine::Clone() const {
  // The private Blank constructor is out of make_unique's reach, and it avoids filling a folder
  // that cp will create.
  std::unique_ptr<Machine> copy(new Machine(Blank{}));
  std::string templ = (fs::temp_directory_path() / "sveltix-fault-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return copy;
  }
  copy->top_ = templ;
  // Only the unique name is kept: cp -a would put the copy inside an existing folder, one level
  // too deep.
  fs::remove(copy->top_);
  if (RunHost({"/bin/cp", "-a", top_.string(), copy->top_.string()}) != 0)
    ADD_FAILURE() << "cannot copy the machine";
  return copy;
}

std::optional<std::string> Machine::Read(const fs::path& p) const {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  return ReadHostFile(p);
}

void Machine::WriteConfig(const std::string& runState) const {
  // The counts match the entries after them: one INI file, WIN, and two directories, each a path
  // followed by the name of its records, so C:\APP leads to SAVE/APP.006.
  Write("PROG/UNINSTAL.INI",
        Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS", "[RichiestaNome]",
              runState, "[NomiFile]", "INI files: 1", "Directories:    2", "WIN", "C:\\APP", "APP",
              "C:\\WINDOWS", "WINDIR"}));
}

void Machine::MapA(const fs::path& target) const {
  const fs::path entry = Prefix() / "dosdevices" / "a:";
  std::error_code ec;
  // Removes the link itself, not its target; creating the new link would throw while the old one
  // stands. An absolute target is kept by Clone, so copies then share that folder.
  fs::remove(entry, ec);
  fs::create_directory_symlink(target, entry);
}

std::map<std::string, std::string> Machine::Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The regular-file check follows links, so the second check is what keeps linked files out of
    // the map.
    if (it->is_regular_file(ec) && !it->is_symlink(ec))
      files[fs::relative(it->path(), dir).string()] = ReadHostFile(it->path());
  }
  return files;
}

RunResult RunSession(const Machine& m, const std::string& program, const std::vector<Step>& steps,
                     const SessionOptions& options) {
  std::vector<std::string> argv = options.prefix;
  argv.push_back(m.C("PROG/" + program).string());
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  RunResult result;
  {
    e2e::Pty pty(argv, 80, 25, {"WINEPREFIX=" + m.Prefix().string(), "COMSPEC"}, m.C("PROG").string());
    for (const Step& step : steps) {
      if (!step.waitFor.empty() && !pty.WaitFor(step.waitFor, options.stepTimeout)) break;
      if (step.settle) pty.Settle(std::chrono::milliseconds(300));
      // stepsDone is still the index of the current step, counted from 0: a hook that waits for 3
      // runs at the fourth step.
      if (options.beforeSend) options.beforeSend(result.stepsDone, pty);
      if (step.key) pty.SendKey(*step.key);
      if (!step.send.empty()) pty.Send(step.send);
      ++result.stepsDone;
    }
    // Also reached when a step's text never came, so callers compare stepsDone with the number of
    // steps.
    if (options.killAfterLastStep) {
      std::this_thread::sleep_for(*options.killAfterLastStep);
      result.screen = pty.ScreenText();
      return result;  // the terminal's end kills the program
    }
    result.status = pty.WaitExit(std::chrono::seconds(10));
    result.ended = result.status.has_value();
    result.screen = pty.ScreenText();
  }
  return result;
}

const std::vector<std::string>& ChangingCalls() {
  // Variants of one operation are listed together, such as rename, renameat and renameat2, because
  // the C library decides which of them a function ends in.
  static const std::vector<std::string> calls{
      "openat", "creat", "write", "pwrite64", "writev", "close", "fsync", "fdatasync", "syncfs",
      "rename", "renameat", "renameat2", "unlink", "unlinkat", "ftruncate", "truncate",
      "mkdir", "mkdirat", "rmdir", "setxattr", "fsetxattr", "lsetxattr", "removexattr",
      "fremovexattr", "lremovexattr", "chmod", "fchmod", "fchmodat", "utimensat",
      "link", "linkat", "symlink", "symlinkat", "copy_file_range", "sendfile"};
  return calls;
}

std::size_t LogLines(const fs::path& log) {
  std::ifstream in(log);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::map<std::string, int> CountCalls(const fs::path& log, std::size_t lines) {
  // Takes the name before the parenthesis, with or without a process number in front: both "[pid
  // 12] close(" and "12 close(" count as close. Signal, exit and "resumed" lines do not match, so
  // a call split over two lines counts once.
  static const std::regex call(R"(^(?:\[pid +)?\d*\]? *([a-z_0-9]+)\()");
  std::map<std::string, int> counts;
  std::ifstream in(log);
  std::size_t n = 0;
  // Lines without a call use up the limit too, which keeps it in step with LogLines.
  for (std::string line; n < lines && std::getline(in, line); ++n) {
    std::smatch m;
    if (std::regex_search(line, m, call)) ++counts[m[1].str()];
  }
  return counts;
}

}  // namespace fault
