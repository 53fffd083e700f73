#include "model/spectral_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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
                      Resolution{"auto at order 2: smooth at N/8", {}, 4096, 2, {FilterShape::smooth, 512.0}},
                      Resolution{"auto at order 5 on 1024", {}, 1024, 5, {FilterShape::smooth, 128.0}},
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
