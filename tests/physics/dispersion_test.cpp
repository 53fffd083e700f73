// The order-1 right-hand-side chain acting on one Fourier mode is a linear map whose frequencies
// are the two roots of the dispersion relation of a two-layer fluid under a free surface:
//   w^4 (r + coth(k h1) coth(k h2)) - w^2 k (coth(k h1) + coth(k h2)) + (1 - r) k^2 = 0.
// A uniform stream toward -x shifts every frequency by k * USTRM.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>

#include <vector>

#include "model/two_layer_model.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

// The rates of the model at order 1 (the chain of one Runge-Kutta stage) on a small grid, flat bottom.
struct Chain {
  testing::SmallGrid g;

  Chain(double h1, double h2, double r) : g(5, 1, h1, h2, r) {}

  // Time derivatives of the amplitudes (eta, phi, zeta, psi) of wavenumber k for a real state whose
  // only mode is k with the given amplitudes.
  std::array<cplx, 4> rates(int k, const std::array<cplx, 4>& amp, const Forcing& F) {
    const int n = g.n();
    const std::vector<double> flat_bottom(static_cast<std::size_t>(n));
    TwoLayerModel model(g.p, F, false, flat_bottom);
    State y(static_cast<std::size_t>(n));
    const auto fields = y.fields();
    for (int f = 0; f < 4; ++f) {
      (*fields[f])[static_cast<std::size_t>(k)] = amp[f];
      (*fields[f])[static_cast<std::size_t>(n - k)] = std::conj(amp[f]);
    }
    const State& d = model.evaluate_rates(y, 0.0);
    const auto i = static_cast<std::size_t>(k);
    return {d.ETA[i], d.POTFS[i], d.ZETA[i], d.PSI[i]};
  }

  // The 4x4 matrix of the map on the amplitudes of wavenumber k (column c: response to unit c).
  std::array<std::array<cplx, 4>, 4> matrix(int k, const Forcing& F) {
    std::array<std::array<cplx, 4>, 4> L{};
    for (int c = 0; c < 4; ++c) {
      std::array<cplx, 4> unit{};
      unit[c] = 1.0;
      const auto col = rates(k, unit, F);
      for (int row = 0; row < 4; ++row) L[row][c] = col[row];
    }
    return L;
  }
};

Forcing no_forcing() {
  Forcing F;
  F.USTRM = 0.0;
  F.QSRC = 0.0;
  return F;
}

// The two positive roots w^2 of the dispersion relation, in extended precision.
std::array<long double, 2> dispersion_roots(int k, double h1, double h2, double r) {
  const long double c1 = 1.0L / std::tanh(static_cast<long double>(k) * h1);
  const long double c2 = 1.0L / std::tanh(static_cast<long double>(k) * h2);
  const long double a = r + c1 * c2, b = -k * (c1 + c2), c = (1.0L - r) * k * k;
  const long double disc = std::sqrt(b * b - 4 * a * c);
  const long double fast = (-b + disc) / (2 * a);
  return {fast, c / (a * fast)};  // the product of the roots is c/a: no cancellation for the slow one
}

struct Geometry {
  double h1, h2, r;
};

TEST(Dispersion, OrderOneChainHasBothTwoLayerFrequencies) {
  const Geometry cases[] = {{0.3, 0.7, 0.5}, {1.0, 1.0, 0.97}, {2.0, 0.5, 0.0}, {0.1, 5.0, 0.8}, {0.05, 0.02, 0.9}};
  for (const Geometry& geo : cases) {
    Chain chain(geo.h1, geo.h2, geo.r);
    for (int k : {1, 3, 8}) {
      const auto L = chain.matrix(k, no_forcing());
      // Without forcing the elevations change only through the potentials and the potentials
      // only through the elevations: d(eta,zeta)/dt = K (phi,psi), d(phi,psi)/dt = -G (eta,zeta).
      for (int row : {0, 2})
        for (int col : {0, 2}) EXPECT_EQ(L[row][col], cplx(0.0)) << "k = " << k;
      for (int row : {1, 3})
        for (int col : {1, 3}) EXPECT_EQ(L[row][col], cplx(0.0)) << "k = " << k;
      // w^2 are the eigenvalues of K G.
      const cplx a = L[0][1] * -L[1][0] + L[0][3] * -L[3][0], b = L[0][1] * -L[1][2] + L[0][3] * -L[3][2];
      const cplx c = L[2][1] * -L[1][0] + L[2][3] * -L[3][0], d = L[2][1] * -L[1][2] + L[2][3] * -L[3][2];
      const cplx tr = a + d, det = a * d - b * c;
      const cplx s = std::sqrt(tr * tr - 4.0 * det);
      const std::array<cplx, 2> w2{(tr + s) / 2.0, (tr - s) / 2.0};
      const auto expected = dispersion_roots(k, geo.h1, geo.h2, geo.r);
      for (int branch = 0; branch < 2; ++branch) {
        const double want = static_cast<double>(expected[branch]);
        EXPECT_NEAR(w2[branch].real(), want, 1e-10 * want)
            << "h1 = " << geo.h1 << " h2 = " << geo.h2 << " r = " << geo.r << " k = " << k << " branch " << branch;
        EXPECT_NEAR(w2[branch].imag(), 0.0, 1e-10 * want);
      }
    }
  }
}

TEST(Dispersion, StreamShiftsEveryFrequencyByItsDopplerTerm) {
  const double ustrm = 0.035;
  Forcing stream = no_forcing();
  stream.USTRM = ustrm;
  Chain chain(0.4, 0.9, 0.6);
  for (int k : {1, 5, 8}) {
    const auto still = chain.matrix(k, no_forcing());
    const auto moving = chain.matrix(k, stream);
    // With the stream toward -x every amplitude gains i k USTRM times itself: the map is shifted
    // by a multiple of the identity, so each mode e^{i(kx - w t)} has w -> w - k USTRM.
    const double scale = std::abs(still[0][1]) + std::abs(still[1][0]) + 1.0;
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) {
        const cplx shift = row == col ? cplx(0.0, k * ustrm) : cplx(0.0);
        EXPECT_LT(std::abs(moving[row][col] - still[row][col] - shift), 1e-13 * scale)
            << "k = " << k << " entry " << row << "," << col;
      }
  }
}

}  // namespace
}  // namespace twolayer
