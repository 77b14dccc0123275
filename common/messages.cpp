#include "common/messages.h"

#include <iterator>
#include <string>

#include "common/config_notice.h"
#include "common/config_values.h"
#include "platform/dos.h"
#include "platform/run_error.h"

namespace common {
namespace {

// What one line of the language file holds for a program.
enum class LineUse { kSkip, kMessage, kFirstUseKeys, kYesNoKeys, kRemovalKeys, kFinalKeys };

struct LineRole {
  LineUse use = LineUse::kSkip;
  int message = 0;  // the entry, for kMessage
};

constexpr int LineOf(KeyLine k) {
  return static_cast<int>(k);
}

LineRole RoleOf(int line, Program program) {
  const bool eraser = program == Program::kEraser;
  const bool snapshot = program == Program::kSnapshot;
  if (line <= 7) return {LineUse::kMessage, line};
  if (line == LineOf(KeyLine::kFirstUse)) return {LineUse::kFirstUseKeys, 0};
  if (line <= 10) return {LineUse::kMessage, line - 1};
  if (line == LineOf(KeyLine::kYesNo)) return {LineUse::kYesNoKeys, 0};
  if (line <= 35) return {LineUse::kMessage, line - 2};
  if (line == 36) return eraser ? LineRole{LineUse::kMessage, 34} : LineRole{};
  if (line == LineOf(KeyLine::kRemoval))
    return eraser ? LineRole{LineUse::kRemovalKeys, 0} : LineRole{};
  if (line <= 43) return eraser ? LineRole{LineUse::kMessage, line - 3} : LineRole{};
  if (line == LineOf(KeyLine::kFinal))
    return eraser ? LineRole{LineUse::kFinalKeys, 0} : LineRole{};
  if (line <= 49) return eraser ? LineRole{LineUse::kMessage, line - 4} : LineRole{};
  if (line <= 58) return {LineUse::kMessage, line - 4};
  if (line <= 66) return snapshot ? LineRole{LineUse::kMessage, line - 4} : LineRole{};
  if (line <= 79) return {LineUse::kMessage, line - 4};
  if (line <= kMessageFileLines)
    return snapshot ? LineRole{LineUse::kMessage, line - 4} : LineRole{};
  return {};
}

// The built-in texts of the added messages, message kFirstAddedMessage first.
constexpr const char* kAddedMessages[] = {
    /* 82 */ "Removals on A: that can be put back (arrows and Enter, Esc quits)",
    /* 83 */ "Nothing to put back: no A:\\INSTnnn\\MANIFEST.DAT on the diskette in A:.",
    /* 84 */ "Put everything of this installation back in its place? (Y/N)",
    /* 85 */ "Manifest line refused, nothing done for it:",
    /* 86 */ "Left on A:, another file now stands at its place:",
    /* 87 */ "Back in the index as installation",
    /* 88 */ "INI line kept: it was changed since, or is gone:",
    /* 89 */ "The diskette holds the removal of another installation in",
    /* 90 */ "A before run waits for its after run: run sveltix first, then put back.",
    /* 91 */ "Left on A:, its size or CRC-32 is not the recorded one:",
    /* 92 */ "Putting back from",
    /* 93 */ "Everything is back in its place.",
    /* 94 */ "INI lines taken out of",
    /* 95 */ "The manifest cannot be used: its installation line is missing or damaged.",
};
static_assert(std::size(kAddedMessages) == kLastMessage - kFirstAddedMessage + 1);

void TakeLetters(std::string& keys, const std::string& line) {
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = i < line.size() ? line[i] : '\0';
}

// The number of letters a file line gives when it is one of the four key
// lines, 0 for any other line.
std::size_t KeyLettersOn(int line) {
  switch (static_cast<KeyLine>(line)) {
    case KeyLine::kFirstUse:
    case KeyLine::kFinal:
      return 3;
    case KeyLine::kYesNo:
    case KeyLine::kRemoval:
      return 2;
    default:
      return 0;
  }
}

// True when the line's first `letters` characters are letters a key can
// give and that can be seen: no blank, no control character.
bool GivesLetters(const std::string& line, std::size_t letters) {
  if (line.size() < letters) return false;
  for (std::size_t i = 0; i < letters; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c <= ' ' || c == 127) return false;
  }
  return true;
}

// A key line that is missing or lacks letters would leave a question that
// no key answers: the program ends at start-up instead, saying where.
void ReportKeyLine(Support& sup, const Str255& path, int line, std::size_t letters, bool missing) {
  screen::Screen& scr = sup.screen;
  const std::string n = std::to_string(line);
  const std::string count = std::to_string(letters);
  scr.SetTextColour(screen::kRed);
  scr.WriteText("File della lingua " + path + ", riga " + n + ":");
  scr.EndLine();
  scr.WriteText(missing ? "  la riga manca; deve dare le " + count + " lettere dei tasti."
                        : "  servono " + count + " lettere di tasto, senza spazi.");
  scr.EndLine();
  scr.WriteText("Language file " + path + ", line " + n + ":");
  scr.EndLine();
  scr.WriteText(missing ? "  the line is missing; it must give the " + count + " key letters."
                        : "  " + count + " key letters are needed, without blanks.");
  scr.EndLine();
  sup.ErrorStop = true;
}

void Check(dos::DosError e) {
  if (e) RAISE(e.code);
}

}  // namespace

void LoadMessages(Support& sup) {
  sup.config.Language.clear();
  sup.ErrorStop = false;
  if (const std::optional<Str255> language = SectionValue(sup.config, "[Lingua]")) {
    sup.config.Language = *language;
  } else {
    ShowConfigFault(sup, MissingSection("[Lingua]"));
    sup.ErrorStop = true;
  }

  Messages& msg = sup.messages;
  for (auto& text : msg.text) text.clear();

  const Str255 path = Cut255(DataDirOf(sup.config) + "\\" + sup.config.Language + ".MES");
  dos::TextReader reader;
  Check(reader.Open(path));
  const int lastLine = sup.program == Program::kEraser ? kEraserMessageLines : kMessageFileLines;
  std::string line;
  int badLine = 0;
  bool badLineMissing = false;
  std::size_t badLetters = 0;
  for (int n = 1; n <= lastLine; ++n) {
    const bool missing = reader.AtEnd();
    Check(reader.ReadLine(line));
    // Both programs check all four key lines: the file serves both, and the
    // snapshot program ends its after run by starting the eraser.
    const std::size_t letters = KeyLettersOn(n);
    if (letters != 0 && badLine == 0 && (missing || !GivesLetters(line, letters))) {
      badLine = n;
      badLineMissing = missing;
      badLetters = letters;
    }
    const LineRole role = RoleOf(n, sup.program);
    switch (role.use) {
      case LineUse::kSkip:
        break;
      case LineUse::kMessage:
        msg[role.message] = Cut255(line);
        break;
      case LineUse::kFirstUseKeys:
        TakeLetters(msg.FirstUseKeys, line);
        break;
      case LineUse::kYesNoKeys:
        TakeLetters(msg.YesNoKeys, line);
        break;
      case LineUse::kRemovalKeys:
        TakeLetters(msg.RemovalKeys, line);
        break;
      case LineUse::kFinalKeys:
        TakeLetters(msg.FinalKeys, line);
        break;
    }
  }
  // The added messages, after the lines of the layout (the eraser reads
  // past the snapshot program's own lines to reach them).
  for (int n = lastLine + 1; n <= kMessageFileLines; ++n) Check(reader.ReadLine(line));
  for (int m = kFirstAddedMessage; m <= kLastMessage; ++m) {
    if (reader.AtEnd()) {
      msg[m] = AddedMessageText(m);
      continue;
    }
    Check(reader.ReadLine(line));
    msg[m] = Cut255(line);
  }
  Check(reader.Close());
  if (badLine != 0) ReportKeyLine(sup, path, badLine, badLetters, badLineMissing);
}

Str255 AddedMessageText(int n) {
  if (n < kFirstAddedMessage || n > kLastMessage) return {};
  return kAddedMessages[n - kFirstAddedMessage];
}

bool IsItalian(const Support& sup) {
  return SameText(sup.config.Language, "italian");
}

bool KeyIs(char pressed, char letter) {
  return letter != '\0' && UpCase(pressed) == UpCase(letter);
}

bool KeyIsExact(char pressed, char letter) {
  return letter != '\0' && UpCase(pressed) == letter;
}

}  // namespace common
