#include "snapshot/compare.h"

#include <cstdint>
#include <string>
#include <unordered_set>

#include "common/failure.h"
#include "snapshot/records.h"

namespace snapshot {
namespace {

Str255 FileName(const Str255& name, int number) {
  return name + "." + ExtensionText(static_cast<std::int16_t>(number));
}

void NotPresent(State& st, const Str255& fileName) {
  WriteLine(st.sup.screen, common::Cut255("(file " + fileName + " non presente)"));
  st.sup.ErrorStop = true;
}

void Remove(State& st, const Str255& path) {
  dos::DosError e = dos::DeleteFile(path);
  if (e) common::ErrorReport(st.sup, e.code);
}

}  // namespace

bool OpenComparisonFiles(State& st, const Str255& name, ComparisonFiles& files) {
  if (st.sup.ErrorStop) return false;
  int n = st.InstallationNumber;
  files.beforePath = SavePath(st, FileName(name, n - 1));
  files.afterPath = SavePath(st, FileName(name, n));
  files.resultPath = SavePath(st, FileName(name, n + 1));
  if (files.before.Open(files.beforePath)) {
    NotPresent(st, FileName(name, n - 1));
    return false;
  }
  if (files.after.Open(files.afterPath)) {
    files.before.Close();
    NotPresent(st, FileName(name, n));
    return false;
  }
  Check(files.result.Create(files.resultPath));
  return true;
}

void CompareSnapshot(State& st, const Str255& name, CompareMode mode) {
  auto& scr = st.sup.screen;
  scr.EndLine();
  ComparisonFiles files;
  if (!OpenComparisonFiles(st, name, files)) return;
  int n = st.InstallationNumber;
  WriteLine(scr, common::Cut255(st.sup.messages[24] + " " + FileName(name, n - 1) + " - " +
                                FileName(name, n) + "...."));

  // Every line the before file yields, read to its end: at least one, so an
  // empty before file holds the empty line.
  std::unordered_set<std::string> beforeLines;
  do {
    std::string line;
    Check(files.before.ReadLine(line));
    beforeLines.insert(std::move(line));
  } while (!files.before.AtEnd());

  bool newLineFound = false;
  int counter = 0;
  do {
    if (++counter > 30) {
      scr.WriteText(".");
      counter = 0;
    }
    std::string line;
    Check(files.after.ReadLine(line));
    if (!beforeLines.contains(line)) {
      newLineFound = true;
      st.SomethingNew = true;
      Check(files.result.WriteLine(mode == CompareMode::kIni ? common::Cut255("!" + line) : line));
    } else if (mode == CompareMode::kIni) {
      Check(files.result.WriteLine(line));
    }
  } while (!files.after.AtEnd());

  Check(files.before.Close());
  Check(files.after.Close());
  Check(files.result.Close());
  RemoveComparisonFiles(st, files, newLineFound, mode);
  WriteLine(scr, "OK.");
  scr.EndLine();
}

void RemoveComparisonFiles(State& st, const ComparisonFiles& files, bool newLineFound,
                           CompareMode mode) {
  if (!newLineFound) {
    Remove(st, files.beforePath);
    Remove(st, files.afterPath);
    Remove(st, files.resultPath);
  } else if (mode == CompareMode::kDirectory) {
    Remove(st, files.beforePath);
    Remove(st, files.afterPath);
  } else {
    Remove(st, files.afterPath);
  }
}

}  // namespace snapshot
