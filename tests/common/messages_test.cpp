/*
 * Checks how a language file becomes numbered messages and answer letters, and how pressed keys
 * are matched against such letters. WriteIni names the language, WriteMes writes its .MES file,
 * and LoadMessages reads both into sup, where the tests look at messages, config and ErrorStop.
 * Both files must be in place before the load. Four lines of the file hold letters instead of
 * messages, so from message 41 on a text sits four lines further down than its number.
 */
#include "common/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_error.h"
#include "tests/common/common_fixture.h"

namespace {

using common::Program;

// A language file whose line L reads "L<L>", with the key lines at 8, 11,
// 37 and 44.
std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int l = 1; l <= count; ++l) lines.push_back("L" + std::to_string(l));
  // The index is one less than the file line. A key line is put in only when the file is long
  // enough, so a short file really lacks it.
  if (count >= 8) lines[7] = "COQ";
  if (count >= 11) lines[10] = "yn";
  if (count >= 37) lines[36] = "KR";
  if (count >= 44) lines[43] = "AQF";
  return lines;
}

// The last line gets an end as well, so a file without a final line end has to be spelled out by
// hand.
std::string Join(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string out;
  for (const auto& l : lines) out += l + end;
  return out;
}

// The ini file names english from the start, so a test that writes no english.MES meets a missing
// file.
class MessagesTest : public test::CommonTest {
 protected:
  explicit MessagesTest(Program p = Program::kEraser) : CommonTest(p) {
    WriteIni("[Lingua]\r\nenglish\r\n");
  }
  void WriteMes(const std::string& bytes) { machine.WriteFile("SVELTIX/english.MES", bytes); }
  const std::string& Msg(int n) const { return sup.messages[n]; }
};

class SnapshotMessagesTest : public MessagesTest {
 protected:
  SnapshotMessagesTest() : MessagesTest(Program::kSnapshot) {}
};

// Message number -> the file line it comes from (0: the program leaves it
// empty).
struct Placement {
  int message;
  int line;
};

TEST_F(MessagesTest, EraserReadsItsLayout) {
  WriteMes(Join(NumberedLines(85)));
  common::LoadMessages(sup);
  const Placement cases[] = {{1, 1},   {7, 7},   {8, 9},   {9, 10},  {10, 12}, {33, 35}, {34, 36},
                             {35, 38}, {40, 43}, {41, 45}, {45, 49}, {46, 50}, {54, 58}, {55, 0},
                             {62, 0},  {63, 67}, {75, 79}, {76, 0},  {81, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Msg(c.message), c.line ? "L" + std::to_string(c.line) : "")
        << "message " << c.message;
  }
  EXPECT_EQ(sup.messages.FirstUseKeys, "COQ");
  EXPECT_EQ(sup.messages.YesNoKeys, "yn");
  EXPECT_EQ(sup.messages.RemovalKeys, "KR");
  EXPECT_EQ(sup.messages.FinalKeys, "AQF");
  EXPECT_EQ(sup.config.Language, "english");
}

// The shift is the same as for the eraser, but the gaps differ: 34, 35, 40 and 45 stay empty here,
// while 55, 62, 76 and 81 are filled.
TEST_F(SnapshotMessagesTest, SnapshotReadsItsLayout) {
  WriteMes(Join(NumberedLines(85)));
  common::LoadMessages(sup);
  const Placement cases[] = {{1, 1},   {8, 9},   {33, 35}, {34, 0},  {35, 0},
                             {40, 0},  {45, 0},  {46, 50}, {54, 58}, {55, 59},
                             {62, 66}, {63, 67}, {75, 79}, {76, 80}, {81, 85}};
  for (const auto& c : cases) {
    EXPECT_EQ(Msg(c.message), c.line ? "L" + std::to_string(c.line) : "")
        << "message " << c.message;
  }
  EXPECT_EQ(sup.messages.FirstUseKeys, "COQ");
  EXPECT_EQ(sup.messages.YesNoKeys, "yn");
}

TEST_F(SnapshotMessagesTest, AFileOf79LinesLeavesTheClosingInstructionsEmpty) {
  WriteMes(Join(NumberedLines(79)));
  common::LoadMessages(sup);
  EXPECT_EQ(Msg(75), "L79");
  for (int n = 76; n <= 81; ++n) EXPECT_EQ(Msg(n), "") << n;
}

// The added messages follow the 85 lines of the layout; a file that ends
// before one of them (an older or user-made file) gives its built-in text.
TEST_F(MessagesTest, AddedMessagesFollowTheLayoutOrFallBackToTheirBuiltInTexts) {
  const int added = common::kLastMessage - common::kFirstAddedMessage + 1;
  // With 85 lines every added message falls back, with 85 + added every one comes from the file,
  // and with 88 the file reaches as far as message 84 (84 + 4 = 88). All three loads go into the
  // same sup, so a text from an earlier file must not stay behind.
  for (int lines : {85, 85 + added, 88}) {
    WriteMes(Join(NumberedLines(lines)));
    common::LoadMessages(sup);
    for (int n = common::kFirstAddedMessage; n <= common::kLastMessage; ++n) {
      const int line = n + 4;
      EXPECT_EQ(Msg(n), line <= lines ? "L" + std::to_string(line) : common::AddedMessageText(n))
          << lines << " lines, message " << n;
      EXPECT_FALSE(common::AddedMessageText(n).empty()) << n;
    }
    EXPECT_EQ(Msg(75), "L79") << lines;
  }
}

TEST_F(MessagesTest, LoadingAgainClearsWhatTheNewFileLacks) {
  WriteMes(Join(NumberedLines(85)));
  common::LoadMessages(sup);
  WriteMes(Join(NumberedLines(50)));
  common::LoadMessages(sup);
  EXPECT_FALSE(sup.ErrorStop);
  EXPECT_EQ(Msg(46), "L50");
  EXPECT_EQ(Msg(47), "");
  EXPECT_EQ(Msg(75), "");
}

// Files as a user's editor may leave them: each must load without a crash,
// giving the texts that a line-by-line reading gives.
TEST_F(MessagesTest, HandEditedFiles) {
  const std::string longLine(300, 'x');
  const struct {
    const char* name;
    std::string bytes;
    int message;
    std::string expected;
  } cases[] = {
      {"empty file", "", 1, ""},
      {"fewer lines than read", "one\r\ntwo\r\n", 2, "two"},
      {"LF line ends", Join(NumberedLines(85), "\n"), 63, "L67"},
      {"no final line end", "one\r\ntwo", 2, "two"},
      {"a NUL byte", std::string("a\0b\r\n", 5), 1, std::string("a\0b", 3)},
      {"UTF-8 text kept as bytes", "Citt\xC3\xA0\r\n", 1, "Citt\xC3\xA0"},
      {"300-character line cut to 255", longLine + "\r\nnext\r\n", 1, std::string(255, 'x')},
      {"the line after a long one", longLine + "\r\nnext\r\n", 2, "next"},
  };
  for (const auto& c : cases) {
    // Several of these files have no key lines, which sets ErrorStop, but the messages are loaded
    // all the same and only they are compared. A line over 255 characters loses its tail, and
    // reading goes on at the next line end, so the tail never turns into a message.
    WriteMes(c.bytes);
    common::LoadMessages(sup);
    EXPECT_EQ(Msg(c.message), c.expected) << c.name;
  }
}

// A key line that is missing or gives no letter would leave a question that
// no key answers: both programs refuse the file at once, naming the line.
TEST(KeyLinesTest, AMissingOrLetterlessKeyLineIsReportedInBothLanguages) {
  const struct {
    const char* name;
    int lineCount;     // the file's lines
    int edited;        // 0: none
    const char* text;  // the edited line
    int reported;      // 0: the file is taken
  } cases[] = {
      {"complete", 85, 0, "", 0},
      {"cut after the last key line", 44, 0, "", 0},  // later messages stay empty
      {"cut to 7 lines", 7, 0, "", 8},
      {"cut before the closing question's letters", 43, 0, "", 44},
      {"first-use letters empty", 85, 8, "", 8},
      {"a first-use letter short", 85, 8, "CO", 8},
      {"yes/no with one letter", 85, 11, "Y", 11},
      {"a blank for a letter", 85, 37, " R", 37},
      {"a tab for a letter", 85, 44, "A\tF", 44},
      {"longer key lines are fine", 85, 11, "YN yes no", 0},
  };
  for (Program program : {Program::kEraser, Program::kSnapshot}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (program == Program::kEraser ? " (eraser)" : " (sveltix)"));
      // Each case gets its own machine, screen and sup, so that neither ErrorStop nor an earlier
      // report can carry over.
      test::CommonSetup s(program);
      s.WriteIni("[Lingua]\r\nenglish\r\n");
      std::vector<std::string> lines = NumberedLines(c.lineCount);
      if (c.edited) lines[static_cast<std::size_t>(c.edited - 1)] = c.text;
      s.machine.WriteFile("SVELTIX/english.MES", Join(lines));
      common::LoadMessages(s.sup);
      const std::string shown = test::Dump(s.scr);
      EXPECT_EQ(s.sup.ErrorStop, c.reported != 0) << shown;
      if (c.reported == 0) {
        EXPECT_EQ(shown.find("english.MES"), std::string::npos) << shown;
        continue;
      }
      const std::string n = std::to_string(c.reported);
      // The report appears in Italian and English whatever the ini file says, as the language file
      // itself is what cannot be relied on.
      EXPECT_NE(shown.find("File della lingua C:\\SVELTIX\\english.MES, riga " + n + ":"),
                std::string::npos) << shown;
      EXPECT_NE(shown.find("Language file C:\\SVELTIX\\english.MES, line " + n + ":"),
                std::string::npos) << shown;
      EXPECT_EQ(s.sup.messages[1], "L1") << "the messages are still loaded";
    }
  }
}

// The second WriteIni replaces the fixture's choice of english. The name's case matters neither
// for finding the file nor for IsItalian.
TEST_F(MessagesTest, LanguageNameInOtherCaseFindsTheSameFile) {
  WriteIni("[Lingua]\r\nITALIAN\r\n");
  machine.WriteFile("SVELTIX/italian.MES", "Ciao\r\n");
  common::LoadMessages(sup);
  EXPECT_EQ(Msg(1), "Ciao");
  EXPECT_TRUE(common::IsItalian(sup));
}

// LoadMessages does not handle the missing file itself: it raises code 2, and the caller has to
// deal with it.
TEST_F(MessagesTest, MissingFileEndsTheProgramWithItsCode) {
  try {
    common::LoadMessages(sup);
    FAIL() << "no RunError";
  } catch (const dos::RunError& e) {
    EXPECT_EQ(e.Code(), 2);
  }
}

// The english.MES file is there, but without the section nothing names it, so Language stays empty
// and the load raises. The report on the ini file is already on the screen by then.
TEST_F(MessagesTest, MissingLinguaReportsAndThenTheFileIsNotFound) {
  WriteIni("[SaveDir]\r\nC:\\SAVE\r\n");
  WriteMes(Join(NumberedLines(85)));
  EXPECT_THROW(common::LoadMessages(sup), dos::RunError);
  EXPECT_EQ(sup.config.Language, "");
  EXPECT_EQ(test::TextRow(scr, 1), "Errore nel file UNINSTAL.INI:");
  EXPECT_EQ(test::TextRow(scr, 2), "Sezione [Lingua] non presente.");
}

// The pressed key comes first, the file's letter second. KeyIsExact raises only the pressed key to
// upper case, so 'c' becomes 'C' and cannot equal a 'c' from the file.
TEST(KeyMatchTest, EraserFoldsBothSidesSnapshotOnlyThePressedKey) {
  EXPECT_TRUE(common::KeyIs('y', 'Y'));
  EXPECT_TRUE(common::KeyIs('Y', 'y'));
  EXPECT_FALSE(common::KeyIs('n', 'Y'));
  EXPECT_TRUE(common::KeyIsExact('c', 'C'));
  EXPECT_FALSE(common::KeyIsExact('c', 'c'));  // a lower-case letter in the file never matches
  EXPECT_TRUE(common::KeyIsExact('1', '1'));
}

// The whole name is compared without case, so italiano is not taken for italian.
TEST(IsItalianTest, FollowsTheLanguageName) {
  screen::MemoryBackend backend;
  screen::Screen scr(backend);
  common::Support sup(Program::kEraser, scr);
  const struct {
    const char* language;
    bool italian;
  } cases[] = {
      {"italian", true}, {"Italian", true}, {"italiano", false}, {"english", false}, {"", false}};
  for (const auto& c : cases) {
    sup.config.Language = c.language;
    EXPECT_EQ(common::IsItalian(sup), c.italian) << c.language;
  }
}

}  // namespace
