#include "tests/e2e/wine/wine_prefix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/support/host_file.h"

namespace wine {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

HostRun RunHost(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const fs::path& outputFile, std::chrono::seconds timeout, const fs::path& cwd) {
  HostRun result;
  pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int devNull = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    if (devNull >= 0) dup2(devNull, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return result;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      result.output = "(timed out) " + test::ReadHostFile(outputFile);
      return result;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.output = test::ReadHostFile(outputFile);
  return result;
}

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

std::string FindLoader(Loader& loader) {
  loader = {};
  if (auto wine64 = FindOnPath("wine64")) {
    loader = {*wine64, "", true};
  } else if (access("/usr/lib/wine/wine64", X_OK) == 0) {
    loader = {"/usr/lib/wine/wine64", "", true};  // Debian's, behind its wine wrapper
  } else if (auto wine = FindOnPath("wine")) {
    loader = {*wine, "", false};
  } else {
    return "Wine is not installed (Debian: apt-get install wine64)";
  }
  // A server of another build would not speak the loader's protocol.
  const fs::path dir = fs::path(loader.wine).parent_path();
  for (const char* name : {"wineserver", "wineserver64"})
    if (access((dir / name).c_str(), X_OK) == 0) {
      loader.wineserver = (dir / name).string();
      return "";
    }
  if (auto server = FindOnPath("wineserver")) {
    loader.wineserver = *server;
    return "";
  }
  return "Wine's wineserver is not installed";
}

Prefix::Prefix(Boot made, const std::vector<std::string>& homeFolders) {
  skipReason_ = FindLoader(loader_);
  if (!skipReason_.empty()) return;
  std::string buf = (fs::temp_directory_path() / "sveltix-wine-XXXXXX").string();
  if (!mkdtemp(buf.data())) {
    skipReason_ = "cannot make a temporary directory";
    return;
  }
  root_ = buf;
  prefix_ = root_ / "prefix";
  home_ = root_ / "home";
  fs::create_directories(home_);
  for (const std::string& folder : homeFolders) fs::create_directories(home_ / folder);

  // Wine keeps DOS attributes in user xattrs; without them the tests would
  // check nothing.
  if (setxattr(home_.c_str(), "user.sveltix-probe", "1", 1, 0) != 0) {
    skipReason_ = "the temporary directory's file system keeps no user xattrs";
    return;
  }
  removexattr(home_.c_str(), "user.sveltix-probe");

  HostRun v = Run({"--version"}, 60s);
  if (v.status != 0) {
    skipReason_ = loader_.wine + " --version failed: " + v.output;
    return;
  }
  version_ = v.output.substr(0, v.output.find('\n'));
  if (made == Boot::kByTheTest) return;

  auto start = std::chrono::steady_clock::now();
  HostRun boot = Run({"wineboot", "-i"}, 240s);
  Wait();  // the new prefix's registry is saved when the server ends
  bootSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (boot.status != 0 || !fs::exists(Host("drive_c/windows/win.ini")) ||
      !fs::exists(Host("dosdevices/c:"))) {
    skipReason_ = "wineboot -i could not make a prefix: " + boot.output;
  }
}

Prefix::~Prefix() {
  if (!loader_.wineserver.empty() && !prefix_.empty() && fs::exists(prefix_)) Server("-k");
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string Prefix::Banner() const {
  std::ostringstream s;
  s << version_ << ", " << (loader_.is64 ? "64-bit loader " : "loader ") << loader_.wine
    << (loader_.is64 ? "" : " (no wine64 found)") << ", prefix made in " << bootSeconds_ << " s";
  return s.str();
}

std::vector<std::string> Prefix::Env() const {
  const char* path = std::getenv("PATH");
  std::vector<std::string> env{"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                               "HOME=" + home_.string(),
                               "WINEPREFIX=" + prefix_.string(),
                               "WINESERVER=" + loader_.wineserver,
                               "WINEDEBUG=-all",
                               "WINEDLLOVERRIDES=mscoree,mshtml=",
                               "LANG=C.UTF-8"};
  // The processes Wine starts use the same loader (as Debian's wrapper sets
  // it when it runs wine64).
  if (loader_.is64) env.push_back("WINELOADER=" + loader_.wine);
  return env;
}

HostRun Prefix::Run(const std::vector<std::string>& words, std::chrono::seconds timeout) const {
  std::vector<std::string> argv{loader_.wine};
  argv.insert(argv.end(), words.begin(), words.end());
  return RunHost(argv, Env(), root_ / "wine.out", timeout);
}

HostRun Prefix::Cmd(const std::vector<std::string>& words) const {
  std::vector<std::string> args{"cmd", "/c"};
  args.insert(args.end(), words.begin(), words.end());
  return Run(args);
}

void Prefix::KeepServerUp() const {
  Server("-p");
  serverKeptUp_ = true;
}

HostRun Prefix::Wait() const {
  if (!serverKeptUp_) return Server("-w");
  HostRun r = Server("-k");  // returns once the server has gone
  Server("-p");
  return r;
}

HostRun Prefix::Server(const std::string& option) const {
  return RunHost({loader_.wineserver, option}, Env(), root_ / "wineserver.out", 60s);
}

namespace {

Prefix* gShared = nullptr;

class SharedPrefixEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete gShared;
    gShared = nullptr;
  }
};

const ::testing::Environment* const kSharedPrefixEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedPrefixEnvironment);

}  // namespace

const Prefix& SharedPrefix() {
  if (!gShared) {
    gShared = new Prefix;
    if (gShared->SkipReason().empty())
      std::cout << "[ wine     ] " << gShared->Banner() << "\n";
    else
      std::cout << "[ wine     ] Wine cannot run the tests here: " << gShared->SkipReason() << "\n";
  }
  return *gShared;
}

}  // namespace wine
