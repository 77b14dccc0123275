/*
 * Starts small shell scripts through dos::RunCommand and dos::RunProgram and checks which file is
 * found, what arguments it receives and which error a failed start gives. Each script writes
 * COMSPEC and its arguments to args.out, one per line, and Recorded reads that file back, so the
 * tests see exactly what the child process got.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_machine.h"

namespace {
namespace fs = std::filesystem;

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program that records its arguments and COMSPEC, one per line.
    out = m.Top() / "args.out";
    const std::string script =
        "#!/bin/sh\nprintf '%s\\n' \"$COMSPEC\" \"$@\" > '" + out.string() + "'\n";
    for (const char* name : {"Tools/Purgr17", "Tools/Helper.Exe", "Tools/Plain.txt"}) {
      m.WriteFile(name, script);
    }
    // Plain.txt is given no execute permission, which the kAccessDenied case depends on.
    fs::permissions(m.Host("Tools/Purgr17"), fs::perms::owner_all);
    fs::permissions(m.Host("Tools/Helper.Exe"), fs::perms::owner_all);
    setenv("COMSPEC", "C:\\COMMAND.COM", 1);
  }
  void TearDown() override { unsetenv("COMSPEC"); }
  // Reading removes the file, so each call reports only a run since the last one and an old record
  // cannot pass for a new one.
  std::string Recorded() {
    std::ifstream in(out, std::ios::binary);
    if (!in) return "<not run>";
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    fs::remove(out);
    return text.str();
  }
  test::TempMachine m;
  fs::path out;
};

TEST_F(Process, RunsTheProgramFoundWithoutCaseAndWithExtensions) {
  ASSERT_EQ(dos::RunCommand("/C C:\\TOOLS\\PURGR17"), dos::kOk);
  EXPECT_EQ(Recorded(), "C:\\COMMAND.COM\n");
  ASSERT_EQ(dos::RunCommand("/c c:\\tools\\helper one  two"), dos::kOk);  // .EXE appended
  EXPECT_EQ(Recorded(), "C:\\COMMAND.COM\none\ntwo\n");
}

TEST_F(Process, ArgumentsNeverReachAShell) {
  // The line is split at blanks only; a shell would have cut it at the semicolon and replaced both
  // id calls by their output.
  ASSERT_EQ(dos::RunCommand("/C C:\\TOOLS\\PURGR17 ;touch$IFS/tmp/x `id` $(id)"), dos::kOk);
  EXPECT_EQ(Recorded(), "C:\\COMMAND.COM\n;touch$IFS/tmp/x\n`id`\n$(id)\n");
  // A list of arguments keeps the blank in C:\MY DIR inside one argument.
  ASSERT_EQ(dos::RunProgram("C:\\Tools\\Purgr17", {"C:\\MY DIR", "a'b\"c"}), dos::kOk);
  EXPECT_EQ(Recorded(), "C:\\COMMAND.COM\nC:\\MY DIR\na'b\"c\n");
}

TEST_F(Process, ReportsWhatCannotBeStarted) {
  struct Case {
    const char* line;
    dos::DosError error;
  };
  const Case cases[] = {
      {"/C C:\\TOOLS\\MISSING", dos::kFileNotFound},
      {"/C C:\\NODIR\\PURGR17", dos::kPathNotFound},
      {"/C Q:\\PURGR17", dos::kInvalidDrive},
      {"/C C:\\TOOLS\\PLAIN.TXT", dos::kAccessDenied},  // not executable
      {"/C", dos::DosError{1}},
      {"C:\\TOOLS\\PURGR17", dos::DosError{1}},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::RunCommand(c.line).code, c.error.code) << c.line;
  EXPECT_EQ(dos::RunProgram("C:\\TOOLS\\MISSING", {}), dos::kFileNotFound);
  EXPECT_EQ(Recorded(), "<not run>");
}

}  // namespace
