// The tree walk's engine. Each directory is one piece of work (a Dir): read,
// its names put in search order, its entries stat'ed. Helper threads take
// the pieces in the order the walk will want them (depth first), at most
// kMaxHeldTreeEntries entries ahead of the visitor; the caller's thread hands
// the entries to the visitor and does itself any piece it needs that no
// helper has begun. In a walk with text the thread that reads a directory
// also makes its entries' text, and the caller's thread passes it on in
// pieces. A directory is opened from the root's descriptor with no symbolic
// link allowed anywhere on the way.
#include "platform/tree_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "platform/dos_host.h"

namespace dos::host {
namespace {

struct Dir;

struct Item {
  std::uint32_t host = 0;  // offset of the host name (NUL-terminated) in Dir::names
  std::uint32_t dos = 0;   // offset of the DOS name (the host name's when the same)
  std::uint32_t dosLength = 0;
  TreeKind kind = TreeKind::kFile;
  std::uint64_t sizeBytes = 0;
  std::int64_t mtimeSec = 0;
  std::uint32_t mtimeNsec = 0;
  bool picked = false;        // a walk with text: the entry goes to pick too
  std::size_t textEnd = 0;    // a walk with text: where the entry's text ends in Dir::text
  std::unique_ptr<Dir> child;  // the subdirectory to go into
};

struct Dir {
  enum class State { kWaiting, kRunning, kDone };
  std::string hostPath;              // relative to the root, host names joined with "/"
  std::string dosPath;               // relative to the root, DOS names joined with "\\"
  std::vector<std::uint32_t> place;  // its place in the walk: the indexes on the way down
  bool marked = false;
  bool readable = false;
  // Changed under the scanner's lock; kDone is stored last (release), so
  // that the caller's thread may find a directory read without the lock.
  std::atomic<State> state{State::kWaiting};
  std::string names;
  std::vector<Item> items;
  std::string text;                 // a walk with text: the entries' text one after the other
  std::exception_ptr failure;       // what format threw

  std::string_view DosName(const Item& item) const {
    return {names.data() + item.dos, item.dosLength};
  }
  const char* HostName(const Item& item) const { return names.data() + item.host; }
};

struct EarlierInWalk {
  bool operator()(const Dir* a, const Dir* b) const { return a->place < b->place; }
};

// A name that is its own DOS form: ASCII bytes that the name rule keeps as
// they are (the table is the rule's own answer for each byte).
bool IsPlain(const char* name, std::size_t length) {
  static const std::array<bool, 128> kKept = [] {
    std::array<bool, 128> kept{};
    for (int b = 1; b < 128; ++b) {
      const std::string one(1, static_cast<char>(b));
      kept[static_cast<std::size_t>(b)] = DosNameOf(one) == one;
    }
    return kept;
  }();
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= 128 || !kKept[b]) return false;
  }
  return true;
}

unsigned char FoldByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// The order of a directory search: names compared with the letters a to z
// folded, and as they stand when they fold alike.
bool SearchOrder(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldByte(a[i]), y = FoldByte(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The first eight bytes of a name, folded as SearchOrder folds them, in one
// number that orders as they do (a shorter name padded with zero bytes, which
// no name holds): two names whose keys differ are in the keys' order.
std::uint64_t SearchKey(std::string_view name) {
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(name.size(), 8);
  for (std::size_t i = 0; i < n; ++i) key |= std::uint64_t{FoldByte(name[i])} << (8 * (7 - i));
  return key;
}

bool Holds(const std::vector<DirIdentity>& ids, const struct stat& st) {
  return std::find(ids.begin(), ids.end(), DirIdentity{st.st_dev, st.st_ino}) != ids.end();
}

// Opens a directory below the root, refusing a symbolic link on the way:
// openat2 where the kernel has it, otherwise one openat per component.
int OpenBelow(int rootFd, const std::string& hostPath) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  const long fd = ::syscall(SYS_openat2, rootFd, hostPath.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  int current = rootFd;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = hostPath.find('/', start);
    const std::string name = hostPath.substr(start, cut == std::string::npos ? cut : cut - start);
    const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (current != rootFd) ::close(current);
    if (next < 0 || cut == std::string::npos) return next;
    current = next;
    start = cut + 1;
  }
}

class Scanner {
 public:
  Scanner(int rootFd, const std::vector<DirIdentity>& excluded,
          const std::vector<DirIdentity>& marked, const std::function<void(const TreeEntry&)>* visit,
          const TreeWalkText* text, std::size_t maxHeld, const EnterFromRoot* enter)
      : rootFd_(rootFd),
        excluded_(excluded),
        marked_(marked),
        visit_(visit),
        text_(text),
        maxHeld_(maxHeld),
        enter_(enter) {}

  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  ~Scanner() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }

  void StartHelpers(int count) {
    for (int i = 0; i < count; ++i) {
      try {
        helpers_.emplace_back([this] { Help(); });
      } catch (const std::system_error&) {
        break;  // fewer helpers: the caller's thread does the rest
      }
    }
  }

  // The whole walk on the caller's thread: false when the root cannot be read.
  bool Run(bool rootMarked) {
    root_.marked = rootMarked;
    root_.state = Dir::State::kRunning;
    Read(root_);
    if (!root_.readable) return false;
    if (text_ != nullptr)
      HandText(root_);
    else
      Hand(root_);
    return true;
  }

 private:
  // Reads, orders and stat's one directory, then makes it done and offers
  // its subdirectories to the helpers.
  void Read(Dir& d) {
    const int fd = d.hostPath.empty() ? ::dup(rootFd_) : OpenBelow(rootFd_, d.hostPath);
    if (fd >= 0) Fill(d, fd);
    std::size_t offered = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.fetch_add(d.items.size(), std::memory_order_relaxed);
      d.state.store(Dir::State::kDone, std::memory_order_release);
      for (Item& item : d.items) {
        if (item.child) {
          waiting_.insert(item.child.get());
          ++offered;
        }
      }
    }
    done_.notify_all();
    for (std::size_t i = 0; i < offered; ++i) work_.notify_one();
  }

  // Reads the directory open at fd (closed here): its names with getdents64
  // straight into the Dir, then in search order, then each entry stat'ed.
  void Fill(Dir& d, int fd) {
    alignas(8) char buffer[32768];
    bool failed = false;
    for (;;) {
      const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
      if (got <= 0) {
        failed = got < 0 && d.items.empty();
        break;
      }
      if (d.items.empty()) {
        // Room for about the entries of the first read (a record takes
        // some 40 bytes, its name some 20), so that most folders are
        // held without growing.
        d.items.reserve(static_cast<std::size_t>(got) / 32 + 1);
        d.names.reserve(static_cast<std::size_t>(got) / 2 + 64);
      }
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        AddName(d, name, std::strlen(name));
      }
    }
    if (failed) {
      ::close(fd);
      return;
    }
    PutInSearchOrder(d);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      Item& item = d.items[i];
      struct stat st;
      if (::fstatat(fd, d.HostName(item), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      const bool isDir = S_ISDIR(st.st_mode);
      if (isDir && Holds(excluded_, st)) continue;
      item.kind = TreeKindOf(st.st_mode);
      item.sizeBytes = isDir ? 0 : static_cast<std::uint64_t>(st.st_size);
      item.mtimeSec = st.st_mtim.tv_sec;
      item.mtimeNsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
      if (isDir && !Enters(d, item)) {
        // a shallow walk's folder that is not gone into: an entry alone
      } else if (isDir) {
        item.child = std::make_unique<Dir>();
        Dir& child = *item.child;
        child.hostPath = d.hostPath;
        if (!child.hostPath.empty()) child.hostPath += '/';
        child.hostPath += d.HostName(item);
        if (text_ != nullptr) {  // only a walk with text starts its entries from it
          child.dosPath = d.dosPath;
          if (!child.dosPath.empty()) child.dosPath += '\\';
          child.dosPath += d.DosName(item);
        }
        child.place = d.place;
        child.place.push_back(static_cast<std::uint32_t>(kept));
        child.marked = Holds(marked_, st);
      }
      if (kept != i) d.items[kept] = std::move(item);
      ++kept;
    }
    d.items.resize(kept);
    ::close(fd);
    d.readable = true;
    if (text_ != nullptr) Format(d);
  }

  // Sorts d's items in the order of a directory search: their keys and
  // places are sorted, and each item is moved once to its place.
  static void PutInSearchOrder(Dir& d) {
    struct Place {
      std::uint64_t key;
      std::uint32_t index;
    };
    std::vector<Place> order(d.items.size());
    for (std::size_t i = 0; i < d.items.size(); ++i)
      order[i] = {SearchKey(d.DosName(d.items[i])), static_cast<std::uint32_t>(i)};
    std::sort(order.begin(), order.end(), [&d](const Place& a, const Place& b) {
      if (a.key != b.key) return a.key < b.key;
      return SearchOrder(d.DosName(d.items[a.index]), d.DosName(d.items[b.index]));
    });
    std::vector<Item> sorted;
    sorted.reserve(d.items.size());
    for (const Place& p : order) sorted.push_back(std::move(d.items[p.index]));
    d.items.swap(sorted);
  }

  // Whether the walk goes into a directory item of d (stat'ed already): a
  // shallow walk asks for the root's own folders and never goes deeper;
  // the root is read on the caller's thread, so that enter is called there.
  bool Enters(const Dir& d, const Item& item) const {
    if (enter_ == nullptr) return true;
    if (&d != &root_) return true;
    if (!*enter_) return false;
    TreeEntry entry;
    Describe(d, item, 0, entry);
    return (*enter_)(entry);
  }

  // The entry of an item of d as the visitor sees it.
  static void Describe(const Dir& d, const Item& item, std::size_t base, TreeEntry& entry) {
    entry.path.resize(base);
    if (base != 0) entry.path += '\\';
    entry.path += d.DosName(item);
    entry.kind = item.kind;
    entry.sizeBytes = item.sizeBytes;
    entry.mtimeSec = item.mtimeSec;
    entry.mtimeNsec = item.mtimeNsec;
    entry.inMarkedDir = d.marked;
  }

  // A walk with text: each entry's text made here, on the thread that read
  // the directory. What format throws is kept for the caller's thread.
  void Format(Dir& d) {
    try {
      TreeEntry entry;
      entry.path = d.dosPath;
      const std::size_t base = entry.path.size();
      // About the room the lines of a listing take (some 40 bytes besides
      // the path), so that the text is seldom copied to a larger buffer:
      // held by many directories at once, spare room would add up.
      d.text.reserve(d.items.size() * (base + 42) + d.names.size());
      for (Item& item : d.items) {
        Describe(d, item, base, entry);
        item.picked = text_->format(entry, d.text);
        item.textEnd = d.text.size();
      }
    } catch (...) {
      d.failure = std::current_exception();
    }
  }

  static void AddName(Dir& d, const char* name, std::size_t length) {
    Item item;
    item.host = static_cast<std::uint32_t>(d.names.size());
    d.names.append(name, length + 1);
    if (IsPlain(name, length)) {
      item.dos = item.host;
      item.dosLength = static_cast<std::uint32_t>(length);
    } else {
      const std::string dosName = DosNameOf(std::string(name, length));
      item.dos = static_cast<std::uint32_t>(d.names.size());
      item.dosLength = static_cast<std::uint32_t>(dosName.size());
      d.names += dosName;
    }
    d.items.push_back(std::move(item));
  }

  // Makes sure a directory has been read: reads it here when no helper has
  // begun it; while a helper reads it, reads the next directories waiting
  // (within the read-ahead limit) rather than sit idle.
  void Obtain(Dir& d) {
    // Most directories are read by the time the caller's thread needs them:
    // it then takes no lock that the helpers contend for.
    if (d.state.load(std::memory_order_acquire) == Dir::State::kDone) return;
    std::unique_lock<std::mutex> lock(mutex_);
    while (d.state != Dir::State::kDone) {
      Dir* next = nullptr;
      if (d.state == Dir::State::kWaiting) {
        next = &d;
        waiting_.erase(&d);
      } else if (!waiting_.empty() && held_.load(std::memory_order_relaxed) < maxHeld_ &&
                 !stalled_.load(std::memory_order_relaxed)) {
        next = *waiting_.begin();
        waiting_.erase(waiting_.begin());
      } else {
        done_.wait(lock);
        continue;
      }
      next->state = Dir::State::kRunning;
      lock.unlock();
      Read(*next);
      lock.lock();
    }
  }

  // Hands a read directory's entries to the visitor, each subdirectory's
  // contents right after its own entry.
  void Hand(Dir& d) {
    const std::size_t base = entry_.path.size();
    for (Item& item : d.items) {
      Describe(d, item, base, entry_);
      (*visit_)(entry_);
      if (item.child) {
        Obtain(*item.child);
        Hand(*item.child);
        Spent(std::move(item.child));
      }
      entry_.path.resize(base);
    }
    Handed(d);
  }

  // A walk with text: passes a read directory's text on in pieces, each
  // ending at an entry that is picked or a subdirectory to go into.
  void HandText(Dir& d) {
    if (d.failure) std::rethrow_exception(d.failure);
    std::size_t from = 0, fromItem = 0;
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      Item& item = d.items[i];
      if (!item.picked && !item.child) continue;
      text_->write(std::string_view(d.text).substr(from, item.textEnd - from), i + 1 - fromItem);
      from = item.textEnd;
      fromItem = i + 1;
      if (item.picked) {
        entry_.path = d.dosPath;
        Describe(d, item, entry_.path.size(), entry_);
        text_->pick(entry_);
      }
      if (item.child) {
        Obtain(*item.child);
        HandText(*item.child);
        Spent(std::move(item.child));
      }
    }
    if (fromItem < d.items.size())
      text_->write(std::string_view(d.text).substr(from), d.items.size() - fromItem);
    Handed(d);
  }

  // A directory's entries are all handed on: room for more read-ahead.
  // The lock is taken only when helpers held back may go on: once half the
  // room is free again, not at every directory handed out (each wake-up of
  // them all costs more than a directory). A helper that holds back just
  // as the count falls is woken by the next directory handed out, or the
  // caller's thread reads what it needs itself meanwhile.
  void Handed(const Dir& d) {
    const std::size_t left = held_.fetch_sub(d.items.size(), std::memory_order_relaxed) - d.items.size();
    if (left > maxHeld_ / 2 || !stalled_.load(std::memory_order_relaxed)) return;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      wake = stalled_.load(std::memory_order_relaxed) &&
             held_.load(std::memory_order_relaxed) <= maxHeld_ / 2;
      if (wake) stalled_.store(false, std::memory_order_relaxed);
    }
    if (wake) work_.notify_all();
  }

  // A directory handed on whole is freed by a helper, in batches: the
  // caller's thread, which hands every entry on in order, would otherwise
  // spend a good part of its time in freeing what the helpers allocated.
  // When the helpers are held back and do not take them, it frees them
  // itself once a few batches wait.
  void Spent(std::unique_ptr<Dir> dir) {
    spentHere_.push_back(std::move(dir));
    if (spentHere_.size() < kSpentBatch) return;
    std::vector<std::unique_ptr<Dir>> mine;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (spent_.size() < 4 * kSpentBatch) {
        spent_.insert(spent_.end(), std::make_move_iterator(spentHere_.begin()),
                      std::make_move_iterator(spentHere_.end()));
        spentHere_.clear();
        return;
      }
      mine.swap(spent_);
    }
    mine.clear();
    spentHere_.clear();
  }

  void Help() {
    std::vector<std::unique_ptr<Dir>> freeing;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!spent_.empty()) {
        freeing.swap(spent_);
        lock.unlock();
        freeing.clear();
        lock.lock();
        continue;
      }
      work_.wait(lock, [this] {
        if (held_.load(std::memory_order_relaxed) >= maxHeld_) stalled_.store(true, std::memory_order_relaxed);
        return stop_ || (!waiting_.empty() && !stalled_.load(std::memory_order_relaxed));
      });
      if (stop_) return;
      Dir* d = *waiting_.begin();
      waiting_.erase(waiting_.begin());
      d->state = Dir::State::kRunning;
      lock.unlock();
      Read(*d);
      lock.lock();
    }
  }

  const int rootFd_;
  const std::vector<DirIdentity>& excluded_;
  const std::vector<DirIdentity>& marked_;
  const std::function<void(const TreeEntry&)>* visit_;  // a walk with a visitor
  const TreeWalkText* text_;                            // a walk with text
  const std::size_t maxHeld_;
  const EnterFromRoot* enter_;  // a shallow walk: which of the root's folders to go into
  Dir root_;  // owns every Dir through the items; outlives the helpers (joined first)
  TreeEntry entry_;

  std::mutex mutex_;
  std::condition_variable work_;  // a directory to read, room to read it, or stop
  std::condition_variable done_;  // a directory has been read
  std::set<Dir*, EarlierInWalk> waiting_;
  // Entries read and not yet handed to the visitor: added under the lock,
  // taken off by the caller's thread without it.
  std::atomic<std::size_t> held_{0};
  // The helpers wait for held_ to fall to half the limit (changed under the
  // lock, read without it by the caller's thread).
  std::atomic<bool> stalled_{false};
  bool stop_ = false;
  std::vector<std::thread> helpers_;
  static constexpr std::size_t kSpentBatch = 64;
  std::vector<std::unique_ptr<Dir>> spentHere_;  // the caller's thread's, not yet passed on
  std::vector<std::unique_ptr<Dir>> spent_;      // handed on whole, for a helper to free
};

}  // namespace

TreeKind TreeKindOf(mode_t mode) {
  if (S_ISREG(mode)) return TreeKind::kFile;
  if (S_ISDIR(mode)) return TreeKind::kDirectory;
  if (S_ISLNK(mode)) return TreeKind::kLink;
  return TreeKind::kOther;
}

int TreeWalkThreads() {
  if (const char* value = std::getenv("SVELTIX_WALK_THREADS"); value != nullptr) {
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && n >= 1 && n <= 64) return static_cast<int>(n);
  }
  int count = 0;
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(count, 1, 16);
}

namespace {

bool Scan(int rootFd, bool rootMarked, const std::vector<DirIdentity>& excluded,
          const std::vector<DirIdentity>& marked, int threads,
          const std::function<void(const TreeEntry&)>* visit, const TreeWalkText* text,
          std::size_t maxHeld, const EnterFromRoot* enter) {
  bool readable = false;
  try {
    // The helpers are joined when the scanner goes, before the root closes.
    Scanner scanner(rootFd, excluded, marked, visit, text, maxHeld, enter);
    scanner.StartHelpers(threads - 1);
    readable = scanner.Run(rootMarked);
  } catch (...) {
    ::close(rootFd);
    throw;
  }
  ::close(rootFd);
  return readable;
}

}  // namespace

bool ScanTree(int rootFd, bool rootMarked, const std::vector<DirIdentity>& excluded,
              const std::vector<DirIdentity>& marked, int threads,
              const std::function<void(const TreeEntry&)>& visit, std::size_t maxHeld,
              const EnterFromRoot* enter) {
  return Scan(rootFd, rootMarked, excluded, marked, threads, &visit, nullptr, maxHeld, enter);
}

bool ScanTreeText(int rootFd, bool rootMarked, const std::vector<DirIdentity>& excluded,
                  const std::vector<DirIdentity>& marked, int threads, const TreeWalkText& text,
                  std::size_t maxHeld, const EnterFromRoot* enter) {
  return Scan(rootFd, rootMarked, excluded, marked, threads, nullptr, &text, maxHeld, enter);
}

}  // namespace dos::host
