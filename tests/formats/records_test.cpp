// The record lines of watched trees and the checks that decide whether the
// eraser may act on a line.
#include "formats/records.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_machine.h"

namespace {

using common::TreeStatus;
using dos::TreeKind;

// The path comes last with its length in front, so it may hold blanks: App\Bin\My Tool.dll has 19
// characters. The second argument of ParseTreeLine says whether a status letter is expected.
TEST(TreeLineTest, WrittenAndReadBack) {
  common::TreeRecord record;
  record.status = TreeStatus::kNew;
  record.entry = {"App\\Bin\\My Tool.dll", TreeKind::kFile, 5120, 1767178800, 250000000, false};
  const std::string line = common::TreeLine(record);
  EXPECT_EQ(line, "N F 5120 1767178800.250000000 19 App\\Bin\\My Tool.dll");
  const auto back = common::ParseTreeLine(line, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, TreeStatus::kNew);
  EXPECT_EQ(back->entry.kind, TreeKind::kFile);
  EXPECT_EQ(back->entry.sizeBytes, 5120u);
  EXPECT_EQ(back->entry.mtimeSec, 1767178800);
  EXPECT_EQ(back->entry.mtimeNsec, 250000000u);
  EXPECT_EQ(back->entry.path, "App\\Bin\\My Tool.dll");

  // A listed record is written without a status letter, so its line starts with the kind and must
  // be parsed with false. Nanoseconds are padded to nine digits, 7 giving 000000007, and seconds
  // may be negative.
  record.status = TreeStatus::kListed;
  record.entry = {"Old", TreeKind::kDirectory, 0, -5, 7, false};
  EXPECT_EQ(common::TreeLine(record), "D 0 -5.000000007 3 Old");
  EXPECT_TRUE(common::ParseTreeLine(common::TreeLine(record), false));
}

// One blank between fields, fixed digit counts and the path length leave no slack, so damage shows
// up as a mismatch. withStatus has to fit the line in both directions.
TEST(TreeLineTest, DamagedLinesAreRefused) {
  const struct {
    const char* line;
    bool withStatus;
  } bad[] = {
      {"", true},
      {"N F 1 1.000000000 1", true},                          // no path
      {"N F 1 1.000000000 2 a", true},                        // LENGTH says more: a cut line
      {"N F 1 1.000000000 1 ab", true},                       // LENGTH says less
      {"X F 1 1.000000000 1 a", true},                        // unknown status
      {"N Q 1 1.000000000 1 a", true},                        // unknown kind
      {"N F -1 1.000000000 1 a", true},                       // negative size
      {"N F 1x 1.000000000 1 a", true},                       // not decimal
      {"N F 1 1.0 1 a", true},                                // nanoseconds not nine digits
      {"N F 1 1 1 a", true},                                  // no nanoseconds
      {"N  F 1 1.000000000 1 a", true},                       // two blanks
      {"F 1 1.000000000 1 a", true},                          // listing line where a result is due
      {"N F 1 1.000000000 1 a", false},                       // and the other way round
      {"N F 99999999999999999999999 1.000000000 1 a", true},  // too big
  };
  for (const auto& c : bad)
    EXPECT_FALSE(common::ParseTreeLine(c.line, c.withStatus)) << '"' << c.line << '"';
  // The counterpart to the length cases above: the path "a b" holds a blank, and the length 3
  // makes it valid.
  EXPECT_TRUE(common::ParseTreeLine("C L 9 0.000000000 3 a b", true));
}

// A path is safe only if it stays below the tree's root and names one thing: no drive, no leading
// or trailing separator, no empty, "." or ".." component, no wildcard and no control character.
// Names with blanks or "|" are still allowed.
TEST(TreeLineTest, SafetyOfRelativePaths) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {
      {"App\\Bin\\TOOL.DLL", true},
      {"My App\\read me.txt", true},
      {"|C591|.dll", true},
      {"", false},
      {"C:\\WINDOWS\\WIN.INI", false},  // a drive
      {"C:WIN.INI", false},
      {"\\WINDOWS\\WIN.INI", false},  // leading backslash
      {"App\\", false},               // trailing backslash
      {"App\\\\x", false},            // empty component
      {"..\\WIN.INI", false},
      {"App\\..\\..\\WIN.INI", false},
      {"App\\.\\x", false},
      {".", false},
      {"App/../../x", false},  // "/" separates too
      {"*.DLL", false},
      {"App\\TO?L.DLL", false},
      {"App\\a\x01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(common::IsSafeTreePath(c.path), c.safe) << c.path;
}

// The last line has no line end and must still be returned. The 300-character path must come back
// uncut.
TEST(RecordReaderTest, LinesWholeWhateverTheirLength) {
  test::TempMachine machine;
  const std::string longLine(70000, 'x');
  const std::string path300(300, 'p');
  machine.WriteFile("R.TXT", "one\r\n" + path300 + "\r\n\r\nlf only\n" + longLine + "\r\nlast");
  common::RecordReader reader;
  ASSERT_TRUE(reader.Open("C:\\R.TXT").ok());
  std::string line;
  std::vector<std::string> lines;
  while (reader.Next(line)) lines.push_back(line);
  // Next returns false at the end of the file, so Error is asked as well to rule out that a failed
  // read ended the loop.
  EXPECT_TRUE(reader.Error().ok());
  EXPECT_TRUE(reader.Close().ok());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], path300);
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "lf only");
  // The 70000-character line is cut to the limit and the rest of it is dropped. Otherwise the
  // remainder would turn up as a line of its own and "last" would not be the sixth.
  EXPECT_EQ(lines[4].size(), common::RecordReader::kMaxRecordLine);
  EXPECT_EQ(lines[5], "last");
}

}  // namespace
