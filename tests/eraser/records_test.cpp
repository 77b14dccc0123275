// The eraser's small text routines and the checks on index and result-file
// lines: each a table of cases.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "eraser/list_lines.h"
#include "eraser/menu.h"
#include "eraser/records.h"
#include "eraser/moves.h"

namespace {

using namespace eraser;

// Runs the eraser's text routines on literal input, with no fixture, disk or screen. The tests
// cover which recorded names may be moved, how an index line splits into number and name, and how
// a path is cut to fit a column. The last test joins these pieces: a file line takes the first
// word of a path, shortens it to 30 columns and adds the size.
TEST(RecordNames, OnlyBareFileNamesMayBeMoved) {
  const struct { const char* line; bool bare; } cases[] = {
      {"X.EXE", true},        {"README", true},      {"A B.TXT", true},
      {"", false},            {".", false},          {"..", false},
      {"..\\WIN.INI", false}, {"SUB\\X.DLL", false}, {"/etc/passwd", false},
      {"C:X.EXE", false},     {"*.*", false},        {"X?.DLL", false}};
  for (const auto& c : cases) EXPECT_EQ(IsBareFileName(c.line), c.bare) << '"' << c.line << '"';
}

TEST(IndexLines, SplitAtTheFirstBlank) {
  const struct { const char* line; const char* number; const char* name; } cases[] = {
      {"1 Office", "1", "Office"},
      {"4 Corel Draw", "4", "Corel Draw"},
      {"7 ", "7", ""},
      {"12", "12", ""},            // no blank: all number text
      {" 4 X", "", "4 X"},         // a leading blank: empty number text
      {"", "", ""}};
  for (const auto& c : cases) {
    const IndexLine parts = SplitIndexLine(c.line);
    EXPECT_EQ(parts.number, c.number) << '"' << c.line << '"';
    EXPECT_EQ(parts.name, c.name) << '"' << c.line << '"';
  }
}

TEST(BrowserText, FirstWordAndFileNamePart) {
  // A blank ends the word even inside a directory name, which is why the file line of C:\MY
  // APPS\X.EXE below shows just C:\MY.
  EXPECT_EQ(FirstWord("C:\\MY APPS\\X.EXE"), "C:\\MY");
  EXPECT_EQ(FirstWord("C:\\APP\\X.EXE"), "C:\\APP\\X.EXE");
  EXPECT_EQ(FileNamePart("C:\\SAVE\\WIN.004"), "WIN.004");
  EXPECT_EQ(FileNamePart("WIN.004"), "WIN.004");
}

TEST(BrowserText, ShortenPathKeepsDriveStartAndName) {
  EXPECT_EQ(ShortenPath("C:\\WINDOWS\\SYSTEM\\VERYLONG\\FILE.DLL", 30), "C:\\WINDOWS\\SYSTEM\\...\\FILE.DLL");
  const std::string p31 = "C:\\" + std::string(21, 'D') + "\\AB.EXE";
  // One character too many costs four of the directory, since the dots need three: 3 + 17 + 3 + 7
  // = 30.
  EXPECT_EQ(ShortenPath(p31, 30), "C:\\" + std::string(17, 'D') + "...\\AB.EXE");
  // Without a drive the directory part starts at the first character.
  EXPECT_EQ(ShortenPath("\\" + std::string(40, 'D') + "\\AB.EXE", 30),
            "\\" + std::string(19, 'D') + "...\\AB.EXE");
}

TEST(BrowserText, FileLinesHaveA30ColumnPathAndA10ColumnSize) {
  const std::string p31 = "C:\\" + std::string(21, 'D') + "\\AB.EXE";
  const std::string p80 = "C:\\" + std::string(64, 'D') + "\\LONGNAME.EXE";
  const std::string p30 = "C:\\" + std::string(20, 'D') + "\\AB.EXE";
  ASSERT_EQ(p31.size(), 31u);
  ASSERT_EQ(p80.size(), 80u);
  ASSERT_EQ(p30.size(), 30u);
  // Padding adds at most 24 blanks, so a path of 6 characters just reaches column 30. The size is
  // right-aligned in 10 columns with dots between thousands; 12.345.678 fills them.
  const struct { std::string path; std::uint64_t size; std::string line; } cases[] = {
      {"C:\\AB", 0, "C:\\AB" + std::string(24, ' ') + "         0 bytes"},  // 5: padded to 29
      {"C:\\ABC", 7, "C:\\ABC" + std::string(24, ' ') + "         7 bytes"},
      {p30, 999, p30 + "       999 bytes"},
      {p31, 1000, "C:\\" + std::string(17, 'D') + "...\\AB.EXE" + "     1.000 bytes"},
      {p80, 12345678, "C:\\" + std::string(11, 'D') + "...\\LONGNAME.EXE" + "12.345.678 bytes"},
      {"C:\\APP\\X.EXE", 0, "C:\\APP\\X.EXE" + std::string(18, ' ') + "         0 bytes"},
      {"C:\\WINDOWS\\SYSTEM\\VERYLONG\\FILE.DLL", 1234567,
       "C:\\WINDOWS\\SYSTEM\\...\\FILE.DLL 1.234.567 bytes"},
      {"C:\\MY APPS\\X.EXE", 42, "C:\\MY" + std::string(24, ' ') + "        42 bytes"}};
  for (const auto& c : cases) {
    dos::DirEntry entry;
    entry.size = c.size;
    EXPECT_EQ(FileLine(c.path, &entry), c.line) << c.path;
  }
  // With no directory entry a star takes the place of the size, and the path is still padded: 15 +
  // 15 = 30.
  EXPECT_EQ(FileLine("C:\\APP\\GONE.DLL", nullptr), "C:\\APP\\GONE.DLL" + std::string(15, ' ') + " *");
}

}  // namespace
