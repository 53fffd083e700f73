#include "model/conditioning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

std::vector<cplx> constant_field(const Params& P, double c) {
  std::vector<cplx> a(static_cast<std::size_t>(P.points()));
  a[0] = c;
  return a;
}

// On the classic grid a constant c elevation becomes c F on the grid: about 0.0419 c at the first
// and the next-to-last points, 0.0414 c at the last one (x = 2 pi) and c within 3e-9 at mid-domain,
// while constant potentials vanish (their mean is cleared before the window).
TEST(Conditioning, WindowOfTheClassicGrid) {
  const Params P = grid_params(11, 1, 1.0, 1.0, 0.9);
  const int n = P.points();
  std::vector<double> F(static_cast<std::size_t>(n));
  fill_window(P, F);
  EXPECT_NEAR(F[0], 0.0419, 5e-5);
  EXPECT_NEAR(F[n - 2], 0.0419, 5e-5);
  EXPECT_NEAR(F[n - 1], 0.0414, 5e-5);
  EXPECT_NEAR(F[n / 2 - 1], 1.0, 3e-9);
  // The window is even about x = pi; with x = 2 pi (j+1)/N the mirror of point j is N-2-j. (The
  // tanh arguments reach 15 pi / 2, whose rounding bounds the difference; a window shifted by one
  // point would differ by up to 3e-3 on the ramps.)
  for (int j = 0; j <= n - 2; ++j) EXPECT_NEAR(F[j], F[n - 2 - j], 64 * kEps) << j;

  const double c = 2.5;
  auto eta = constant_field(P, c), potfs = constant_field(P, c), zeta = constant_field(P, -c),
       psi = constant_field(P, c);
  FourierTransform T(P.log2n());
  State y;
  y.ETA = eta;
  y.POTFS = potfs;
  y.ZETA = zeta;
  y.PSI = psi;
  condition_state(P, T, F, y);
  eta = y.ETA;
  potfs = y.POTFS;
  zeta = y.ZETA;
  psi = y.PSI;
  FAST(T, eta, +1.0);
  FAST(T, zeta, +1.0);
  double worst = 0.0;
  for (int j = 0; j < n; ++j) {
    worst = std::max(worst, std::abs(eta[j] - c * F[j]));
    worst = std::max(worst, std::abs(zeta[j] + c * F[j]));
  }
  // The window is smooth but for a kink at x = 0, where its slope jumps by J = (W/4) sech^2(pi/2);
  // its coefficients there fall like J/(2 pi k^2), so clearing the band removes at most
  // J/(pi N/4) of c from any grid value.
  const double J = 15.0 / 4.0 / std::pow(std::cosh(std::numbers::pi / 2), 2);
  const double tail = J / (std::numbers::pi * P.kmax());
  EXPECT_LT(worst, tail * c);
  EXPECT_GT(worst, 0.5 * tail * c);  // the bound is also the size of the effect
  EXPECT_EQ(testing::max_abs(potfs), 0.0);
  EXPECT_EQ(testing::max_abs(psi), 0.0);
}

// Without the window only the means of the potentials and the truncated band are cleared; every
// other coefficient is untouched.
TEST(Conditioning, WithoutWindow) {
  const Params P = grid_params(3, 1, 1.0, 1.0, 0.9);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1, 1);
  std::array<std::vector<cplx>, 4> fields;
  for (auto& a : fields) {
    a.resize(16);
    for (auto& v : a) v = cplx(u(rng), u(rng));
  }
  const auto before = fields;
  FourierTransform T(P.log2n());
  State y;
  y.ETA = fields[0];
  y.POTFS = fields[1];
  y.ZETA = fields[2];
  y.PSI = fields[3];
  condition_state(P, T, {}, y);
  fields = {y.ETA, y.POTFS, y.ZETA, y.PSI};
  for (std::size_t f = 0; f < 4; ++f)
    for (int i = 0; i < 16; ++i) {
      const bool cleared = !is_kept(P, i) || (i == 0 && (f == 1 || f == 3));
      EXPECT_EQ(fields[f][i], cleared ? cplx{} : before[f][i]) << f << " " << i;
    }
}

}  // namespace
}  // namespace twolayer
