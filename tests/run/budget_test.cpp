// The two-layer budget of unit 13 (--budget) on a free standing interface wave: the potential
// energy of the interface turns into kinetic energy of both layers and back, while the total and
// the volumes stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::RunDir;

struct Budget {
  std::vector<std::vector<double>> rows;  // time KU KL PS PI total VU VL removed removed-so-far
  double largest_change(std::size_t column) const {
    double most = 0.0;
    for (const auto& row : rows) most = std::max(most, std::abs(row[column] - rows.front()[column]));
    return most;
  }
};

Budget run_standing_wave(const RunDir& dir, int order, double amplitude, const std::string& extra = "") {
  DeckHeader h;
  h.m = 5;  // 64 points
  h.nstep = 200;
  h.rhor = 0.8;
  dir.write("fort.10", testing::deck_text(h, [amplitude](double x) {
    return std::array<double, 5>{0, 0, amplitude * std::cos(2 * x), 0, 0};
  }));
  const auto o = dir.run("--points 64 --order " + std::to_string(order) +
                         " --window off --stream 0 --source-strength 0 --filter off --budget " + extra);
  EXPECT_EQ(o.status, 0) << o.err;
  Budget b;
  for (const std::string& line : testing::lines_of(testing::slurp(dir / "fort.13"))) b.rows.push_back(testing::reals_of(line));
  return b;
}

// Order 1: the equations are linear and conserve the quadratic energy; Runge-Kutta damps the wave
// (omega = 0.47, DT = 0.04) by (omega DT)^6/72 = 6e-13 a step, so 200 steps keep the total to
// 1e-9 while the interface's potential energy goes to kinetic energy (a standing wave: all of it).
TEST(Budget, FreeLinearWaveKeepsItsEnergyAndVolumes) {
  const RunDir dir;
  const Budget b = run_standing_wave(dir, 1, 0.01);
  ASSERT_EQ(b.rows.size(), 200u);
  const double total = b.rows.front()[5];
  EXPECT_GT(b.largest_change(4), 0.5 * total);           // the interface gives up its potential energy
  EXPECT_LT(b.largest_change(5), 1e-9 * total);          // the total stays
  EXPECT_EQ(b.largest_change(6), 0.0);                   // no volume moves at order 1
  EXPECT_EQ(b.largest_change(7), 0.0);
  EXPECT_EQ(b.rows.back()[9], 0.0);                      // no filter, nothing removed
}

// At order M the truncated expansion conserves the energy up to terms of relative size a^M: the
// drift at order 3 is below that at order 2, and halving the amplitude divides the drift at order 3
// by at least 4 (measured: 1.6e-3 at order 2, 3.3e-6 at order 3, 2.1e-7 at half the amplitude).
TEST(Budget, NonlinearDriftFallsWithTheOrderAndTheAmplitude) {
  const RunDir dir;
  auto drift = [&](int order, double amplitude) {
    const Budget b = run_standing_wave(dir, order, amplitude);
    return b.largest_change(5) / b.rows.front()[5];
  };
  const double d2 = drift(2, 0.04), d3 = drift(3, 0.04), d3_half = drift(3, 0.02);
  std::printf("energy drift: order 2 %.2e, order 3 %.2e, order 3 at half the amplitude %.2e\n", d2, d3, d3_half);
  EXPECT_LT(d3, d2);
  EXPECT_LT(d3_half, d3 / 4.0);
}

}  // namespace
}  // namespace twolayer
