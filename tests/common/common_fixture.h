// The fixture of the common support tests: a temporary DOS machine with the
// program directory C:\SVELTIX, a 25-row memory screen and the support state
// of one program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/support.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_machine.h"

namespace test {

struct CommonSetup {
  explicit CommonSetup(common::Program program = common::Program::kEraser) : sup(program, scr) {
    machine.MakeDir("SVELTIX");
    sup.config.ProgramDir = "C:\\SVELTIX";
    sup.config.ProgramFileName = "SVELTIX.EXE";
  }

  // Writes UNINSTAL.INI in the program directory.
  void WriteIni(const std::string& bytes) { machine.WriteFile("SVELTIX/UNINSTAL.INI", bytes); }
  std::string ReadIni() const {
    return machine.ReadFile("SVELTIX/UNINSTAL.INI").value_or("<missing>");
  }

  // The screen's rows that hold text, trailing empty rows dropped.
  std::vector<std::string> Shown() const {
    std::vector<std::string> rows = TextRows(scr);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  TempMachine machine;
  screen::MemoryBackend backend{25};
  screen::Screen scr{backend};
  common::Support sup;
};

class CommonTest : public ::testing::Test, public CommonSetup {
 protected:
  explicit CommonTest(common::Program program = common::Program::kEraser) : CommonSetup(program) {}
};

}  // namespace test
