// The after run's comparison of a directory's before and after listings.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

#include "bench/bench_data.h"
#include "bench/bench_machine.h"
#include "common/support.h"
#include "platform/screen.h"
#include "snapshot/compare.h"
#include "snapshot/state.h"

namespace {
namespace fs = std::filesystem;

// Times CompareSnapshot together with RemoveSpentFiles on a pair of listings made once before the
// loop. For 10,000 lines, before has 10,000 names and after 10,050: 50 gone, 100 new.
void BM_CompareSnapshot(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  bench::BenchMachine machine;
  const fs::path save = machine.MapScratch('C');
  if (save.empty()) {
    state.SkipWithError(machine.Error().c_str());
    return;
  }
  const bench::ListingPair pair = bench::MakeListingPair(lines);
  // The masters lie below the save directory because hard links need one file system; deleting a
  // link there leaves the master's data intact for the next round.
  const fs::path masters = save / "masters";
  fs::create_directories(masters);
  bench::WriteLines(masters / "before", pair.before);
  bench::WriteLines(masters / "after", pair.after);

  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kSnapshot, scr);
  sup.config.SaveDir = "C:";
  snapshot::State st(sup);
  st.InstallationNumber = 2;  // before WIN.001, after WIN.002, result WIN.003

  for (auto _ : state) {
    state.PauseTiming();
    // The comparison deletes its inputs: give it fresh links every time.
    std::error_code ec;
    fs::create_hard_link(masters / "before", save / "WIN.001", ec);
    fs::create_hard_link(masters / "after", save / "WIN.002", ec);
    // Without this, a result left by an earlier round could satisfy the check after the loop.
    fs::remove(save / "WIN.003", ec);
    state.ResumeTiming();
    snapshot::CompareSnapshot(st, "WIN", snapshot::CompareMode::kDirectory);
    snapshot::RemoveSpentFiles(st);
  }
  // Runs once, on the state the last round left. It relies on the sizes used here giving new
  // names: the smallest, 10,000 lines, gives 10,000 / 100 = 100.
  if (sup.ErrorStop || !st.SomethingNew || !fs::exists(save / "WIN.003")) {
    state.SkipWithError("the comparison did not find the new names");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pair.after.size()));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(masters / "before") +
                                                    fs::file_size(masters / "after")));
}
BENCHMARK(BM_CompareSnapshot)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
