// The comparison of any before file with any after file, in both modes,
// checked against the plain rule: a line of the after file is new when no
// line of the before file equals it (an empty file counting as one empty
// line), and the outcome decides which of the three files stay.
#include <fuzzer/FuzzedDataProvider.h>

#include <new>
#include <set>

#include "fuzz/fuzz_machine.h"
#include "platform/dos.h"
#include "platform/run_error.h"
#include "snapshot/compare.h"
#include "snapshot/state.h"

namespace {

// The lines of a file of the save directory as the comparison sees them.
std::vector<std::string> FileLines(const std::string& dosPath) {
  std::vector<std::string> lines;
  dos::TextReader reader;
  if (reader.Open(dosPath)) return lines;
  do {
    std::string line;
    if (reader.ReadLine(line)) break;
    lines.push_back(line);
  } while (!reader.AtEnd());
  reader.Close();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ini = in.ConsumeBool();
  const std::string before = in.ConsumeRandomLengthString(4096);
  const std::string after = in.ConsumeRemainingBytesAsString();
  fuzz::Empty("SAVE");
  fuzz::Put("SAVE/APP.001", before);
  fuzz::Put("SAVE/APP.002", after);

  const std::vector<std::string> beforeLines = FileLines("C:\\SAVE\\APP.001");
  const std::set<std::string> known(beforeLines.begin(), beforeLines.end());
  std::string expected;
  bool anyNew = false;
  for (const auto& line : FileLines("C:\\SAVE\\APP.002")) {
    const bool isNew = known.count(line) == 0;
    anyNew = anyNew || isNew;
    if (ini) expected += common::Cut255((isNew ? "!" : "") + line) + "\r\n";
    else if (isNew) expected += line + "\r\n";
  }

  fuzz::Session s(common::Program::kSnapshot);
  snapshot::State st(s.sup);
  st.InstallationNumber = 2;
  st.ExtText = "002";
  try {
    snapshot::CompareSnapshot(st, "APP", ini ? snapshot::CompareMode::kIni
                                             : snapshot::CompareMode::kDirectory);
  } catch (const dos::RunError&) {
    fuzz::Require(false, "a comparison of two readable files never fails");
  } catch (const std::bad_alloc&) {
    return 0;
  }
  fuzz::Require(!s.sup.ErrorStop, "both files are there");
  fuzz::Require(st.InstallationNumber == 2 && st.ExtText == "002", "the run's number is restored");
  fuzz::Require(st.SomethingNew == anyNew, "SomethingNew tells whether a line was new");
  fuzz::Require(fuzz::Get("SAVE/APP.001") == before && fuzz::Get("SAVE/APP.002") == after,
                "both files stay until the run is recorded");
  snapshot::RemoveSpentFiles(st);
  const auto result = fuzz::Get("SAVE/APP.003");
  const bool beforeKept = fuzz::Get("SAVE/APP.001").has_value();
  const bool afterKept = fuzz::Get("SAVE/APP.002").has_value();
  fuzz::Require(!afterKept, "the after file never stays");
  if (!anyNew) {
    fuzz::Require(!result && !beforeKept, "nothing new: every file deleted");
  } else {
    fuzz::Require(result.has_value() && *result == expected, "the result holds the rule's lines");
    fuzz::Require(beforeKept == ini, "the before copy stays in INI mode only");
  }
  return 0;
}
