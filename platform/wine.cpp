#include "platform/wine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace dos {
namespace {

namespace fs = std::filesystem;

bool LockHeld(const fs::path& lock) {
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file
  const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// The name Debian's Wine keeps in <prefix>/wineserver: one component
// "wine-XXXXXX", nothing that could lead elsewhere.
std::string DebianDirName(const fs::path& prefix) {
  std::ifstream in(prefix / "wineserver", std::ios::binary);
  std::string name;
  if (!in || !std::getline(in, name)) return {};
  while (!name.empty() && (name.back() == '\r' || name.back() == '\0')) name.pop_back();
  if (!name.starts_with("wine-") || name.size() > 64 ||
      name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    return {};
  return name;
}

}  // namespace

bool WineServerRunning(const fs::path& prefix) {
  struct stat st {};
  if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  char server[64];
  std::snprintf(server, sizeof server, "server-%llx-%llx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));

  std::vector<fs::path> temps;
  if (const char* t = std::getenv("TMPDIR"); t != nullptr && t[0] == '/') temps.emplace_back(t);
  temps.emplace_back("/tmp");
  const std::string own = DebianDirName(prefix);
  const std::string upstream = ".wine-" + std::to_string(::getuid());
  for (const fs::path& temp : temps) {
    if (!own.empty() && LockHeld(temp / own / server / "lock")) return true;
    if (LockHeld(temp / upstream / server / "lock")) return true;
  }
  return false;
}

}  // namespace dos
