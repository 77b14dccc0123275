// The eraser's list of screen lines: filling it, showing its last page and
// releasing it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/line_list.h"
#include "platform/screen.h"

namespace {

void BM_LineList(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> texts;
  texts.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    texts.push_back("C:\\WINDOWS\\SYSTEM\\F" + std::to_string(i) + ".DLL            1.234 bytes");
  }
  screen::MemoryBackend backend(25);
  screen::Screen scr(backend);
  common::LineList list;
  for (auto _ : state) {
    common::ListStart(list);
    for (const std::string& text : texts) common::ListAdd(list, text, false);
    common::ListAdd(list, "", true);
    // A page at the end: the walk to a far first line is part of the cost.
    common::ListShow(list, scr, static_cast<std::int16_t>(lines > 32000 ? 32000 : lines), 10);
    common::ListFree(list);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
}
BENCHMARK(BM_LineList)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
