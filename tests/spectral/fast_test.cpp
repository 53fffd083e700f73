#include "spectral/fast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

#include "spectral/fast_execute.hpp"
#include "tests/support/spectra.hpp"

// Every allocation of this test program is counted, so that a test can show that a transform
// of a prepared size allocates nothing.
namespace {
std::atomic<long> allocations{0};
}  // namespace


void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  ++allocations;
  const auto a = static_cast<std::size_t>(alignment);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
// Kept out of line so that the compiler does not pair a free() with a new expression it inlined.
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace twolayer {
namespace fast_detail {
// Names the variant in the test output.
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }
}  // namespace fast_detail

namespace {

using testing::direct_dft;
using testing::max_abs;
using testing::max_abs_diff;

constexpr double kEps = std::numeric_limits<double>::epsilon();

// The transform of 2^M points, planned for the one call.
void transform_once(std::span<cplx> a, int M, double dir) {
  FourierTransform T(M);
  FAST(T, a, dir);
}

std::vector<cplx> random_sequence(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cplx> a(n);
  for (auto& v : a) v = cplx(u(rng), u(rng));
  return a;
}

// Rounding of a transform of N = 2^M points: one unit in the last place of the largest value per
// stage of butterflies (the measured errors are a quarter of this or less).
double stage_rounding(int M, double largest) { return kEps * (1.0 + M) * largest; }

// exp(i 2 pi k j / N), from the exactly reduced angle, in extended precision.
cplx exponential(long k, std::size_t j, std::size_t n) {
  const long nn = static_cast<long>(n);
  const long turns = ((k * static_cast<long>(j)) % nn + nn) % nn;
  const long double angle = 2.0L * std::numbers::pi_v<long double> * static_cast<long double>(turns) / nn;
  return {static_cast<double>(std::cos(angle)), static_cast<double>(std::sin(angle))};
}

// Each compiled variant of the transform that this processor runs (the portable one, and the
// AVX2 one where the processor has it), called directly so that all are tested on one machine.
class FastVariant : public ::testing::TestWithParam<fast_detail::Variant> {
 protected:
  void transform(std::span<cplx> a, int M, double dir) const {
    FourierTransform T(M, GetParam().execute);
    FAST(T, a, dir);
  }
};

INSTANTIATE_TEST_SUITE_P(Fast, FastVariant, ::testing::ValuesIn(fast_detail::available_variants()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(FastVariant, MatchesDirectTransformInBothDirections) {
  // N = 1 (nothing to do), 2 and 4 (a single pass), 8 and 32 (odd exponents end in a radix-2
  // pass; N = 8 has a first pass too short for the AVX2 kernel), 16, 64, 128 and the grid 4096.
  for (int M : {0, 1, 2, 3, 4, 5, 6, 7, 12}) {
    const std::size_t n = std::size_t{1} << M;
    for (double dir : {1.0, -1.0}) {
      auto a = random_sequence(n, 17u + static_cast<unsigned>(M));
      const auto expected = direct_dft(a, dir);
      transform(a, M, dir);
      EXPECT_LE(max_abs_diff(a, expected), stage_rounding(M, max_abs(expected))) << "N = " << n << " DIR = " << dir;
    }
  }
}

TEST_P(FastVariant, SingleModesSynthesiseToExactExponentials) {
  // Long grids, where the twiddle tables are long: one coefficient of wavenumber k gives
  // exp(i k x) on the grid, for wavenumbers of both signs, at the band edge N/4 and beyond it;
  // the analysis brings back the single coefficient.
  for (int M : {13, 16}) {
    const std::size_t n = std::size_t{1} << M;
    const long nn = static_cast<long>(n);
    for (long k : {1L, -1L, nn / 4, nn / 2 - 3, -(nn / 4 + 5)}) {
      const std::size_t element = static_cast<std::size_t>((k + nn) % nn);
      std::vector<cplx> a(n);
      a[element] = 1.0;
      transform(a, M, 1.0);
      double error = 0.0;
      for (std::size_t j = 0; j < n; ++j) error = std::max(error, std::abs(a[j] - exponential(k, j, n)));
      EXPECT_LE(error, stage_rounding(M, 1.0)) << "N = " << n << " k = " << k;

      transform(a, M, -1.0);
      std::vector<cplx> coefficient(n);
      coefficient[element] = 1.0;
      EXPECT_LE(max_abs_diff(a, coefficient), stage_rounding(M, 1.0)) << "N = " << n << " k = " << k;
    }
  }
}

TEST_P(FastVariant, RoundTripsReturnTheInput) {
  for (int M : {4, 12, 15}) {
    const std::size_t n = std::size_t{1} << M;
    const auto original = random_sequence(n, 5);
    auto a = original;
    transform(a, M, -1.0);
    transform(a, M, 1.0);
    EXPECT_LE(max_abs_diff(a, original), stage_rounding(M, max_abs(original))) << "analysis, synthesis, N = " << n;
    a = original;
    transform(a, M, 1.0);
    transform(a, M, -1.0);
    EXPECT_LE(max_abs_diff(a, original), stage_rounding(M, max_abs(original))) << "synthesis, analysis, N = " << n;
  }
}

TEST_P(FastVariant, LeavesElementsBeyondTheTransformLength) {
  for (int M : {2, 3, 4}) {
    const std::size_t n = std::size_t{1} << M;
    std::vector<cplx> a(2 * n + 3, cplx(1.0, -2.0));
    transform(a, M, -1.0);
    EXPECT_EQ(a[0], cplx(1.0, -2.0));
    for (std::size_t i = 1; i < n; ++i) EXPECT_LT(std::abs(a[i]), 1e-16) << "N = " << n << " i = " << i;
    for (std::size_t i = n; i < a.size(); ++i) EXPECT_EQ(a[i], cplx(1.0, -2.0)) << "N = " << n << " i = " << i;
  }
}

TEST(Fast, TwoPointsAreSumAndDifference) {
  std::vector<cplx> a{{3.0, 1.0}, {1.0, -2.0}};
  transform_once(a, 1, 1.0);
  EXPECT_EQ(a[0], cplx(4.0, -1.0));
  EXPECT_EQ(a[1], cplx(2.0, 3.0));
  transform_once(a, 1, -1.0);
  EXPECT_EQ(a[0], cplx(3.0, 1.0));
  EXPECT_EQ(a[1], cplx(1.0, -2.0));
}

TEST(Fast, AnalysisGivesTheFourierCoefficientsOfARealField) {
  // f(x) = 3 + 2 cos 5x - sin 7x on 32 points: c_0 = 3, c_5 = c_-5 = 1, c_7 = i/2, c_-7 = -i/2,
  // stored in plain index order (wavenumber -k at element N - k).
  const int M = 5;
  const std::size_t n = 32;
  std::vector<cplx> grid(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double x = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n);
    grid[j] = 3.0 + 2.0 * std::cos(5.0 * x) - std::sin(7.0 * x);
  }
  std::vector<cplx> expected(n);
  expected[0] = 3.0;
  expected[5] = expected[n - 5] = 1.0;
  expected[7] = cplx(0.0, 0.5);
  expected[n - 7] = cplx(0.0, -0.5);

  auto a = grid;
  transform_once(a, M, -1.0);
  EXPECT_LE(max_abs_diff(a, expected), stage_rounding(M, 3.0));
  transform_once(a, M, 1.0);
  EXPECT_LE(max_abs_diff(a, grid), stage_rounding(M, 6.0));
}

TEST(Fast, TransformsOfAPlannedSizeAllocateNothing) {
  std::vector<cplx> a = random_sequence(4096, 3);
  std::vector<cplx> b = random_sequence(1 << 14, 4);
  FourierTransform T12(12), T14(14);

  const long before = allocations.load();
  FAST(T12, a, -1.0);
  FAST(T12, a, 1.0);
  FAST(T14, b, -1.0);
  FAST(T14, b, 1.0);
  EXPECT_EQ(allocations.load() - before, 0);
}

}  // namespace
}  // namespace twolayer
