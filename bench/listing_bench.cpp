// The directory snapshots of a watched directory: its listing and the
// clearing of its archive attributes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

#include "bench/bench_data.h"
#include "bench/bench_machine.h"
#include "common/support.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "snapshot/listing.h"
#include "snapshot/state.h"

namespace {
namespace fs = std::filesystem;

// A machine whose C:\WINDOWS holds `entries` empty files and whose D: takes
// the listing.
struct WatchedDirectory {
  // Fields are built in the order they are declared below: backend before scr, scr before sup, sup
  // before st, each taking the one before it. The listing goes to D:, so it adds no file to the
  // directory being listed. Callers must test ready, since a failed step is only recorded there.
  explicit WatchedDirectory(std::size_t entries)
      : scr(backend), sup(common::Program::kSnapshot, scr), st(sup) {
    const fs::path c = machine.MapScratch('C');
    ready = !c.empty() && !machine.MapScratch('D').empty() &&
            bench::MakeEmptyFiles(c / "WINDOWS", bench::DosNames(entries));
    sup.config.SaveDir = "D:";
    sup.config.DirCount = 1;
    sup.config.WatchedDirs[0] = {"C:\\WINDOWS", "WIN"};
  }
  // Declared first, so it is destroyed last, after the objects that work on its drives.
  bench::BenchMachine machine;
  screen::MemoryBackend backend{25};
  screen::Screen scr;
  common::Support sup;
  snapshot::State st;
  bool ready = false;
};

// The flags turn the counter into time divided by entries: 10,000 entries at 5 ms a round show 500
// ns. A figure that holds steady across the sizes means the cost grows in proportion to the
// directory.
void SetPerEntry(benchmark::State& state, std::size_t entries) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}

void BM_WriteListing(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  WatchedDirectory dir(entries);
  if (!dir.ready) {
    state.SkipWithError("cannot make the watched directory");
    return;
  }
  // As in a run: the before run cleared the attributes just before listing.
  snapshot::ClearArchiveAttributes(dir.st);
  for (auto _ : state) {
    snapshot::WriteListing("C:\\WINDOWS ", "D:\\WIN.001");
  }
  std::uint64_t size = 0;
  // size is looked at only when FileSize reports no error.
  if (dos::FileSize("D:\\WIN.001", size) || size == 0) state.SkipWithError("no listing written");
  SetPerEntry(state, entries);
}
BENCHMARK(BM_WriteListing)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ClearArchiveAttributes(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  WatchedDirectory dir(entries);
  if (!dir.ready) {
    state.SkipWithError("cannot make the watched directory");
    return;
  }
  for (auto _ : state) {
    snapshot::ClearArchiveAttributes(dir.st);
  }
  dos::SearchRec rec;
  // A DOS search with an attribute mask returns plain files as well, so a match proves nothing
  // until its attr is tested. Finding no file at all also counts as a failure.
  if (dos::FindFirst("C:\\WINDOWS\\*.*", dos::kAttrArchive, rec) || (rec.attr & dos::kAttrArchive)) {
    state.SkipWithError("the archive attribute is still set");
  }
  SetPerEntry(state, entries);
}
BENCHMARK(BM_ClearArchiveAttributes)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
