// The absorbing layers of --window sponge: their rate profile, and that a run with them converges
// in DT at the order of each scheme (the sponge is a term of the rates, integrated by the stages).

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "model/exponential_rk4.hpp"
#include "model/runge_kutta.hpp"
#include "model/sponge.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

// Peak at the ends, gone at `width` from them, smooth where it meets the interior.
TEST(Sponge, RateIsPeakAtTheEndsAndZeroBeyondItsWidth) {
  const Params P = grid_params(5, 1, 1.0, 2.0, 0.9);  // N = 64
  const Sponge sponge(P, {true, 1.0, 0.5});
  const auto sigma = sponge.sigma();
  ASSERT_EQ(sigma.size(), 64u);
  EXPECT_EQ(sigma[0], 0.5);
  const double dx = 2.0 * 3.141592653589793 / 64;
  for (std::size_t j = 0; j < 64; ++j) {
    const double d = std::min(j * dx, 2.0 * 3.141592653589793 - j * dx);
    EXPECT_EQ(sigma[j] > 0.0, d < 1.0) << j;
    EXPECT_NEAR(sigma[j], sigma[(64 - j) % 64], 1e-15) << j;  // the same layer at both ends (to rounding of x)
  }
  // Value, slope and curvature vanish at the inner edge: one grid spacing in, the rate is third
  // order in the distance (10 (h/w)^3 to leading order).
  const double h = 1e-2;
  EXPECT_NEAR(sponge_profile(1.0 - h, 1.0), 10.0 * h * h * h, 0.2 * 10.0 * h * h * h);
  EXPECT_FALSE(Sponge(P, {false, 1.0, 0.5}).active());
}

State random_state(const Params& P, unsigned seed, double amplitude) {
  std::mt19937 rng(seed);
  State y(static_cast<std::size_t>(P.points()));
  for (auto* field : y.fields()) *field = testing::random_real_spectrum(P, rng, amplitude);
  y.POTFS[0] = y.PSI[0] = 0.0;
  return y;
}

// The largest difference of two states' coefficients, the potentials' means left out (a potential
// is defined up to a constant; the classical scheme's end of step holds one step's worth of it).
double largest_difference(const State& a, const State& b) {
  double e = 0.0;
  for (std::size_t f = 0; f < 4; ++f)
    for (std::size_t i = (f % 2 == 1) ? 1 : 0; i < a.ETA.size(); ++i)
      e = std::max(e, std::abs((*a.fields()[f])[i] - (*b.fields()[f])[i]));
  return e;
}

// Nonlinear waves (order 2) on 32 points with the stream and a strong sponge (peak rate 1 over a
// layer of width 1.5: every wave of the state is in it or runs into it), to t = 2: the error
// against a run of 512 steps falls by 2^4 per halving of DT for both schemes (between 11 and 22
// allows for the next order's share).
TEST(Sponge, BothSchemesConvergeAtTheirOrderWithTheSponge) {
  const double U = 0.035, T = 2.0;
  Forcing F;
  F.USTRM = U;
  F.QSRC = 0.0;
  F.YSRC = -0.5;
  const std::vector<double> flat(32);
  for (const std::string scheme : {"rk4", "etdrk4"}) {
    auto run = [&](int steps) {
      Params P = grid_params(4, 2, 1.0, 2.0, 0.8);  // N = 32
      P.DT = T / steps;
      TwoLayerModel model(P, F, false, flat, {FilterShape::off, 0.0}, 0.0, {true, 1.5, 1.0});
      State y = random_state(P, 11, 0.02);
      if (scheme == "rk4") {
        RungeKutta4 stepper(P);
        for (int s = 0; s < steps; ++s) stepper.step(model, y);
      } else {
        ExponentialRK4 stepper(model, U);
        for (int s = 0; s < steps; ++s) stepper.step(model, y);
      }
      return y;
    };
    const State reference = run(512);
    std::vector<double> errors;
    for (int steps : {8, 16, 32}) errors.push_back(largest_difference(run(steps), reference));
    for (std::size_t j = 0; j + 1 < errors.size(); ++j) {
      const double ratio = errors[j] / errors[j + 1];
      EXPECT_GT(ratio, 11.0) << scheme << " " << j;
      EXPECT_LT(ratio, 22.0) << scheme << " " << j;
    }
  }
}

// The default width's measure: the longest wave among those holding all but 1 % of the elevations'
// energy (r eta^2 + (1 - r) zeta^2), along x; on a plane row by row.
TEST(Sponge, LongestEnergeticWaveLeavesOutWhatHoldsUnderOnePercent) {
  const double r = 0.8;
  struct Case {
    const char* name;
    double a1, a8;  // amplitudes of the surface wave k = 1 and the interface wave k = 8
    double wavelength;
  };
  // Energies r a1^2 and (1 - r) a8^2 (each halved alike): k = 1 holds 0.5 % of the total in the
  // second case (left out), 2 % in the third (kept).
  const Case cases[] = {
      {"interface k 8 alone", 0.0, 0.01, 2.0 * std::numbers::pi / 8.0},
      {"k 1 with 0.5 %", std::sqrt(0.005 / 0.995 * 0.2 / r) * 0.01, 0.01, 2.0 * std::numbers::pi / 8.0},
      {"k 1 with 2 %", std::sqrt(0.02 / 0.98 * 0.2 / r) * 0.01, 0.01, 2.0 * std::numbers::pi},
      {"flat", 0.0, 0.0, 0.0},
  };
  for (const int ny : {1, 16}) {
    Params P = grid_params(4, 1, 1.0, 2.0, r);  // 32 points along x
    P.NY = ny;
    const int nx = P.points_x();
    for (const Case& c : cases) {
      std::vector<double> eta(static_cast<std::size_t>(P.points())), zeta(eta.size());
      for (int j = 0; j < P.points(); ++j) {
        const double x = 2.0 * std::numbers::pi * (j % nx) / nx;
        eta[static_cast<std::size_t>(j)] = c.a1 * std::cos(x);
        zeta[static_cast<std::size_t>(j)] = c.a8 * std::sin(8.0 * x);
      }
      EXPECT_NEAR(longest_energetic_wavelength(P, eta, zeta), c.wavelength, 1e-12) << c.name << ", " << ny << " rows";
    }
  }
  EXPECT_EQ(sponge_width_for(0.0), 1.0);                 // no wave: the width 1
  EXPECT_EQ(sponge_width_for(0.5), 1.0);                 // short waves: at least 1
  EXPECT_DOUBLE_EQ(sponge_width_for(2.0), 2.5);          // 1.25 wavelengths
}

}  // namespace
}  // namespace twolayer
