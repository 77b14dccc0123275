// CopyFile (the eraser's form, as it copies an added file to the diskette)
// through its 16384-byte buffer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

#include "bench/bench_data.h"
#include "bench/bench_machine.h"
#include "common/copy.h"
#include "common/support.h"
#include "platform/screen.h"

namespace {
namespace fs = std::filesystem;

// Times repeated copies of one source file from C: to A:. At 16384 bytes a buffer, the 1 MiB case
// takes 64 full buffers and the 100 MiB case 6400.
void BM_CopyFile(benchmark::State& state) {
  const auto sizeBytes = static_cast<std::uint64_t>(state.range(0));
  bench::BenchMachine machine;
  const fs::path c = machine.MapScratch('C');
  const fs::path a = machine.MapScratch('A');
  if (c.empty() || a.empty() || !bench::MakeFileOfSize(c / "ADDED.DLL", sizeBytes)) {
    state.SkipWithError("cannot make the source file");
    return;
  }
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::Support sup(common::Program::kEraser, scr);

  for (auto _ : state) {
    const std::int16_t result = common::CopyFile(sup, "C:\\ADDED.DLL", "A:\\ADDED.DLL", false, "english", false);
    state.PauseTiming();
    std::error_code ec;
    // file_size with an error code gives the largest value instead of throwing when the file is
    // missing, so that case fails the comparison too.
    if (result != common::kCopyOk || fs::file_size(a / "ADDED.DLL", ec) != sizeBytes) {
      state.SkipWithError("the copy failed");
      break;
    }
    // Each round starts without a destination file; the removal comes before ResumeTiming and is
    // not counted.
    fs::remove(a / "ADDED.DLL", ec);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sizeBytes));
}
BENCHMARK(BM_CopyFile)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
