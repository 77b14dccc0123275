#include "formats/setup_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::ParseSetupRecord;
using common::SetupRecordLines;
using common::SetupRun;

SetupRun SampleRun() {
  SetupRun run;
  // Words a line cannot carry as they are, and one the escape itself uses.
  run.command = {"/usr/bin/wine", "Z:\\setups\\Paint Setup.exe", "/D=C:\\100%", "a\r\nb\x1A",
                 "caf\xC3\xA9", ""};
  run.outcome = "failed";
  run.status = -5;
  run.timeMs = 81234;
  run.wineMs = 2700;
  run.wineStopped = true;
  return run;
}

TEST(SetupRecord, ReadsBackWhatWasWritten) {
  for (const bool ended : {true, false}) {
    SetupRun run = SampleRun();
    if (!ended) run.status.reset();
    const std::vector<std::string> lines = SetupRecordLines(run);
    for (const std::string& line : lines)
      for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
    const common::SetupRecordRead read = ParseSetupRecord(lines);
    ASSERT_TRUE(read.run) << "fault at line " << read.faultLine;
    EXPECT_EQ(read.run->command, run.command);
    EXPECT_EQ(read.run->outcome, run.outcome);
    EXPECT_EQ(read.run->status, run.status);
    EXPECT_EQ(read.run->timeMs, run.timeMs);
    EXPECT_EQ(read.run->wineMs, run.wineMs);
    EXPECT_EQ(read.run->wineStopped, run.wineStopped);
  }
}

// A damaged or hand-edited record is not read in part: the line at fault.
TEST(SetupRecord, RefusesADamagedRecordNamingTheLine) {
  const std::vector<std::string> whole = SetupRecordLines(SampleRun());
  const std::size_t outcome = whole.size() - 5;  // the line after the words
  struct Case {
    const char* what;
    std::size_t line;     // 0-based line to replace, or whole.size() to cut there
    const char* text;     // the new text; nullptr: the record is cut at line
    int faultLine;
  };
  const Case cases[] = {
      {"another header", 0, "SVELTIX SETUP 2", 1},
      {"a bad escape", 1, "command 100%G", 2},
      {"a cut escape", 1, "command 1%4", 2},
      {"an unknown outcome", outcome, "outcome finished", static_cast<int>(outcome) + 1},
      {"a status that is no number", outcome + 1, "status 3x", static_cast<int>(outcome) + 2},
      {"a negative time", outcome + 2, "time_ms -1", static_cast<int>(outcome) + 3},
      {"a name out of its order", outcome + 3, "time_ms 5", static_cast<int>(outcome) + 4},
      {"a word after the names", outcome + 4, "command late", static_cast<int>(outcome) + 5},
      {"a flag that is neither", outcome + 4, "wine_stopped maybe", static_cast<int>(outcome) + 5},
      {"cut before its last name", outcome + 4, nullptr, static_cast<int>(outcome) + 5},
      {"no words at all", 1, nullptr, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = whole;
    if (c.text == nullptr)
      lines.resize(c.line);
    else
      lines[c.line] = c.text;
    const common::SetupRecordRead read = ParseSetupRecord(lines);
    EXPECT_FALSE(read.run) << c.what;
    EXPECT_EQ(read.faultLine, c.faultLine) << c.what;
  }
  // Without words the names alone do not make a record.
  std::vector<std::string> noWords{whole[0]};
  noWords.insert(noWords.end(), whole.begin() + static_cast<std::ptrdiff_t>(outcome), whole.end());
  EXPECT_FALSE(ParseSetupRecord(noWords).run);
}

}  // namespace
