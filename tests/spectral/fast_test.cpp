#include "spectral/fast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::direct_dft;
using testing::max_abs_diff;

std::vector<cplx> random_sequence(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cplx> a(n);
  for (auto& v : a) v = cplx(u(rng), u(rng));
  return a;
}

// Rounding of an N-point transform grows like log2(N) ulps of the largest value; 64 ulps of a
// sum of N unit values bounds it generously for the sizes tested.
double rounding(std::size_t n, double dir) {
  const double magnitude = dir > 0 ? static_cast<double>(n) : 1.0;
  return 64.0 * std::numeric_limits<double>::epsilon() * magnitude * (1.0 + std::log2(static_cast<double>(n)));
}

TEST(Fast, MatchesDirectTransformInBothDirections) {
  for (int M : {0, 1, 2, 4, 7, 12}) {
    const std::size_t n = std::size_t{1} << M;
    for (double dir : {1.0, -1.0}) {
      auto a = random_sequence(n, 17u + static_cast<unsigned>(M));
      const auto expected = direct_dft(a, dir);
      FAST(a, M, dir);
      EXPECT_LT(max_abs_diff(a, expected), rounding(n, dir)) << "N = " << n << " DIR = " << dir;
    }
  }
}

TEST(Fast, TwoPointsAreSumAndDifference) {
  std::vector<cplx> a{{3.0, 1.0}, {1.0, -2.0}};
  FAST(a, 1, 1.0);
  EXPECT_EQ(a[0], cplx(4.0, -1.0));
  EXPECT_EQ(a[1], cplx(2.0, 3.0));
  FAST(a, 1, -1.0);
  EXPECT_EQ(a[0], cplx(3.0, 1.0));
  EXPECT_EQ(a[1], cplx(1.0, -2.0));
}

TEST(Fast, SingleModesSynthesiseToExponentials) {
  const int M = 4;
  const std::size_t n = 16;
  for (std::size_t element : {std::size_t{1}, n - 1}) {  // wavenumbers +1 and -1
    std::vector<cplx> a(n);
    a[element] = 1.0;
    FAST(a, M, 1.0);
    const double k = element == 1 ? 1.0 : -1.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double x = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
      EXPECT_NEAR(a[j].real(), std::cos(k * x), 1e-15);
      EXPECT_NEAR(a[j].imag(), std::sin(k * x), 1e-15);
    }
  }
}

TEST(Fast, RoundTripsReturnTheInput) {
  const int M = 12;
  const auto original = random_sequence(4096, 5);
  auto a = original;
  FAST(a, M, -1.0);
  FAST(a, M, 1.0);
  EXPECT_LT(max_abs_diff(a, original), 1e-14);
  FAST(a, M, 1.0);
  FAST(a, M, -1.0);
  EXPECT_LT(max_abs_diff(a, original), 1e-14);
}

TEST(Fast, LeavesElementsBeyondTheTransformLength) {
  std::vector<cplx> a(8, cplx(1.0, 0.0));
  FAST(a, 2, -1.0);
  EXPECT_EQ(a[0], cplx(1.0, 0.0));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_LT(std::abs(a[i]), 1e-16);
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(a[i], cplx(1.0, 0.0));
}

}  // namespace
}  // namespace twolayer
