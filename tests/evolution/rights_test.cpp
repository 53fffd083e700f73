#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "evolution/evolution.hpp"
#include "spectral/indexing.hpp"
#include "spectral/workspace.hpp"
#include "tests/evolution/waves.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::SmallGrid;

constexpr double kHupper = 1.0;
constexpr double kHlower = 1.0;
constexpr cplx kUnwritten{7.0, -7.0};  // marks the band of the outputs
// Rounding of a few 32-point transforms of values of order one.
constexpr double kRounding = 1e-14;

// The surface state and the outputs of one RIGHTS call on a small grid.
struct Surface {
  SmallGrid g;
  std::vector<cplx> ETA, POTFS, VSURF, DETA, DPOTFS;
  Workspace ws;

  Surface(int order, std::vector<cplx> eta, std::vector<cplx> potfs, std::vector<cplx> vsurf)
      : g(4, order, kHupper, kHlower, 0.9),
        ETA(std::move(eta)),
        POTFS(std::move(potfs)),
        VSURF(std::move(vsurf)),
        DETA(ETA.size(), kUnwritten),
        DPOTFS(ETA.size(), kUnwritten),
        ws(g.p) {}

  void run(const Forcing& F, double time) {
    State y(ETA.size()), rates(ETA.size());
    y.ETA = ETA;
    y.POTFS = POTFS;
    rates.ETA = DETA;
    rates.POTFS = DPOTFS;
    BoundaryValues b(ETA.size());
    b.VSURF = VSURF;
    RIGHTS(g.p, g.WKTAB, ForcingGrid(g.p, F), time, y, b, rates, ws);
    DETA = rates.ETA;
    DPOTFS = rates.POTFS;
  }
};

Surface random_surface(int order, unsigned seed) {
  const SmallGrid g(4, order, kHupper, kHlower, 0.9);
  std::mt19937 rng(seed);
  auto eta = testing::random_real_spectrum(g.p, rng, 0.1);
  auto potfs = testing::random_real_spectrum(g.p, rng, 0.2);
  auto vsurf = testing::random_real_spectrum(g.p, rng, 0.3);
  return Surface(order, eta, potfs, vsurf);
}

Forcing no_forcing(double ysrc) { return {.USTRM = 0.0, .OMEGA = 4.0, .QSRC = 0.0, .XSRC = 2.0, .YSRC = ysrc}; }

TEST(Rights, WithoutForcingTheLinearTermsComeOutExactly) {
  for (double ysrc : {-0.3, -1.5}) {  // source row in either layer, of zero strength
    Surface s = random_surface(1, 3);
    const auto eta = s.ETA;
    const auto vsurf = s.VSURF;
    s.run(no_forcing(ysrc), 0.7);
    for_each_kept(s.g.p, [&](int i) {
      EXPECT_EQ(s.DETA[i], vsurf[i]) << "i = " << i;
      EXPECT_EQ(s.DPOTFS[i], -eta[i]) << "i = " << i;
    });
  }
}

TEST(Rights, RestoresItsInputsAndLeavesTheOutputBand) {
  for (int order : {1, 2}) {
    Surface s = random_surface(order, 11);
    const auto eta = s.ETA;
    const auto potfs = s.POTFS;
    const auto vsurf = s.VSURF;
    s.run(Forcing{.USTRM = 0.1, .OMEGA = 4.0, .QSRC = 0.5, .XSRC = 2.0, .YSRC = -0.4}, 0.3);
    EXPECT_LT(testing::max_abs_diff(s.ETA, eta), 1e-16) << "order " << order;
    EXPECT_LT(testing::max_abs_diff(s.VSURF, vsurf), 1e-16) << "order " << order;
    EXPECT_EQ(s.POTFS, potfs);
    for (int i = band_begin(s.g.p); i < band_end(s.g.p); ++i) {
      EXPECT_EQ(s.DETA[i], kUnwritten);
      EXPECT_EQ(s.DPOTFS[i], kUnwritten);
    }
  }
}

// With the source in the lower layer the surface feels the stream alone, which advects the waves:
// d eta/dt gains USTRM eta_x and d phi/dt gains USTRM phi_x - USTRM^2/2, mode by mode.
TEST(Rights, StreamAloneAdvectsTheSurface) {
  const double U = 0.035;
  const Forcing F{.USTRM = U, .OMEGA = 4.0, .QSRC = 0.5, .XSRC = 2.0, .YSRC = -1.5};
  Surface s = random_surface(1, 5);
  const auto eta = s.ETA;
  const auto potfs = s.POTFS;
  const auto vsurf = s.VSURF;
  s.run(F, 0.3);
  const auto k = s.g.WKTAB.k;
  for_each_kept(s.g.p, [&](int i) {
    const cplx ik(0.0, k[i]);
    EXPECT_LT(std::abs(s.DETA[i] - (vsurf[i] + U * ik * eta[i])), kRounding) << "i = " << i;
    const double mean = i == 0 ? -U * U / 2 : 0.0;
    EXPECT_LT(std::abs(s.DPOTFS[i] - (-eta[i] + U * ik * potfs[i] + mean)), kRounding) << "i = " << i;
  });

  // Flat still surface: only the pressure drop of the stream remains.
  const std::size_t n = eta.size();
  Surface still(1, std::vector<cplx>(n), std::vector<cplx>(n), std::vector<cplx>(n));
  still.run(F, 0.3);
  for_each_kept(still.g.p, [&](int i) {
    EXPECT_EQ(still.DETA[i], cplx(0.0)) << "i = " << i;
    const cplx expected = i == 0 ? cplx(-U * U / 2) : cplx(0.0);
    EXPECT_LT(std::abs(still.DPOTFS[i] - expected), 1e-18) << "i = " << i;
  });
}

// The source terms against the forcing potential Phi = Q/2 sin(wt)[ln S1 + ln S2] evaluated
// directly and differentiated numerically at the displaced surface points. The forcing lays grid
// index j at x = 2 pi (j+1)/N while the surface elevation there is the synthesised eta(2 pi j/N).
TEST(Rights, SourceTermsMatchTheDifferencedForcingPotential) {
  const testing::Wave eta{{1, 0.1, 0.0}, {3, 0.0, 0.04}};
  const testing::Wave phi{{1, 0.0, 0.2}, {2, -0.1, 0.0}};
  const testing::Wave w{{1, 0.3, 0.1}};
  const Forcing F{.USTRM = 0.1, .OMEGA = 4.0, .QSRC = 0.5, .XSRC = 2.0, .YSRC = -0.4};
  // Image mirrored in the still interface level z = -HUPPER.
  const testing::SourceRow row{F.QSRC, F.OMEGA, F.XSRC, F.YSRC, -2 * kHupper - F.YSRC};

  for (double time : {0.0, 0.3}) {  // at t = 0 only the potential rate acts
    const SmallGrid g(4, 1, kHupper, kHlower, 0.9);
    Surface s(1, testing::coefficients(g.p, eta), testing::coefficients(g.p, phi), testing::coefficients(g.p, w));
    const auto eta_c = s.ETA;
    const auto w_c = s.VSURF;
    s.run(F, time);

    const int n = g.n();
    std::vector<cplx> kinematic(static_cast<std::size_t>(n)), dynamic(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      const double x = testing::grid_x(g.p, j);
      const testing::Flow f =
          testing::differenced_flow(row, F.USTRM, testing::grid_x(g.p, j + 1), testing::value(eta, x), time);
      kinematic[j] = f.V - testing::slope(eta, x) * f.U;
      dynamic[j] = -f.U * testing::slope(phi, x) - 0.5 * (f.U * f.U + f.V * f.V) - f.PT;
    }
    const auto kf = testing::direct_dft(kinematic, -1.0);
    const auto df = testing::direct_dft(dynamic, -1.0);
    double worst = 0.0;
    for_each_kept(g.p, [&](int i) {
      worst = std::max(worst, std::abs(s.DETA[i] - w_c[i] - kf[i]));
      worst = std::max(worst, std::abs(s.DPOTFS[i] + eta_c[i] - df[i]));
    });
    // The difference step bounds the reference error near 1e-9; the forcing terms are of order 0.1.
    EXPECT_LT(worst, 1e-8) << "TIME = " << time;
    EXPECT_GT(testing::max_abs(kf) + testing::max_abs(df), 1e-2);  // the comparison is not vacuous
  }
}

// Nonlinear terms of single-harmonic fields eta = a cos Kx, phi = b sin Kx, W = c cos Kx, expanded
// by hand. At K = N/4 the squares eta_x^2 and W^2 reach the truncated band: only their means
// survive the truncation that precedes the third factor (without it the cubic terms would vanish
// on the grid); the last case makes the truncation of W^2 visible in the kept modes.
TEST(Rights, NonlinearTermsMatchTheirTrigonometricExpansion) {
  struct Case {
    std::string name;
    testing::Wave eta, phi, w, deta, dpotfs;
  };
  const double a = 0.3, b = 0.5, c = 0.7;
  const double A = 0.05, B = 0.03, C = 0.5, K = 8;  // K = N/4 on the 32-point grid
  const std::vector<Case> cases{
      {"K = 1",
       {{1, a, 0}},
       {{1, 0, b}},
       {{1, c, 0}},
       {{1, c + c * a * a / 4, 0}, {2, 0, a * b / 2}, {3, -c * a * a / 4, 0}},
       {{0, c * c * a * a / 16 + (c * c - b * b) / 4, 0},
        {1, -a, 0},
        {2, (c * c - b * b) / 4, 0},
        {4, -c * c * a * a / 16, 0}}},
      {"K = N/4",
       {{8, A, 0}},
       {{8, 0, B}},
       {{8, C, 0}},
       {{8, C + C * A * A * K * K / 2, 0}},
       {{0, C * C * A * A * K * K / 8 + (C * C - B * B * K * K) / 4, 0}, {8, -A, 0}}},
      // eta = A cos 4x, W = C cos 8x: eta_x^2 = 8 A^2 (1 - cos 8x) is kept whole while W^2 loses its
      // cos 16x; left in, that part would alias onto cos 8x through the product with eta_x^2.
      {"slope at N/8, velocity at N/4",
       {{4, A, 0}},
       {},
       {{8, C, 0}},
       {{0, -4 * A * A * C, 0}, {8, C + 8 * A * A * C, 0}},
       {{0, 2 * A * A * C * C + C * C / 4, 0}, {4, -A, 0}, {8, -2 * A * A * C * C, 0}}},
  };
  const Forcing F = no_forcing(-0.4);
  for (const auto& cs : cases) {
    const SmallGrid g(4, 2, kHupper, kHlower, 0.9);
    Surface s(2, testing::coefficients(g.p, cs.eta), testing::coefficients(g.p, cs.phi),
              testing::coefficients(g.p, cs.w));
    s.run(F, 0.0);
    const auto deta = testing::coefficients(g.p, cs.deta);
    const auto dpotfs = testing::coefficients(g.p, cs.dpotfs);
    for_each_kept(g.p, [&](int i) {
      EXPECT_LT(std::abs(s.DETA[i] - deta[i]), kRounding) << cs.name << ", i = " << i;
      EXPECT_LT(std::abs(s.DPOTFS[i] - dpotfs[i]), kRounding) << cs.name << ", i = " << i;
    });
  }
}

}  // namespace
}  // namespace twolayer
