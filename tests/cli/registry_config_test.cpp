// The [Registro] and [IgnoraChiavi] sections: the prefix's registry files
// read from UNINSTAL.INI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/config_screen.h"
#include "tests/common/common_fixture.h"

namespace {

class RegistryConfigTest : public test::CommonTest {
 protected:
  // These entries also occupy the stems win, WINDIR and MENU, which the clash rows below run into.
  // Stems are compared without regard to case: "WIN" meets "win" and "menu" meets "MENU".
  RegistryConfigTest() : CommonTest(common::Program::kSnapshot) {
    // [NomiFile] and [Alberi] as the program has read them before.
    sup.config.IniCount = 1;
    sup.config.IniNames[0] = "win";
    sup.config.DirCount = 1;
    sup.config.WatchedDirs[0] = {"C:\\WINDOWS", "WINDIR"};
    sup.config.WatchedTrees.push_back({"C:\\MENU", "MENU"});
  }

  // UNINSTAL.INI with a first line, [Registro] on line 2 and the given lines.
  void ReadOf(const std::string& section, const std::string& more = "") {
    WriteIni("[Lingua]\r\n[Registro]\r\n" + section + "[SaveDir]\r\nC:\\SAVE\r\n" + more);
    // Cleared by hand, so that a refusal from an earlier row cannot pass for one from this call.
    sup.ErrorStop = false;
    common::ReadRegistrySections(sup);
  }
  using Files = std::vector<std::pair<std::string, std::string>>;  // stem, file name
  Files Read() const {
    Files got;
    for (const auto& f : sup.config.RegistryFiles) got.emplace_back(f.stem, f.path);
    return got;
  }
};

// Blanks around "=" and around a key are dropped, lines starting with ";" are skipped, and a stem
// keeps its case as written. The "no" after the empty line does not reach the list of ignored
// keys.
TEST_F(RegistryConfigTest, FilesAndIgnoredKeys) {
  ReadOf("SYSREG = system.reg\r\n;OLD=old.reg\r\nutreg=user.reg\r\n",
         "[IgnoraChiavi]\r\nHKEY_CURRENT_USER\\Software\\Wine\r\n;x\r\n  Software\\Temp  "
         "\r\n\r\nno\r\n");
  EXPECT_EQ(Read(), (Files{{"SYSREG", "system.reg"}, {"utreg", "user.reg"}}));
  EXPECT_EQ(sup.config.IgnoredKeys,
            (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Wine", "Software\\Temp"}));
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(RegistryConfigTest, WithoutTheSectionNothingIsReadAndNothingSaid) {
  WriteIni("[Lingua]\r\nenglish\r\n[IgnoraChiavi]\r\nSoftware\r\n");
  // [Registro] is optional, so its absence gives no report, unlike a section missing for
  // ReadSection. [IgnoraChiavi] is not read without it.
  common::ReadRegistrySections(sup);
  EXPECT_TRUE(sup.config.RegistryFiles.empty());
  EXPECT_TRUE(sup.config.IgnoredKeys.empty());
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(RegistryConfigTest, BadLinesAreReportedAsForTrees) {
  std::string eleven;
  for (int i = 1; i <= 11; ++i) eleven += "R" + std::to_string(i) + "=f.reg\r\n";
  const struct {
    const char* name;
    std::string lines;
    int badLine;
    const char* english;
  } cases[] = {
      {"no =", "SYSREG system.reg\r\n", 3, "no \"=\" between stem and path."},
      {"stem of a tree", "menu=system.reg\r\n", 3,
       "the stem is used already (tree, directory or INI file)."},
      {"stem of an INI name", "WIN=system.reg\r\n", 3,
       "the stem is used already (tree, directory or INI file)."},
      {"stem used twice", "A=system.reg\r\na=user.reg\r\n", 4,
       "the stem is used already (tree, directory or INI file)."},
      {"a path", "A=..\\..\\etc\\passwd\r\n", 3, "the file name is not a plain file name."},
      {"a host path", "A=/etc/passwd\r\n", 3, "the file name is not a plain file name."},
      {"a drive", "A=C:system.reg\r\n", 3, "the file name is not a plain file name."},
      {"dot dot", "A=..\r\n", 3, "the file name is not a plain file name."},
      {"empty", "A=\r\n", 3, "the file name is not a plain file name."},
      {"eleven files", eleven, 13, "more than 10 registry files."},
  };
  for (const auto& c : cases) {
    scr.ClearWindow();
    scr.MoveCursor(1, 1);
    ReadOf(c.lines);
    EXPECT_TRUE(sup.ErrorStop) << c.name;
    EXPECT_TRUE(sup.config.RegistryFiles.empty()) << c.name;
    const std::vector<std::string> shown = Shown();
    // Checked before indexing: the first line names the place in Italian, the fifth gives the
    // reason in English.
    ASSERT_EQ(shown.size(), 5u) << c.name;
    EXPECT_EQ(shown[0], "Errore nel file UNINSTAL.INI, sezione [Registro], riga " +
                            std::to_string(c.badLine) + ":")
        << c.name;
    EXPECT_EQ(shown[4], std::string("(") + c.english + ")") << c.name;
  }
}

}  // namespace
