// Wine's registry files at the sizes a used prefix reaches (tens of MB): the
// after run's reading and comparison of the two copies, and the removal's
// taking out of what an installation added, on a file of N keys with three
// values each; the installation added one key in a hundred and changed a
// value in another.
#include <benchmark/benchmark.h>

#include <string>

#include "formats/registry.h"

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

// One key of N values that an installation added, beside a few hundred
// keys of others: the removal as the eraser does it (the result read, the
// key taken out of the live file, what was taken written as a regedit
// file); and N values that it added to a key of N values that was there,
// put back.
std::string ManyValues(std::size_t n, const std::string& head) {
  std::string text = head;
  for (std::size_t i = 0; i < n; ++i)
    text += "\"Value" + std::to_string(i) + "\"=\"data " + std::to_string(i) + "\"\n";
  return text + "\n";
}

std::string FileAround(const std::string& middle) {
  std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
  for (std::size_t i = 0; i < 300; ++i) text += Key(i) + Values(i, "1.0");
  return text + middle;
}

void BM_RemoveKeyOfManyValues(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string before = FileAround("");
  const std::string after = FileAround(ManyValues(n, "[Software\\\\Zeta] 1700000100\n"));
  common::RegistryFile b, a;
  if (common::ParseRegistry(before, b) || common::ParseRegistry(after, a)) {
    state.SkipWithError("the files do not read");
    return;
  }
  const std::string result = common::RegeditText(common::CompareRegistry(b, a, {}));
  for (auto _ : state) {
    common::RegistryChanges changes, taken;
    common::RegistryFile live;
    std::vector<std::u16string> since;
    if (common::ReadRegistryChanges(result, changes) || common::ParseRegistry(after, live) ||
        common::RemoveChanges(live, changes, taken, since, 1700000000) ||
        taken.keys.size() != 1 || taken.keys[0].values.size() != n) {
      state.SkipWithError("the key was not taken");
      return;
    }
    benchmark::DoNotOptimize(common::RegeditText(taken));
    benchmark::DoNotOptimize(live.Text());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoveKeyOfManyValues)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

void BM_PutBackValuesIntoAKey(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string own = "[Software\\\\Zeta] 1700000100\n";
  for (std::size_t i = 0; i < n; ++i) own += "\"Own" + std::to_string(i) + "\"=\"1\"\n";
  const std::string live = FileAround(own + "\n");
  common::RegistryChanges put;
  put.keys.push_back({u"Software\\Zeta", false, {}});
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string text = common::Utf16("data " + std::to_string(i));
    std::string data;
    for (char16_t c : text) data += {static_cast<char>(c), '\0'};
    put.keys[0].values.push_back(
        {{common::Utf16("Value" + std::to_string(i)), common::kRegSz, data + std::string(2, '\0')},
         std::nullopt});
  }
  for (auto _ : state) {
    common::RegistryFile file;
    if (common::ParseRegistry(live, file) || common::PutBackChanges(file, put, 1700000000) ||
        file.keys.back().values.size() != 2 * n) {
      state.SkipWithError("the values were not put back");
      return;
    }
    benchmark::DoNotOptimize(file.Text());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PutBackValuesIntoAKey)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
