// Wine for the tests that run on a real prefix: which loader runs Windows
// programs, a fresh prefix made by wineboot in a temporary directory, and
// Wine's built-in programs (cmd, attrib, reg, regedit, msiexec) run in it.
//
//   const wine::Prefix& w = wine::SharedPrefix();   // in SetUp
//   if (!w.SkipReason().empty()) GTEST_SKIP() << w.SkipReason();
//   ASSERT_EQ(w.Cmd({"attrib", "+h", "c:\\windows\\X.DAT"}).status, 0);
//   w.Run({"reg", "add", "HKCU\\Software\\Demo", "/f"});
//   w.Wait();  // the registry is in the prefix's .reg files
//
// Built-in programs run as 64-bit processes wherever a 64-bit loader exists.
// With Wine's 32-bit part installed as well, Debian's `wine` wrapper would
// run them as 32-bit processes, and a 32-bit process's C:\WINDOWS\SYSTEM32
// is the prefix's syswow64: what a played installer copies there would not
// land in system32.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wine {

struct HostRun {
  int status = -1;  // exit status, or -1 when it did not end normally
  std::string output;
};

// Runs a host program (argv[0] a path) with exactly the given environment,
// its output (both streams) going to outputFile and read back from there:
// Wine's server lingers after the program and would hold a pipe open. No
// shell is involved. Killed at the timeout ("(timed out)" before the output).
// An empty cwd keeps the current directory.
HostRun RunHost(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::filesystem::path& outputFile,
                std::chrono::seconds timeout = std::chrono::seconds(120),
                const std::filesystem::path& cwd = {});

// The first executable `name` in the directories of PATH.
std::optional<std::string> FindOnPath(const std::string& name);

struct Loader {
  std::string wine;        // the loader that runs Windows programs
  std::string wineserver;  // the server of the same installation
  bool is64 = false;       // wine is a 64-bit loader
};

// The loader the tests use: wine64 on the PATH, else Debian's
// /usr/lib/wine/wine64, else `wine` on the PATH (a 32-bit-only Wine, whose
// prefixes have no syswow64, or a build whose one loader runs both kinds).
// The server is the one beside the loader, else wineserver on the PATH.
// Returns why Wine cannot run, or an empty string.
std::string FindLoader(Loader& loader);

class Prefix {
 public:
  // Who makes the prefix: wineboot here, or the test (the folder Path()
  // names does not exist yet; HOME does).
  enum class Boot { kWineboot, kByTheTest };
  // Finds the loader and makes a fresh prefix: WINEPREFIX and HOME in a new
  // temporary directory, `wineboot -i`, then `wineserver -w`. When Wine
  // cannot run here, SkipReason() says why and nothing else may be called.
  // homeFolders are made in HOME first, as a desktop user's home has them
  // (wineboot then links the user's shell folders to them).
  explicit Prefix(Boot boot = Boot::kWineboot, const std::vector<std::string>& homeFolders = {});
  // Ends the prefix's server and removes the temporary directory.
  ~Prefix();
  Prefix(const Prefix&) = delete;
  Prefix& operator=(const Prefix&) = delete;

  const std::string& SkipReason() const { return skipReason_; }
  // One line for the test's output: Wine's version, the loader, the boot time.
  std::string Banner() const;

  const Loader& Wine() const { return loader_; }
  const std::filesystem::path& Root() const { return root_; }    // holds everything below
  const std::filesystem::path& Path() const { return prefix_; }  // WINEPREFIX
  const std::filesystem::path& Home() const { return home_; }    // HOME (Wine's user folders)
  // A path below the prefix on the host ("drive_c/windows/win.ini").
  std::filesystem::path Host(const std::string& relative) const { return prefix_ / relative; }

  // The environment every Wine command (and a program meant to find the
  // prefix) is given: PATH, HOME, WINEPREFIX, WINESERVER, WINELOADER for a
  // 64-bit loader, Wine's debug output off, no Mono or Gecko download,
  // LANG=C.UTF-8.
  std::vector<std::string> Env() const;

  // Runs the loader with the words ({"reg", "add", ...}, {"msiexec", "/i",
  // ...}). The files the program writes are written when it ends; the
  // registry is left to the server until Wait().
  HostRun Run(const std::vector<std::string>& words,
              std::chrono::seconds timeout = std::chrono::seconds(120)) const;
  // Runs "cmd /c" with the words.
  HostRun Cmd(const std::vector<std::string>& words) const;

  // Keeps a server up between commands, sparing each its start and the
  // seconds the server waits for more clients after the last one.
  void KeepServerUp() const;
  // Waits until Wine is done with the prefix (`wineserver -w`): every Wine
  // process ended, the registry saved in the .reg files. A server kept up is
  // ended (it saves the registry as it goes) and a new one kept up.
  HostRun Wait() const;

 private:
  HostRun Server(const std::string& option) const;

  Loader loader_;
  std::string skipReason_;
  std::string version_;
  double bootSeconds_ = 0;
  mutable bool serverKeptUp_ = false;
  std::filesystem::path root_, prefix_, home_;
};

// One prefix for the whole test binary, made on first use (the banner or the
// skip reason printed, the latter as "Wine cannot run the tests here: ...",
// which ctest counts as skipped) and removed when the binary's tests end.
const Prefix& SharedPrefix();

}  // namespace wine
