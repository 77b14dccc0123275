// The least a walk that lists a tree's entries with their size and time can
// ask of the kernel: every directory read with getdents64 and each entry
// stat'ed once with fstatat (AT_SYMLINK_NOFOLLOW), on as many threads as our
// own walk uses, nothing kept, sorted or formatted. bench/peers times it
// beside our programs as the floor of the tree listing:
//
//   tree_floor ROOT    prints the number of entries under ROOT (ROOT itself
//                      not counted)
//
// The threads: the walk's own count (SVELTIX_WALK_THREADS when it is a
// number from 1 to 64, else the processors this process may run on, at most
// 16). A directory is opened from the root's descriptor by its relative
// path, as the walk opens it. Exit status 0, 1 when the root cannot be read,
// 2 for a wrong command line.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tree_scan.h"

namespace {

class Floor {
 public:
  explicit Floor(int rootFd) : rootFd_(rootFd) { waiting_.emplace_back(); }

  // Walks the whole tree on `threads` threads (the caller's one of them).
  void Run(int threads) {
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back([this] { Work(); });
    Work();
    for (std::thread& t : helpers) t.join();
  }

  std::uint64_t Entries() const { return entries_.load(); }
  bool RootRead() const { return rootRead_.load(); }

 private:
  void Work() {
    std::vector<std::string> found;
    std::uint64_t entries = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !waiting_.empty() || busy_ == 0; });
      if (waiting_.empty()) break;  // nothing left and nobody to add more
      std::string dir = std::move(waiting_.back());
      waiting_.pop_back();
      ++busy_;
      lock.unlock();
      entries += Read(dir, found);
      lock.lock();
      --busy_;
      for (std::string& f : found) waiting_.push_back(std::move(f));
      const bool more = !found.empty();
      found.clear();
      if (more || busy_ == 0) ready_.notify_all();
    }
    lock.unlock();
    entries_ += entries;
  }

  // Reads one directory and stats its entries: gives how many there were,
  // its subdirectories in found.
  std::uint64_t Read(const std::string& dir, std::vector<std::string>& found) {
    const int fd = dir.empty() ? ::dup(rootFd_)
                               : ::openat(rootFd_, dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    if (dir.empty()) rootRead_ = true;
    alignas(8) char buffer[32768];
    std::uint64_t entries = 0;
    for (;;) {
      const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++entries;
        if (S_ISDIR(st.st_mode)) found.push_back(dir.empty() ? std::string(name) : dir + '/' + name);
      }
    }
    ::close(fd);
    return entries;
  }

  const int rootFd_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::string> waiting_;  // directories to read, relative to the root ("" is the root)
  int busy_ = 0;                      // threads reading a directory now
  std::atomic<std::uint64_t> entries_{0};
  std::atomic<bool> rootRead_{false};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tree_floor ROOT\n", stderr);
    return 2;
  }
  const int rootFd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    std::fprintf(stderr, "tree_floor: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  Floor floor(rootFd);
  floor.Run(dos::host::TreeWalkThreads());
  ::close(rootFd);
  if (!floor.RootRead()) {
    std::fprintf(stderr, "tree_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(floor.Entries()));
  return 0;
}
