#include "model/boundary_powers.hpp"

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

// FRES at perturbation order `order` on a 32-point grid (kept |k| <= 8).
struct Powers {
  Params P;
  BoundaryPowers powers;
  ColumnArray<double>&ETAPOW = powers.ETAPOW, &ZETAPOW = powers.ZETAPOW, &BOTPOW = powers.BOTPOW;
  Workspace ws{P, 4};
  explicit Powers(int order) : P(grid_params(4, order, 1.0, 1.0, 0.5)), powers(32, order) {}
  void run(std::span<const cplx> eta, std::span<const cplx> zeta, std::span<const cplx> bottom) {
    State y(32);
    y.ETA.assign(eta.begin(), eta.end());
    y.ZETA.assign(zeta.begin(), zeta.end());
    FRES(P, y, bottom, powers, ws);
  }
};

std::vector<cplx> grid_of(const Params& P, std::span<const cplx> spectrum) {
  std::vector<cplx> g(spectrum.begin(), spectrum.end());
  FourierTransform T(P.log2n());
  FAST(T, g, +1.0);
  return g;
}

// A real field with modes |k| <= kmax only.
std::vector<cplx> low_modes(std::mt19937& rng, int kmax, double amp) {
  std::uniform_real_distribution<double> u(-amp, amp);
  std::vector<cplx> c(32);
  c[0] = u(rng);
  for (int k = 1; k <= kmax; ++k) {
    c[static_cast<std::size_t>(k)] = cplx(u(rng), u(rng));
    c[static_cast<std::size_t>(32 - k)] = std::conj(c[static_cast<std::size_t>(k)]);
  }
  return c;
}

// Order 4: column 1 is the grid values, columns 2 and 3 the exact square and cube of fields whose
// modes stay within |k| <= 2 (so the cube reaches only |k| = 6 <= N/4); column 4 is not touched;
// the elevations are not changed.
TEST(BoundaryPowers, ExactPowersOfLowModes) {
  Powers pw(4);
  std::mt19937 rng(11);
  const auto eta = low_modes(rng, 2, 0.5), zeta = low_modes(rng, 2, 0.3), bottom = low_modes(rng, 1, 0.2);
  const auto eta0 = eta, zeta0 = zeta, bottom0 = bottom;
  for (auto* t : {&pw.ETAPOW, &pw.ZETAPOW, &pw.BOTPOW}) std::fill(t->data().begin(), t->data().end(), -99.0);
  pw.run(eta, zeta, bottom);
  const std::array<std::pair<const std::vector<cplx>*, ColumnArray<double>*>, 3> cases{
      {{&eta, &pw.ETAPOW}, {&zeta, &pw.ZETAPOW}, {&bottom, &pw.BOTPOW}}};
  for (const auto& [spectrum, table] : cases) {
    const auto g = grid_of(pw.P, *spectrum);
    for (int i = 0; i < 32; ++i) {
      const double e = g[i].real();
      EXPECT_EQ(table->column(1)[i], e);
      EXPECT_NEAR(table->column(2)[i], e * e, 32 * kEps);
      EXPECT_NEAR(table->column(3)[i], e * e * e, 32 * kEps);
      EXPECT_EQ(table->column(4)[i], -99.0);
    }
  }
  EXPECT_EQ(eta, eta0);
  EXPECT_EQ(zeta, zeta0);
  EXPECT_EQ(bottom, bottom0);
}

// Order 3 with a mode above N/8: cos(6x)^2 = 1/2 + cos(12x)/2 and wavenumber 12 is beyond N/4 = 8,
// so column 2 is the constant 1/2. The square of cos(3x) + cos(6x) keeps 1 + cos 3x + cos 6x /2
// (wavenumbers 3 and 6 are kept, 9 and 12 are not).
TEST(BoundaryPowers, SquareLosesModesAboveTheKeptBand) {
  Powers pw(3);
  std::vector<cplx> eta(32), zeta(32), bottom(32);
  eta[6] = eta[26] = 0.5;
  zeta[3] = zeta[29] = zeta[6] = zeta[26] = 0.5;
  pw.run(eta, zeta, bottom);
  for (int i = 0; i < 32; ++i) {
    const double x = 2.0 * std::numbers::pi * i / 32;
    EXPECT_NEAR(pw.ETAPOW.column(2)[i], 0.5, 32 * kEps);
    EXPECT_NEAR(pw.ZETAPOW.column(2)[i], 1.0 + std::cos(3 * x) + 0.5 * std::cos(6 * x), 32 * kEps);
    EXPECT_EQ(pw.BOTPOW.column(2)[i], 0.0);
  }
}

// Order 1: the grid values alone.
TEST(BoundaryPowers, OrderOneWritesTheGridValuesOnly) {
  Powers pw(1);
  std::mt19937 rng(5);
  const auto eta = low_modes(rng, 8, 1.0);
  pw.run(eta, eta, eta);
  const auto g = grid_of(pw.P, eta);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(pw.ETAPOW.column(1)[i], g[i].real());
    EXPECT_EQ(pw.BOTPOW.column(1)[i], g[i].real());
  }
}

}  // namespace
}  // namespace twolayer
