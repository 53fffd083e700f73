#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
constexpr double kRho = 0.9;
constexpr cplx kUnwritten{7.0, -7.0};  // marks the band of the outputs
// Rounding of a few 32-point transforms of values of order one.
constexpr double kRounding = 1e-14;

// The interface data and the outputs of one RIGHTI call on a small grid.
struct Interface {
  SmallGrid g;
  std::vector<cplx> ZETA, VUPI, VLOI, PUPI, PLOI, DZETA, DPSI;
  Workspace ws;

  Interface(int order, double rho, std::vector<std::vector<cplx>> fields)
      : g(4, order, kHupper, kHlower, rho),
        ZETA(std::move(fields[0])),
        VUPI(std::move(fields[1])),
        VLOI(std::move(fields[2])),
        PUPI(std::move(fields[3])),
        PLOI(std::move(fields[4])),
        DZETA(ZETA.size(), kUnwritten),
        DPSI(ZETA.size(), kUnwritten),
        ws(g.p) {}

  void run(const Forcing& F, double time) {
    State y(ZETA.size()), rates(ZETA.size());
    y.ZETA = ZETA;
    rates.ZETA = DZETA;
    rates.PSI = DPSI;
    BoundaryValues b(ZETA.size());
    b.VUPI = VUPI;
    b.VLOI = VLOI;
    b.PUPI = PUPI;
    b.PLOI = PLOI;
    RIGHTI(g.p, g.WKTAB, ForcingGrid(g.p, F), time, y, b, rates, ws);
    DZETA = rates.ZETA;
    DPSI = rates.PSI;
  }
};

Interface random_interface(int order, double rho, unsigned seed) {
  const SmallGrid g(4, order, kHupper, kHlower, rho);
  std::mt19937 rng(seed);
  std::vector<std::vector<cplx>> fields;
  for (double amp : {0.1, 0.3, 0.25, 0.2, 0.15}) fields.push_back(testing::random_real_spectrum(g.p, rng, amp));
  return Interface(order, rho, std::move(fields));
}

// zeta, Wu, Wl, phi_u, phi_l as single waves.
Interface wave_interface(int order, std::vector<testing::Wave> waves) {
  const SmallGrid g(4, order, kHupper, kHlower, kRho);
  std::vector<std::vector<cplx>> fields;
  for (const auto& w : waves) fields.push_back(testing::coefficients(g.p, w));
  return Interface(order, kRho, std::move(fields));
}

Forcing no_forcing(double ysrc) { return {.USTRM = 0.0, .OMEGA = 4.0, .QSRC = 0.0, .XSRC = 2.0, .YSRC = ysrc}; }

TEST(Righti, WithoutForcingTheLinearTermsComeOutExactly) {
  for (double ysrc : {-0.3, -1.5}) {  // source row in either layer, of zero strength
    Interface s = random_interface(1, kRho, 3);
    const auto zeta = s.ZETA;
    const auto vupi = s.VUPI;
    s.run(no_forcing(ysrc), 0.7);
    for_each_kept(s.g.p, [&](int i) {
      EXPECT_EQ(s.DZETA[i], vupi[i]) << "i = " << i;
      EXPECT_EQ(s.DPSI[i], -(1.0 - kRho) * zeta[i]) << "i = " << i;
    });
  }
}

TEST(Righti, RestoresItsInputsAndLeavesTheOutputBand) {
  for (int order : {1, 2}) {
    Interface s = random_interface(order, kRho, 11);
    const auto before = std::vector{s.ZETA, s.VUPI, s.VLOI, s.PUPI, s.PLOI};
    s.run(Forcing{.USTRM = 0.1, .OMEGA = 4.0, .QSRC = 0.5, .XSRC = 2.0, .YSRC = -0.4}, 0.3);
    EXPECT_LT(testing::max_abs_diff(s.ZETA, before[0]), 1e-16) << "order " << order;
    EXPECT_LT(testing::max_abs_diff(s.VUPI, before[1]), 1e-16) << "order " << order;
    EXPECT_LT(testing::max_abs_diff(s.VLOI, before[2]), 1e-16) << "order " << order;
    EXPECT_EQ(s.PUPI, before[3]);
    EXPECT_EQ(s.PLOI, before[4]);
    for (int i = band_begin(s.g.p); i < band_end(s.g.p); ++i) {
      EXPECT_EQ(s.DZETA[i], kUnwritten);
      EXPECT_EQ(s.DPSI[i], kUnwritten);
    }
  }
}

// With no source the stream advects the interface, and the two layers' Bernoulli terms give
// d psi/dt its share USTRM (phi_l,x - rho phi_u,x) - (1 - rho) USTRM^2/2, mode by mode.
TEST(Righti, StreamAloneAdvectsTheInterface) {
  const double U = 0.035;
  const Forcing F{.USTRM = U, .OMEGA = 4.0, .QSRC = 0.0, .XSRC = 2.0, .YSRC = -0.4};
  Interface s = random_interface(1, kRho, 5);
  const auto zeta = s.ZETA;
  const auto vupi = s.VUPI;
  const auto pupi = s.PUPI;
  const auto ploi = s.PLOI;
  s.run(F, 0.3);
  const auto k = s.g.WKTAB.k;
  for_each_kept(s.g.p, [&](int i) {
    const cplx ik(0.0, k[i]);
    EXPECT_LT(std::abs(s.DZETA[i] - (vupi[i] + U * ik * zeta[i])), kRounding) << "i = " << i;
    const double mean = i == 0 ? -(1.0 - kRho) * U * U / 2 : 0.0;
    const cplx expected = -(1.0 - kRho) * zeta[i] + U * ik * (ploi[i] - kRho * pupi[i]) + mean;
    EXPECT_LT(std::abs(s.DPSI[i] - expected), kRounding) << "i = " << i;
  });

  // Flat still interface: only the pressure drop of the stream remains.
  const std::size_t n = zeta.size();
  Interface still(1, kRho, std::vector<std::vector<cplx>>(5, std::vector<cplx>(n)));
  still.run(F, 0.3);
  for_each_kept(still.g.p, [&](int i) {
    EXPECT_EQ(still.DZETA[i], cplx(0.0)) << "i = " << i;
    const cplx expected = i == 0 ? cplx(-(1.0 - kRho) * U * U / 2) : cplx(0.0);
    EXPECT_LT(std::abs(still.DPSI[i] - expected), 1e-18) << "i = " << i;
  });
}

// A source above the interface has its image mirrored in the still interface level, which makes
// that level a streamline: on a flat interface the forcing adds nothing to d zeta/dt.
TEST(Righti, StillInterfaceIsAStreamlineOfSourceAndImage) {
  Interface s = random_interface(1, kRho, 7);
  std::fill(s.ZETA.begin(), s.ZETA.end(), cplx(0.0));
  const auto vupi = s.VUPI;
  s.run(Forcing{.USTRM = 0.1, .OMEGA = 4.0, .QSRC = 0.5, .XSRC = 2.0, .YSRC = -0.4}, 0.3);
  for_each_kept(s.g.p, [&](int i) { EXPECT_LT(std::abs(s.DZETA[i] - vupi[i]), 1e-17) << "i = " << i; });
}

// The source terms against the forcing potential Phi = Q/2 sin(wt)[ln S1 + ln S2] evaluated
// directly and differentiated numerically at the displaced interface points (grid index j laid
// at x = 2 pi (j+1)/N, at height -HUPPER + zeta(2 pi j/N)), for a source in either layer. Only
// the layer that holds the source feels it; the other one feels the stream alone.
TEST(Righti, SourceTermsMatchTheDifferencedForcingPotential) {
  const testing::Wave zeta{{1, 0.1, 0.0}, {3, 0.0, 0.04}};
  const testing::Wave wu{{1, 0.3, 0.1}};
  const testing::Wave wl{{2, -0.2, 0.1}};
  const testing::Wave phiu{{1, 0.0, 0.2}, {2, -0.1, 0.0}};
  const testing::Wave phil{{1, 0.15, -0.1}};
  struct Case {
    std::string layer;
    double ysrc;
    double image;  // level of the image row
  };
  const std::vector<Case> cases{
      {"upper", -0.4, -2 * kHupper + 0.4},               // mirrored in the still interface level
      {"lower", -1.5, -2 * (kHupper + kHlower) + 1.5}};  // mirrored in the bottom
  const double time = 0.3;
  for (const auto& cs : cases) {
    const Forcing F{.USTRM = 0.1, .OMEGA = 4.0, .QSRC = 0.5, .XSRC = 2.0, .YSRC = cs.ysrc};
    const testing::SourceRow row{F.QSRC, F.OMEGA, F.XSRC, F.YSRC, cs.image};
    const bool upper = cs.layer == "upper";
    Interface s = wave_interface(1, {zeta, wu, wl, phiu, phil});
    const auto zeta_c = s.ZETA;
    const auto wu_c = s.VUPI;
    s.run(F, time);

    const int n = s.g.n();
    std::vector<cplx> kinematic(static_cast<std::size_t>(n)), dynamic(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      const double x = testing::grid_x(s.g.p, j);
      const testing::Flow source = testing::differenced_flow(row, F.USTRM, testing::grid_x(s.g.p, j + 1),
                                                             -kHupper + testing::value(zeta, x), time);
      const testing::Flow stream{0.0, -F.USTRM, 0.0};
      const testing::Flow& up = upper ? source : stream;
      const testing::Flow& lo = upper ? stream : source;
      kinematic[j] = up.V - testing::slope(zeta, x) * up.U;
      dynamic[j] = kRho * up.U * testing::slope(phiu, x) - lo.U * testing::slope(phil, x) -
                   0.5 * ((lo.U * lo.U + lo.V * lo.V) - kRho * (up.U * up.U + up.V * up.V)) - (lo.PT - kRho * up.PT);
    }
    const auto ki = testing::direct_dft(kinematic, -1.0);
    const auto di = testing::direct_dft(dynamic, -1.0);
    double worst = 0.0;
    for_each_kept(s.g.p, [&](int i) {
      worst = std::max(worst, std::abs(s.DZETA[i] - wu_c[i] - ki[i]));
      worst = std::max(worst, std::abs(s.DPSI[i] + (1.0 - kRho) * zeta_c[i] - di[i]));
    });
    // The difference step bounds the reference error near 1e-9; the forcing terms are of order 0.1.
    EXPECT_LT(worst, 1e-8) << cs.layer;
    EXPECT_GT(testing::max_abs(di), 1e-2) << cs.layer;  // the comparison is not vacuous
  }
}

// Nonlinear terms of single-harmonic fields zeta = a cos Kx, phi_u = b sin Kx, phi_l = e cos Kx,
// Wu = c cos Kx, Wl = f sin Kx, expanded by hand. At K = N/4 the squares reach the truncated band
// and only the means of zeta_x^2 and Wl^2 - rho Wu^2 survive the truncation before the third
// factor; the last case makes the truncation of each square visible in the kept modes.
TEST(Righti, NonlinearTermsMatchTheirTrigonometricExpansion) {
  struct Case {
    std::string name;
    std::vector<testing::Wave> fields;  // zeta, Wu, Wl, phi_u, phi_l
    testing::Wave dzeta, dpsi;
  };
  const double r = kRho;
  const double a = 0.3, b = 0.5, c = 0.7, e = 0.4, f = 0.6;
  const double A = 0.05, B = 0.03, C = 0.5, E = 0.02, F = 0.4, K = 8;  // K = N/4 on the 32-point grid
  const std::vector<Case> cases{
      {"K = 1",
       {{{1, a, 0}}, {{1, c, 0}}, {{1, 0, f}}, {{1, 0, b}}, {{1, e, 0}}},
       {{1, c + c * a * a / 4, 0}, {2, 0, a * b / 2}, {3, -c * a * a / 4, 0}},
       {{0, (a * a * (3 * f * f - r * c * c) / 8 + (r * b * b - e * e + f * f - r * c * c) / 2) / 2, 0},
        {1, -(1 - r) * a, 0},
        {2, (-a * a * f * f / 2 + (r * b * b + e * e - f * f - r * c * c) / 2) / 2, 0},
        {4, a * a * (f * f + r * c * c) / 16, 0}}},
      {"K = N/4",
       {{{8, A, 0}}, {{8, C, 0}}, {{8, 0, F}}, {{8, 0, B}}, {{8, E, 0}}},
       {{8, C + C * A * A * K * K / 2, 0}},
       {{0, ((F * F - r * C * C) * A * A * K * K / 4 + (r * B * B * K * K - E * E * K * K + F * F - r * C * C) / 2) / 2,
         0},
        {8, -(1 - r) * A, 0}}},
      // zeta = A cos 4x, Wu = C cos 8x, Wl = F sin 8x: zeta_x^2 = 8 A^2 (1 - cos 8x) is kept whole
      // while D = d/2 - (F^2 + rho C^2)/2 cos 16x, d = F^2 - rho C^2, loses its band part; left in,
      // that part would alias onto cos 8x through the product with zeta_x^2.
      {"slope at N/8, velocities at N/4",
       {{{4, A, 0}}, {{8, C, 0}}, {{8, 0, F}}, {}, {}},
       {{0, -4 * A * A * C, 0}, {8, C + 8 * A * A * C, 0}},
       {{0, (F * F - r * C * C) * (2 * A * A + 0.25), 0},
        {4, -(1 - r) * A, 0},
        {8, -2 * A * A * (F * F - r * C * C), 0}}},
  };
  for (const auto& cs : cases) {
    Interface s = wave_interface(2, cs.fields);
    s.run(no_forcing(-0.4), 0.0);
    const auto dzeta = testing::coefficients(s.g.p, cs.dzeta);
    const auto dpsi = testing::coefficients(s.g.p, cs.dpsi);
    for_each_kept(s.g.p, [&](int i) {
      EXPECT_LT(std::abs(s.DZETA[i] - dzeta[i]), kRounding) << cs.name << ", i = " << i;
      EXPECT_LT(std::abs(s.DPSI[i] - dpsi[i]), kRounding) << cs.name << ", i = " << i;
    });
  }
}

}  // namespace
}  // namespace twolayer
