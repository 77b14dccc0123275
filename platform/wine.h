// Wine's own server on a prefix. While a wineserver runs, it holds the
// prefix's registry in memory: the registry files on disk are complete only
// once it has ended, and a change written into them meanwhile is lost at its
// next save.
//
// A running server has a directory "server-<device>-<inode>" (the prefix
// directory's numbers, in lower-case hex) in Wine's per-user directory under
// the system temporary directory, holding the file "lock", on which it keeps
// a POSIX write lock for as long as it runs. Debian's build names the per-user
// directory "wine-XXXXXX" and writes that name into the file "wineserver" in
// the prefix; upstream Wine names it ".wine-<uid>".
#pragma once

#include <filesystem>

namespace dos {

// True when a wineserver runs on the prefix: some server directory of it
// holds a "lock" that another process has write-locked. A prefix that does
// not exist has no server.
bool WineServerRunning(const std::filesystem::path& prefix);

}  // namespace dos

#include <string>

namespace dos {

// Wine's programs as the scripts choose them: the loader wine64 on the PATH,
// then Debian's own behind its `wine` wrapper, then `wine`; the server of
// the loader's own directory, else the one on the PATH. loader32 is `wine`,
// which 32-bit programs need (empty where there is none).
struct WinePrograms {
  std::string loader;
  std::string loader32;
  std::string server;
};

// False when Wine is not installed.
bool FindWine(WinePrograms& out);

// True when the file is a Windows program (PE) built for 32-bit x86.
bool Is32BitProgram(const std::filesystem::path& file);

}  // namespace dos
