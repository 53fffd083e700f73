// Two real fields in one complex transform: the pair gives each field's grid values and spectrum
// as its own transform does, up to rounding of the pair's size.

#include "spectral/real_pairs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::max_abs_diff;

// Rounding of a 32-point transform of values of order one.
constexpr double kRounding = 1e-15;

const Params P = grid_params(4, 1, 1.0, 1.0, 0.5);  // N = 32, kept |k| <= 8

// One transform object for the tests of this file (each runs on one thread).
FourierTransform& transform() {
  static FourierTransform T(P.log2n());
  return T;
}

std::vector<cplx> grid_of(std::vector<cplx> spectrum) {
  FAST(transform(), spectrum, +1.0);
  return spectrum;
}

TEST(RealPairs, MirrorIndexHoldsTheOppositeWavenumber) {
  EXPECT_EQ(mirror_index(P, 0), 0);
  for_each_kept(P, [&](int i) { EXPECT_EQ(wavenumber(P, mirror_index(P, i)), -wavenumber(P, i)) << i; });
}

TEST(RealPairs, SynthesisGivesBothGrids) {
  std::mt19937 rng(3);
  const auto A = testing::random_real_spectrum(P, rng, 1.0);
  const auto B = testing::random_real_spectrum(P, rng, 1.0);
  std::vector<cplx> work(32);
  synthesise_pair(P, transform(), A, B, work);
  const auto a = grid_of(A), b = grid_of(B);
  for (int j = 0; j < 32; ++j) {
    EXPECT_NEAR(work[j].real(), a[j].real(), kRounding) << j;
    EXPECT_NEAR(work[j].imag(), b[j].real(), kRounding) << j;
  }
}

// The analysis splits the pair into two Hermitian spectra (exactly: each k holds the conjugate of
// -k), adds them to the outputs when asked and leaves their truncated band alone.
TEST(RealPairs, AnalysisSplitsIntoBothSpectra) {
  std::mt19937 rng(4);
  const auto A = testing::random_real_spectrum(P, rng, 1.0);
  const auto B = testing::random_real_spectrum(P, rng, 1.0);
  const auto a = grid_of(A), b = grid_of(B);
  std::vector<cplx> work(32);
  for (int j = 0; j < 32; ++j) work[j] = cplx(a[j].real(), b[j].real());
  const cplx sentinel(7.0, -7.0);
  std::vector<cplx> gotA(32, sentinel), gotB(32, sentinel);
  auto again = work;
  analyse_pair(P, transform(), work, gotA, gotB);
  for_each_kept(P, [&](int i) {
    EXPECT_NEAR(std::abs(gotA[i] - A[i]), 0.0, kRounding) << i;
    EXPECT_NEAR(std::abs(gotB[i] - B[i]), 0.0, kRounding) << i;
    EXPECT_EQ(gotA[mirror_index(P, i)], std::conj(gotA[i])) << i;
    EXPECT_EQ(gotB[mirror_index(P, i)], std::conj(gotB[i])) << i;
  });
  for (int i = band_begin(P); i < band_end(P); ++i) EXPECT_EQ(gotA[i], sentinel);

  analyse_pair_adding(P, transform(), again, gotA, gotB);
  for_each_kept(P, [&](int i) { EXPECT_NEAR(std::abs(gotA[i] - 2.0 * A[i]), 0.0, 2 * kRounding) << i; });
}

// In place, as the conditioning uses it: the grid pair held in the first array goes back to both
// spectra, band cleared.
TEST(RealPairs, InPlaceRoundTrip) {
  std::mt19937 rng(5);
  auto A = testing::random_real_spectrum(P, rng, 1.0);
  auto B = testing::random_real_spectrum(P, rng, 1.0);
  const auto A0 = A, B0 = B;
  synthesise_pair_into_first(P, transform(), A, B);
  EXPECT_LT(max_abs_diff(B, B0), 1e-300);  // B untouched
  analyse_pair_from_first(P, transform(), A, B);
  EXPECT_LT(max_abs_diff(A, A0), kRounding);
  EXPECT_LT(max_abs_diff(B, B0), kRounding);
}

// The Hermitian part of any spectrum is the spectrum of the real part of its synthesis.
TEST(RealPairs, HermitianPartIsTheRealPartOnTheGrid) {
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<cplx> X(32);
  for_each_kept(P, [&](int i) { X[i] = cplx(u(rng), u(rng)); });
  std::vector<cplx> H(32, cplx(7.0, 7.0));
  hermitian_part(P, X, H);
  auto real_part = grid_of(X);
  for (auto& v : real_part) v = v.real();
  FAST(transform(), real_part, -1.0);
  for_each_kept(P, [&](int i) { EXPECT_NEAR(std::abs(H[i] - real_part[i]), 0.0, kRounding) << i; });
  for (int i = band_begin(P); i < band_end(P); ++i) EXPECT_EQ(H[i], cplx{});
  EXPECT_EQ(H[0].imag(), 0.0);
}

// The grid values of the real parts of two arbitrary (not Hermitian) spectra, whatever their
// truncated band holds: exactly what hermitian_part and synthesise_pair give one after the other.
TEST(RealPairs, RealPartsOfTwoSpectraInOnePass) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<cplx> X1(32), X2(32);
  for (int i = 0; i < 32; ++i) {
    X1[static_cast<std::size_t>(i)] = cplx(u(rng), u(rng));
    X2[static_cast<std::size_t>(i)] = cplx(u(rng), u(rng));
  }
  std::vector<cplx> H1(32), H2(32), expected(32), work(32, cplx(7.0, 7.0));
  hermitian_part(P, X1, H1);
  hermitian_part(P, X2, H2);
  synthesise_pair(P, transform(), H1, H2, expected);
  synthesise_real_parts(P, transform(), X1, X2, work);
  for (int j = 0; j < 32; ++j) EXPECT_EQ(work[static_cast<std::size_t>(j)], expected[static_cast<std::size_t>(j)]) << j;
}

}  // namespace
}  // namespace twolayer
