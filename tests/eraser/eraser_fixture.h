// The eraser's unit-test fixture: a temporary DOS machine with drive C: and
// the diskette A:, a memory screen, and an eraser State whose messages read
// "M<n>" and whose key letters are fixed: YesNoKeys "SN", RemovalKeys "NR"
// (keep, remove), FinalKeys "AQF" (another, quit, forget). C:\SAVE is the
// save directory, C:\APP the one watched directory (stem APP), WIN the one
// INI name. C:\PROG holds english.err, whose line n reads "ERR n".
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/support.h"
#include "formats/records.h"
#include "eraser/state.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "tests/support/host_file.h"
#include "tests/support/language_file.h"
#include "tests/support/temp_machine.h"

namespace eraser_test {

namespace fs = std::filesystem;

// The memory backend with a hook run before each key is delivered, so that
// a test can change the machine while the program waits (insert a diskette).
class HookedBackend : public screen::MemoryBackend {
 public:
  using MemoryBackend::MemoryBackend;
  std::function<void()> beforeKey;
  screen::Key NextKey() override {
    if (beforeKey) beforeKey();
    return MemoryBackend::NextKey();
  }
};

// A line of a watched tree's result file (formats/records.h): its status
// ('N' new, 'C' changed), its kind ('F', 'D', 'L', 'O'), its relative path
// and its recorded size.
inline std::string TreeResultLine(char status, char kind, const std::string& path,
                                  std::uint64_t size = 1) {
  common::TreeRecord r;
  r.status = static_cast<common::TreeStatus>(status);
  r.entry = {path, static_cast<dos::TreeKind>(kind), size, 1767178800, 0, false};
  return common::TreeLine(r);
}

// A new file's line as the after run records it: the host file's own size
// and time, so that the file is as recorded.
inline std::string RecordedFileLine(const fs::path& host, const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(host.c_str(), &st), 0) << host;
  common::TreeRecord r;
  r.status = common::TreeStatus::kNew;
  r.entry = {path, dos::TreeKind::kFile, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
             static_cast<std::uint32_t>(st.st_mtim.tv_nsec), false};
  return common::TreeLine(r);
}

// Every file, folder, link and pipe below a host folder, with a file's
// bytes: a picture of a drive to hold one taken later against.
inline std::map<std::string, std::string> Everything(const fs::path& top) {
  std::map<std::string, std::string> all;
  if (!fs::exists(top)) return all;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    const std::string rel = fs::relative(e.path(), top).string();
    all[rel] = e.is_symlink()     ? "-> " + fs::read_symlink(e.path()).string()
               : e.is_directory() ? "<dir>"
               : e.is_fifo()      ? "<fifo>"
                                  : test::ReadHostFile(e.path());
  }
  return all;
}

class EraserFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = std::make_unique<test::TempMachine>(test::TempMachine::Options{true});
    std::string err;
    for (int n = 1; n <= 254; ++n) err += "ERR " + std::to_string(n) + "\r\n";
    Put("PROG/english.err", err);
    machine_->MakeDir("SAVE");
    machine_->MakeDir("APP");

    backend_ = std::make_unique<HookedBackend>(Rows());
    scr_ = std::make_unique<screen::Screen>(*backend_);
    sup_ = std::make_unique<common::Support>(common::Program::kEraser, *scr_);
    for (int n = 1; n <= common::kMessageCount; ++n) sup_->messages[n] = "M" + std::to_string(n);
    sup_->messages.YesNoKeys = "SN";
    sup_->messages.RemovalKeys = "NR";
    sup_->messages.FinalKeys = "AQF";
    auto& cfg = sup_->config;
    cfg.ProgramDir = "C:\\PROG";
    cfg.Language = "english";
    cfg.SaveDir = "C:\\SAVE";
    cfg.DirCount = 1;
    cfg.WatchedDirs[0] = {"C:\\APP", "APP"};
    cfg.IniCount = 1;
    cfg.IniNames[0] = "WIN";
    st_ = std::make_unique<eraser::State>(*sup_);
    st_->ScreenRows = static_cast<std::int16_t>(Rows());
    st_->ListAreaHeight = static_cast<std::int16_t>(Rows() - 6);
  }

  void TearDown() override {
    st_.reset();
    sup_.reset();
    scr_.reset();
    backend_.reset();
    machine_.reset();
  }

  virtual int Rows() const { return 25; }

  test::TempMachine& Machine() { return *machine_; }
  // Host paths: C("APP/X.EXE") is C:\APP\X.EXE, Floppy("X.EXE") is A:\X.EXE.
  fs::path C(const std::string& rel) const { return machine_->Host(rel); }
  fs::path Floppy(const std::string& rel = "") const { return machine_->Host(rel, 'A'); }

  void Put(const std::string& relC, const std::string& bytes) { machine_->WriteFile(relC, bytes); }
  static void PutHost(const fs::path& p, const std::string& bytes) { test::WriteHostFile(p, bytes); }
  static std::string Read(const fs::path& p) { return test::ReadHostFile(p); }
  // Text file content of CR LF lines.
  static std::string Lines(const std::vector<std::string>& lines) { return test::Crlf(lines); }

  HookedBackend& Keys() { return *backend_; }
  screen::Screen& Scr() { return *scr_; }
  common::Support& Sup() { return *sup_; }
  eraser::State& St() { return *st_; }

  // The whole screen as text, one row per line.
  std::string ScreenText() const {
    std::string all;
    for (int r = 1; r <= Rows(); ++r) all += scr_->RowText(r) + "\n";
    return all;
  }
  bool OnScreen(const std::string& text) const { return ScreenText().find(text) != std::string::npos; }

  // The list's nodes, head first.
  std::vector<std::string> ListLines() const { return st_->List.lines; }

 private:
  std::unique_ptr<test::TempMachine> machine_;
  std::unique_ptr<HookedBackend> backend_;
  std::unique_ptr<screen::Screen> scr_;
  std::unique_ptr<common::Support> sup_;
  std::unique_ptr<eraser::State> st_;
};

}  // namespace eraser_test
