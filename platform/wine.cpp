/*
 * Answers three separate questions about Wine on the host: whether a server is at work on a
 * prefix, which programs to start, and whether a program file is 32-bit. The server check derives
 * candidate lock paths from the prefix directory's identity and probes them in turn, taking no
 * lock itself. The three entry points share no state, so they may be called in any order. A file
 * that cannot be opened or read yields a plain negative, not an error.
 */
#include "platform/wine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace dos {
namespace {

namespace fs = std::filesystem;

bool LockHeld(const fs::path& lock) {
  // O_NONBLOCK keeps the open from hanging if the path is a FIFO; O_NOFOLLOW refuses a symbolic
  // link as the last component.
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file
  // F_GETLK sets l_type to F_UNLCK when the lock could be granted, else describes the conflicting
  // lock. This process's own locks never conflict.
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
  // stat follows links, so a linked prefix gives its target's numbers.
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

#include "platform/host_program.h"

namespace dos {

bool FindWine(WinePrograms& out) {
  out = {};
  out.loader = FindOnPath("wine64");
  if (out.loader.empty() && ::access("/usr/lib/wine/wine64", X_OK) == 0)
    out.loader = "/usr/lib/wine/wine64";
  const std::string wine = FindOnPath("wine");
  if (out.loader.empty()) out.loader = wine;
  if (out.loader.empty()) return false;
  out.loader32 = wine;
  // A server of another build would not speak the loader's protocol.
  const std::filesystem::path dir = std::filesystem::path(out.loader).parent_path();
  for (const char* name : {"wineserver", "wineserver64"})
    if (::access((dir / name).c_str(), X_OK) == 0) {
      // The loader's path is used as found; links are not resolved.
      out.server = (dir / name).string();
      return true;
    }
  out.server = FindOnPath("wineserver");
  return !out.server.empty();
}

bool Is32BitProgram(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
    return false;
  // Little-endian offset of the PE header: bytes 80 00 00 00 give 128. The cast keeps the top
  // byte's shift unsigned.
  const std::uint32_t peAt = dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<std::uint32_t>(dos[63]) << 24;
  unsigned char pe[6] = {};
  if (!in.seekg(peAt) || !in.read(reinterpret_cast<char*>(pe), sizeof pe)) return false;
  // After the signature comes the machine field, low byte first: 4C 01 is 0x014C, i386.
  return pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0 && pe[4] == 0x4C && pe[5] == 0x01;
}

}  // namespace dos
