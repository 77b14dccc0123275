// A directory result file as anything, over a watched directory whose host
// names are anything (escape bytes, invalid UTF-8, long names, symlinks out
// of the drive): the list changes nothing on disk, and a removal moves only
// files of the watched directory, each one whole, and nothing outside it.
#include <fuzzer/FuzzedDataProvider.h>

#include <fstream>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <system_error>

#include "eraser/browser.h"
#include "eraser/records.h"
#include "eraser/state.h"
#include "fuzz/fuzz_machine.h"
#include "platform/run_error.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string, just as an empty file does, so
// a caller that must tell them apart checks existence first.
std::string HostBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// True for a name that can be a single directory entry: a slash would make it a path, a NUL would
// cut it short, and 255 bytes is the usual Linux limit.
bool UsableHostName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool removal = in.ConsumeBool();
  // Many inputs run in one process over the same folders, so leftovers go first. An old link in
  // APP would make create_symlink below fail unnoticed, as ec is not read.
  fuzz::Empty("APP");
  fuzz::Empty("SAVE");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fuzz::Floppy(), ec)) fs::remove_all(entry.path(), ec);

  // What must never change: files outside the watched directory.
  fuzz::Put("SECRET.TXT", "top secret");
  fuzz::Put("OTHER/KEEP.TXT", "keep me");
  std::ofstream(fuzz::Outside() / "TARGET.TXT", std::ios::binary) << "outside the drive";
  const fs::path app = fuzz::DriveC() / "APP";
  fs::create_symlink(fuzz::Outside() / "TARGET.TXT", app / "LINKOUT", ec);
  fs::create_directory_symlink("../OTHER", app / "LINKDIR", ec);
  fs::create_symlink("../SECRET.TXT", app / "LINKSEC", ec);
  fs::create_directory(app / "SUBDIR", ec);

  std::map<std::string, std::string> added;  // host name -> bytes
  const int count = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    std::string name = in.ConsumeRandomLengthString(64);
    std::string bytes = in.ConsumeRandomLengthString(64);
    // symlink_status looks at the entry itself, not its target. A generated name such as LINKOUT
    // is skipped here; otherwise the stream below would follow the link and overwrite TARGET.TXT
    // during the setup.
    if (!UsableHostName(name) || fs::exists(fs::symlink_status(app / name))) continue;
    std::ofstream(app / name, std::ios::binary) << bytes;
    if (fs::is_regular_file(fs::symlink_status(app / name))) added[name] = bytes;
  }
  fuzz::Put("SAVE/APP.003", in.ConsumeRemainingBytesAsString());
  // Taken once the whole setup is on disk, so that a later difference comes from the run.
  const auto start = fuzz::Snapshot();

  fuzz::Session s(common::Program::kEraser);
  // The keys are queued beforehand, as nobody answers prompts here: 13 is Enter, 27 is Esc.
  for (int i = 0; i < 3; ++i) s.backend.PushKey(13);
  for (int i = 0; i < 3; ++i) s.backend.PushKey(27);
  eraser::State st(s.sup);
  st.ScreenRows = 25;
  st.ListAreaHeight = 19;
  st.ChosenName = "App";
  st.ChosenBase = 1;
  st.ResultExt = "003";
  st.RemovalMode = removal;
  try {
    eraser::BuildFileList(st);
    for (const auto& line : st.List.lines)
      fuzz::Require(line.size() <= screen::kLineMax, "a list line holds at most 255 characters");
  } catch (const dos::RunError&) {
  } catch (const std::bad_alloc&) {
  }

  // The checks from here on follow the catch blocks, so they hold for a run cut short by an error
  // too.
  fuzz::Require(HostBytes(fuzz::Outside() / "TARGET.TXT") == "outside the drive",
                "a file outside the drive is untouched");
  fuzz::Require(fuzz::Get("SECRET.TXT") == "top secret" && fuzz::Get("OTHER/KEEP.TXT") == "keep me",
                "files outside the watched directory are untouched");
  if (!removal) {
    fuzz::Require(fuzz::Snapshot() == start, "the list changes nothing on disk");
    fuzz::Require(fs::is_empty(fuzz::Floppy(), ec), "the list writes nothing to the diskette");
    return 0;
  }
  // Contents are gathered without their names, so a moved file is recognised whatever it is called
  // on A:.
  std::multiset<std::string> onFloppy;
  for (const auto& entry : fs::directory_iterator(fuzz::Floppy(), ec))
    onFloppy.insert(HostBytes(entry.path()));
  for (const auto& [name, bytes] : added) {
    const bool atSource = fs::exists(fs::symlink_status(app / name)) && HostBytes(app / name) == bytes;
    fuzz::Require(atSource || onFloppy.count(bytes) > 0, "an added file is whole at its source or on A:");
  }
  return 0;
}
