// The snapshots of a watched tree: the before run's listing and the after
// run's listing with its comparison, over a tree of folders two deep.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_data.h"
#include "bench/bench_machine.h"
#include "common/support.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "snapshot/compare.h"
#include "snapshot/state.h"
#include "snapshot/tree.h"

namespace {
namespace fs = std::filesystem;

// A machine whose C:\TREE holds `entries` empty files, 100 to a folder in
// folders two deep, and whose D: is the save directory.
struct WatchedTree {
  explicit WatchedTree(std::size_t entries)
      : scr(backend), sup(common::Program::kSnapshot, scr), st(sup) {
    const fs::path c = machine.MapScratch('C');
    ready = !c.empty() && !machine.MapScratch('D').empty();
    const std::vector<std::string> names = bench::DosNames(entries);
    for (std::size_t at = 0; ready && at < names.size(); at += 100) {
      const fs::path dir =
          c / "TREE" / ("D" + std::to_string(at / 1000)) / ("S" + std::to_string(at));
      const auto end = names.begin() + static_cast<long>(std::min(at + 100, names.size()));
      ready = bench::MakeEmptyFiles(
          dir, std::vector<std::string>(names.begin() + static_cast<long>(at), end));
    }
    sup.config.SaveDir = "D:";
    sup.config.ProgramDir = "D:\\PROG";
    sup.config.WatchedTrees = {{"C:\\TREE", "TREE"}};
    for (int n = 1; n <= common::kMessageCount; ++n) sup.messages[n] = "m";
  }
  // One run of the pass: the before run (number 1) or the after run
  // (number 2, its before listing written first, outside the timing).
  void Run(bool afterRun) {
    sup.config.AfterRun = afterRun;
    st.InstallationNumber = afterRun ? 2 : 1;
    st.ExtText = afterRun ? "002" : "001";
    snapshot::TreesPass(st);
  }
  bench::BenchMachine machine;
  screen::MemoryBackend backend{25};
  screen::Screen scr;
  common::Support sup;
  snapshot::State st;
  bool ready = false;
};

void SetPerEntry(benchmark::State& state, std::size_t entries) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
  state.counters["per_entry"] = benchmark::Counter(
      static_cast<double>(entries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TreeListing(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  WatchedTree tree(entries);
  if (!tree.ready) {
    state.SkipWithError("cannot make the tree");
    return;
  }
  for (auto _ : state) {
    dos::DeleteFile("D:\\TREE.001");
    tree.Run(false);
  }
  std::uint64_t size = 0;
  if (dos::FileSize("D:\\TREE.001", size) || size == 0) state.SkipWithError("no listing written");
  SetPerEntry(state, entries);
}
BENCHMARK(BM_TreeListing)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_TreeListingAndComparison(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  WatchedTree tree(entries);
  if (!tree.ready) {
    state.SkipWithError("cannot make the tree");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    tree.Run(false);
    state.ResumeTiming();
    tree.Run(true);
    snapshot::RemoveSpentFiles(tree.st);  // nothing new: every record file goes
  }
  dos::DirEntry left;
  if (tree.st.SomethingNew || tree.sup.ErrorStop || tree.st.TargetClash ||
      dos::EntryOf("D:\\TREE.001", left).ok())
    state.SkipWithError("the comparison went wrong");
  SetPerEntry(state, entries);
}
BENCHMARK(BM_TreeListingAndComparison)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
