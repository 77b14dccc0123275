// The shipped data files, read through the programs' own loaders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/config_screen.h"
#include "common/failure.h"
#include "common/messages.h"
#include "tests/common/common_fixture.h"

namespace {

using common::Program;

// data/ of the source tree, found from this file's own place.
std::filesystem::path DataDir() {
  // Three steps up: from the file to tests/common, to tests, to the root of the tree. If the
  // compiler was given a relative path, __FILE__ is relative too and the tests must be started
  // from that same directory.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
}

std::string ReadData(const std::string& name) {
  // Binary mode keeps CR LF as it stands. A file that cannot be opened gives an empty string and
  // no failure, so callers depend on their checks of size or content to notice it.
  std::ifstream in(DataDir() / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a CR LF file; a bare LF or CR, or a missing final line end,
// fails the test.
std::vector<std::string> CrLfLines(const std::string& name) {
  const std::string bytes = ReadData(name);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // pos stands at the start of a line. For "a\r\n\r\nb\r\n" it goes 0, 3, 5, 8 and gives "a", ""
  // and "b"; empty lines are kept, because a line's place in the file is its number.
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << name << ": no CR LF after the last line";
      break;
    }
    const std::string line = bytes.substr(pos, end - pos);
    // The search above stops at the first CR LF pair, so a CR or LF still inside line is a lone
    // one, as in "x\r\r\n". The failure does not end the scan and the line is kept, which leaves
    // the later numbers right.
    if (line.find_first_of("\r\n") != std::string::npos)
      ADD_FAILURE() << name << ": a bare CR or LF";
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

// UTF-8 where CP437 belongs shows as a lead byte followed by continuation
// bytes; the accented letters of our texts are single CP437 bytes.
bool LooksLikeUtf8(const std::string& bytes) {
  // Written as i + 1 < size() so that an empty string gives no turn; size() - 1 would wrap round
  // to a huge unsigned value.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    // C2 to DF lead the two-byte forms. The letter à is C3 A0 in UTF-8 and is caught; in CP437 it
    // is the single byte 85, below the range of lead bytes.
    if (lead >= 0xC2 && lead <= 0xDF && next >= 0x80 && next <= 0xBF) return true;
  }
  return false;
}

// The messages each program shows.
const std::vector<int> kEraserShows = {8,  26, 28, 29, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43,
                                       44, 45, 46, 47, 48, 49, 50, 54, 63, 66, 67, 68, 75};
const std::vector<int> kSnapshotShows = {3,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15,
                                         16, 17, 18, 19, 24, 25, 31, 32, 33, 46, 52,
                                         53, 54, 64, 66, 76, 77, 78, 79, 80, 81};

class DataFilesTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Language() const { return GetParam(); }

  // A machine whose program directory holds the shipped files and a
  // UNINSTAL.INI naming this language.
  struct Machine : test::CommonSetup {
    explicit Machine(Program p, const std::string& language) : CommonSetup(p) {
      // The shipped files are copied, so the loaders work on the temporary machine and not on
      // data/. On a host that minds letter case the extensions must be spelled as in data/: .MES
      // in capitals, the others small.
      for (const char* ext : {".MES", ".err", ".hel"}) {
        machine.WriteFile("SVELTIX/" + language + ext, ReadData(language + ext));
      }
      WriteIni("[Lingua]\r\n" + language + "\r\n");
    }
  };
};

TEST_P(DataFilesTest, MessageFileHasTheLayout) {
  const std::string name = Language() + ".MES";
  // The 85 lines of the layout, then one line per added message.
  const std::vector<std::string> lines = CrLfLines(name);
  // ASSERT, because lines is indexed below by message number; with a shorter file those reads
  // would go past its end.
  ASSERT_EQ(lines.size(), 85u + common::kLastMessage - common::kFirstAddedMessage + 1) << name;
  EXPECT_FALSE(LooksLikeUtf8(ReadData(name))) << name;

  Machine eraser(Program::kEraser, Language());
  common::LoadMessages(eraser.sup);
  for (int n : kEraserShows)
    EXPECT_FALSE(eraser.sup.messages[n].empty()) << name << " eraser message " << n;
  for (int n = common::kFirstAddedMessage; n <= common::kLastMessage; ++n) {
    // The four key lines stand ahead of these messages and take no number, so message n is line n
    // + 4, which is index n + 3.
    EXPECT_EQ(eraser.sup.messages[n], lines[static_cast<std::size_t>(n + 3)]) << name << " " << n;
    EXPECT_LE(eraser.sup.messages[n].size(), 76u) << name << " message " << n << " fits a line";
  }
  // The named key lines hold their letters and nothing else.
  for (const auto& [line, letters] :
       {std::pair{common::KeyLine::kFirstUse, 3u}, std::pair{common::KeyLine::kYesNo, 2u},
        std::pair{common::KeyLine::kRemoval, 2u}, std::pair{common::KeyLine::kFinal, 3u}})
    EXPECT_EQ(lines[static_cast<std::size_t>(line) - 1].size(), letters)
        << name << " key line " << static_cast<int>(line);
  const common::Messages& em = eraser.sup.messages;
  const struct {
    const char* what;
    std::string letters;
  } keys[] = {
      {"YesNoKeys", em.YesNoKeys}, {"RemovalKeys", em.RemovalKeys}, {"FinalKeys", em.FinalKeys}};
  // Letters are compared in upper case, so s and S would count as the same key and leave the set
  // one short. They must also lie above the blank; the cast keeps CP437 letters over 127 from
  // turning negative.
  for (const auto& k : keys) {
    std::set<char> distinct;
    for (char c : k.letters) {
      EXPECT_GT(static_cast<unsigned char>(c), ' ') << name << " " << k.what;
      distinct.insert(common::UpCase(c));
    }
    EXPECT_EQ(distinct.size(), k.letters.size()) << name << " " << k.what << " letters must differ";
  }

  Machine snapshot(Program::kSnapshot, Language());
  common::LoadMessages(snapshot.sup);
  for (int n : kSnapshotShows)
    EXPECT_FALSE(snapshot.sup.messages[n].empty()) << name << " snapshot message " << n;
  // The snapshot program upper-cases only the pressed key.
  std::set<char> distinct;
  for (char c : snapshot.sup.messages.FirstUseKeys) {
    // KeyIsExact raises the pressed key but not the stored letter, so a lower-case letter compared
    // with itself fails.
    EXPECT_TRUE(common::KeyIsExact(c, c)) << name << " FirstUseKeys must not be lower case";
    distinct.insert(c);
  }
  EXPECT_EQ(distinct.size(), 3u) << name;
}

TEST_P(DataFilesTest, ErrorTextsCoverEveryCode) {
  const std::string name = Language() + ".err";
  const std::vector<std::string> lines = CrLfLines(name);
  ASSERT_EQ(lines.size(), 254u) << name;
  EXPECT_FALSE(LooksLikeUtf8(ReadData(name))) << name;

  Machine m(Program::kEraser, Language());
  m.sup.config.Language = Language();
  // This text opens the report. A code without a text leaves no more than "# ", two characters, so
  // a longer row below means that words follow.
  m.sup.messages[66] = "#";
  std::vector<int> codes;
  for (int c = 1; c <= 39; ++c) codes.push_back(c);
  for (int c : {80, 82, 83, 87, 101, 102, 103, 104, 105, 106, 200, 201, 202, 203, 204, 205, 207,
                215, 254}) {
    codes.push_back(c);
  }
  for (int c = 150; c <= 162; ++c) codes.push_back(c);
  for (int code : codes) {
    m.scr.ClearWindow();
    common::ErrorReport(m.sup, code);
    const std::string shown = test::TextRow(m.scr, 1);
    EXPECT_GT(shown.size(), 2u) << name << " code " << code << " has no text";
  }
  // The texts that matter most are plain words.
  m.scr.ClearWindow();
  common::ErrorReport(m.sup, 2);
  EXPECT_EQ(test::TextRow(m.scr, 1),
            Language() == "italian" ? "# File non trovato" : "# File not found");
}

TEST_P(DataFilesTest, HelpFitsTheFrame) {
  const std::string name = Language() + ".hel";
  const std::vector<std::string> lines = CrLfLines(name);
  // A missing file reads as no lines at all and fails at this lower bound.
  EXPECT_GE(lines.size(), 5u);
  EXPECT_LE(lines.size(), 15u) << name << ": the help is shown without a pause";
  for (const auto& l : lines) EXPECT_LE(l.size(), 76u) << name << ": " << l;
  EXPECT_FALSE(LooksLikeUtf8(ReadData(name))) << name;
  // Every section of the settings and the command line's road are named.
  const std::string text = ReadData(name);
  for (const char* word : {"[SaveDir]", "[Lingua]", "[WinDir]", "[NomiFile]", "[RichiestaNome]",
                           "[Alberi]", "[Registro]", "[IgnoraChiavi]", "[RigheIni]", "[Ripristino]",
                           "--before", "--after", "--put-back", "Purgr17 /R"})
    EXPECT_NE(text.find(word), std::string::npos) << name << ": " << word;
}

// Each name is both the language written to UNINSTAL.INI and the stem of the data files, so a new
// language needs its .MES, .err and .hel files before it is added here.
INSTANTIATE_TEST_SUITE_P(Languages, DataFilesTest, ::testing::Values("english", "italian"));

// The message names against the loader: a language file whose every line
// tells its own number shows which line fills each named message.
TEST(MessageNamesTest, EachNameReadsItsLine) {
  using common::KeyLine;
  using common::Msg;
  const int fileLines = 85 + common::kLastMessage - common::kFirstAddedMessage + 1;
  const std::set<int> keyLines = {
      static_cast<int>(KeyLine::kFirstUse), static_cast<int>(KeyLine::kYesNo),
      static_cast<int>(KeyLine::kRemoval), static_cast<int>(KeyLine::kFinal)};
  EXPECT_EQ(keyLines, (std::set<int>{8, 11, 37, 44}));
  std::string mes;
  for (int n = 1; n <= fileLines; ++n)
    mes += (keyLines.count(n) != 0 ? std::string("ABC") : "line " + std::to_string(n)) + "\r\n";

  const auto load = [&mes](Program program) {
    test::CommonSetup m(program);
    m.machine.WriteFile("SVELTIX/english.MES", mes);
    m.WriteIni("[Lingua]\r\nenglish\r\n");
    common::LoadMessages(m.sup);
    EXPECT_FALSE(m.sup.ErrorStop) << test::Dump(m.scr);
    // A copy is returned, since m and its support state end with the lambda.
    return m.sup.messages;
  };
  const common::Messages eraser = load(Program::kEraser);
  const common::Messages snapshot = load(Program::kSnapshot);
  for (int n = 1; n <= common::kLastMessage; ++n) {
    const int line = common::MessageLine(static_cast<Msg>(n));
    EXPECT_GE(line, 1) << "message " << n;
    EXPECT_LE(line, fileLines) << "message " << n;
    EXPECT_EQ(keyLines.count(line), 0u) << "message " << n << " on a key line";
    const std::string want = "line " + std::to_string(line);
    const std::string& e = eraser[n];
    const std::string& s = snapshot[n];
    EXPECT_TRUE(e == want || s == want) << "message " << n << ": no program reads line " << line;
    EXPECT_TRUE(e.empty() || e == want) << "message " << n << ": eraser has " << e;
    EXPECT_TRUE(s.empty() || s == want) << "message " << n << ": snapshot has " << s;
  }
  // The snapshot program's title lines take slots it reads nothing into.
  for (Msg m : {Msg::kSnapshotTitle, Msg::kSnapshotAuthor, Msg::kSnapshotVersion})
    EXPECT_TRUE(snapshot[m].empty()) << static_cast<int>(m);

  // The names say what the English texts say, one from each run of lines.
  const std::vector<std::string> english = CrLfLines("english.MES");
  ASSERT_EQ(english.size(), static_cast<std::size_t>(fileLines));
  const struct {
    Msg name;
    const char* words;
  } named[] = {
      {Msg::kSaveDirEmpty, "no installation records"},
      {Msg::kAskSaveDir, "path of the save directory"},
      {Msg::kAskApplicationName, "Name of the application"},
      {Msg::kStoppedPressKey, "has stopped"},
      {Msg::kKeyOrEscape, "Esc to quit"},
      {Msg::kKeepOrRemove, "K = keep"},
      {Msg::kRecordsHeading, "Records of the installation"},
      {Msg::kFinalChoices, "A = another"},
      {Msg::kPressKey, "Press a key to go on."},
      {Msg::kCopyingIniFiles, "Copying the INI files"},
      {Msg::kDisketteFull, "diskette is full"},
      {Msg::kKeepSaveDirFiles, "Do not delete"},
      {Msg::kPutBackMenu, "can be put back"},
      {Msg::kManifestUnusable, "manifest cannot be used"},
  };
  for (const auto& row : named) {
    // MessageLine counts from 1 and the vector from 0. The size was checked above, so the index
    // stays inside.
    const std::string& text = english[static_cast<std::size_t>(common::MessageLine(row.name) - 1)];
    EXPECT_NE(text.find(row.words), std::string::npos)
        << "message " << static_cast<int>(row.name) << " is \"" << text << "\"";
  }
}

TEST(SampleIniTest, ReadsAsAWindows3Machine) {
  const std::vector<std::string> lines = CrLfLines("UNINSTAL.INI");
  // Older writers kept 30 lines of 80 characters: the sample stays inside.
  EXPECT_LE(lines.size(), 30u);
  for (const auto& l : lines) EXPECT_LE(l.size(), 80u) << l;

  test::CommonSetup m(Program::kSnapshot);
  m.WriteIni(ReadData("UNINSTAL.INI"));
  m.machine.WriteFile("SVELTIX/english.MES", ReadData("english.MES"));
  // LoadMessages comes first: it takes the language from the INI file and needs that language's
  // .MES file in the program directory, which is why both were written above.
  common::LoadMessages(m.sup);
  EXPECT_EQ(m.sup.config.Language, "english");
  common::ReadWindowsDir(m.sup);
  EXPECT_EQ(m.sup.config.WindowsDir, "C:\\WINDOWS");
  for (const char* header : {"[SaveDir]", "[RichiestaNome]", "[NomiFile]"}) {
    common::ReadSection(m.sup, header);
    // ErrorStop is not cleared between the sections, so a bad section also fails the ones after
    // it; the first header named is the one to look at.
    EXPECT_FALSE(m.sup.ErrorStop) << header;
  }
  const common::Config& cfg = m.sup.config;
  EXPECT_FALSE(cfg.SaveDir.empty());
  EXPECT_FALSE(cfg.AfterRun);
  ASSERT_EQ(cfg.IniCount, 2);
  EXPECT_EQ(cfg.IniNames[0], "WIN");
  EXPECT_EQ(cfg.IniNames[1], "SYSTEM");
  ASSERT_EQ(cfg.DirCount, 2);
  EXPECT_EQ(cfg.WatchedDirs[0].path, "C:\\WINDOWS");
  EXPECT_EQ(cfg.WatchedDirs[1].path, "C:\\WINDOWS\\SYSTEM");
  EXPECT_NE(cfg.WatchedDirs[0].stem, cfg.WatchedDirs[1].stem);
  EXPECT_TRUE(test::TextRows(m.scr).front().empty()) << "no report expected:\n"
                                                     << test::Dump(m.scr);
}

}  // namespace
