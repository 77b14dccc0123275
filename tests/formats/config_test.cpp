// UNINSTAL.INI read without a screen: each reader's refusal as a value.
#include "formats/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/records.h"
#include "tests/support/temp_machine.h"

namespace common {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in ConfigFault's own
// namespace. With it a failed comparison shows the section, line and both languages' texts instead
// of raw bytes.
void PrintTo(const ConfigFault& f, std::ostream* os) {
  *os << f.section << " line " << f.line << " \"" << f.text << "\": " << f.italian << " / "
      << f.english;
}
}  // namespace common

namespace {

using common::Config;
using common::ConfigFault;

class ConfigFileTest : public ::testing::Test {
 protected:
  // ProgramDir names the directory that WriteIni fills, so the readers under test find the file
  // there while cfg.ConfigFile is empty. C:\APP exists so that a tree line can name a real
  // directory; C:\NOPE is left out on purpose.
  ConfigFileTest() {
    machine.MakeDir("SVELTIX");
    machine.MakeDir("APP");
    cfg.ProgramDir = "C:\\SVELTIX";
  }
  // The bytes go in as given, so each test writes its own CR LF and decides whether the last line
  // has an end. The path must stay in step with cfg.ProgramDir.
  void WriteIni(const std::string& bytes) { machine.WriteFile("SVELTIX/UNINSTAL.INI", bytes); }

  test::TempMachine machine;
  Config cfg;
};

// One reader on one file: the fault it returns, or none.
using Reader = std::function<std::optional<ConfigFault>(Config&)>;

// Puts ReadSection into the Reader shape, with the header bound by the lambdas in the table below.
std::optional<ConfigFault> Section(Config& cfg, const char* header) {
  return common::ReadSection(cfg, header);
}

// ReadPutBackChoices returns a list, so this keeps its first fault to fit the one-fault table. A
// second fault would go unseen here; BothChoicesRefusedComeInTheFilesOrder checks the whole list.
std::optional<ConfigFault> FirstChoiceFault(Config& cfg) {
  const std::vector<ConfigFault> faults = common::ReadPutBackChoices(cfg);
  if (faults.empty()) return std::nullopt;
  return faults.front();
}

TEST_F(ConfigFileTest, BadFilesGiveTheirFault) {
  const Reader nomiFile = [](Config& c) { return Section(c, "[NomiFile]"); };
  const Reader trees = [](Config& c) { return common::ReadTrees(c); };
  const Reader registry = [](Config& c) { return common::ReadRegistrySections(c); };
  const struct {
    const char* name;
    std::string ini;
    Reader read;
    // nullopt means that the reader must accept the file.
    std::optional<ConfigFault> fault;
  } cases[] = {
      {"a good [NomiFile]", "[NomiFile]\r\nINI files: 0\r\nDirectories:    0\r\n", nomiFile,
       std::nullopt},
      {"no [SaveDir]", "[Lingua]\r\nenglish\r\n", [](Config& c) { return Section(c, "[SaveDir]"); },
       ConfigFault{"[SaveDir]", 0, "", "Sezione [SaveDir] non presente.", ""}},
      {"an INI count of 11", "; x\r\n[NomiFile]\r\nINI files: 11\r\nDirectories:    0\r\n",
       nomiFile,
       ConfigFault{"[NomiFile]", 3, "11", "il numero dei file INI deve essere da 0 a 10.",
                   "the number of INI files must be 0 to 10."}},
      {"a stem with a dot",
       "[NomiFile]\r\nINI files: 0\r\nDirectories:    1\r\nC:\\APP\r\nAPP.X\r\n", nomiFile,
       ConfigFault{"[NomiFile]", 5, "APP.X",
                   "il nome base dei file di una directory non pu\x95 contenere \\ / : . * ?",
                   "a directory's record file stem may not hold \\ / : . * ?"}},
      {"a tree line without =", "[Alberi]\r\n; c\r\nAPP C:\\APP\r\n", trees,
       ConfigFault{"[Alberi]", 3, "APP C:\\APP", "manca il segno \"=\" tra nome e percorso.",
                   "no \"=\" between stem and path."}},
      {"a tree that is no directory", "[Alberi]\r\nAPP=C:\\NOPE\r\n", trees,
       ConfigFault{"[Alberi]", 2, "APP=C:\\NOPE", "il percorso non \x8A una directory esistente.",
                   "the path is not an existing directory."}},
      {"a registry file in a folder", "[Registro]\r\nSYS=sub\\system.reg\r\n", registry,
       ConfigFault{"[Registro]", 2, "SYS=sub\\system.reg",
                   "il nome del file non \x8A un semplice nome di file.",
                   "the file name is not a plain file name."}},
      {"a choice that is neither", "[Ripristino]\r\n forse \r\n", FirstChoiceFault,
       ConfigFault{"[Ripristino]", 2, " forse ", "valori ammessi: \"si\" / \"no\".",
                   "allowed values: \"si\" / \"no\"."}},
      {"a choice whose value line is missing", "[RigheIni]", FirstChoiceFault,
       ConfigFault{"[RigheIni]", 2, "", "valori ammessi: \"togli\" / \"lascia\".",
                   "allowed values: \"togli\" / \"lascia\"."}},
      {"a setup choice that is neither", "[Installatore]\r\nsubito\r\n",
       [](Config& c) { return common::ReadSetupChoice(c); },
       ConfigFault{"[Installatore]", 2, "subito", "valori ammessi: \"si\" / \"no\".",
                   "allowed values: \"si\" / \"no\"."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    // The readers store what they read in cfg, so each case starts from a fresh one. That also
    // clears ProgramDir, which must be set again before the read or the file would not be found.
    cfg = Config{};
    cfg.ProgramDir = "C:\\SVELTIX";
    EXPECT_EQ(c.read(cfg), c.fault);
  }
}

// A refused section keeps nothing of what it read before the bad line.
TEST_F(ConfigFileTest, ARefusalLeavesNothingHalfRead) {
  // One file serves both readers. APP2 names the same directory as APP, which makes the tree
  // section fail on its second entry, and "both" is not an allowed value for [RigheIni] while "si"
  // is one for [Ripristino].
  WriteIni("[Alberi]\r\nAPP=C:\\APP\r\nAPP2=C:\\APP\r\n"
           "[Ripristino]\r\nsi\r\n[RigheIni]\r\nboth\r\n");
  ASSERT_TRUE(common::ReadTrees(cfg).has_value());  // the second tree overlaps the first
  // APP was good when it was read, so an empty list shows that the refusal also takes back the
  // trees accepted before the bad line.
  EXPECT_TRUE(cfg.WatchedTrees.empty());
  ASSERT_EQ(common::ReadPutBackChoices(cfg).size(), 1U);
  EXPECT_FALSE(cfg.KeepManifest);  // the good [Ripristino] is dropped with the bad [RigheIni]
}

// The list's wait for an own uninstaller: minutes, or seconds with "s";
// a refused value keeps the default.
TEST_F(ConfigFileTest, TheUninstallersWaitIsMinutesOrSeconds) {
  // Taken from Config rather than written as a number, so the cases still hold if the default
  // changes.
  const int half = Config::kDefaultUninstallerWaitSeconds;
  // Plain digits are minutes: 5 gives 300 seconds. With "s" they are seconds: 90s gives 90. Blanks
  // around the value are allowed, but not a word after it. The range ends are tried from both
  // sides: 99999 passes and becomes 5999940 seconds, while 0 and 100000 are refused. A file
  // without the section is no fault and gives the default.
  const struct {
    const char* ini;
    int seconds;
    bool refused;
  } cases[] = {
      {"", half, false},
      {"[AttesaDisinstallatore]\r\n 5 \r\n", 300, false},
      {"[AttesaDisinstallatore]\r\n90s\r\n", 90, false},
      {"[AttesaDisinstallatore]\r\n99999\r\n", 99999 * 60, false},
      {"[AttesaDisinstallatore]\r\n0\r\n", half, true},
      {"[AttesaDisinstallatore]\r\n100000\r\n", half, true},
      {"[AttesaDisinstallatore]\r\ns\r\n", half, true},
      {"[AttesaDisinstallatore]\r\n5 min\r\n", half, true},
      {"[AttesaDisinstallatore]\r\n-5\r\n", half, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    cfg = Config{};
    cfg.ProgramDir = "C:\\SVELTIX";
    // A value that is neither the default nor any expected result. Where the default is expected,
    // the reader must therefore have written it itself; leaving the field untouched would fail the
    // check below.
    cfg.UninstallerWaitSeconds = 1;
    const std::optional<ConfigFault> fault = common::ReadUninstallerWait(cfg);
    EXPECT_EQ(fault.has_value(), c.refused);
    if (fault) {
      EXPECT_EQ(fault->line, 2);
    }
    EXPECT_EQ(cfg.UninstallerWaitSeconds, c.seconds);
  }
}

// The faults come back with [Ripristino] first and [RigheIni] second, whatever their places in the
// text. Here [RigheIni] stands higher, so the line numbers run 4, then 2.
TEST_F(ConfigFileTest, BothChoicesRefusedComeInTheFilesOrder) {
  WriteIni("[RigheIni]\r\nboth\r\n[Ripristino]\r\nmaybe\r\n");
  const std::vector<ConfigFault> faults = common::ReadPutBackChoices(cfg);
  ASSERT_EQ(faults.size(), 2U);
  EXPECT_EQ(faults[0].section, "[Ripristino]");
  EXPECT_EQ(faults[0].line, 4);
  EXPECT_EQ(faults[1].section, "[RigheIni]");
  EXPECT_EQ(faults[1].line, 2);
}

TEST_F(ConfigFileTest, AMissingFileNamesTheSettingsFileWhenOneIsGiven) {
  // Nothing has been written yet and cfg.ConfigFile is empty, so the file looked for is
  // UNINSTAL.INI in ProgramDir. The notice then has just the two general lines, without a section
  // or a line number.
  const std::optional<ConfigFault> own =
      common::RequireConfigFile(cfg, common::Program::kEraser);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(common::NoticeLines(*own),
            (std::vector<std::string>{
                "Il programma necessita del file UNINSTAL.INI nella sua directory",
                "(Program needs UNINSTAL.INI file in his directory.)"}));
  // A path in ConfigFile takes the place of UNINSTAL.INI, and the message then names that path.
  cfg.ConfigFile = "C:\\ELSE.INI";
  const std::optional<ConfigFault> given =
      common::RequireConfigFile(cfg, common::Program::kSnapshot);
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->italian, "Il file delle impostazioni C:\\ELSE.INI non c'\x8A.");
  // A lone header is enough to pass, so RequireConfigFile does not refuse a file for the sections
  // it lacks; the section readers report those. ConfigFile is cleared so that the lookup goes back
  // to ProgramDir.
  WriteIni("[Lingua]\r\n");
  cfg.ConfigFile.clear();
  EXPECT_EQ(common::RequireConfigFile(cfg, common::Program::kSnapshot), std::nullopt);
}

// NoticeLines works on the fault alone, so no temporary machine is needed. Italian comes first and
// English follows in parentheses. The offending line stands once between heading and reason. A
// fault from MissingSection has no line to show and no English, so it shrinks to two lines.
TEST(ConfigNoticeTest, EachKindOfFaultHasItsLines) {
  const struct {
    const char* name;
    ConfigFault fault;
    std::vector<std::string> lines;
  } cases[] = {
      {"a bad line",
       {"[Alberi]", 7, "X=Y", "perch\x8A.", "why."},
       {"Errore nel file UNINSTAL.INI, sezione [Alberi], riga 7:",
        "(Error in UNINSTAL.INI, section [Alberi], line 7:)", "X=Y", "perch\x8A.", "(why.)"}},
      {"a missing section",
       common::MissingSection("[WinDir]"),
       {"Errore nel file UNINSTAL.INI:", "Sezione [WinDir] non presente."}},
      {"a line past 255 characters is cut",
       {"[Alberi]", 2, std::string(300, 'x'), "a", "b"},
       {"Errore nel file UNINSTAL.INI, sezione [Alberi], riga 2:",
        "(Error in UNINSTAL.INI, section [Alberi], line 2:)", std::string(255, 'x'), "a", "(b)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(common::NoticeLines(c.fault), c.lines) << c.name;
}

}  // namespace

namespace {

// A tree whose root is a link to a home folder on another drive: reached
// where the link leads at this reading, and overlapping what its target
// overlaps.
TEST_F(ConfigFileTest, ALinkedTreeIsWatchedWhereItsLinkLeadsNow) {
  namespace fs = std::filesystem;
  // The host path of Z:'s root. Whatever is created below it appears on Z:, so home / "Desktop" is
  // Z:\Desktop.
  const fs::path home = machine.MapDrive('Z');
  fs::create_directories(home / "Desktop");
  fs::create_directories(home / "Documents");
  machine.MakeDir("users/ann");
  fs::create_directory_symlink(home / "Desktop", machine.Host("users/ann/Desktop"));
  // By name DESKTOP lies inside DRIVEC, which would be an overlap. It is accepted because trees
  // are compared by the place their link leads to, here Z:\Desktop, which is not on C:.
  WriteIni("[Alberi]\r\nDRIVEC=C:\\\r\nDESKTOP=C:\\users\\ann\\Desktop\r\n");
  ASSERT_EQ(common::ReadTrees(cfg), std::nullopt);
  ASSERT_EQ(cfg.WatchedTrees.size(), 2U);
  // An empty linkTarget marks a tree whose root is not a link.
  EXPECT_EQ(cfg.WatchedTrees[0].linkTarget, "");
  EXPECT_EQ(cfg.WatchedTrees[1].linkTarget, "Z:\\Desktop");
  EXPECT_EQ(common::TreePlace(cfg.WatchedTrees[1]), "Z:\\Desktop");

  // Relinked since: the next reading follows the link anew.
  fs::remove(machine.Host("users/ann/Desktop"));
  fs::create_directory_symlink(home / "Documents", machine.Host("users/ann/Desktop"));
  ASSERT_EQ(common::ReadTrees(cfg), std::nullopt);
  EXPECT_EQ(cfg.WatchedTrees[1].linkTarget, "Z:\\Documents");

  // Two links to one folder would record it twice.
  fs::create_directory_symlink(home / "Documents", machine.Host("users/ann/Documents"));
  WriteIni("[Alberi]\r\nDESKTOP=C:\\users\\ann\\Desktop\r\nDOCS=C:\\users\\ann\\Documents\r\n");
  const auto fault = common::ReadTrees(cfg);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->line, 3);
}

}  // namespace

namespace {

// A shallow tree may hold other trees, which are never part of it; it may
// be neither one of them nor inside one.
TEST_F(ConfigFileTest, AShallowTreeMayHoldOtherTreesButNotLieInOne) {
  namespace fs = std::filesystem;
  const fs::path home = machine.MapDrive('Z');
  fs::create_directories(home / "Desktop");
  machine.MakeDir("users/ann");
  fs::create_directory_symlink(home, machine.Host("users/ann/Music"));
  const std::string desktop = "DESKTOP=Z:\\Desktop\r\n";
  // Music leads to Z:\, which holds the DESKTOP tree. The same pair with an ordinary outer tree
  // would overlap; in [AlberiBassi] the outer one is allowed.
  WriteIni("[Alberi]\r\n" + desktop + "\r\n[AlberiBassi]\r\nMUSIC=C:\\users\\ann\\Music\r\n");
  ASSERT_EQ(common::ReadTrees(cfg), std::nullopt);
  ASSERT_EQ(cfg.WatchedTrees.size(), 2U);
  EXPECT_FALSE(cfg.WatchedTrees[0].shallow);
  EXPECT_TRUE(cfg.WatchedTrees[1].shallow);
  EXPECT_EQ(cfg.WatchedTrees[1].linkTarget, "Z:\\");
  // Since the shallow tree does not own what the other trees hold, their places join its
  // exclusions. The ordinary tree gets no more than the general list from NeverInTrees.
  const std::vector<std::string> excluded = common::TreeExclusions(cfg, cfg.WatchedTrees[1]);
  EXPECT_NE(std::find(excluded.begin(), excluded.end(), "Z:\\Desktop"), excluded.end());
  EXPECT_EQ(common::TreeExclusions(cfg, cfg.WatchedTrees[0]), common::NeverInTrees(cfg));

  struct Case {
    const char* ini;
    int line;
  } refused[] = {
      {"[Alberi]\r\nALL=Z:\\\r\n\r\n[AlberiBassi]\r\nMUSIC=C:\\users\\ann\\Music\r\n", 5},
      {"[Alberi]\r\nUSERS=C:\\users\r\n\r\n[AlberiBassi]\r\nDESK=C:\\users\\ann\r\n", 5},
      {"[AlberiBassi]\r\nMUSIC=C:\\users\\ann\\Music\r\nHOME=Z:\\\r\n", 3},
  };
  for (const Case& c : refused) {
    WriteIni(c.ini);
    const auto fault = common::ReadTrees(cfg);
    ASSERT_TRUE(fault.has_value()) << c.ini;
    EXPECT_EQ(fault->line, c.line) << c.ini;
    // cfg still held the two trees of the good reading above when the loop began, so a refusal
    // must also drop the result of an earlier reading.
    EXPECT_TRUE(cfg.WatchedTrees.empty()) << c.ini;
  }
}

}  // namespace
