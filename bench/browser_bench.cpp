// The eraser's list of an installation's added files (list mode): one
// search per file named in the result file, one list line per file.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_data.h"
#include "bench/bench_machine.h"
#include "common/line_list.h"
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

}  // namespace

BENCHMARK_MAIN();
