// The manifest on A:: its lines written and read back, damaged and unsafe
// lines refused with their line numbers, and the replacement of the file.
#include "formats/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_machine.h"

namespace {

using common::ManifestEntry;
using common::ManifestKind;

// Parsing a manifest checks paths against the drives that exist, so even the tests that only parse
// text need a machine.
class ManifestTest : public ::testing::Test {
 protected:
  // The diskette gives A:, where manifests and copies live. D: is mapped because Sample has a
  // directory there; Q: stays unmapped for the case that refuses an original on such a drive.
  ManifestTest() : machine({.withDiskette = true}) { machine.MapDrive('D'); }
  test::TempMachine machine;
};

// Builds an entry for the kinds that carry a size and a CRC. Both are fixed so that the tests can
// spell out the expected line: 5120 and 1A2B3C4D. Tests that need another size or CRC change it
// afterwards.
ManifestEntry File(ManifestKind kind, std::string original, std::string place) {
  ManifestEntry e;
  e.kind = kind;
  e.path = std::move(original);
  e.place = std::move(place);
  e.size = 5120;
  e.crc = 0x1A2B3C4D;
  return e;
}

// A manifest that mixes the kinds of entry, with texts picked to upset a careless parser. The
// registry entry must stay last, because a test removes it with pop_back.
common::Manifest Sample() {
  common::Manifest m;
  m.indexLine = "4 DrawPad 2.1";
  // The blank in the file name shows that fields are told apart by their counted length and not by
  // blanks.
  m.entries.push_back(File(ManifestKind::kFile, "C:\\WINDOWS\\DRAW PAD.EXE", "A:\\INST004\\WINDIR\\DRAW PAD.EXE"));
  m.entries.push_back(File(ManifestKind::kRecord, "C:\\SAVE\\WIN.006", "A:\\INST004\\WIN.006"));
  m.entries.push_back(File(ManifestKind::kSavedIni, "C:\\WINDOWS\\WIN.INI", "A:\\INST004\\WIN.INI"));
  // The put-back entry has no place, so an empty counted text has to survive the round trip too.
  ManifestEntry done = File(ManifestKind::kIniPutBack, "C:\\WINDOWS\\WIN.INI", "");
  m.entries.push_back(done);
  // Only kind and path are set. The other fields keep their defaults, and the entry must compare
  // equal to the one read back.
  ManifestEntry dir;
  dir.kind = ManifestKind::kDirectory;
  dir.path = "D:\\Program Files\\Draw";
  m.entries.push_back(dir);
  ManifestEntry header;
  header.kind = ManifestKind::kIniSection;
  header.path = "C:\\WINDOWS\\WIN.INI";
  header.section = "DrawPad";
  header.line = 9;
  header.text = "[DrawPad]";
  m.entries.push_back(header);
  ManifestEntry line;
  line.kind = ManifestKind::kIniLine;
  line.path = "C:\\WINDOWS\\WIN.INI";
  line.section = "windows";
  line.offset = 2;
  line.line = 3;
  // The text holds double blanks, a colon and "12:", which looks like the start of a counted
  // field. It reads back whole only if the parser goes by the length in front of it.
  line.text = "run=DRAWPAD  ; a: 12:x";
  m.entries.push_back(line);
  m.entries.push_back(File(ManifestKind::kRegistry, "user.reg", "A:\\INST004\\UTREG.REG"));
  return m;
}

TEST_F(ManifestTest, WrittenLinesReadBackAsTheyWere) {
  common::Manifest m = Sample();
  // These two belong to the manifest as a whole and not to an entry, so they are set here to take
  // part in the round trip.
  m.putBackBase = 7;
  m.ended = true;
  const std::string text = common::ManifestText(m);
  // The inner find gives the end of the first line; adding 2 skips its CR LF, and the outer find
  // then stops at the end of the second. The 13 is the length of "4 DrawPad 2.1".
  EXPECT_EQ(text.substr(0, text.find("\r\n", text.find("\r\n") + 2)),
            "SVELTIX MANIFEST 1\r\nN 13:4 DrawPad 2.1");
  EXPECT_NE(text.find("F 5120 1A2B3C4D 23:C:\\WINDOWS\\DRAW PAD.EXE 30:A:\\INST004\\WINDIR\\DRAW PAD.EXE\r\n"),
            std::string::npos)
      << text;
  // The folder is given in lower case while the places are written in upper case, so the check
  // that a place lies in the folder must ignore case.
  const common::ManifestRead read = common::ParseManifest(text, "a:\\inst004");
  EXPECT_TRUE(read.usable);
  EXPECT_TRUE(read.faults.empty()) << read.faults.front().lineNumber << " " << read.faults.front().english;
  EXPECT_EQ(read.manifest.indexLine, m.indexLine);
  EXPECT_EQ(read.manifest.putBackBase, 7);
  EXPECT_TRUE(read.manifest.ended);
  EXPECT_EQ(read.manifest.entries, m.entries);

  // Through the file on A:, replaced whole.
  machine.MakeDir("INST004", 'A');
  ASSERT_TRUE(common::WriteManifest("A:\\INST004\\MANIFEST.DAT", m).ok());
  // The second manifest is shorter than the first. If the file were written over in place, the
  // tail of the old one would remain and the byte comparison below would fail.
  m.entries.pop_back();
  ASSERT_TRUE(common::WriteManifest("A:\\INST004\\MANIFEST.DAT", m).ok());
  EXPECT_EQ(machine.ReadFile("INST004/MANIFEST.DAT", 'A'), common::ManifestText(m));
  common::ManifestRead again;
  ASSERT_TRUE(common::ReadManifest("A:\\INST004\\MANIFEST.DAT", "A:\\INST004", again).ok());
  EXPECT_EQ(again.manifest.entries, m.entries);
}

TEST_F(ManifestTest, DamagedAndUnsafeLinesAreRefusedWithTheirNumbers) {
  // The valid line that most cases vary: kind, size, CRC in eight upper-case hex digits, then
  // original and place, each with its length in front. C:\APP\X.EXE has 12 characters and
  // A:\INST004\APP\X.EXE has 20.
  const std::string good = "F 3 0000ABCD 12:C:\\APP\\X.EXE 20:A:\\INST004\\APP\\X.EXE";
  // In the cut line the place still claims 20 characters but 19 are left, so a loss at the end is
  // noticed. A length followed by "=" instead of ":" announces escaped text and counts the escaped
  // form: a%0Ab is 5. Even when escaped, a line feed is refused, since an INI line cannot contain
  // one.
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"a cut line", "F 3 0000ABCD 12:C:\\APP\\X.EXE 20:A:\\INST004\\APP\\X.EX"},
      {"a counted text longer than said", "F 3 0000ABCD 11:C:\\APP\\X.EXE 20:A:\\INST004\\APP\\X.EXE"},
      {"something after the last field", good + " 1"},
      {"a size that is no number", "F 3x 0000ABCD 12:C:\\APP\\X.EXE 20:A:\\INST004\\APP\\X.EXE"},
      {"a CRC in lower case", "F 3 0000abcd 12:C:\\APP\\X.EXE 20:A:\\INST004\\APP\\X.EXE"},
      {"an unknown kind", "Z 12:C:\\APP\\X.EXE"},
      {"an empty line", ""},
      {"a relative original", "F 3 0000ABCD 9:APP\\X.EXE 20:A:\\INST004\\APP\\X.EXE"},
      {"an original on A:", "F 3 0000ABCD 12:A:\\APP\\X.EXE 20:A:\\INST004\\APP\\X.EXE"},
      {"an original on an unmapped drive", "F 3 0000ABCD 12:Q:\\APP\\X.EXE 20:A:\\INST004\\APP\\X.EXE"},
      {"a \"..\" in the original", "F 3 0000ABCD 15:C:\\APP\\..\\X.EXE 20:A:\\INST004\\APP\\X.EXE"},
      {"a wildcard in the original", "F 3 0000ABCD 10:C:\\APP\\*.* 20:A:\\INST004\\APP\\X.EXE"},
      {"a place outside the folder", "F 3 0000ABCD 12:C:\\APP\\X.EXE 20:A:\\INST005\\APP\\X.EXE"},
      {"a place in A:'s root", "F 3 0000ABCD 12:C:\\APP\\X.EXE 8:A:\\X.EXE"},
      {"a \"..\" in the place", "F 3 0000ABCD 12:C:\\APP\\X.EXE 23:A:\\INST004\\..\\APP\\X.EXE"},
      {"a \".\" in the place", "F 3 0000ABCD 12:C:\\APP\\X.EXE 22:A:\\INST004\\.\\APP\\X.EXE"},
      {"the folder itself as place", "F 3 0000ABCD 12:C:\\APP\\X.EXE 10:A:\\INST004"},
      {"a directory at a drive's root", "D 3:C:\\"},
      {"an INI line with a line feed", "I 18:C:\\WINDOWS\\WIN.INI 7:windows 0 1 5=a%0Ab"},
      {"an escape without its two digits", "I 18:C:\\WINDOWS\\WIN.INI 7:windows 0 1 4=ab%0"},
      {"an escape in lower case", "I 18:C:\\WINDOWS\\WIN.INI 7:windows 0 1 5=a%0db"},
      {"a path with an escaped CR", "D 9=C:\\A%0DB"},
      {"an INI line without its line number", "I 18:C:\\WINDOWS\\WIN.INI 7:windows 0 3:a=b"},
      {"a registry file with a path", "G 3 0000ABCD 11:C:\\user.reg 19:A:\\INST004\\UTREG.REG"},
      {"a registry file that leaves the prefix", "G 3 0000ABCD 11:..\\user.reg 19:A:\\INST004\\UTREG.REG"},
      {"a registry file's copy outside the folder", "G 3 0000ABCD 8:user.reg 12:A:\\UTREG.REG"},
      {"a second installation line", "N 6:4 Beta"},
  };
  // The first line, the N line and a good line take numbers 1 to 3, so case i stands on line i +
  // 4. A good line before and after the bad ones shows that parsing goes on past a fault.
  std::string text = "SVELTIX MANIFEST 1\r\nN 6:4 Beta\r\n" + good + "\r\n";
  for (const auto& c : cases) text += c.line + "\r\n";
  text += good + "\r\n";
  const common::ManifestRead read = common::ParseManifest(text, "A:\\INST004");
  ASSERT_EQ(read.faults.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(read.faults[i].lineNumber, static_cast<int>(i) + 4) << cases[i].what;
    EXPECT_EQ(read.faults[i].line, cases[i].line) << cases[i].what;
    EXPECT_FALSE(read.faults[i].english.empty()) << cases[i].what;
  }
  // The same good line stands twice, and ParseManifest gives an entry for each.
  EXPECT_EQ(read.manifest.entries.size(), 2u) << "the good lines around them are kept";
  EXPECT_FALSE(read.usable) << "two installation lines: neither is trusted";
  // The refused entry lines stay as they stood, written back after the
  // entries; an empty line and a second N line are no entry lines.
  std::vector<std::string> kept;
  // Must leave out the same lines as the parser does: the empty one and the repeated N line.
  for (const auto& c : cases)
    if (!c.line.empty() && c.line[0] != 'N') kept.push_back(c.line);
  EXPECT_EQ(read.manifest.kept, kept);
  const std::string again = common::ManifestText(read.manifest);
  // The two entries come first and the refused lines follow in their old order. Reading this text
  // again must give the same refused lines, so rewriting a manifest does not lose them.
  EXPECT_NE(again.find(good + "\r\n" + good + "\r\n" + kept.front() + "\r\n"), std::string::npos) << again;
  EXPECT_EQ(common::ParseManifest(again, "A:\\INST004").manifest.kept, kept);
}

// An INI line may hold a CR or a ^Z (a line feed ends it): written escaped,
// it reads back as it was; a line of an earlier manifest that holds such a
// byte as it is (counted, so the line is still told whole) reads too.
TEST_F(ManifestTest, AnIniLineThatHoldsALineEndByteIsEscapedAndReadsBack) {
  common::Manifest m;
  m.indexLine = "4 Beta";
  // An escaped text has "=" after its length, a plain one ":". "%" is escaped only in a text that
  // needs escaping anyway: "100%" alone stays 4:100%, but next to a CR it becomes 100%25. Section
  // and text are decided separately, as the last case shows. The literal is split after \x1a
  // because a hex escape would otherwise take in the digits of 100.
  const struct {
    std::string section, text, line;
  } cases[] = {
      {"windows", "run=A\r", "I 18:C:\\WINDOWS\\WIN.INI 7:windows 0 3 8=run=A%0D"},
      {"windows", "a\rb\x1a" "100%", "I 18:C:\\WINDOWS\\WIN.INI 7:windows 0 3 14=a%0Db%1A100%25"},
      {"win\rdows", "100%", "I 18:C:\\WINDOWS\\WIN.INI 10=win%0Ddows 0 3 4:100%"},
  };
  for (const auto& c : cases) {
    ManifestEntry e;
    e.kind = ManifestKind::kIniLine;
    e.path = "C:\\WINDOWS\\WIN.INI";
    e.section = c.section;
    e.line = 3;
    e.text = c.text;
    EXPECT_EQ(common::ManifestLine(e), c.line);
    m.entries.push_back(e);
  }
  const common::ManifestRead read = common::ParseManifest(common::ManifestText(m), "A:\\INST004");
  EXPECT_TRUE(read.faults.empty()) << read.faults.front().line << ": " << read.faults.front().english;
  EXPECT_EQ(read.manifest.entries, m.entries);

  // The line ends in CR CR LF. The length 6 covers "run=A" and the first CR, so only the last CR
  // LF is the line end.
  const common::ManifestRead old = common::ParseManifest(
      "SVELTIX MANIFEST 1\r\nN 6:4 Beta\r\nI 18:C:\\WINDOWS\\WIN.INI 7:windows 0 3 6:run=A\r\r\n",
      "A:\\INST004");
  EXPECT_TRUE(old.faults.empty()) << old.faults.front().english;
  ASSERT_EQ(old.manifest.entries.size(), 1u);
  EXPECT_EQ(old.manifest.entries[0].text, "run=A\r");
}

// A manifest is usable when its first line is the known one, its N line is whole, and the number
// there fits the folder. A matching folder is not enough: 5 with INST005 and 998 with INST998 are
// both refused. Numbers are compared by value, so 0004 fits INST004.
TEST_F(ManifestTest, WithoutAnInstallationLineThatMatchesItsFolderNothingIsUsable) {
  const struct {
    const char* what;
    std::string text;
    std::string folder;
    bool usable;
  } cases[] = {
      {"whole", "SVELTIX MANIFEST 1\r\nN 6:4 Beta\r\n", "A:\\INST004", true},
      {"no final line end", "SVELTIX MANIFEST 1\r\nN 6:4 Beta", "A:\\INST004", true},
      {"another folder", "SVELTIX MANIFEST 1\r\nN 6:4 Beta\r\n", "A:\\INST007", false},
      {"no N line", "SVELTIX MANIFEST 1\r\n", "A:\\INST004", false},
      {"a damaged N line", "SVELTIX MANIFEST 1\r\nN 9:4 Beta\r\n", "A:\\INST004", false},
      {"a number past 997", "SVELTIX MANIFEST 1\r\nN 8:998 Beta\r\n", "A:\\INST998", false},
      {"leading zeros, as the index may have them", "SVELTIX MANIFEST 1\r\nN 9:0004 Beta\r\n",
       "A:\\INST004", true},
      {"a number that is no base", "SVELTIX MANIFEST 1\r\nN 6:5 Beta\r\n", "A:\\INST005", false},
      {"another first line", "SVELTIX MANIFEST 2\r\nN 6:4 Beta\r\n", "A:\\INST004", false},
      {"an empty file", "", "A:\\INST004", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::ParseManifest(c.text, c.folder).usable, c.usable) << c.what;
}

// The second entry for X has the same kind, original and place and differs in size, so it replaces
// the first where it stands. Y is another file and gets its own entry.
TEST_F(ManifestTest, AStepDoneAgainIsNamedOnce) {
  common::Manifest m;
  m.indexLine = "4 Beta";
  ManifestEntry a = File(ManifestKind::kFile, "C:\\APP\\X.EXE", "A:\\INST004\\APP\\X.EXE");
  common::AddManifestEntry(m, a);
  a.size = 9;
  common::AddManifestEntry(m, a);
  common::AddManifestEntry(m, File(ManifestKind::kFile, "C:\\APP\\Y.EXE", "a:\\inst004\\app\\y.exe"));
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries[0].size, 9u);
}

// The form a removal leaves while it runs: the whole file, then lines
// appended one by one. A later line of the same thing stands for the
// earlier one; a last line cut by a kill while it was appended is passed
// over (its step never began), where a cut line with its line end is
// refused as before. The appended file reads back as it was appended.
TEST_F(ManifestTest, AppendedLinesAreReadAndACutLastLineIsPassedOver) {
  common::Manifest m;
  m.indexLine = "4 Beta";
  const ManifestEntry x = File(ManifestKind::kFile, "C:\\APP\\X.EXE", "A:\\INST004\\APP\\X.EXE");
  m.entries.push_back(x);
  machine.MakeDir("INST004", 'A');
  const std::string path = "A:\\INST004\\MANIFEST.DAT";
  ASSERT_TRUE(common::WriteManifest(path, m).ok());
  // Same kind, original and place as x, but another size and CRC. A step done again leaves a line
  // like this, and the reader must then prefer it.
  ManifestEntry x2 = x;
  x2.size = 7;
  x2.crc = 0xFEED;
  const ManifestEntry y = File(ManifestKind::kFile, "C:\\APP\\Y.EXE", "A:\\INST004\\APP\\Y.EXE");
  ASSERT_TRUE(common::AppendManifestLines(path, {y}, true).ok());
  ASSERT_TRUE(common::AppendManifestLines(path, {x2}, false).ok());
  common::ManifestRead read;
  ASSERT_TRUE(common::ReadManifest(path, "A:\\INST004", read).ok());
  EXPECT_TRUE(read.faults.empty());
  ASSERT_EQ(read.manifest.entries.size(), 2u);
  EXPECT_EQ(read.manifest.entries[0], x2) << "the later line of X stands in its place";
  EXPECT_EQ(read.manifest.entries[1], y);

  // Built in memory without x2, so that the loop can add any part of its line to a complete
  // two-entry manifest.
  const std::string whole = common::ManifestText(m) + common::ManifestLine(y) + "\r\n";
  const std::string line = common::ManifestLine(x2);
  // Tries each possible cut, from the first character to all but the last. None may give a fault,
  // a third entry or a kept line, and the manifest must stay usable.
  for (std::size_t cut = 1; cut < line.size(); ++cut) {
    const common::ManifestRead torn = common::ParseManifest(whole + line.substr(0, cut), "A:\\INST004");
    ASSERT_TRUE(torn.faults.empty()) << "cut at " << cut;
    EXPECT_TRUE(torn.usable);
    EXPECT_EQ(torn.manifest.entries.size(), 2u);
    EXPECT_TRUE(torn.manifest.kept.empty());
  }
  const common::ManifestRead inside =
      common::ParseManifest(whole + line.substr(0, 9) + "\r\n" + line + "\r\n", "A:\\INST004");
  ASSERT_EQ(inside.faults.size(), 1u) << "a cut line that has its line end is damaged";
  EXPECT_EQ(inside.faults[0].lineNumber, 5);
}

// The standard check value of CRC-32 as ZIP uses it. A wrong polynomial, start value or final
// inversion would not give it.
TEST(Crc32, KnownValue) { EXPECT_EQ(common::Crc32("123456789"), 0xCBF43926u); }

}  // namespace
