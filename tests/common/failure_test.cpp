/*
 * Checks how a run error is turned into an address and a report on the screen, and how the exit
 * handler ends a program with or without a failure. The fixture tests prepare files, colours and
 * keys, call ErrorReport or ExitHandler on the shared sup, then read rows, colours and unread keys
 * back. The two fixtures differ only in the program they pass on, which decides whether a report
 * carries a code line. A key has to be pushed before ExitHandler runs, because it waits for one.
 */
#include "common/failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/run_error.h"
#include "tests/common/common_fixture.h"

namespace {

using common::FailureAddress;
using common::Program;

// An error-text file whose line N reads "text N".
std::string ErrFile(int lines) {
  std::string out;
  // The number in the text is the line's own, so what the screen shows proves which line was read.
  for (int n = 1; n <= lines; ++n) out += "text " + std::to_string(n) + "\r\n";
  return out;
}

// Message 66 is the label before an error text, 68 takes the place of the report when the text
// file is missing, and 33 is the last line after a failure. The language name also picks the file,
// here SVELTIX/italian.err.
class FailureTest : public test::CommonTest {
 protected:
  explicit FailureTest(Program p = Program::kEraser) : CommonTest(p) {
    sup.config.Language = "italian";
    sup.messages[66] = "Errore:";
    sup.messages[68] = "Manca il file dei testi.";
    sup.messages[33] = "Fermato.";
    sup.messages[49] = "Fine.";
  }
};

class SnapshotFailureTest : public FailureTest {
 protected:
  SnapshotFailureTest() : FailureTest(Program::kSnapshot) {}
};

TEST(AddressOfTest, SourceFileIndexAndLine) {
  // The segment is the file's number in a table and the offset is the source line: 161 = 10 * 16 +
  // 1 = 0xa1. Folders in front of the listed name do not matter.
  const FailureAddress config =
      common::AddressOf(dos::RunError(2, "/src/sveltix/common/config.cpp", 161));
  EXPECT_EQ(config.segment, 10);
  EXPECT_EQ(config.offset, 0xa1);
  EXPECT_EQ(common::AddressOf(dos::RunError(2, "common/copy.cpp", 7)).segment, 11);
  // Only a whole file name counts; a file outside the table is ffff.
  EXPECT_EQ(common::AddressOf(dos::RunError(2, "/x/mycommon/config.cpp", 1)).segment, 0xffff);
  EXPECT_EQ(common::AddressOf(dos::RunError(2, "elsewhere.cpp", 1)).segment, 0xffff);
}

// A report from a file that raises but is missing from the address table
// would read ffff and point nowhere: every source that raises is there.
TEST(AddressOfTest, EverySourceThatRaisesHasItsPlace) {
  namespace fs = std::filesystem;
  const fs::path top = SVELTIX_SOURCE_DIR;
  for (const char* folder : {"platform", "common", "formats", "cli", "snapshot", "eraser"}) {
    for (const auto& e : fs::recursive_directory_iterator(top / folder)) {
      if (e.path().extension() != ".cpp") continue;
      std::ifstream in(e.path());
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // This is a plain text search, so even a remark that holds the word obliges its file to be
      // in the table.
      if (text.find("RAISE(") == std::string::npos) continue;
      const std::string relative = fs::relative(e.path(), top).generic_string();
      EXPECT_NE(common::AddressOf(dos::RunError(2, relative.c_str(), 1)).segment, 0xffff) << relative;
    }
  }
}

// In a colour byte the high digit is the background and the low one the text: 0x1E is yellow on
// the blue already set, over 7 + 1 + 8 = 16 cells. Afterwards the text colour is light grey
// (0x17), not the white set before the call.
TEST_F(FailureTest, EraserReportIsTheTextInYellow) {
  machine.WriteFile("SVELTIX/italian.err", ErrFile(216));
  scr.SetTextColour(15);
  scr.SetBackground(1);
  common::ErrorReport(sup, 203);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Errore: text 203"});
  EXPECT_EQ(test::ColourRuns(scr, 1, 1, 16), "1Ex16");
  EXPECT_EQ(scr.TextAttr(), 0x17);
}

TEST_F(FailureTest, TextLineChosenByCode) {
  machine.WriteFile("SVELTIX/italian.err", ErrFile(3));
  const struct {
    int code;
    const char* shown;
  } cases[] = {
      {1, "Errore: text 1"}, {0, "Errore: text 1"}, {-4, "Errore: text 1"},
      {3, "Errore: text 3"}, {4, "Errore:"},  // beyond the end: the label and a blank, no text
      {254, "Errore:"}};
  for (const auto& c : cases) {
    scr.ClearWindow();
    common::ErrorReport(sup, c.code);
    EXPECT_EQ(test::TextRow(scr, 1), c.shown) << c.code;
  }
}

// The text stands alone, without the label, and keeps the caller's colour 12 (0C) instead of
// turning yellow.
TEST_F(FailureTest, EraserWithoutTheFileShowsMessage68) {
  scr.SetTextColour(12);
  common::ErrorReport(sup, 2);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Manca il file dei testi."});
  EXPECT_EQ(test::ColourRuns(scr, 1, 1, 5), "0Cx5");
}

// A directory of that name exists but cannot be read as a file, so the fallback for a missing file
// does not apply and the error goes up to the caller.
TEST_F(FailureTest, UnreadableErrorFileIsAFailureOfItsOwn) {
  machine.MakeDir("SVELTIX/italian.err");
  EXPECT_THROW(common::ErrorReport(sup, 2), dos::RunError);
}

TEST_F(SnapshotFailureTest, SnapshotReportAddsTheCodeLine) {
  machine.WriteFile("SVELTIX/italian.err", ErrFile(254));
  common::ErrorReport(sup, 2, FailureAddress{3, 0xa1});
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Errore: text 2", "Code: 2; Address: 0003:00a1"}));
  EXPECT_EQ(test::ColourRuns(scr, 1, 1, 14), "0Ex14");
  EXPECT_EQ(test::ColourRuns(scr, 2, 1, 27), "0Ex27");
  EXPECT_EQ(scr.TextAttr(), 0x07);
}

// The first line is a built-in text: message 68 is set by the fixture, yet not used. Without an
// address argument the address reads as zeros.
TEST_F(SnapshotFailureTest, SnapshotWithoutTheFileIsEnglish) {
  scr.SetTextColour(15);
  common::ErrorReport(sup, 5);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Undefined error; couldn't find italian.err file.",
                                               "Code: 5; Address: 0000:0000"}));
  EXPECT_EQ(test::ColourRuns(scr, 2, 1, 27), "0Fx27");
}

// Codes 0 and 255 both count as a normal end, with no error report left on the screen.
TEST_F(FailureTest, ExitHandlerNormalEnd) {
  for (int code : {0, 255}) {
    scr.ClearWindow();
    scr.WriteText("leftover");
    scr.EndLine();
    backend.PushKey('x');
    common::ExitHandler(sup, code, {});
    EXPECT_EQ(backend.KeysLeft(), 0u) << code;
    // The closing line was shown before the key, then the window cleared.
    EXPECT_TRUE(Shown().empty()) << code;
  }
}

// The caller's window and blue background do not survive: the report starts in the screen's first
// column, in yellow on black. The address line is the handler's own, since the eraser's
// ErrorReport writes only the text.
TEST_F(FailureTest, ExitHandlerFailureReport) {
  machine.WriteFile("SVELTIX/italian.err", ErrFile(216));
  scr.SetWindow(3, 3, 78, 23);
  scr.SetTextColour(14);
  scr.SetBackground(1);
  scr.ClearWindow();
  backend.PushKey(13);
  common::ExitHandler(sup, 203, FailureAddress{1, 0x2a4});
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"Errore: text 203", "err. n.203 - 0001:02a4", "Fermato."}));
  // The screen less its last row, cleared to light grey on black.
  EXPECT_EQ(test::ColourRuns(scr, 1), "0Ex16 07x64");
  EXPECT_EQ(test::ColourRuns(scr, 2), "07x80");
  EXPECT_EQ(test::ColourRuns(scr, 24), "07x80");
  EXPECT_EQ(backend.KeysLeft(), 0u);
}

// Without texts the label and closing lines are still written, but blank, so the number stays on
// row 2 and the cursor ends below three lines.
TEST_F(FailureTest, ExitHandlerBeforeTheLanguageIsKnown) {
  sup.config = {};
  sup.messages = {};
  backend.PushKey(13);
  common::ExitHandler(sup, 2, {});
  EXPECT_EQ(test::TextRows(scr, 1, 3), (std::vector<std::string>{"", "err. n.2 - 0000:0000", ""}));
  EXPECT_EQ(scr.CursorRow(), 4);
}

// Neither the normal end nor the failure path may let the break out of the handler.
TEST_F(FailureTest, ExitHandlerEndsQuietlyOnABreakAtItsKeyWait) {
  // No key: the memory screen ends the wait as a Ctrl-Break would.
  EXPECT_NO_THROW(common::ExitHandler(sup, 0, {}));
  EXPECT_NO_THROW(common::ExitHandler(sup, 5, {}));
}

}  // namespace
