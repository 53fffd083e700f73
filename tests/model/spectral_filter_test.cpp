#include "model/spectral_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/time_step_limit.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

struct Resolution {
  const char* what;
  FilterSettings asked;
  int points;
  int order;
  FilterSettings expected;
};

class ResolvedFilter : public ::testing::TestWithParam<Resolution> {};

TEST_P(ResolvedFilter, ShapeAndCut) {
  const Resolution& r = GetParam();
  const FilterSettings got = resolved_filter(r.asked, r.points, r.order);
  EXPECT_EQ(got.shape, r.expected.shape) << r.what;
  EXPECT_EQ(got.cut, r.expected.cut) << r.what;
}

INSTANTIATE_TEST_SUITE_P(
    Filter, ResolvedFilter,
    ::testing::Values(Resolution{"auto at order 1: none", {}, 4096, 1, {FilterShape::off, 0.0}},
                      Resolution{"auto at order 2: the rate, cut N/4", {}, 4096, 2, {FilterShape::rate, 1024.0}},
                      Resolution{"auto at order 5 on 1024", {}, 1024, 5, {FilterShape::rate, 256.0}},
                      Resolution{"smooth asked at order 3: N/8", {FilterShape::smooth, 0.0}, 1024, 3,
                                 {FilterShape::smooth, 128.0}},
                      Resolution{"rate with a cut", {FilterShape::rate, 100.0}, 1024, 2, {FilterShape::rate, 100.0}},
                      Resolution{"sharp: N/12 (whole) by default", {FilterShape::sharp, 0.0}, 4096, 3,
                                 {FilterShape::sharp, 341.0}},
                      Resolution{"smooth asked at order 1", {FilterShape::smooth, 0.0}, 256, 1,
                                 {FilterShape::smooth, 32.0}},
                      Resolution{"cut given", {FilterShape::smooth, 200.0}, 4096, 3, {FilterShape::smooth, 200.0}},
                      Resolution{"cut beyond the kept band", {FilterShape::sharp, 5000.0}, 4096, 3,
                                 {FilterShape::sharp, 1024.0}},
                      Resolution{"off at order 3", {FilterShape::off, 300.0}, 4096, 3, {FilterShape::off, 0.0}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

State random_state(const Params& P, unsigned seed) {
  std::mt19937 rng(seed);
  State y(static_cast<std::size_t>(P.points()));
  for (auto* field : y.fields()) *field = testing::random_real_spectrum(P, rng, 1.0);
  return y;
}

// The smooth form leaves the modes below about kc/3 bit for bit, is e^-36 at the cut, and the removed mean
// square is what left the coefficients (Parseval, to the rounding of a sum of N terms).
TEST(SpectralFilter, SmoothFormLeavesTheLowModesAndCutsAtKc) {
  const Params P = grid_params(7, 3, 1.0, 2.0, 0.8);  // N = 256, kept |k| <= 64
  SpectralFilter filter(P, {FilterShape::smooth, 32.0});
  State y = random_state(P, 7);
  const State before = y;
  filter.apply(y);
  for (int i = 0; i < P.points(); ++i) {
    const int k = std::abs(wavenumber(P, i));
    if (!is_kept(P, i)) continue;
    if (k <= 10) {
      EXPECT_EQ(y.ETA[i], before.ETA[i]) << k;  // 36 (10/32)^36 is below the rounding of 1
    } else if (k == 32) {
      // One product and one exponential: a few ulp of the factor e^-36.
      EXPECT_NEAR(std::abs(y.PSI[i]) / std::abs(before.PSI[i]), std::exp(-36.0), 4e-16 * std::exp(-36.0)) << k;
    } else if (k >= 40) {
      EXPECT_LT(std::abs(y.ZETA[i]), 1e-100) << k;
    }
  }
  const auto bands = y.fields();
  const auto old = before.fields();
  for (std::size_t b = 0; b < bands.size(); ++b) {
    double lost = 0.0, total = 0.0;
    for (int i = 0; i < P.points(); ++i) {
      lost += std::norm(old[b]->at(i)) - std::norm(bands[b]->at(i));
      total += std::norm(old[b]->at(i));
    }
    EXPECT_GT(filter.removed_variance()[b], 0.0);
    EXPECT_NEAR(filter.removed_variance()[b], lost, 256 * 1e-16 * total) << b;
  }
  // Half weight where the time-step limit counts the carried band.
  const double k_half = filter.carried_kmax();
  EXPECT_NEAR(std::exp(-36.0 * std::pow(k_half / 32.0, 36.0)), 0.5, 1e-12);
}

TEST(SpectralFilter, SharpFormKeepsUpToTheCutAndNothingAbove) {
  const Params P = grid_params(7, 3, 1.0, 2.0, 0.8);
  SpectralFilter filter(P, {FilterShape::sharp, 20.0});
  State y = random_state(P, 11);
  const State before = y;
  filter.apply(y);
  for_each_kept(P, [&](int i) {
    if (std::abs(wavenumber(P, i)) <= 20) {
      EXPECT_EQ(y.POTFS[i], before.POTFS[i]) << i;
    } else {
      EXPECT_EQ(y.POTFS[i], cplx{}) << i;
    }
  });
  EXPECT_EQ(filter.carried_kmax(), 20.0);
}

// The rate: nothing at or below kc/2 (exactly zero, so the band below is the unfiltered scheme's),
// rising with |k| between, a fifth of the wave's frequency sqrt|k| + |k| |U| from kc on. It removes
// nothing outright (the whole band is carried) and acts in the rates, not once per step.
TEST(SpectralFilter, RateIsZeroBelowHalfTheCutAndAFifthOfTheFrequencyAboveIt) {
  const Params P = grid_params(7, 3, 1.0, 2.0, 0.8);  // N = 256, kept |k| <= 64
  const double U = 0.035, cut = 40.0;
  SpectralFilter filter(P, {FilterShape::rate, cut}, -U);
  EXPECT_TRUE(filter.damps());
  EXPECT_FALSE(filter.active());
  EXPECT_EQ(filter.carried_kmax(), 64.0);
  EXPECT_EQ(filter.damped_from(), 20.0);
  double previous = 0.0;
  for (int k = 0; k <= 64; ++k) {
    const double nu = filter.rate(k);
    EXPECT_EQ(filter.rate(k == 0 ? 0 : P.points() - k), nu) << "the same for -k: " << k;
    if (k <= 20) {
      EXPECT_EQ(nu, 0.0) << k;
    } else if (k < 40) {
      EXPECT_GT(nu, previous) << k;
      EXPECT_LT(nu, 0.2 * (std::sqrt(k) + k * U)) << k;
    } else {
      EXPECT_NEAR(nu / (std::sqrt(k) + k * U), 0.2, 1e-15) << k;
    }
    previous = nu;
  }
  State y = random_state(P, 5);
  const State before = y;
  filter.apply(y);  // no factor once per step
  EXPECT_EQ(y.ZETA, before.ZETA);
  // The term of the rates: -nu y on the kept band, nothing elsewhere.
  State rates(static_cast<std::size_t>(P.points())), term(static_cast<std::size_t>(P.points()));
  filter.add_rate(P, y, rates, &term);
  for_each_kept(P, [&](int i) {
    EXPECT_EQ(rates.PSI[i], -filter.rate(i) * y.PSI[i]) << i;
    EXPECT_EQ(term.ETA[i], rates.ETA[i]) << i;
  });
}

// Classical Runge-Kutta holds the rate at the unchanged limit: at DT = 2 sqrt(2)/(sqrt(kmax) +
// kmax |U|) over the whole kept band, every mode's eigenvalue DT (-nu + i omega) lies inside its
// stability region (|R(z)| <= 1, R the scheme's polynomial), whatever the cut.
TEST(SpectralFilter, RateStaysInsideClassicalRungeKuttasStabilityRegionAtTheLimit) {
  const Params P = grid_params(9, 3, 1.0, 2.0, 0.8);  // N = 1024, kept |k| <= 256
  for (double U : {0.0, 0.035, 0.2}) {
    const double dt = time_step_limit(P.points(), U, 0.0, 256.0);
    for (double cut : {16.0, 128.0, 256.0}) {
      SpectralFilter filter(P, {FilterShape::rate, cut}, U);
      double largest = 0.0;
      for (int k = 1; k <= 256; ++k) {
        const cplx z = dt * cplx(-filter.rate(k), std::sqrt(k) + k * U);
        largest = std::max(largest, std::abs(1.0 + z + z * z / 2.0 + z * z * z / 6.0 + z * z * z * z / 24.0));
      }
      EXPECT_LE(largest, 1.0 + 1e-12) << "U " << U << " cut " << cut;
    }
  }
}

// Off holds no table and leaves every bit.
TEST(SpectralFilter, OffChangesNothing) {
  const Params P = grid_params(7, 3, 1.0, 2.0, 0.8);
  SpectralFilter filter(P, {FilterShape::off, 0.0});
  State y = random_state(P, 3);
  const State before = y;
  filter.apply(y);
  EXPECT_FALSE(filter.active());
  EXPECT_EQ(y.ETA, before.ETA);
  EXPECT_EQ(y.PSI, before.PSI);
  EXPECT_EQ(filter.carried_kmax(), 64.0);
}

}  // namespace
}  // namespace twolayer
