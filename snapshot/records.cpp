/*
 * Numbers installations and keeps their records on disk. ComputeInstallationNumber has
 * CheckSaveDir settle the directory, then counts on from the last line of the index;
 * AppendInstallationName puts the new line at the end, where the next run looks for it. The
 * TEMP.DAT functions carry the pending name and base number from one run to the next. Conditions
 * the user can mend are shown and set ErrorStop, after which the function returns normally, so
 * callers must test that flag; file errors go through Check and end the program.
 */
#include "snapshot/records.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli/config_screen.h"
#include "common/messages.h"
#include "formats/records.h"
#include "platform/replace.h"

namespace snapshot {
namespace {

// The mask leaves out the directory bit, so a directory of that name does not pass for a record
// file.
bool FileEntryExists(const Str255& path) {
  dos::SearchRec rec;
  return dos::FindFirst(path, dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem |
                                  dos::kAttrArchive,
                        rec)
      .ok();
}

std::vector<std::string> ReadAllLines(const Str255& path) {
  dos::TextReader reader;
  Check(reader.Open(path));
  std::vector<std::string> lines;
  while (!reader.AtEnd()) {
    std::string line;
    Check(reader.ReadLine(line));
    lines.push_back(std::move(line));
  }
  Check(reader.Close());
  return lines;
}

// Blank lines that an editor left at the end of the index stand for no
// installation: the last installation's line is the last line of text.
void DropTrailingBlankLines(std::vector<std::string>& lines) {
  while (!lines.empty() && common::IsBlankLine(lines.back())) lines.pop_back();
}

// The number text of an index line: everything before the first blank found
// at the second position or later, a blank in the first position left out.
std::string NumberTextOf(const std::string& line) {
  // Searching from the second position steps over one leading blank: " 7 Foo" is cut to " 7" and
  // gives "7", as "7 Foo" does. With two leading blanks the text comes out empty, which is no
  // number. A line without a blank is taken whole.
  std::size_t end = line.find(' ', 1);
  std::string text = line.substr(0, end);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

// The value of a text of decimal digits, capped well above any base number so
// that no hand-edited index can wrap the 16-bit numbering around.
std::optional<long> DecimalValue(const std::string& text) {
  if (text.empty()) return std::nullopt;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Capped after every digit, so the next step reaches at most 100000 * 10 + 9 = 1000009, which
    // fits even a 32-bit long.
    if (value > 100000) value = 100000;
  }
  return value;
}

void ReportBadIndexLine(State& st, const std::string& line) {
  auto& scr = st.sup.screen;
  scr.SetTextColour(screen::kRed);
  WriteLine(scr, "Indice " + std::string(kIndexFileName) +
                     " non valido: l'ultima riga non comincia con un numero di installazione"
                     " (" +
                     common::BaseNumbersText() + "):");
  WriteLine(scr, "Invalid index " + std::string(kIndexFileName) +
                     ": its last line does not start with an installation number"
                     " (" +
                     common::BaseNumbersText() + "):");
  // The line is quoted so that the user can find it in the index and correct it.
  WriteLine(scr, common::Cut255("\"" + line + "\""));
  scr.SetTextColour(screen::kWhite);
  st.sup.ErrorStop = true;
}

void ReportIndexFull(State& st) {
  auto& scr = st.sup.screen;
  scr.SetTextColour(screen::kRed);
  WriteLine(scr, "Troppe installazioni registrate: rimuoverne qualcuna con Purgr17.");
  WriteLine(scr, "Too many installations recorded: remove some with Purgr17.");
  scr.SetTextColour(screen::kWhite);
  st.sup.ErrorStop = true;
}

// The first-use prompt; false when the user chose to stop.
bool FirstUsePrompt(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  WriteLine(scr, sup.messages[common::Msg::kSaveDirEmpty]);
  scr.SetTextColour(screen::kWhite);
  WriteLine(scr, common::Cut255("(" + sup.config.SaveDir + ")"));
  WriteLine(scr, sup.messages[common::Msg::kFirstUseChoices]);
  WriteLine(scr, sup.messages[common::Msg::kFirstUseQuit]);
  const std::string& keys = sup.messages.FirstUseKeys;
  for (;;) {
    char key = static_cast<char>(ReadKeyChar(scr));
    // Each letter is looked up only if the key text is long enough to hold it; other keys are
    // ignored and the loop reads on.
    if (keys.size() > 2 && common::KeyIsExact(key, keys[2])) {
      sup.ErrorStop = true;
      return false;
    }
    if (keys.size() > 1 && common::KeyIsExact(key, keys[1])) {
      WriteLine(scr, sup.messages[common::Msg::kAskSaveDir]);
      // An empty answer is left to CheckSaveDir, which asks again.
      sup.config.SaveDir = scr.ReadLine();
      scr.EndLine();
      CheckSaveDir(st);
      return true;
    }
    if (!keys.empty() && common::KeyIsExact(key, keys[0])) return true;
  }
}

}  // namespace

bool DirectoryEntryExists(const Str255& path) {
  if (path.empty()) return false;
  char last = path.back();
  // A search finds an entry by its name within a parent directory, and a root or a text ending in
  // a separator gives no such name.
  if (last == '\\' || last == '/' || last == ':') return false;
  dos::SearchRec rec;
  return dos::FindFirst(path, dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem, rec).ok();
}

// An installation takes three numbers: its base for the before run, base + 1 for the after run and
// base + 2 for results. With 4 on the last index line, the next before run gets 7 and its after
// run 8. A pending base of 7 also gives 8.
void ComputeInstallationNumber(State& st) {
  auto& sup = st.sup;
  if (!DirectoryEntryExists(sup.config.SaveDir)) CheckSaveDir(st);

  if (sup.config.AfterRun && st.PendingBaseNumber) {
    st.InstallationNumber = static_cast<std::int16_t>(*st.PendingBaseNumber + 1);
    st.NumberText = std::to_string(st.InstallationNumber);
    return;
  }
  // Built after CheckSaveDir, which may have put another directory into SaveDir.
  Str255 indexPath = SavePath(st, kIndexFileName);
  if (FileEntryExists(indexPath)) {
    std::vector<std::string> lines = ReadAllLines(indexPath);
    DropTrailingBlankLines(lines);
    // An index without a line records no installation: numbered as a first one.
    if (!lines.empty()) {
      std::optional<int> last = common::BaseNumberOf(NumberTextOf(lines.back()));
      if (!last) {
        ReportBadIndexLine(st, lines.back());
        return;
      }
      // The test is on the new base, last + 3, in both kinds of run, so a before run and its after
      // run are refused alike.
      if (*last + 3 > common::kHighestBaseNumber) {
        ReportIndexFull(st);
        return;
      }
      st.InstallationNumber = static_cast<std::int16_t>(*last + (sup.config.AfterRun ? 4 : 3));
      st.NumberText = std::to_string(st.InstallationNumber);
      return;
    }
  }

  if (sup.config.AfterRun) {
    // The first installation has base 1, so its after run is 2.
    st.InstallationNumber = 2;
    st.NumberText = std::to_string(st.InstallationNumber);
    return;
  }
  st.InstallationNumber = 1;
  if (!st.InNameDialog) return;
  if (!FirstUsePrompt(st)) return;
  st.InstallationNumber = 1;
  st.NumberText = std::to_string(st.InstallationNumber);
}

void CheckSaveDir(State& st) {
  auto& sup = st.sup;
  auto& scr = sup.screen;
  Str255& saveDir = sup.config.SaveDir;
  if (saveDir.empty() && sup.Unattended) {
    WriteLine(scr, "[SaveDir]: " + sup.messages[common::Msg::kSaveDirNotCreated]);
    sup.ErrorStop = true;
    return;
  }
  if (saveDir.empty()) {
    scr.SetTextColour(screen::kWhite);
    WriteLine(scr, sup.messages[common::Msg::kAskSaveDir]);
    saveDir = scr.ReadLine();
    scr.EndLine();
  }
  if (DirectoryEntryExists(saveDir)) {
    common::WriteSectionValue(sup, "[SaveDir]", saveDir);
    return;
  }
  scr.SetTextColour(screen::kGreen);
  WriteLine(scr,
            common::Cut255(sup.messages[common::Msg::kCreatingSaveDir] + "\"" + saveDir + "\""));
  scr.SetTextColour(screen::kWhite);
  for (;;) {
    if (dos::MakeDirectory(saveDir).ok()) {
      common::WriteSectionValue(sup, "[SaveDir]", saveDir);
      return;
    }
    scr.SetTextColour(screen::kRed);
    WriteLine(scr, sup.messages[common::Msg::kSaveDirNotCreated]);
    WriteLine(scr, common::Cut255("\"" + saveDir + "\" ..."));
    scr.SetTextColour(screen::kWhite);
    if (sup.Unattended) {
      sup.ErrorStop = true;
      return;
    }
    WriteLine(scr, sup.messages[common::Msg::kAskSaveDir]);
    saveDir = scr.ReadLine();
    scr.EndLine();
    // Returns without writing [SaveDir]. A typed directory that is missing goes round the loop
    // instead and is recorded once created.
    if (DirectoryEntryExists(saveDir)) return;
    scr.SetTextColour(screen::kGreen);
    WriteLine(scr, common::Cut255(sup.messages[common::Msg::kCreatingSaveDir] + "\"" + saveDir +
                                  "\" ..."));
    scr.SetTextColour(screen::kWhite);
  }
}

void AppendInstallationName(State& st) {
  Str255 indexPath = SavePath(st, kIndexFileName);
  std::vector<std::string> lines;
  if (FileEntryExists(indexPath)) lines = ReadAllLines(indexPath);
  DropTrailingBlankLines(lines);
  // Cut before the comparison, because the index holds the cut form; an uncut long name would
  // never match its own line.
  const Str255 line = common::Cut255(st.NumberText + " " + st.InstallationName);
  if (std::find(lines.begin(), lines.end(), line) != lines.end()) return;
  lines.push_back(line);
  Check(dos::ReplaceTextFile(indexPath, lines));
}

bool NumbersRecordedElsewhere(const State& st, int base, const std::optional<Str255>& ownName) {
  Str255 indexPath = SavePath(st, kIndexFileName);
  if (!FileEntryExists(indexPath)) return false;
  const std::optional<Str255> ownLine =
      ownName ? std::optional<Str255>(common::Cut255(std::to_string(base) + " " + *ownName))
              : std::nullopt;
  for (const std::string& line : ReadAllLines(indexPath)) {
    std::optional<long> number = DecimalValue(NumberTextOf(line));
    // Two groups of three overlap when their bases differ by at most 2. For base 7, recorded
    // numbers 5 to 9 clash, while 4 (4 to 6) and 10 (10 to 12) do not. DecimalValue is used rather
    // than BaseNumberOf so that a hand-edited 5 or 6 counts too.
    if (!number || *number > base + 2 || *number + 2 < base) continue;
    if (ownLine && line == *ownLine) continue;
    return true;
  }
  return false;
}

bool TempNameExists(const State& st) { return FileEntryExists(SavePath(st, kTempFileName)); }

void WriteTempName(const State& st, const Str255& name, std::optional<std::int16_t> base) {
  dos::TextWriter writer;
  Check(writer.Create(SavePath(st, kTempFileName)));
  Check(writer.WriteLine(name));
  if (base) Check(writer.WriteLine(std::to_string(*base)));
  Check(writer.Close());
}

Str255 ReadTempName(const State& st) {
  dos::TextReader reader;
  Check(reader.Open(SavePath(st, kTempFileName)));
  std::string name;
  Check(reader.ReadLine(name));
  Check(reader.Close());
  return name;
}

namespace {

// TEMP.DAT's second line; nothing when it holds the name alone.
std::optional<std::string> TempSecondLine(const State& st) {
  dos::TextReader reader;
  Check(reader.Open(SavePath(st, kTempFileName)));
  std::string name, number;
  Check(reader.ReadLine(name));
  // Asked between the two reads: a blank second line comes back as text, a missing one as nothing.
  const bool second = !reader.AtEnd();
  if (second) Check(reader.ReadLine(number));
  Check(reader.Close());
  if (!second) return std::nullopt;
  return number;
}

}  // namespace

std::optional<std::int16_t> ReadTempBaseNumber(const State& st) {
  const std::optional<std::string> number = TempSecondLine(st);
  std::optional<int> value = number ? common::BaseNumberOf(*number) : std::nullopt;
  if (!value) return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

// Tells apart the cases in which ReadTempBaseNumber gives nothing. A second line "7" is a base
// number there and nothing here; "8" is nothing there and "8" here; a blank or missing line is
// nothing in both.
std::optional<std::string> DamagedTempBaseNumber(const State& st) {
  const std::optional<std::string> number = TempSecondLine(st);
  if (!number || common::IsBlankLine(*number) || common::BaseNumberOf(*number)) return std::nullopt;
  return number;
}

void DeleteTempName(const State& st) {
  dos::DosError e = dos::DeleteFile(SavePath(st, kTempFileName));
  if (e != dos::kFileNotFound) Check(e);
}

}  // namespace snapshot
