// The two-layer budget of unit 13 (--budget) on a free standing interface wave: the potential
// energy of the interface turns into kinetic energy of both layers and back, while the total and
// the volumes stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/deck_text.hpp"
#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using testing::DeckHeader;
using testing::RunDir;

struct Budget {
  std::vector<std::vector<double>> rows;
  int alarms = 0;  // " LARGE ERROR " lines on the console  // time KU KL PS PI total VU VL removed removed-so-far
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

// A surface packet exp(-((x - centre)/0.5)^2) cos 16x of amplitude 0.01 (phi zero: it splits into
// two packets running apart at the group speed, 0.125; its spectrum is e^-16 of its peak at k = 0
// and at the band's edge) on 128 points, 4 ndiv steps of 1/ndiv at order 1.
Budget run_packet(const RunDir& dir, double centre, const std::string& options, int ndiv = 20) {
  DeckHeader h;
  h.m = 6;  // 128 points
  h.ndiv = ndiv;
  h.tref = 1.0;
  h.nstep = 4 * ndiv;
  dir.write("fort.10", testing::deck_text(h, [centre](double x) {
    const double d = std::remainder(x - centre, 2.0 * std::numbers::pi);
    return std::array<double, 5>{0.01 * std::exp(-d * d / 0.25) * std::cos(16.0 * x), 0, 0, 0, 0};
  }));
  const auto o = dir.run("--points 128 --budget --energy " + options);
  EXPECT_EQ(o.status, 0) << o.err;
  Budget b;
  for (const std::string& line : testing::lines_of(testing::slurp(dir / "fort.13"))) b.rows.push_back(testing::reals_of(line));
  EXPECT_EQ(testing::slurp(dir / "fort.12").empty(), false);
  b.alarms = 0;
  for (const std::string& line : testing::lines_of(o.out)) b.alarms += line == " LARGE ERROR ";
  return b;
}

// The sponge (layers of width 1 at both ends) takes nothing from a packet that stays in the
// interior: by t = 4 its centres are 1.6 from the layers, where the packet is e^-10 of its height,
// so the absorbed energy is below 1e-9 of the total. The same packet centred in a layer loses most
// of its energy there. Absorbed is column 12 (in all steps so far), the residual column 17.
TEST(Budget, SpongeTakesNothingFromTheInteriorAndAbsorbsInItsLayers) {
  const RunDir dir;
  const std::string free = "--window sponge --stream 0 --source-strength 0";
  const Budget inside = run_packet(dir, std::numbers::pi, free);
  ASSERT_EQ(inside.rows.size(), 80u);
  const double e0 = inside.rows.front()[5];
  EXPECT_LT(inside.rows.back()[11], 1e-9 * e0);
  // The residual is the classical scheme's own damping of the carrier, (omega DT)^6/72 a step with
  // omega = 4: 7.1e-5 of the energy in 80 steps (25 % for the packet's spread of omega).
  const double damping = 80 * std::pow(4.0 * 0.05, 6) / 72;
  EXPECT_NEAR(-inside.rows.back()[16] / e0, damping, 0.25 * damping);
  const Budget absorbed = run_packet(dir, 0.3, free);
  EXPECT_GT(absorbed.rows.back()[11], 0.5 * absorbed.rows.front()[5]);
  // What it absorbed is what the energy lost, to the time step's error.
  EXPECT_LT(std::abs(absorbed.rows.back()[16]), 1e-3 * absorbed.rows.back()[11]);
}

// At order 1 with the stream, a source of strength 1e-4 well under the surface and the sponge, the
// budget closes: energy - E(0) + absorbed - work is the time step's error, which falls by at least
// 2^4 from DT 0.1 to 0.05 (measured: 51 with rk4, whose own damping of the carrier dominates there,
// 16 with etdrk4) and is below 1e-6 of E(0) at DT 0.025. The --energy alarm stays silent, though the
// sponge and the source change the energy by far more than the residual.
TEST(Budget, ClosesWithEveryForcingAndTheSpongeAtTheSchemesOrder) {
  const RunDir dir;
  for (const std::string scheme : {"rk4", "etdrk4"}) {
    const std::string forced =
        "--window sponge --stream 0.035 --source-strength 1e-4 --source-z -0.3 --scheme " + scheme;
    std::vector<double> residuals;
    for (int ndiv : {10, 20, 40}) {
      const Budget b = run_packet(dir, 0.8, forced, ndiv);
      const auto& last = b.rows.back();
      EXPECT_GT(last[11], 0.5 * b.rows.front()[5]) << scheme << ndiv;  // the sponge works
      EXPECT_GT(last[13], 1e-3 * b.rows.front()[5]) << scheme << ndiv;  // and so does the source
      EXPECT_EQ(b.alarms, 0) << scheme << ndiv;
      residuals.push_back(std::abs(last[16]) / b.rows.front()[5]);
    }
    std::printf("%s: residual of the budget %.2e, %.2e, %.2e at DT 0.1, 0.05, 0.025\n", scheme.c_str(), residuals[0],
                residuals[1], residuals[2]);
    EXPECT_GT(residuals[0] / residuals[1], 16.0 * 0.7) << scheme;
    EXPECT_LT(residuals[2], 1e-6) << scheme;
  }
}

// The wavemaker zone (a surface train k = 16 of amplitude 0.005 about x = 1.5, the packet at pi)
// feeds energy in, and the budget charges it with the source's work: the
// residual is the time step's error, falling by at least 2^4 (less 30 % for the next order's
// share) from DT 0.05 to 0.025 with both schemes, while the zone's work is a good part of the energy.
TEST(Budget, ChargesTheWavemakersWorkAtTheSchemesOrder) {
  const RunDir dir;
  for (const std::string scheme : {"rk4", "etdrk4"}) {
    const std::string options = "--window sponge --stream 0 --source-strength 0 --wavemaker surface:16:0.005 "
                                "--wavemaker-x 1.5 --scheme " + scheme;
    std::vector<double> residuals;
    for (int ndiv : {20, 40}) {
      const Budget b = run_packet(dir, std::numbers::pi, options, ndiv);
      const auto& last = b.rows.back();
      EXPECT_GT(last[13], 0.1 * b.rows.front()[5]) << scheme << ndiv;  // the zone's work matters (25 %)
      EXPECT_EQ(b.alarms, 0) << scheme << ndiv;
      residuals.push_back(std::abs(last[16]) / last[13]);
    }
    std::printf("%s: residual over the zone's work %.2e, %.2e at DT 0.05, 0.025\n", scheme.c_str(), residuals[0],
                residuals[1]);
    EXPECT_GT(residuals[0] / residuals[1], 16.0 * 0.7) << scheme;
  }
}

}  // namespace
}  // namespace twolayer

namespace twolayer {
namespace {

// The rate filter (a damping of the surface packet's carrier k = 16 at 0.8 of its cut 20: about
// 0.55 per unit time, so that it takes most of the energy by t = 4) is charged with the power of
// its term, as the sponge is: the energy removed closes the budget to the time step's error
// (rk4's own damping of the carrier, (omega DT)^6/72 a step, is 2e-6 of the energy over the run).
TEST(Budget, RateFilterIsChargedWithWhatItRemoves) {
  const RunDir dir;
  for (const std::string scheme : {"rk4", "etdrk4"}) {
    const Budget b = run_packet(
        dir, 3.0, "--order 1 --window off --stream 0 --source-strength 0 --filter rate --filter-cut 20 --scheme " + scheme,
        40);
    const double total = b.rows.front()[5];
    const auto& last = b.rows.back();
    EXPECT_GT(last[9], 0.9 * total) << scheme;  // the filter took most of it
    EXPECT_LT(std::abs(last[16]), 1e-5 * total) << scheme;
    EXPECT_EQ(b.alarms, 0) << scheme;
  }
}

}  // namespace
}  // namespace twolayer
