// The diskettes that a removal's moves fill, as the dry run counts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "eraser/report.h"

namespace {

using eraser::DiskettesFor;
using eraser::kDisketteBytes;

TEST(Diskettes, FilesFillWholeClustersInTheirOrder) {
  const std::uint64_t d = kDisketteBytes;  // 1,457,664 bytes
  const struct {
    std::vector<std::uint64_t> sizes;
    int diskettes;
  } cases[] = {
      {{}, 0},
      {{0}, 1},
      {{1}, 1},
      {{d}, 1},
      {{d + 1}, 2},                  // one byte past a diskette
      {{d - 512, 512}, 1},           // exactly full
      {{d - 512, 1, 1}, 2},          // each file takes a whole cluster
      {{d / 2 + 1, d / 2 + 1}, 2},   // two halves and a byte do not share one
      {{700000, 800000, 700000}, 3}, // in their order: the first and the third never share one
      {{3 * d, 1}, 4},               // three full ones, then the small file on a fourth
      {{1, 3 * d}, 4},               // a large file starts on a diskette of its own
  };
  for (const auto& c : cases) {
    std::string label;
    for (auto s : c.sizes) label += std::to_string(s) + " ";
    EXPECT_EQ(DiskettesFor(c.sizes), c.diskettes) << label;
  }
}

}  // namespace
