// The memory of the model a run needs: the estimate covers what the model, its
// state and the stepper take from the heap, and is not more than a quarter above it.

#include "model/memory_estimate.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <string>

#include "evolution/forcing.hpp"
#include "model/runge_kutta.hpp"
#include "model/two_layer_model.hpp"

namespace twolayer {
namespace {

// Bytes in use on the heap, small blocks and mapped ones.
std::size_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::size_t bytes_of_run(int m, int order) {
  const Params P = grid_params(m, order, 1.0, 2.0, 0.9);
  const GridFields grid(static_cast<std::size_t>(P.points()));
  {  // the first model of a grid size also builds the transform's plan tables, kept for later runs
    TwoLayerModel warm(P, Forcing{}, true, grid.bottom);
  }
  const std::size_t before = heap_in_use();
  TwoLayerModel model(P, Forcing{}, true, grid.bottom);
  const State state = model.analyse(grid);
  const RungeKutta4 stepper(P);
  return heap_in_use() - before;
}

TEST(MemoryEstimate, CoversTheRunWithinAQuarter) {
  struct Case {
    int m, order;
  };
  for (const Case c : {Case{7, 1}, Case{9, 3}, Case{11, 1}, Case{11, 6}, Case{12, 16}}) {
    const std::size_t used = bytes_of_run(c.m, c.order);
    if (used == 0) GTEST_SKIP() << "the heap statistics are not kept by this allocator (a sanitizer's)";
    const std::size_t estimate = run_memory_bytes(2 << c.m, c.order);
    EXPECT_GE(estimate, used) << "m = " << c.m << ", order " << c.order;
    EXPECT_LE(estimate, used + used / 4) << "m = " << c.m << ", order " << c.order;
  }
}

}  // namespace
}  // namespace twolayer
