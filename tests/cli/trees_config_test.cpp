// The [Alberi] section: watched trees read from UNINSTAL.INI.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/config_screen.h"
#include "tests/common/common_fixture.h"

namespace {

// Each test starts with one INI stem and one directory stem already taken. It writes UNINSTAL.INI,
// calls the reader and looks at the trees in sup.config, at sup.ErrorStop or at the rows on the
// memory screen.
class TreesConfigTest : public test::CommonTest {
 protected:
  TreesConfigTest() : CommonTest(common::Program::kSnapshot) {
    machine.MakeDir("Program Files/App");
    machine.MakeDir("MENU");
    machine.WriteFile("NOTADIR.TXT", "x");
    // Its name begins with that of App, so an overlap check by plain text prefix would take the
    // two for nested folders. The case "folders side by side" needs both.
    machine.MakeDir("Program Files/Apps");
    // Two DOS paths now lead to one host folder. The overlap check has to see that although the
    // texts C:\MENU and C:\MENULINK differ.
    std::filesystem::create_directory_symlink(machine.Host("MENU"), machine.Host("MENULINK"));
    // [NomiFile] as the snapshot program has read it before [Alberi].
    sup.config.IniCount = 1;
    // Lower case here and WIN in the test line, so the clash is found only when letter case is
    // ignored.
    sup.config.IniNames[0] = "win";
    sup.config.DirCount = 1;
    sup.config.WatchedDirs[0] = {"C:\\WINDOWS", "WINDIR"};
  }

  // UNINSTAL.INI with a first line, [Alberi] on line 2 and the given lines.
  void ReadTreesOf(const std::string& section) {
    WriteIni("[Lingua]\r\n[Alberi]\r\n" + section + "[SaveDir]\r\nC:\\SAVE\r\n");
    common::ReadTrees(sup);
  }
};

// One support state serves all the cases, so a read must replace the earlier list rather than add
// to it: the last case expects no tree right after a case that stored ABCD1234. Trees are compared
// in file order.
TEST_F(TreesConfigTest, GoodSections) {
  using Trees = std::vector<std::pair<std::string, std::string>>;  // stem, path
  const struct {
    const char* name;
    std::string lines;
    Trees trees;
  } cases[] = {
      {"one tree", "PROGF=C:\\Program Files\r\n", {{"PROGF", "C:\\Program Files"}}},
      {"blanks around the = and the path", "  MENU =  C:\\MENU  \r\n", {{"MENU", "C:\\MENU"}}},
      {"two trees and a comment",
       "PROGF=C:\\Program Files\\App\r\n;OLD=C:\\GONE\r\nM=C:\\MENU\r\n",
       {{"PROGF", "C:\\Program Files\\App"}, {"M", "C:\\MENU"}}},
      {"a drive root", "ROOT1=C:\\\r\n", {{"ROOT1", "C:\\"}}},
      {"folders side by side",
       "A=C:\\Program Files\\App\r\nB=C:\\Program Files\\Apps\r\n",
       {{"A", "C:\\Program Files\\App"}, {"B", "C:\\Program Files\\Apps"}}},
      {"the section ends at an empty line",
       "A=C:\\MENU\r\n\r\nno equals sign\r\n",
       {{"A", "C:\\MENU"}}},
      {"eight letters or digits", "ABCD1234=C:\\MENU\r\n", {{"ABCD1234", "C:\\MENU"}}},
      {"empty section", "", {}},
  };
  for (const auto& c : cases) {
    sup.ErrorStop = false;
    ReadTreesOf(c.lines);
    Trees got;
    for (const auto& t : sup.config.WatchedTrees) got.emplace_back(t.stem, t.path);
    EXPECT_EQ(got, c.trees) << c.name;
    EXPECT_FALSE(sup.ErrorStop) << c.name;
  }
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TreesConfigTest, WithoutTheSectionThereIsNoTreeAndNoWord) {
  // The blank before the bracket makes this a different header. The line below it would be a good
  // tree, so an empty list shows that the header was not matched.
  WriteIni("[Lingua]\r\nenglish\r\n[alberi ]\r\nA=C:\\MENU\r\n");
  common::ReadTrees(sup);
  EXPECT_TRUE(sup.config.WatchedTrees.empty());
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TreesConfigTest, HeaderInAnyCase) {
  WriteIni("[ALBERI]\r\nA=C:\\MENU\r\n");
  common::ReadTrees(sup);
  ASSERT_EQ(sup.config.WatchedTrees.size(), 1u);
}

// A report takes five rows: the Italian and the English heading with the line number in rows 1 and
// 2, and the English reason in brackets in row 5. Rows 3 and 4 count towards the five, but their
// text is not compared.
TEST_F(TreesConfigTest, BadLinesAreReportedInBothLanguagesAndStop) {
  const struct {
    const char* name;
    std::string lines;
    int badLine;  // its number in the file
    const char* english;
  } cases[] = {
      {"no =", "PROGF C:\\MENU\r\n", 3, "no \"=\" between stem and path."},
      {"empty stem", " = C:\\MENU\r\n", 3, "no stem before \"=\"."},
      {"stem over 8", "A=C:\\MENU\r\nABCDEFGHI=C:\\MENU\r\n", 4,
       "the stem is longer than 8 characters."},
      {"stem with a dot", "A.B=C:\\MENU\r\n", 3, "the stem may hold letters and digits only."},
      {"stem used twice", "Menu=C:\\MENU\r\nMENU=C:\\\r\n", 4,
       "the stem is used already (tree, directory or INI file)."},
      {"stem of a watched directory", "windir=C:\\MENU\r\n", 3,
       "the stem is used already (tree, directory or INI file)."},
      {"stem of an INI name", "WIN=C:\\MENU\r\n", 3,
       "the stem is used already (tree, directory or INI file)."},
      {"missing directory", "A=C:\\NOWHERE\r\n", 3, "the path is not an existing directory."},
      {"a file, not a directory", "A=C:\\NOTADIR.TXT\r\n", 3,
       "the path is not an existing directory."},
      {"no drive", "A=Q:\\MENU\r\n", 3, "the path is not an existing directory."},
      {"empty path", "A=\r\n", 3, "the path is not an existing directory."},
      {"a tree inside another", "A=C:\\\r\nB=C:\\Program Files\\App\r\n", 4,
       "the tree overlaps another one (the same, inside or around it)."},
      {"a tree around another", "B=C:\\Program Files\\App\r\nA=C:\\PROGRAM FILES\r\n", 4,
       "the tree overlaps another one (the same, inside or around it)."},
      {"the same folder through a link", "A=C:\\MENU\r\nB=C:\\MENULINK\r\n", 4,
       "the tree overlaps another one (the same, inside or around it)."},
  };
  for (const auto& c : cases) {
    scr.ClearWindow();
    scr.MoveCursor(1, 1);
    sup.ErrorStop = false;
    ReadTreesOf(c.lines);
    EXPECT_TRUE(sup.ErrorStop) << c.name;
    EXPECT_TRUE(sup.config.WatchedTrees.empty()) << c.name;
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), 5u) << c.name;
    EXPECT_EQ(shown[0], "Errore nel file UNINSTAL.INI, sezione [Alberi], riga " +
                            std::to_string(c.badLine) + ":")
        << c.name;
    EXPECT_EQ(shown[1],
              "(Error in UNINSTAL.INI, section [Alberi], line " + std::to_string(c.badLine) + ":)")
        << c.name;
    EXPECT_EQ(shown[4], std::string("(") + c.english + ")") << c.name;
    EXPECT_EQ(test::ColourRuns(scr, 1, 1, 5), "04x5") << c.name;
  }
}

TEST_F(TreesConfigTest, FiftyTreesAndNoMore) {
  std::string lines;
  // The folder for the 51st tree exists as well, so that line can fail for the count alone and not
  // for its path.
  for (int i = 1; i <= 51; ++i) machine.MakeDir("MENU/T" + std::to_string(i));
  for (int i = 1; i <= 50; ++i)
    lines += "T" + std::to_string(i) + "=C:\\MENU\\T" + std::to_string(i) + "\r\n";
  ReadTreesOf(lines);
  EXPECT_EQ(sup.config.WatchedTrees.size(), 50u);
  EXPECT_FALSE(sup.ErrorStop);
  ReadTreesOf(lines + "T51=C:\\MENU\\T51\r\n");
  EXPECT_TRUE(sup.ErrorStop);
  EXPECT_EQ(test::TextRow(scr, 2), "(Error in UNINSTAL.INI, section [Alberi], line 53:)");
  EXPECT_EQ(test::TextRow(scr, 5), "(more than 50 trees.)");
}

}  // namespace

// [Ripristino] and [RigheIni]: optional, each one value line.
class PutBackChoicesTest : public test::CommonTest {};

// The settings are carried from case to case, so a read has to start from false for both: "a bad
// value" comes after a case that left TakeIniLinesOut true and expects false, although its own
// second section says togli.
TEST_F(PutBackChoicesTest, ValuesDefaultsAndBadLines) {
  const struct {
    const char* what;
    std::string sections;
    bool keepManifest, takeOut, stop;
  } cases[] = {
      {"neither section", "", false, false, false},
      {"both on", "[Ripristino]\r\nsi\r\n[RigheIni]\r\ntogli\r\n", true, true, false},
      {"letter case and blanks", "[ripristino]\r\n  SI \r\n[RIGHEINI]\r\nTogli\r\n", true, true, false},
      {"both off", "[Ripristino]\r\nno\r\n[RigheIni]\r\nlascia\r\n", false, false, false},
      {"one alone", "[RigheIni]\r\ntogli\r\n", false, true, false},
      {"a bad value", "[Ripristino]\r\nyes\r\n[RigheIni]\r\ntogli\r\n", false, false, true},
      {"an empty value", "[RigheIni]\r\n\r\n", false, false, true},
      {"a header on the last line", "[Ripristino]", false, false, true},
  };
  for (const auto& c : cases) {
    sup.ErrorStop = false;
    WriteIni("[Lingua]\r\nenglish\r\n" + c.sections);
    common::ReadPutBackChoices(sup);
    EXPECT_EQ(sup.config.KeepManifest, c.keepManifest) << c.what;
    EXPECT_EQ(sup.config.TakeIniLinesOut, c.takeOut) << c.what;
    EXPECT_EQ(sup.ErrorStop, c.stop) << c.what;
  }
  // The report names the section, the line's number and its text.
  scr.ClearWindow();
  WriteIni("[Lingua]\r\nenglish\r\n[Ripristino]\r\nyes\r\n");
  common::ReadPutBackChoices(sup);
  const std::vector<std::string> shown = Shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[1], "(Error in UNINSTAL.INI, section [Ripristino], line 4:)");
  EXPECT_EQ(shown[2], "yes");
}

// Without the section, and with the value nessuna, the directory is C:\WINDOWS. A given path ends
// at its first blank, so "D:\WIN31 old one" gives D:\WIN31.
TEST_F(PutBackChoicesTest, WindowsDirForTheEraserSaysNothing) {
  for (const auto& [ini, dir] : std::vector<std::pair<std::string, std::string>>{
           {"", "C:\\WINDOWS"}, {"[WinDir]\r\nnessuna\r\n", "C:\\WINDOWS"},
           {"[WinDir]\r\nD:\\WIN31 old one\r\n", "D:\\WIN31"}}) {
    WriteIni("[Lingua]\r\nenglish\r\n" + ini);
    common::ReadWindowsDirQuietly(sup);
    EXPECT_EQ(sup.config.WindowsDir, dir) << ini;
  }
  EXPECT_TRUE(Shown().empty());
}
