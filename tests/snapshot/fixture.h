// The snapshot program's test bench: a temporary DOS machine with drive C:
// holding C:\SVELTIX (program directory with UNINSTAL.INI), C:\SAVE and
// C:\WINDOWS\SYSTEM, a tall memory screen, and the program's state with
// every message N reading "<N>", the first-use letters "GNQ" and the yes and
// no letters "YN".
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/support.h"
#include "platform/screen.h"
#include "snapshot/state.h"
#include "tests/support/language_file.h"
#include "tests/support/temp_machine.h"

namespace snapshot_test {

using test::Crlf;
using test::Msg;

// A memory backend that runs a hook once (the test playing an installer) at
// the key read that finds `keysLeft` keys still queued, before it takes one.
class HookBackend : public screen::MemoryBackend {
 public:
  explicit HookBackend(int rows) : MemoryBackend(rows) {}
  screen::Key NextKey() override {
    if (hook_ && KeysLeft() == hookAt_) {
      auto hook = std::move(hook_);
      hook_ = nullptr;
      hook();
    }
    return MemoryBackend::NextKey();
  }
  void OnKey(std::size_t keysLeft, std::function<void()> hook) {
    hookAt_ = keysLeft;
    hook_ = std::move(hook);
  }

 private:
  std::size_t hookAt_ = 0;
  std::function<void()> hook_;
};

class SnapshotTest : public ::testing::Test {
 protected:
  static constexpr int kRows = 200;  // tall enough that nothing scrolls away

  SnapshotTest() {
    machine.MakeDir("SVELTIX");
    machine.MakeDir("SAVE");
    machine.MakeDir("WINDOWS/SYSTEM");
    auto& cfg = sup.config;
    cfg.ProgramDir = "C:\\SVELTIX";
    cfg.ProgramFileName = "SVELTIX";
    cfg.Language = "test";
    cfg.SaveDir = "C:\\SAVE";
    cfg.WindowsDir = "C:\\WINDOWS";
    cfg.IniCount = 2;
    cfg.IniNames[0] = "WIN";
    cfg.IniNames[1] = "SYSTEM";
    cfg.DirCount = 2;
    cfg.WatchedDirs[0] = {"C:\\WINDOWS", "WINDIR"};
    cfg.WatchedDirs[1] = {"C:\\WINDOWS\\SYSTEM", "WINSYS"};
    for (int n = 1; n <= common::kMessageCount; ++n) sup.messages[n] = Msg(n);
    sup.messages.FirstUseKeys = "GNQ";
    sup.messages.YesNoKeys = "YN";
    WriteConfig("nonchiesto");
  }

  // UNINSTAL.INI with the given run state and C:\SAVE.
  void WriteConfig(const std::string& runState) {
    machine.WriteFile("SVELTIX/UNINSTAL.INI",
                      Crlf({"[Lingua]", "test", "[SaveDir]", "C:\\SAVE", "[WinDir]", "C:\\WINDOWS",
                            "[RichiestaNome]", runState, "[NomiFile]"}));
  }
  std::string RunState() {
    std::string ini = machine.ReadFile("SVELTIX/UNINSTAL.INI").value_or("");
    std::size_t at = ini.find("[RichiestaNome]\r\n");
    if (at == std::string::npos) return "?";
    at += 17;
    return ini.substr(at, ini.find("\r\n", at) - at);
  }

  // The names in C:\SAVE, sorted.
  std::vector<std::string> SaveFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(machine.Host("SAVE")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string SaveFile(const std::string& name) {
    return machine.ReadFile("SAVE/" + name).value_or("<missing>");
  }

  // Every screen row with its trailing blanks removed, rows joined by '\n'
  // up to the last row that holds anything.
  std::string ScreenText() {
    std::string text, pending;
    for (int row = 1; row <= scr.Rows(); ++row) {
      std::string line = scr.RowText(row);
      line.erase(line.find_last_not_of(' ') + 1);
      pending += line + "\n";
      if (!line.empty()) {
        text += pending;
        pending.clear();
      }
    }
    return text;
  }
  bool ScreenHas(const std::string& text) { return ScreenText().find(text) != std::string::npos; }
  std::size_t ScreenCount(const std::string& text) {
    std::string all = ScreenText();
    std::size_t count = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
      ++count;
    return count;
  }

  test::TempMachine machine;
  HookBackend backend{kRows};
  screen::Screen scr{backend};
  common::Support sup{common::Program::kSnapshot, scr};
  snapshot::State st{sup};
};

}  // namespace snapshot_test
