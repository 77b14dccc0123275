// A watched tree's result file as anything, over a tree whose host names are
// anything and that holds symbolic links out of it and out of the drive: the
// list changes nothing on disk, and a removal touches nothing outside the
// tree and A:, leaving each of the tree's files whole at its source or on A:.
#include <fuzzer/FuzzedDataProvider.h>

#include <fstream>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <system_error>

#include "formats/records.h"
#include "eraser/browser.h"
#include "eraser/state.h"
#include "fuzz/fuzz_machine.h"
#include "platform/run_error.h"

namespace {

namespace fs = std::filesystem;

std::string HostBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every regular file below a host folder (links not followed), by its path
// relative to it.
std::map<std::string, std::string> FilesBelow(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec))
      files[fs::relative(it->path(), dir, ec).string()] = HostBytes(it->path());
  }
  return files;
}

// One result line made of the input: its status and kind from small sets
// (or any byte), a path of any bytes, its LENGTH right or any number.
std::string MakeLine(FuzzedDataProvider& in) {
  static const char kStatus[] = "NCX";
  static const char kKind[] = "FDLOQ";
  common::TreeRecord r;
  const std::string path = in.ConsumeRandomLengthString(80);
  const char status = kStatus[in.ConsumeIntegralInRange<int>(0, 2)];
  const char kind = kKind[in.ConsumeIntegralInRange<int>(0, 4)];
  std::string line = std::string(1, status) + " " + kind + " " +
                     std::to_string(in.ConsumeIntegral<std::uint16_t>()) + " 1767178800.000000000 ";
  line += in.ConsumeBool() ? std::to_string(path.size())
                           : std::to_string(in.ConsumeIntegral<std::uint8_t>());
  return line + " " + path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool removal = in.ConsumeBool();
  fuzz::Empty("TREE");
  fuzz::Empty("SAVE");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fuzz::Floppy(), ec))
    fs::remove_all(entry.path(), ec);

  // What must never change: files outside the tree.
  fuzz::Put("SECRET.TXT", "top secret");
  fuzz::Put("OTHER/KEEP.TXT", "keep me");
  std::ofstream(fuzz::Outside() / "TARGET.TXT", std::ios::binary) << "outside the drive";
  const fs::path tree = fuzz::DriveC() / "TREE";
  fuzz::Put("TREE/App/bin/tool.dll", "tool");
  fuzz::Put("TREE/App/app.exe", "app");
  fuzz::Put("TREE/\xC5\x91.dll", "odd");
  fs::create_symlink(fuzz::Outside() / "TARGET.TXT", tree / "LINKOUT", ec);
  fs::create_directory_symlink("../OTHER", tree / "LINKDIR", ec);
  fs::create_directory_symlink(fuzz::Outside(), tree / "App" / "OUTDIR", ec);
  fs::create_symlink("../SECRET.TXT", tree / "LINKSEC", ec);
  const int names = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < names; ++i) {
    const std::string name = in.ConsumeRandomLengthString(40);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || fs::exists(fs::symlink_status(tree / "App" / name)))
      continue;
    std::ofstream(tree / "App" / name, std::ios::binary) << "named " << i;
  }

  std::string result;
  const int lines = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < lines; ++i) result += MakeLine(in) + "\r\n";
  result += in.ConsumeRemainingBytesAsString();
  fuzz::Put("SAVE/TREE.003", result);
  const auto start = fuzz::Snapshot();
  const auto treeFiles = FilesBelow(tree);

  fuzz::Session s(common::Program::kEraser);
  for (int i = 0; i < 3; ++i) s.backend.PushKey(13);
  for (int i = 0; i < 3; ++i) s.backend.PushKey(27);
  s.sup.config.DirCount = 0;
  s.sup.config.WatchedTrees = {{"C:\\TREE", "TREE"}};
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

  fuzz::Require(HostBytes(fuzz::Outside() / "TARGET.TXT") == "outside the drive",
                "a file outside the drive is untouched");
  fuzz::Require(fuzz::Get("SECRET.TXT") == "top secret" && fuzz::Get("OTHER/KEEP.TXT") == "keep me",
                "files outside the tree are untouched");
  if (!removal) {
    fuzz::Require(fuzz::Snapshot() == start, "the list changes nothing on disk");
    fuzz::Require(fs::is_empty(fuzz::Floppy(), ec), "the list writes nothing to the diskette");
    return 0;
  }
  const auto onFloppy = FilesBelow(fuzz::Floppy() / "INST001" / "TREE");
  for (const auto& [relative, bytes] : treeFiles) {
    const bool atSource =
        fs::exists(fs::symlink_status(tree / relative)) && HostBytes(tree / relative) == bytes;
    const auto moved = onFloppy.find(relative);
    fuzz::Require(atSource || (moved != onFloppy.end() && moved->second == bytes),
                  "a tree's file is whole at its source or at its place on A:");
  }
  for (const auto& [relative, bytes] : onFloppy)
    fuzz::Require(treeFiles.count(relative) == 1, "A: holds only files that were in the tree");
  return 0;
}
