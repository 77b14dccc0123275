/*
 * Builds one temporary Wine-style prefix per process and gives the fuzz targets host-side access
 * to its drive C:. The file helpers go through DriveC(), so the first call creates the folders,
 * maps a: and c: and points the DOS layer at the prefix. Files last from one input to the next
 * until a target replaces or empties them; a new Session resets the program's state and the
 * current drive, not the disk. Require ends the process by abort, which skips the machine's
 * destructor, so a later process clears that directory away.
 */
#include "fuzz/fuzz_machine.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/dos.h"

namespace fuzz {

namespace {

// A fuzzing job that crashed or ran out of time ends without its
// destructors: the machines of processes that are gone are removed here.
void RemoveStale() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sveltix-fuzz-", 0) != 0) continue;
    char* end = nullptr;
    // 13 is the length of "sveltix-fuzz-". From "sveltix-fuzz-4711-Ab3dEf" this reads 4711 and
    // leaves end at the '-' behind it.
    const long pid = std::strtol(name.c_str() + 13, &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-') continue;  // not one of ours
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone means it is
    // gone; a refusal for lack of permission means it lives, and its directory stays.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
}

struct Machine {
  fs::path top;
  fs::path driveC;
  fs::path floppy;
  fs::path outside;
  Machine() {
    RemoveStale();
    // The process id in the name is what RemoveStale reads back. mkdtemp replaces the X's inside
    // templ itself, so templ holds the real path afterwards.
    std::string templ =
        (fs::temp_directory_path() / ("sveltix-fuzz-" + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(templ.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    top = templ;
    driveC = top / "drive_c";
    fs::create_directories(top / "prefix" / "dosdevices");
    for (const char* folder : {"PROG", "SAVE", "APP"}) fs::create_directories(driveC / folder);
    fs::create_directory_symlink(driveC, top / "prefix" / "dosdevices" / "c:");
    floppy = top / "floppy";
    outside = top / "outside";
    fs::create_directories(floppy);
    fs::create_directories(outside);
    fs::create_directory_symlink(floppy, top / "prefix" / "dosdevices" / "a:");
    // Comes after the links in dosdevices, so the drives are already mapped when the layer is
    // given the prefix.
    dos::SetPrefix(top / "prefix");
    dos::SetCurrentDrive('C');
    dos::SetVerify(false);
  }
  // Runs at a normal exit; the error code keeps a failed removal from throwing out of a
  // destructor.
  ~Machine() {
    std::error_code ec;
    fs::remove_all(top, ec);
  }
};

// The local static delays the building to the first use and does it once.
Machine& TheMachine() {
  static Machine machine;
  return machine;
}

}  // namespace

const fs::path& DriveC() { return TheMachine().driveC; }
const fs::path& Floppy() { return TheMachine().floppy; }
const fs::path& Outside() { return TheMachine().outside; }

// Replaces the whole file and makes missing folders on the way; binary mode keeps CR LF and other
// bytes as given.
void Put(const std::string& relative, const std::string& bytes) {
  fs::path p = DriveC() / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Keeps a missing file (no value) apart from an empty one (an empty string), which the targets
// rely on to tell whether a file was deleted.
std::optional<std::string> Get(const std::string& relative) {
  std::ifstream in(DriveC() / relative, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Remove(const std::string& relative) {
  std::error_code ec;
  fs::remove(DriveC() / relative, ec);
}

// A folder that does not exist gives an empty loop, not an error.
void Empty(const std::string& relative) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(DriveC() / relative, ec)) {
    fs::remove_all(entry.path(), ec);
  }
}

std::vector<std::pair<std::string, std::string>> Snapshot() {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(DriveC(), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = fs::relative(it->path(), DriveC()).string();
    files.emplace_back(rel, Get(rel).value_or(""));
  }
  // Directory order is unspecified; sorting lets two snapshots be compared with ==.
  std::sort(files.begin(), files.end());
  return files;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Built in the order backend, screen, support, because each is handed the one before it.
Session::Session(common::Program program, int rows)
    : backend(rows), scr(backend), sup(program, scr) {
  DriveC();  // the machine first: the layer must point at it
  // Set again for each session, since an earlier input may have left another drive current.
  dos::SetCurrentDrive('C');
  for (int n = 1; n <= common::kMessageCount; ++n) sup.messages[n] = "M" + std::to_string(n);
  sup.messages.FirstUseKeys = "ACQ";
  sup.messages.YesNoKeys = "SN";
  sup.messages.RemovalKeys = "NR";
  sup.messages.FinalKeys = "AQF";
  auto& cfg = sup.config;
  cfg.ProgramDir = "C:\\PROG";
  cfg.ProgramFileName = "SVELTIX.EXE";
  cfg.Language = "english";
  cfg.SaveDir = "C:\\SAVE";
  cfg.WindowsDir = "C:\\APP";
  cfg.DirCount = 1;
  cfg.WatchedDirs[0] = {"C:\\APP", "APP"};
  cfg.IniCount = 1;
  cfg.IniNames[0] = "WIN";
}

// libFuzzer takes the abort as a crash and keeps the input that led to it.
void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
