// NOMEINST.DAT as anything: the eraser's menu, its lookup of the chosen line
// and the rewrite without it; the snapshot program's numbering from the last
// line; SplitIndexLine and the base number of a number text.
#include <fuzzer/FuzzedDataProvider.h>

#include <new>

#include "common/messages.h"
#include "formats/save_dir.h"
#include "common/text.h"
#include "eraser/menu.h"
#include "eraser/records.h"
#include "eraser/removal.h"
#include "eraser/state.h"
#include "fuzz/fuzz_machine.h"
#include "platform/dos.h"
#include "platform/run_error.h"
#include "snapshot/records.h"
#include "snapshot/state.h"

namespace {

// Reads the index through the program's own TextReader, so both sides cut lines alike. An index
// that cannot be opened gives no lines, and a failed read ends the list there.
std::vector<std::string> IndexLines() {
  std::vector<std::string> lines;
  dos::TextReader reader;
  if (reader.Open(common::IndexPath("C:\\SAVE"))) return lines;
  while (!reader.AtEnd()) {
    std::string line;
    if (reader.ReadLine(line)) break;
    lines.push_back(line);
  }
  reader.Close();
  return lines;
}

// "12 MY APP" must give number "12" and name "MY APP": later blanks belong to the name. A line
// that starts with a blank has an empty number.
void CheckSplit(const std::string& line) {
  const eraser::IndexLine parts = eraser::SplitIndexLine(line);
  const auto blank = line.find(' ');
  if (blank == std::string::npos) {
    fuzz::Require(parts.number == line && parts.name.empty(), "a line without a blank is all number");
  } else {
    fuzz::Require(parts.number == line.substr(0, blank) && parts.name == line.substr(blank + 1),
                  "a line is cut at its first blank");
  }
  if (auto base = eraser::BaseNumberOf(parts.number))
    fuzz::Require(*base >= 1 && *base <= common::kHighestBaseNumber, "a base number has result files with an extension");
}

// Follows the eraser's own order: load the list, choose a line, find its record, then perhaps drop
// it. Each step needs the state left by the one before, so any end other than kGoOn stops the
// check.
void Eraser(FuzzedDataProvider& in) {
  fuzz::Session s(common::Program::kEraser);
  eraser::State st(s.sup);
  st.ScreenRows = 25;
  st.ListAreaHeight = 19;
  const int downs = in.ConsumeIntegralInRange(0, 40);
  const bool dropToo = in.ConsumeBool();
  // Up to 40 steps against a list area of 19 rows, so the choice can go beyond the first
  // screenful.
  for (int i = 0; i < downs; ++i) s.backend.PushScan(screen::kScanDown);
  s.backend.PushKey(13);
  const std::vector<std::string> before = IndexLines();
  for (const auto& line : before) CheckSplit(line);
  try {
    if (eraser::LoadInstallations(st) != eraser::MenuEnd::kGoOn) return;
    if (eraser::ChooseInstallation(st) != eraser::MenuEnd::kGoOn) return;
    if (eraser::FindInstallation(st) != eraser::MenuEnd::kGoOn) return;
    fuzz::Require(st.ChosenBase >= 1 && st.ChosenBase <= common::kHighestBaseNumber,
                  "the chosen base number");
    fuzz::Require(st.ResultExt == eraser::ExtensionText(st.ChosenBase + 2) && st.ResultExt.size() == 3,
                  "the result extension");
    if (!dropToo) return;
    eraser::DropFromIndex(st);
  } catch (const dos::RunError&) {
    return;
  }
  fuzz::Require(!fuzz::Get("SAVE/NOMEINST.$$$"), "the index's scratch file never remains");
  const std::vector<std::string> after = IndexLines();
  // Matches by name and not by number, so several lines with the chosen name may all leave.
  auto chosen = [&](const std::string& line) {
    return common::SameText(eraser::SplitIndexLine(line).name, st.ChosenName);
  };
  // Blank lines leave with the end of the index: none of text comes after.
  std::size_t textEnd = before.size();
  // Walks back over chosen and blank lines to the last line that must stay. With "1 A", "", "2 B",
  // "" and B chosen, textEnd falls from 4 to 1, so both blank lines may leave.
  while (textEnd > 0 && (chosen(before[textEnd - 1]) || common::IsBlankLine(before[textEnd - 1])))
    --textEnd;
  // Walks both lists at once: j moves on only when a line was kept, and a line without its match
  // in after must be one that may leave.
  std::size_t j = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string& line = before[i];
    if (j < after.size() && after[j] == line) {
      ++j;
      continue;
    }
    fuzz::Require(chosen(line) || (i >= textEnd && common::IsBlankLine(line)),
                  "only lines of the chosen installation and blank lines at the end leave the index");
  }
  // A j short of the end means the rewritten index holds a line that was added, changed or moved.
  fuzz::Require(j == after.size(), "the index keeps the other lines in their order");
}

// Checks the numbering of a new run, as a before or an after run; a run that ended in ErrorStop
// has no number to check.
void Snapshot(bool afterRun) {
  fuzz::Session s(common::Program::kSnapshot);
  s.sup.config.AfterRun = afterRun;
  snapshot::State st(s.sup);
  try {
    snapshot::ComputeInstallationNumber(st);
  } catch (const dos::RunError&) {
    return;
  }
  if (s.sup.ErrorStop) return;
  // The comparison of run 2 writes its result as .003, so 998 is the last number whose result
  // extension still has three digits.
  fuzz::Require(st.InstallationNumber >= 1 && st.InstallationNumber <= 998,
                "the run's number leaves room for its result files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool afterRun = in.ConsumeBool();
  const std::string keys = in.ConsumeBytesAsString(2);
  // The counts of 1 and 1 fit the lines below them: one INI name, then one directory with its
  // stem.
  fuzz::Put("PROG/UNINSTAL.INI",
            fuzz::Lines({"[NomiFile]", "INI files: 1", "Directories:    1", "WIN", "C:\\APP", "APP"}));
  fuzz::Empty("SAVE");
  const std::string index = in.ConsumeRemainingBytesAsString();
  fuzz::Put(std::string("SAVE/") + common::kIndexName, index);
  try {
    // One byte sets the number of steps down and the other whether to drop; with no bytes left
    // they are 0 and false.
    FuzzedDataProvider keyInput(reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size());
    Eraser(keyInput);
    // The eraser may have rewritten the index, so the numbering starts again from the original
    // bytes.
    fuzz::Empty("SAVE");
    fuzz::Put(std::string("SAVE/") + common::kIndexName, index);
    Snapshot(afterRun);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
