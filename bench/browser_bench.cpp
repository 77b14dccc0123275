// The eraser's list of an installation's added files (list mode): one
// search per file named in the result file, one list line per file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "bench/bench_data.h"
#include "bench/bench_machine.h"
#include "common/line_list.h"
#include "formats/records.h"
#include "common/support.h"
#include "eraser/browser.h"
#include "eraser/state.h"
#include "platform/screen.h"

namespace {
namespace fs = std::filesystem;

void BM_BuildFileList(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  bench::BenchMachine machine;
  const fs::path c = machine.MapScratch('C');
  const std::vector<std::string> names = bench::DosNames(files);
  if (c.empty() || !bench::MakeEmptyFiles(c / "WINDOWS", names) ||
      !bench::MakeEmptyFiles(c / "SAVE", {}) || !bench::WriteLines(c / "SAVE" / "WIN.003", names)) {
    state.SkipWithError("cannot make the installation's files");
    return;
  }
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kEraser, scr);
  sup.config.SaveDir = "C:\\SAVE";
  sup.config.DirCount = 1;
  sup.config.WatchedDirs[0] = {"C:\\WINDOWS", "WIN"};
  eraser::State st(sup);
  st.ChosenBase = 1;
  st.ResultExt = "003";
  st.ChosenName = "Application";

  std::size_t listed = 0;
  for (auto _ : state) {
    st.TotalBytes = 0;
    eraser::BuildFileList(st);
    common::ListAdd(st.List, "", true);
    listed = st.List.lines.size();
    common::ListFree(st.List);
  }
  // Headings, one line per file, the total, the INI heading and the separator.
  if (listed < files + 7) state.SkipWithError("the list misses files");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files));
}
BENCHMARK(BM_BuildFileList)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same list for a watched tree: the files in folders two and three deep
// (App\Dnn\Em), a hundred to a folder, each looked up below the tree.
void BM_BuildTreeList(benchmark::State& state) {
  const auto files = static_cast<std::size_t>(state.range(0));
  bench::BenchMachine machine;
  const fs::path c = machine.MapScratch('C');
  const std::vector<std::string> names = bench::DosNames(files);
  std::vector<std::string> lines;
  // A: is there, as the eraser's diskette.
  bool made = !c.empty() && !machine.MapScratch('A').empty() &&
              bench::MakeEmptyFiles(c / "SAVE", {}) && bench::MakeEmptyFiles(c / "SVELTIX", {});
  const auto line = [](char kind, const std::string& path) {
    common::TreeRecord r;
    r.status = common::TreeStatus::kNew;
    r.entry = {path, static_cast<dos::TreeKind>(kind), 0, 1767178800, 0, false};
    return common::TreeLine(r);
  };
  lines.push_back(line('D', "App"));
  for (std::size_t first = 0; made && first < files; first += 100) {
    const std::size_t folder = first / 100;
    const std::string d = "D" + std::to_string(folder / 10);
    const std::string relative = "App\\" + d + "\\E" + std::to_string(folder % 10);
    if (folder % 10 == 0) lines.push_back(line('D', "App\\" + d));
    lines.push_back(line('D', relative));
    const std::vector<std::string> here(names.begin() + static_cast<std::ptrdiff_t>(first),
                                        names.begin() + static_cast<std::ptrdiff_t>(std::min(files, first + 100)));
    made = bench::MakeEmptyFiles(c / "Program Files" / "App" / d / ("E" + std::to_string(folder % 10)), here);
    for (const std::string& name : here) lines.push_back(line('F', relative + "\\" + name));
  }
  if (!made || !bench::WriteLines(c / "SAVE" / "PROGF.003", lines)) {
    state.SkipWithError("cannot make the installation's tree");
    return;
  }
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kEraser, scr);
  sup.config.SaveDir = "C:\\SAVE";
  sup.config.DirCount = 0;
  sup.config.ProgramDir = "C:\\SVELTIX";  // kept out of trees, as the save directory and A:
  sup.config.WatchedTrees = {{"C:\\Program Files", "PROGF"}};
  eraser::State st(sup);
  st.ChosenBase = 1;
  st.ResultExt = "003";
  st.ChosenName = "Application";

  std::size_t listed = 0;
  for (auto _ : state) {
    st.TotalBytes = 0;
    eraser::BuildFileList(st);
    listed = st.List.lines.size();
    common::ListFree(st.List);
  }
  // Every entry found (none refused, missing or kept out of the tree).
  if (listed < lines.size() ||
      std::any_of(st.Added.begin(), st.Added.end(),
                  [](const eraser::AddedItem& a) { return a.state != eraser::AddedState::kPresent; }))
    state.SkipWithError("the list misses entries");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files));
}
BENCHMARK(BM_BuildTreeList)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
