// The eraser's move of one added file to the diskette (CopyFile in its
// move form: destination probe, copy under a scratch name, rename, delete
// of the source) into an A: that already holds 0 or 100,000 files. Every
// name looked up on A: is one that is not there yet, so the cost per move
// must not grow with what A: holds. The look-up of such a name is timed on
// its own too.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_data.h"
#include "bench/bench_machine.h"
#include "common/copy.h"
#include "common/support.h"
#include "platform/dos.h"
#include "platform/screen.h"

namespace {
namespace fs = std::filesystem;

std::string Numbered(const char* stem, long n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%06ld.DLL", stem, n);
  return name;
}

// Maps A: to a fresh directory holding state.range(0) files; empty (and the
// benchmark skipped) when it cannot be made.
fs::path FullDiskette(bench::BenchMachine& machine, benchmark::State& state) {
  const auto filesOnA = static_cast<long>(state.range(0));
  const fs::path a = machine.MapScratch('A');
  std::vector<std::string> there;
  there.reserve(static_cast<std::size_t>(filesOnA));
  for (long i = 0; i < filesOnA; ++i) there.push_back(Numbered("old", i));
  if (a.empty() || !bench::MakeEmptyFiles(a, there)) {
    state.SkipWithError("cannot make the diskette's files");
    return {};
  }
  return a;
}

void BM_MoveToDiskette(benchmark::State& state) {
  bench::BenchMachine machine;
  const fs::path c = machine.MapScratch('C');
  if (c.empty() || FullDiskette(machine, state).empty()) return;
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kEraser, scr);

  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string name = Numbered("ADDED", n++);
    if (!bench::MakeFileOfSize(c / name, 4096)) {
      state.SkipWithError("cannot make the source file");
      break;
    }
    state.ResumeTiming();
    const std::int16_t result =
        common::CopyFile(sup, "C:\\" + name, "A:\\" + name, true, "english", false);
    if (result != common::kCopyOk) {
      state.SkipWithError("the move failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveToDiskette)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The look-up alone: a name that A: does not hold, in another spelling than
// any it holds, the way the move's probe asks for it.
void BM_LookUpMissingName(benchmark::State& state) {
  bench::BenchMachine machine;
  if (FullDiskette(machine, state).empty()) return;
  long n = 0;
  for (auto _ : state) {
    dos::DirEntry entry;
    if (dos::EntryOf("A:\\" + Numbered("NEW", n++ % 1000000), entry) != dos::kFileNotFound) {
      state.SkipWithError("a missing name was found");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookUpMissingName)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The floor under it: the host's own lstat of a missing name in the same
// directory (the file system's search of a large directory is its own).
void BM_HostLStatMissingName(benchmark::State& state) {
  bench::BenchMachine machine;
  const fs::path a = FullDiskette(machine, state);
  if (a.empty()) return;
  long n = 0;
  for (auto _ : state) {
    struct stat st;
    const fs::path missing = a / Numbered("NEW", n++ % 1000000);
    benchmark::DoNotOptimize(::lstat(missing.c_str(), &st));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HostLStatMissingName)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
