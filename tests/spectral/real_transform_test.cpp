// One real field through a transform of half the length gives the grid values and the spectrum
// that FAST gives, up to rounding, on grids large enough for it and on the small ones it hands to
// FAST.

#include "spectral/real_transform.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

// Rounding of an N-point transform of values of order one.
constexpr double kRounding = 1e-14;

class RealTransform : public ::testing::TestWithParam<int> {};

TEST_P(RealTransform, SynthesisMatchesFast) {
  const Params P = grid_params(GetParam(), 1, 1.0, 1.0, 0.5);
  const int n = P.points();
  FourierTransform T(P.log2n());
  std::mt19937 rng(7);
  const auto X = testing::random_real_spectrum(P, rng, 1.0);
  auto expected = X;
  FAST(T, expected, +1.0);
  std::vector<double> grid(static_cast<std::size_t>(n));
  std::vector<cplx> work(static_cast<std::size_t>(n));
  synthesise_real(P, T, X, grid, work);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(grid[j], expected[j].real(), kRounding) << j;
}

// Random real grid values (not band-limited): the kept coefficients as FAST analyses them, and
// the truncated band of the output left alone.
TEST_P(RealTransform, AnalysisMatchesFast) {
  const Params P = grid_params(GetParam(), 1, 1.0, 1.0, 0.5);
  const int n = P.points();
  FourierTransform T(P.log2n());
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> grid(static_cast<std::size_t>(n));
  std::vector<cplx> expected(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) expected[j] = grid[j] = u(rng);
  FAST(T, expected, -1.0);
  const cplx sentinel(7.0, -7.0);
  std::vector<cplx> X(static_cast<std::size_t>(n), sentinel);
  analyse_real(P, T, grid, X);
  for_each_kept(P, [&](int i) { EXPECT_NEAR(std::abs(X[i] - expected[i]), 0.0, kRounding) << i; });
  for (int i = band_begin(P); i < band_end(P); ++i) EXPECT_EQ(X[i], sentinel) << i;
  EXPECT_EQ(X[0].imag(), 0.0);
}

// m = 2 (8 points) goes through FAST; 16, 32 and 4096 points through the half-length transform.
INSTANTIATE_TEST_SUITE_P(Grids, RealTransform, ::testing::Values(2, 3, 4, 11));

}  // namespace
}  // namespace twolayer
