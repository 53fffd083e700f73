// The run settings end to end: a higher perturbation order adds the expected powers of the wave
// amplitude, and another grid size runs when the deck matches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>

#include "tests/support/run_dir.hpp"

namespace twolayer {
namespace {

using namespace twolayer::testing;

const std::string& kExe = twolayer_executable();

// A deck of 2^(m+1) points with a surface wave of amplitude a at wavenumber 1 and its potential,
// over two layers of thickness 1 and 2, density ratio 0.9; DT = 0.1.
std::string wave_deck(int m, int nstep, double a) {
  const int n = 1 << (m + 1);
  std::string text = "0 " + std::to_string(m) + "\n10 " + std::to_string(nstep) + "\n0 1.0\n1.0 2.0 0.9\n";
  for (int i = 0; i < n; ++i) {
    const double x = 2.0 * std::numbers::pi * i / n;
    char line[160];
    std::snprintf(line, sizeof line, "%.17g %.17g 0 0 0\n", a * std::cos(x), 0.9 * a * std::sin(x));
    text += line;
  }
  return text;
}

// The surface elevation on the grid after the last step.
std::vector<double> final_surface(int order, double a) {
  RunDir dir;
  dir.write("fort.10", wave_deck(4, 30, a));
  const Outcome o =
      dir.run("--points 32 --window off --stream 0 --source-strength 0 --order " + std::to_string(order));
  EXPECT_EQ(o.status, 0) << o.err;
  const auto grid = reals_of(lines_of(slurp(dir / "fort.16")).back());
  std::vector<double> eta;
  for (std::size_t i = 0; i < grid.size(); i += 2) eta.push_back(grid[i]);
  return eta;
}

double max_difference(const std::vector<double>& x, const std::vector<double>& y) {
  double d = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) d = std::max(d, std::abs(x[i] - y[i]));
  return d;
}

// Order M adds the terms of power M of the amplitude: the difference between orders 1 and 3 is
// dominated by the quadratic terms (it grows 4-fold when the amplitude doubles), the one between
// orders 2 and 3 by the cubic ones (8-fold). The corrections to those ratios are one power of k*a
// (a few per cent here); 10 % and 15 % are allowed.
TEST(Options, HigherOrdersAddSuccessivePowersOfTheAmplitude) {
  if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  double quadratic[2], cubic[2];
  const double amplitudes[2] = {0.01, 0.02};
  for (int s = 0; s < 2; ++s) {
    const auto eta1 = final_surface(1, amplitudes[s]);
    const auto eta2 = final_surface(2, amplitudes[s]);
    const auto eta3 = final_surface(3, amplitudes[s]);
    quadratic[s] = max_difference(eta3, eta1);
    cubic[s] = max_difference(eta3, eta2);
    ASSERT_TRUE(std::isfinite(quadratic[s]) && std::isfinite(cubic[s]));
  }
  // Not zero: a second-order amount k a^2 t ~ 1e-4 .. 1e-3 for a = 0.01, t = 3.
  EXPECT_GT(quadratic[0], 1e-5);
  EXPECT_LT(quadratic[0], 1e-2);
  EXPECT_NEAR(quadratic[1] / quadratic[0], 4.0, 0.4);
  EXPECT_NEAR(cubic[1] / cubic[0], 8.0, 1.2);
}

TEST(Options, OtherGridSizeRunsWhenTheDeckMatches) {
  if (kExe.empty()) GTEST_SKIP() << "built without the twolayer executable";
  RunDir dir;
  dir.write("fort.10", wave_deck(9, 2, 0.01));
  Outcome o = dir.run();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "NUMB(8).NE.NDX, WRONG SIZE OF DIMENSION\n"
            "the deck's m = 9 gives N = 2^(m+1) = 1024 grid points: run it with --points 1024 (this run has --points "
            "4096)\n");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"fort.10"});

  o = dir.run("--points 1024");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, " TIME STEP 1\n TIME STEP 2\n");
  const auto spectra = lines_of(slurp(dir / "fort.11"));
  ASSERT_EQ(spectra.size(), 3u);
  EXPECT_EQ(spectra[0], "9 1024");
  const auto eta = complexes_of(spectra[1]);
  ASSERT_EQ(eta.size(), 1024u);
  // The wave of the deck (coefficient 0.005 at k = +-1, less what the window takes near the ends of
  // the period), a real field.
  EXPECT_GT(eta[1].real(), 0.003);
  EXPECT_LT(eta[1].real(), 0.005);
  EXPECT_LT(std::abs(eta[1] - std::conj(eta[1023])), 1e-17);
  const auto grids = lines_of(slurp(dir / "fort.16"));
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(reals_of(grids[1]).size(), 2048u);
}

}  // namespace
}  // namespace twolayer
