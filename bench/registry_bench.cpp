// Wine's registry files at the sizes a used prefix reaches (tens of MB): the
// after run's reading and comparison of the two copies, and the removal's
// taking out of what an installation added, on a file of N keys with three
// values each; the installation added one key in a hundred and changed a
// value in another.
#include <benchmark/benchmark.h>

#include <string>

#include "common/registry.h"

namespace {

std::string Key(std::size_t i) {
  return "[Software\\\\Vendor" + std::to_string(i % 97) + "\\\\Product" + std::to_string(i) +
         "] 1700000000\n#time=1d0000000000000\n";
}

std::string Values(std::size_t i, const std::string& version) {
  return "\"Path\"=\"C:\\\\Program Files\\\\Product" + std::to_string(i) + "\"\n" +
         "\"Version\"=\"" + version + "\"\n\"Flags\"=dword:0000000" + std::to_string(i % 10) +
         "\n\n";
}

// The file before the installation, and after it.
std::pair<std::string, std::string> Files(std::size_t keys) {
  std::string before = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
  std::string after = before;
  for (std::size_t i = 0; i < keys; ++i) {
    before += Key(i) + Values(i, "1.0");
    after += Key(i) + Values(i, i == keys / 2 ? "2.0" : "1.0");
    if (i % 100 == 0) after += Key(keys + i) + Values(keys + i, "1.0");
  }
  return {before, after};
}

void BM_CompareRegistry(benchmark::State& state) {
  const auto [before, after] = Files(static_cast<std::size_t>(state.range(0)));
  std::size_t found = 0;
  for (auto _ : state) {
    common::RegistryFile b, a;
    if (common::ParseRegistry(before, b) || common::ParseRegistry(after, a)) {
      state.SkipWithError("the files do not read");
      return;
    }
    const common::RegistryChanges changes = common::CompareRegistry(b, a, {});
    found = changes.keys.size();
    benchmark::DoNotOptimize(common::RegeditText(changes));
  }
  if (found != static_cast<std::size_t>(state.range(0)) / 100 + 1 + (state.range(0) % 100 != 0))
    state.SkipWithError("the comparison did not find the installation's keys");
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(before.size() + after.size()));
}
BENCHMARK(BM_CompareRegistry)->Arg(1'000)->Arg(100'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

void BM_RemoveChanges(benchmark::State& state) {
  const auto [before, after] = Files(static_cast<std::size_t>(state.range(0)));
  common::RegistryFile b, a;
  if (common::ParseRegistry(before, b) || common::ParseRegistry(after, a)) {
    state.SkipWithError("the files do not read");
    return;
  }
  const common::RegistryChanges changes = common::CompareRegistry(b, a, {});
  for (auto _ : state) {
    common::RegistryFile live;
    common::ParseRegistry(after, live);
    common::RegistryChanges taken;
    std::vector<std::u16string> since;
    if (common::RemoveChanges(live, changes, taken, since, 1700000000)) {
      state.SkipWithError("the removal's text does not read");
      return;
    }
    benchmark::DoNotOptimize(live.Text());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(after.size()));
}
BENCHMARK(BM_RemoveChanges)->Arg(1'000)->Arg(100'000)->Arg(300'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
