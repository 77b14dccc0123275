/*
 * Runs the code that reads and changes sections of UNINSTAL.INI against a temporary machine and an
 * in-memory screen. The usual path is to write the file's exact bytes with WriteIni, call one
 * function on the shared sup, and compare what it left in sup.config, in sup.ErrorStop and on the
 * screen. A section that ReadSection misses or refuses comes back as a report plus the flag,
 * whereas a missing file is thrown as dos::RunError. Config and screen outlive a single call, so
 * table loops reset or preset values that an earlier row could have left behind.
 */
#include "cli/config_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/run_error.h"
#include "tests/common/common_fixture.h"

namespace {

using common::Program;

class ConfigTest : public test::CommonTest {
 protected:
  explicit ConfigTest(Program p = Program::kSnapshot) : CommonTest(p) {}
  std::vector<std::string> MissingReport(const std::string& header) {
    return {"Errore nel file UNINSTAL.INI:", "Sezione " + header + " non presente."};
  }
};

// The program changes what the reader does: with kSnapshot a SaveDir of 255 letters is taken as it
// stands, while with kEraser a directory that does not exist is asked for again.
class EraserConfigTest : public ConfigTest {
 protected:
  EraserConfigTest() : ConfigTest(Program::kEraser) {}
};

// The expected values come from /proc/self/exe, so this test needs a Linux host.
TEST(FindProgramDirectoryTest, SplitsTheProgramsOwnPath) {
  test::TempMachine machine;  // Z: stands for the host's root
  screen::MemoryBackend backend;
  screen::Screen scr(backend);
  common::Support sup(Program::kEraser, scr);
  common::FindProgramDirectory(sup);
  ASSERT_FALSE(sup.config.ProgramDir.empty());
  EXPECT_NE(sup.config.ProgramDir.back(), '\\');
  EXPECT_EQ(sup.config.ProgramFileName,
            std::filesystem::canonical("/proc/self/exe").filename().string());
  // The DOS path is mapped back to the host and compared as a file, not as text, so another
  // spelling of the same path still passes.
  std::filesystem::path host;
  ASSERT_TRUE(dos::HostPath(sup.config.ProgramDir + "\\" + sup.config.ProgramFileName, host).ok());
  EXPECT_TRUE(std::filesystem::equivalent(host, "/proc/self/exe"));
  EXPECT_EQ(common::ConfigPath(sup), sup.config.ProgramDir + "\\UNINSTAL.INI");
}

TEST_F(ConfigTest, RequireConfigFileAcceptsAHiddenFile) {
  WriteIni("[Lingua]\r\n");
  // A DOS file search leaves out hidden and system files unless they are asked for; a check built
  // on such a plain search would report this file as missing.
  machine.SetDosAttrib("SVELTIX/UNINSTAL.INI", dos::kAttrHidden | dos::kAttrSystem);
  EXPECT_TRUE(common::RequireConfigFile(sup));
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ConfigTest, RequireConfigFileShowsTheNoticeInBothLanguages) {
  sup.config.Language = "italian";  // not known yet at this point; must not matter
  EXPECT_FALSE(common::RequireConfigFile(sup));
  EXPECT_TRUE(sup.ErrorStop);
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "Il programma necessita del file UNINSTAL.INI nella sua directory",
                         "(Program needs UNINSTAL.INI file in its directory.)"}));
  EXPECT_EQ(test::ColourRuns(scr, 1, 1, 10), "04x10");
}

TEST_F(EraserConfigTest, RequireConfigFileEraserWording) {
  EXPECT_FALSE(common::RequireConfigFile(sup));
  EXPECT_EQ(test::TextRow(scr, 2), "(Program needs UNINSTAL.INI file in his directory.)");
}

// Files as a user's editor may leave them, read for [SaveDir].
TEST_F(ConfigTest, ReadSectionOnHandEditedFiles) {
  const std::string longValue(300, 'v');
  // `found` is about the header alone: a header on the last line counts as found and leaves the
  // value empty. The header must fill its line from the first byte to the last, so a blank or a
  // byte order mark beside it hides the section, while letter case does not matter. The row with a
  // NUL passes a length because a bare literal would end at the NUL.
  const struct {
    const char* name;
    std::string bytes;
    bool found;
    std::string saveDir;
  } cases[] = {
      {"plain", "[Lingua]\r\nenglish\r\n[SaveDir]\r\nC:\\SAVE\r\n", true, "C:\\SAVE"},
      {"header in other case", "[SAVEDIR]\r\nC:\\SAVE\r\n", true, "C:\\SAVE"},
      {"header with a trailing blank", "[SaveDir] \r\nC:\\SAVE\r\n", false, ""},
      {"header with a leading blank", " [SaveDir]\r\nC:\\SAVE\r\n", false, ""},
      {"header on the last line", "[Lingua]\r\nenglish\r\n[SaveDir]\r\n", true, ""},
      {"header on the last line, no line end", "[SaveDir]", true, ""},
      {"LF line ends", "[Lingua]\nenglish\n[SaveDir]\nC:\\SAVE\n", true, "C:\\SAVE"},
      {"no final line end", "[SaveDir]\r\nC:\\SAVE", true, "C:\\SAVE"},
      {"value with blanks around it", "[SaveDir]\r\n  C:\\SAVE \r\n", true, "  C:\\SAVE "},
      {"value over 255 characters", "[SaveDir]\r\n" + longValue + "\r\n", true,
       std::string(255, 'v')},
      {"a NUL byte on an earlier line", std::string("x\0y\r\n[SaveDir]\r\nD:\\S\r\n", 20), true,
       "D:\\S"},
      {"a long line before the header", std::string(400, '#') + "\r\n[SaveDir]\r\nE:\\S\r\n", true,
       "E:\\S"},
      {"UTF-8 value kept as bytes", "[SaveDir]\r\nC:\\CITT\xC3\x80\r\n", true, "C:\\CITT\xC3\x80"},
      {"UTF-8 byte order mark before the header", "\xEF\xBB\xBF[SaveDir]\r\nC:\\SAVE\r\n", false,
       ""},
      {"the first of two sections counts", "[SaveDir]\r\nC:\\ONE\r\n[SaveDir]\r\nC:\\TWO\r\n", true,
       "C:\\ONE"},
      {"empty file", "", false, ""},
  };
  for (const auto& c : cases) {
    scr.ClearWindow();
    // Emptied so that a value left by the row before cannot pass for one read in this row.
    sup.config.SaveDir.clear();
    sup.ErrorStop = true;  // the reader clears it first
    WriteIni(c.bytes);
    common::ReadSection(sup, "[SaveDir]");
    EXPECT_EQ(sup.ErrorStop, !c.found) << c.name;
    EXPECT_EQ(sup.config.SaveDir, c.saveDir) << c.name;
    if (!c.found) {
      EXPECT_EQ(Shown(), MissingReport("[SaveDir]")) << c.name;
      // Row 2 is the "Sezione ..." line; the 8 cells cover that word and the blank after it.
      EXPECT_EQ(test::ColourRuns(scr, 2, 1, 8), "04x8") << c.name;
    }
  }
}

TEST_F(ConfigTest, ReadSectionWithoutTheFileEndsTheProgram) {
  try {
    // No file was written. Unlike a missing section, this does not return with ErrorStop set but
    // throws, with 2, the DOS code for file not found.
    common::ReadSection(sup, "[SaveDir]");
    FAIL() << "no RunError";
  } catch (const dos::RunError& e) {
    EXPECT_EQ(e.Code(), 2);
  }
}

TEST_F(ConfigTest, RichiestaNomeIsAskedOnlyForChiestoExactly) {
  const struct {
    const char* value;
    bool afterRun;
  } cases[] = {{"chiesto", true},
               {"Chiesto", false},
               {"chiesto ", false},
               {"nonchiesto", false},
               {"", false}};
  for (const auto& c : cases) {
    WriteIni(std::string("[RichiestaNome]\r\n") + c.value + "\r\n");
    // Starts at the opposite of the expected value, so the test also fails if the reader sets
    // AfterRun only for "chiesto" and leaves it alone otherwise.
    sup.config.AfterRun = !c.afterRun;
    common::ReadSection(sup, "[RichiestaNome]");
    EXPECT_EQ(sup.config.AfterRun, c.afterRun) << "'" << c.value << "'";
  }
}

TEST_F(ConfigTest, NomiFileReadsNamesAndDirectories) {
  WriteIni(
      "[NomiFile]\r\nINI files: 2\r\nDirectories:    2\r\nWIN\r\nSYSTEM\r\n"
      "C:\\WINDOWS\r\nWINDIR\r\nC:\\WINDOWS\\SYSTEM\r\nWINSYS\r\n[SaveDir]\r\nC:\\SAVE\r\n");
  common::ReadSection(sup, "[NomiFile]");
  const common::Config& cfg = sup.config;
  EXPECT_FALSE(sup.ErrorStop);
  ASSERT_EQ(cfg.IniCount, 2);
  ASSERT_EQ(cfg.DirCount, 2);
  EXPECT_EQ(cfg.IniNames[0], "WIN");
  EXPECT_EQ(cfg.IniNames[1], "SYSTEM");
  EXPECT_EQ(cfg.WatchedDirs[0].path, "C:\\WINDOWS");
  EXPECT_EQ(cfg.WatchedDirs[0].stem, "WINDIR");
  EXPECT_EQ(cfg.WatchedDirs[1].path, "C:\\WINDOWS\\SYSTEM");
  EXPECT_EQ(cfg.WatchedDirs[1].stem, "WINSYS");
}

// The label text is not checked; 11 characters are skipped on the first line and 16 on the second,
// and the rest must be a number. Blanks before it are fine, but a blank after it or a word gives
// 0. "INI files:1" is exactly 11 characters, so the skip takes the 1 as well and the empty rest
// counts as 0; "Directories:   0" is 16 and ends the same way.
TEST_F(ConfigTest, NomiFileCounts) {
  const struct {
    const char* name;
    std::string lineA;
    std::string lineB;
    std::int16_t iniCount;
    std::int16_t dirCount;
  } cases[] = {
      {"blanks before the number", "INI files:     1", "Directories:        0", 1, 0},
      {"blank after the number", "INI files: 1 ", "Directories:    0", 0, 0},
      {"no number", "INI files: none", "Directories:    x", 0, 0},
      {"LF is skipped like any character", "INI files:1", "Directories:   0", 0, 0},
      {"a plus sign", "INI files: +1", "Directories:    0", 1, 0},
  };
  for (const auto& c : cases) {
    WriteIni("[NomiFile]\r\n" + c.lineA + "\r\n" + c.lineB + "\r\nWIN\r\n");
    common::ReadSection(sup, "[NomiFile]");
    EXPECT_EQ(sup.config.IniCount, c.iniCount) << c.name;
    EXPECT_EQ(sup.config.DirCount, c.dirCount) << c.name;
  }
}

TEST_F(ConfigTest, ShortLabelLineRunsIntoTheNextLine) {
  // "INI: 1" is 6 characters; with CR LF the skip of 11 eats 3 characters
  // of line B, whose rest " 7" becomes IniCount; the skip of 16 then runs
  // over line "WIN" into the following one, whose rest " 2" is DirCount.
  WriteIni("[NomiFile]\r\nINI: 1\r\nDir 7\r\nWIN\r\nDirectories 2\r\n"
           "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nC:\\X\r\nX\r\nC:\\Y\r\nY\r\n");
  common::ReadSection(sup, "[NomiFile]");
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_EQ(sup.config.IniCount, 7);
  EXPECT_EQ(sup.config.DirCount, 2);
  // The skip of 16 is "WIN" with CR LF (5) plus "Directories" (11). After it A to G are the seven
  // names and the last four lines the two pairs, so Y in the second stem shows that nothing
  // slipped by a line.
  EXPECT_EQ(sup.config.WatchedDirs[1].stem, "Y");
}

// Counts and names that would watch nothing, the drive root under an empty
// stem, or write outside the save directory: the section is refused and the
// report names the file's line (the header is line 2 here).
TEST_F(ConfigTest, BadNomiFileSectionsAreRefusedNamingTheLine) {
  const std::vector<std::string> good = {"INI files: 1", "Directories:    1", "WIN", "C:\\APP",
                                         "APP"};
  const struct {
    const char* name;
    std::size_t at;  // the line of `good` replaced (1-based), 0 for none
    std::string text;
    std::size_t keep;  // lines of the section kept (0: all)
    int reported;      // the file line named, 0 when the section is taken
    const char* english;
  } cases[] = {
      {"a good section", 0, "", 0, 0, ""},
      {"one INI name too many", 1, "INI files: 2", 0, 6, "may not hold"},  // the path
      {"a directory count of 99999", 2, "Directories:    99999", 0, 4, "must be 0 to 10"},
      {"a directory count of -5", 2, "Directories:    -5", 0, 4, "must be 0 to 10"},
      {"an INI count of 11", 1, "INI files: 11", 0, 3, "must be 0 to 10"},
      {"a count of 32767", 2, "Directories:    32767", 0, 4, "must be 0 to 10"},
      {"cut before the stem", 0, "", 4, 4, "the file ends before the directories"},
      {"cut before the INI name", 0, "", 2, 3, "the file ends before the INI file names"},
      {"an empty INI name", 3, "", 0, 5, "an INI file name is empty"},
      {"a blank stem", 5, "   ", 0, 7, "stem is empty"},
      {"an INI name reaching out", 3, "..\\..\\etc\\hostname", 0, 5, "may not hold"},
      {"a drive in the INI name", 3, "D:WIN", 0, 5, "may not hold"},
      {"a slash in the stem", 5, "A/B", 0, 7, "may not hold"},
      {"an extension in the stem", 5, "APP.X", 0, 7, "may not hold"},
      {"a wildcard in the INI name", 3, "W*", 0, 5, "may not hold"},
      {"a question mark in the stem", 5, "AP?", 0, 7, "may not hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = good;
    if (c.at) lines[c.at - 1] = c.text;
    if (c.keep) lines.resize(c.keep);
    std::string ini = "; watched\r\n[NomiFile]\r\n";
    for (const auto& l : lines) ini += l + "\r\n";
    WriteIni(ini);
    scr.ClearWindow();
    scr.MoveCursor(1, 1);
    // A leftover count that a refusal must wipe: the check for 0 below would prove nothing if it
    // started at 0.
    sup.config.IniCount = 5;
    common::ReadSection(sup, "[NomiFile]");
    const std::string shown = test::Dump(scr);
    EXPECT_EQ(sup.ErrorStop, c.reported != 0) << shown;
    if (c.reported == 0) {
      EXPECT_EQ(sup.config.IniCount, 1);
      EXPECT_EQ(sup.config.DirCount, 1);
      continue;
    }
    const std::string n = std::to_string(c.reported);
    EXPECT_NE(shown.find("Errore nel file UNINSTAL.INI, sezione [NomiFile], riga " + n + ":"),
              std::string::npos) << shown;
    EXPECT_NE(shown.find("(Error in UNINSTAL.INI, section [NomiFile], line " + n + ":)"),
              std::string::npos) << shown;
    EXPECT_NE(shown.find(c.english), std::string::npos) << shown;
    EXPECT_EQ(sup.config.IniCount, 0) << "nothing of a refused section is kept";
    EXPECT_EQ(sup.config.DirCount, 0);
  }
}

// The word "nessuna" selects C:\WINDOWS and says so on the screen. Another value is cut at the
// first blank that follows its text, so " D:\W X" keeps its leading blank and loses " X". An empty
// value stays empty and does not fall back to the default.
TEST_F(ConfigTest, ReadWindowsDir) {
  const struct {
    const char* name;
    std::string ini;
    std::string windowsDir;
    bool defaultLine;
  } cases[] = {
      {"nessuna", "[WinDir]\r\nnessuna\r\n", "C:\\WINDOWS", true},
      {"path and words", "[WinDir]\r\nD:\\WIN31 the old one\r\n", "D:\\WIN31", false},
      {"leading blank kept, cut at the next", "[WinDir]\r\n D:\\W X\r\n", " D:\\W", false},
      {"empty value", "[WinDir]\r\n\r\n", "", false},
  };
  for (const auto& c : cases) {
    scr.ClearWindow();
    WriteIni(c.ini);
    common::ReadWindowsDir(sup);
    EXPECT_EQ(sup.config.WindowsDir, c.windowsDir) << c.name;
    EXPECT_EQ(test::TextRow(scr, 1), c.defaultLine ? "Default directory: C:\\WINDOWS" : "")
        << c.name;
  }
}

TEST_F(ConfigTest, ReadWindowsDirWithoutTheSectionGoesOn) {
  WriteIni("[SaveDir]\r\nC:\\SAVE\r\n");
  common::ReadWindowsDir(sup);
  // The missing section is reported as ReadSection does it, but here the flag ends up clear and
  // the default is used, so the program can go on.
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_EQ(sup.config.WindowsDir, "C:\\WINDOWS");
  std::vector<std::string> expected = MissingReport("[WinDir]");
  expected.push_back("Default directory: C:\\WINDOWS");
  EXPECT_EQ(Shown(), expected);
}

TEST_F(EraserConfigTest, SaveDirThatDoesNotExistIsAskedForAgain) {
  sup.messages[26] = "does not exist.";
  sup.messages[8] = "Save directory?";
  machine.MakeDir("SAVE");
  WriteIni("[SaveDir]\r\nC:\\NOWHERE\r\n");
  // The answers are queued before the call, each ended by CR. The first names a directory that
  // does not exist and brings the question back; the last must name an existing one, or the loop
  // would ask again with no keys left. It matches SAVE in spite of its lower case and is kept as
  // typed.
  backend.PushText("C:\\ALSONOT\r");
  backend.PushText("c:\\save\r");
  common::ReadSection(sup, "[SaveDir]");
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_EQ(sup.config.SaveDir, "c:\\save");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"C:\\NOWHERE:  does not exist.", "Save directory?",
                                               "C:\\ALSONOT", "C:\\ALSONOT:  does not exist.",
                                               "Save directory?", "c:\\save"}));
  EXPECT_EQ(test::ColourRuns(scr, 1, 1, 3), "04x3");
  EXPECT_EQ(test::ColourRuns(scr, 2, 1, 3), "07x3");
  EXPECT_EQ(ReadIni(), "[SaveDir]\r\nC:\\NOWHERE\r\n");  // used for this run only
}

TEST_F(EraserConfigTest, ExistingSaveDirAsksNothing) {
  machine.MakeDir("SAVE");
  WriteIni("[SaveDir]\r\nC:\\SAVE\r\n");
  common::ReadSection(sup, "[SaveDir]");
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(backend.KeysLeft(), 0u);
}

// ---- WriteSectionValue -----------------------------------------------------

TEST_F(ConfigTest, WriterChangesOnlyTheValueLine) {
  // Lines past 80 and 255 characters, more than 30 lines, an LF-only line,
  // a NUL, a header in another case and no final line end: all kept.
  std::string before = "; " + std::string(100, 'c') + "\r\n" + std::string(300, 'd') + "\r\n";
  for (int i = 0; i < 35; ++i) before += "line" + std::to_string(i) + "\r\n";
  // The length is needed because of the NUL inside: 8 bytes up to the LF, 4 for "nul" and the NUL,
  // 6 for "byte" and CR LF, together 18.
  before += std::string("lf only\nnul\0byte\r\n", 18);
  before += "[richiestanome]\r\nnonchiesto\r\n[SaveDir]\r\nC:\\SAVE";
  WriteIni(before);
  EXPECT_TRUE(common::WriteSectionValue(sup, "[RichiestaNome]", "chiesto"));
  // Built from the original bytes with one word swapped, so a line end added at the end of the
  // file or a header respelled to match the call would fail the comparison.
  std::string expected = before;
  expected.replace(expected.find("nonchiesto"), 10, "chiesto");
  EXPECT_EQ(ReadIni(), expected);
  common::ReadSection(sup, "[RichiestaNome]");
  EXPECT_TRUE(sup.config.AfterRun);
  // No scratch file stays behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(machine.Host("SVELTIX")))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"UNINSTAL.INI"});
}

TEST_F(ConfigTest, WriterPlacesOfTheValue) {
  const std::string longPath = "C:\\" + std::string(120, 'P');
  // The writer must change the line that the reader would read, hence the first of two headers. If
  // no line follows the header, one is added with CR LF, and the header gets its own line end
  // first when it lacks one. An existing value line keeps the line end it had. A value is cut at
  // its first line break, so "C:\NEW" followed by "[Lingua]" cannot bring a second header into the
  // file.
  const struct {
    const char* name;
    std::string before;
    std::string value;
    std::string after;
  } cases[] = {
      {"the first of two headers, as the reader", "[SaveDir]\r\nC:\\A\r\n[SaveDir]\r\nC:\\B\r\n",
       "C:\\NEW", "[SaveDir]\r\nC:\\NEW\r\n[SaveDir]\r\nC:\\B\r\n"},
      {"header on the last line", "[Lingua]\r\nenglish\r\n[SaveDir]\r\n", "C:\\NEW",
       "[Lingua]\r\nenglish\r\n[SaveDir]\r\nC:\\NEW\r\n"},
      {"header ends the file without a line end", "[SaveDir]", "C:\\NEW",
       "[SaveDir]\r\nC:\\NEW\r\n"},
      {"value line keeps its LF end", "[SaveDir]\nC:\\OLD\nrest\n", "C:\\NEW",
       "[SaveDir]\nC:\\NEW\nrest\n"},
      {"value longer than 80 kept whole", "[SaveDir]\r\nC:\\OLD\r\n", longPath,
       "[SaveDir]\r\n" + longPath + "\r\n"},
      {"value cut before a line break", "[SaveDir]\r\nC:\\OLD\r\n", "C:\\NEW\r\n[Lingua]",
       "[SaveDir]\r\nC:\\NEW\r\n"},
      {"an empty value line", "[SaveDir]\r\n\r\nnext\r\n", "C:\\NEW",
       "[SaveDir]\r\nC:\\NEW\r\nnext\r\n"},
  };
  for (const auto& c : cases) {
    WriteIni(c.before);
    EXPECT_TRUE(common::WriteSectionValue(sup, "[SaveDir]", c.value)) << c.name;
    EXPECT_EQ(ReadIni(), c.after) << c.name;
  }
}

TEST_F(ConfigTest, WriterLeavesAFileWithoutTheSectionAlone) {
  const std::string before = "[Lingua]\r\nenglish\r\n";
  WriteIni(before);
  // The writer does not add a missing section: it returns false, shows the same report as the
  // reader and leaves the bytes as they were.
  EXPECT_FALSE(common::WriteSectionValue(sup, "[SaveDir]", "C:\\SAVE"));
  EXPECT_EQ(ReadIni(), before);
  EXPECT_EQ(Shown(), MissingReport("[SaveDir]"));
}

TEST_F(ConfigTest, WriterOnAReadOnlyFileEndsTheProgram) {
  const std::string before = "[SaveDir]\r\nC:\\SAVE\r\n";
  WriteIni(before);
  // permissions() replaces the mode by default, so only these three read bits remain and the owner
  // cannot write either.
  std::filesystem::permissions(machine.Host("SVELTIX/UNINSTAL.INI"),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  try {
    common::WriteSectionValue(sup, "[SaveDir]", "C:\\OTHER");
    FAIL() << "no RunError";
  } catch (const dos::RunError& e) {
    // 5 is the DOS code for access denied.
    EXPECT_EQ(e.Code(), 5);
  }
  EXPECT_EQ(ReadIni(), before);
}

// A writer that puts a new file in the old one's place would lose these attributes unless it
// carries them over.
TEST_F(ConfigTest, WriterKeepsHiddenAndSystem) {
  WriteIni("[SaveDir]\r\nC:\\SAVE\r\n");
  ASSERT_TRUE(
      dos::SetAttributes("C:\\SVELTIX\\UNINSTAL.INI", dos::kAttrHidden | dos::kAttrSystem).ok());
  EXPECT_TRUE(common::WriteSectionValue(sup, "[SaveDir]", "C:\\OTHER"));
  std::uint8_t attr = 0;
  ASSERT_TRUE(dos::GetAttributes("C:\\SVELTIX\\UNINSTAL.INI", attr).ok());
  // Masked, so that other bits, such as the archive bit, do not matter.
  EXPECT_EQ(attr & (dos::kAttrHidden | dos::kAttrSystem), dos::kAttrHidden | dos::kAttrSystem);
  EXPECT_EQ(ReadIni(), "[SaveDir]\r\nC:\\OTHER\r\n");
}

}  // namespace
