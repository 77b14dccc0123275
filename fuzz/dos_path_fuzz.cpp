// DOS path resolution with any path text over a drive that holds symlinks
// to a file, to a folder, out of the drive and to themselves: a path on C:
// never resolves outside C:'s root, a drive without a medium never resolves,
// and searches and opens on the path behave.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <new>
#include <system_error>

#include "fuzz/fuzz_machine.h"
#include "platform/dos.h"
#include "platform/run_error.h"

namespace {

namespace fs = std::filesystem;

void MakeTree() {
  static bool made = false;
  if (made) return;
  made = true;
  const fs::path c = fuzz::DriveC();
  fuzz::Put("WINDOWS/WIN.INI", "[windows]\r\n");
  fuzz::Put("WINDOWS/SYSTEM/USER.EXE", "MZ");
  fuzz::Put("Mixed Case/File Name.Txt", "x");
  fuzz::Put("WINDOWS/\xC5\x91 \n\xFF.dll", "no DOS form");
  std::error_code ec;
  fs::create_symlink("WINDOWS/WIN.INI", c / "TOFILE", ec);
  fs::create_directory_symlink("WINDOWS", c / "TODIR", ec);
  fs::create_directory_symlink(fuzz::Outside(), c / "OUT", ec);
  fs::create_directory_symlink("../..", c / "UP", ec);
  fs::create_symlink("LOOP", c / "LOOP", ec);
  fs::create_symlink("/etc/passwd", c / "PASSWD", ec);
  fs::create_symlink(fuzz::DriveC().parent_path() / "prefix" / "dosdevices" / "d:",
                     fuzz::DriveC().parent_path() / "prefix" / "dosdevices" / "d:", ec);
  fs::create_symlink(fuzz::DriveC().parent_path() / "no-such-medium",
                     fuzz::DriveC().parent_path() / "prefix" / "dosdevices" / "e:", ec);
  dos::SetPrefix(fuzz::DriveC().parent_path() / "prefix");
}

bool Inside(const fs::path& host, const fs::path& root) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(host, ec);
  if (ec) return true;  // nothing on the host to reach
  const fs::path top = fs::canonical(root);
  auto [end, _] = std::mismatch(top.begin(), top.end(), real.begin(), real.end());
  return end == top.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MakeTree();
  FuzzedDataProvider in(data, size);
  const int operation = in.ConsumeIntegralInRange(0, 3);
  const std::string path = in.ConsumeRemainingBytesAsString();
  char drive = dos::CurrentDrive();
  if (path.size() >= 2 && path[1] == ':') drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));

  try {
    fs::path host;
    const dos::DosError err = dos::HostPath(path, host);
    // A drive without a medium never resolves (a path that DOS rejects for its
    // form may say so before the drive is asked).
    if (drive == 'E') fuzz::Require(err == dos::kDriveNotReady || err == dos::kPathNotFound ||
                                        err == dos::kFileNotFound,
                                    "a drive without a medium answers 152");
    if (!err && drive == 'C') fuzz::Require(Inside(host, fuzz::DriveC()), "a C: path stays on C:");
    if (!err && drive == 'A') fuzz::Require(Inside(host, fuzz::Floppy()), "an A: path stays on A:");
    if (!err) {
      if (auto back = dos::DosPathOf(host)) fuzz::Require(back->size() >= 2, "a DOS path has a drive");
    }
    switch (operation) {
      case 0: {
        dos::SearchRec rec;
        int guard = 0;
        for (dos::DosError e = dos::FindFirst(path, dos::kAttrAnyFile, rec); !e && guard < 1000;
             e = dos::FindNext(rec), ++guard) {
          fuzz::Require(rec.name.find('\\') == std::string::npos && !rec.name.empty(),
                        "a search gives bare names");
        }
        break;
      }
      case 1: {
        dos::File file;
        if (!dos::OpenFile(path, dos::OpenMode::kRead, file)) {
          char buffer[64];
          std::size_t got = 0;
          file.Read(buffer, sizeof buffer, got);
          file.Close();
        }
        break;
      }
      case 2: {
        std::uint8_t attr = 0;
        dos::GetAttributes(path, attr);
        std::uint64_t sizeBytes = 0;
        dos::FileSize(path, sizeBytes);
        break;
      }
      default: {
        dos::TextReader reader;
        if (!reader.Open(path)) {
          std::string line;
          for (int i = 0; i < 4 && !reader.AtEnd(); ++i) reader.ReadLine(line);
          reader.Close();
        }
        break;
      }
    }
  } catch (const dos::RunError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
