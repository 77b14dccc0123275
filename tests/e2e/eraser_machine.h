// A temporary Wine-style machine for the eraser's end-to-end tests: drive C:
// with C:\PROG (the built eraser installed as Purgr17, UNINSTAL.INI, a test
// language whose message N reads "<N>" and whose error text for code N reads
// "err<N>"), C:\SAVE and the watched directory C:\APP; drive A: maps the
// directory floppy/. Key letters: YesNoKeys "YN", RemovalKeys "KR",
// FinalKeys "AQF" (another, quit, forget), FirstUseKeys "GNQ".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/support/language_file.h"
#include "tests/support/host_file.h"

namespace eraser_e2e {

namespace fs = std::filesystem;

using test::Crlf;

using test::Msg;

class Machine {
 public:
  Machine() {
    std::string templ = (fs::temp_directory_path() / "eraser-e2e-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "no temp dir";
    top_ = templ;
    fs::create_directories(top_ / "prefix" / "dosdevices");
    fs::create_directories(top_ / "drive_c");
    fs::create_directories(top_ / "floppy");
    fs::create_directory_symlink(top_ / "drive_c", top_ / "prefix" / "dosdevices" / "c:");
    MapA(top_ / "floppy");
    fs::create_directories(C("SAVE"));
    fs::create_directories(C("APP"));
    Write(C("PROG/test.MES"), test::LanguageFile());
    std::string err;
    for (int n = 1; n <= 254; ++n) err += "err" + std::to_string(n) + "\r\n";
    Write(C("PROG/test.err"), err);
    Write(C("PROG/UNINSTAL.INI"),
          Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS",
                "[RichiestaNome]", "nonchiesto", "[NomiFile]", "INI files: 1", "Directories:    1",
                "WIN", "C:\\APP", "APP"}));
    Install(e2e::EraserPath(), "Purgr17");
  }
  ~Machine() {
    if (!mounted_.empty()) umount(mounted_.c_str());
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Host paths of C:\<rel> and A:\<rel>.
  fs::path C(const std::string& rel) const { return top_ / "drive_c" / rel; }
  fs::path A(const std::string& rel = "") const { return aTarget_ / rel; }
  const fs::path& Top() const { return top_; }

  // Points A: at a host directory (missing: no diskette).
  void MapA(const fs::path& target) {
    const fs::path entry = top_ / "prefix" / "dosdevices" / "a:";
    std::error_code ec;
    fs::remove(entry, ec);
    fs::create_directory_symlink(target, entry);
    aTarget_ = target;
  }
  // Mounts a size-limited tmpfs at A:'s target; false (with the reason) when
  // the machine does not allow it.
  bool MountFullSizeDiskette(std::string& reason) {
    fs::create_directories(aTarget_);
    if (mount("tmpfs", aTarget_.c_str(), "tmpfs", 0, "size=1440k") != 0) {
      reason = std::string("cannot mount a 1440 KiB tmpfs (needs root): ") + std::strerror(errno);
      return false;
    }
    mounted_ = aTarget_;
    return true;
  }

  void Install(const std::string& built, const std::string& name) {
    fs::create_directories(C("PROG"));
    fs::copy_file(built, C("PROG/" + name), fs::copy_options::overwrite_existing);
    fs::permissions(C("PROG/" + name), fs::perms::owner_all, fs::perm_options::add);
  }

  static void Write(const fs::path& p, const std::string& bytes) { test::WriteHostFile(p, bytes); }
  static std::string Read(const fs::path& p) { return test::ReadHostFile(p); }

  std::unique_ptr<e2e::Pty> Start(const std::string& program, std::vector<std::string> args = {}) {
    std::vector<std::string> argv{C("PROG/" + program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<e2e::Pty>(
        argv, 80, 25, std::vector<std::string>{"WINEPREFIX=" + (top_ / "prefix").string()},
        C("PROG").string());
  }

 private:
  fs::path top_;
  fs::path aTarget_;
  fs::path mounted_;
};

// A file line of the browser: the path padded to 30 columns, the size in
// 10 columns with "." between groups of three digits, " bytes".
inline std::string Grouped(std::uint64_t value, std::size_t width) {
  std::string digits = std::to_string(value), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return std::string(out.size() < width ? width - out.size() : 0, ' ') + out;
}
inline std::string FileLine(const std::string& path, std::uint64_t size) {
  return path + std::string(30 - path.size(), ' ') + Grouped(size, 10) + " bytes";
}
// A file's line under its folder's heading in a list 49 columns wide.
inline std::string EntryLine(const std::string& name, std::uint64_t size) {
  return "  " + name + std::string(30 - name.size(), ' ') + Grouped(size, 10) + " bytes";
}

}  // namespace eraser_e2e
