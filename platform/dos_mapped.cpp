// The host side of files seen in place: mapped read-only from the page
// cache, read whole where a file cannot be mapped.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace dos {

MappedFile::~MappedFile() {
  Release();
}

void MappedFile::Release() {
  if (map_ != nullptr) ::munmap(map_, mapBytes_);
  map_ = nullptr;
  mapBytes_ = 0;
  read_.clear();
  bytes_ = {};
}

DosError MapFile(const std::string& path, MappedFile& out) {
  out.Release();
  File file;
  if (DosError e = OpenFile(path, OpenMode::kRead, file)) return e;
  struct stat st;
  if (::fstat(file.fd_, &st) == 0 && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    // Populated at once: the pages are in the cache, and a fault for each
    // would cost more than the whole mapping.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd_, 0);
    if (map != MAP_FAILED) {
      out.map_ = map;
      out.mapBytes_ = size;
      out.bytes_ = std::string_view(static_cast<const char*>(map), size);
      return file.Close();
    }
  }
  // A file of no size (or one the file system cannot map) is read as it is.
  char block[65536];
  for (;;) {
    std::size_t got = 0;
    if (DosError e = file.Read(block, sizeof block, got)) {
      out.read_.clear();
      return e;
    }
    if (got == 0) break;
    out.read_.append(block, got);
  }
  out.bytes_ = out.read_;
  return file.Close();
}

}  // namespace dos
