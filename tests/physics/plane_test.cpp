// The model on a plane grid against the model on one row: a state uniform in y evolves as the row
// does, a plane wave along (kx, ky) as the row's wave of |k| = |(kx, ky)| (the equations are
// isotropic but for the forcing, which is off there), and a plane mode has the two-layer
// frequencies of its |k|.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "diagnostics/two_layer_budget.hpp"
#include "model/exponential_rk4.hpp"
#include "model/runge_kutta.hpp"
#include "model/time_step_limit.hpp"
#include "model/two_layer_model.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

Params grid(int m, int order, int ny, double ly = kTwoPi) {
  Params p = grid_params(m, order, 0.5, 1.0, 0.9);
  p.NY = ny;
  p.LY = ly;
  p.THREADS = 1;
  p.DT = 0.01;
  return p;
}

using Profile = std::function<double(double x, double y)>;
struct Profiles {
  Profile eta, phi, zeta, psi, bottom;
};

GridFields sample(const Params& P, const Profiles& f) {
  GridFields g(static_cast<std::size_t>(P.points()));
  const int nx = P.points_x();
  for (int r = 0; r < P.points_y(); ++r)
    for (int c = 0; c < nx; ++c) {
      const double x = kTwoPi * c / nx, y = P.LY * r / P.points_y();
      const auto i = static_cast<std::size_t>(r * nx + c);
      g.eta[i] = f.eta(x, y);
      g.phi[i] = f.phi(x, y);
      g.zeta[i] = f.zeta(x, y);
      g.psi[i] = f.psi(x, y);
      g.bottom[i] = f.bottom(x, y);
    }
  return g;
}

enum class Scheme { rk4, etdrk4 };

// The state after `steps` steps of the model of P from the profiles.
State advance(const Params& P, const Profiles& f, const Forcing& F, bool window, Scheme scheme, int steps) {
  const GridFields g = sample(P, f);
  TwoLayerModel model(P, F, window, g.bottom);
  State y = model.analyse(g);
  std::unique_ptr<Stepper> stepper;
  if (scheme == Scheme::rk4) {
    stepper = std::make_unique<RungeKutta4>(P);
  } else {
    stepper = std::make_unique<ExponentialRK4>(model, F.USTRM);
  }
  for (int s = 0; s < steps; ++s) stepper->step(model, y);
  return y;
}

double largest(const State& y) {
  double m = 0.0;
  for (const auto* f : y.fields())
    for (const cplx& v : *f) m = std::max(m, std::abs(v));
  return m;
}

// A wave field with a few harmonics on the surface, the interface and the bottom, sampled along
// the phase s (x itself, or kx x + ky y for a plane wave).
Profiles waves(std::function<double(double, double)> s, double a) {
  return {[=](double x, double y) { return a * std::cos(s(x, y)) + 0.3 * a * std::sin(2.0 * s(x, y) + 0.4); },
          [=](double x, double y) { return 0.8 * a * std::sin(s(x, y)); },
          [=](double x, double y) { return 0.6 * a * std::cos(s(x, y) + 1.0); },
          [=](double x, double y) { return 0.5 * a * std::sin(s(x, y) - 0.3); },
          [=](double x, double y) { return 0.5 * a * std::cos(s(x, y) + 0.2); }};
}

TEST(Plane, StateUniformInYEvolvesAsTheRow) {
  const Profiles f = waves([](double x, double) { return 3.0 * x; }, 0.02);
  const Forcing classic;  // stream and source of the classic run
  for (Scheme scheme : {Scheme::rk4, Scheme::etdrk4}) {
    for (int order = 1; order <= 3; ++order) {
      const Params row = grid(5, order, 1), plane = grid(5, order, 16, 3.0);
      const State a = advance(row, f, classic, true, scheme, 4);
      const State b = advance(plane, f, classic, true, scheme, 4);
      const double size = largest(a);
      const int nx = row.points_x();
      double worst = 0.0;
      for (std::size_t field = 0; field < 4; ++field) {
        const auto& ra = *a.fields()[field];
        const auto& pb = *b.fields()[field];
        for (std::size_t i = 0; i < pb.size(); ++i) {
          const cplx want = i < static_cast<std::size_t>(nx) ? ra[i] : cplx{};
          worst = std::max(worst, std::abs(pb[i] - want));
        }
      }
      // The plane's transforms round differently from the row's: a few ulp of the fields per step.
      EXPECT_LT(worst, 1e-13 * size) << "order " << order << (scheme == Scheme::rk4 ? " rk4" : " etdrk4");
    }
  }
}

TEST(Plane, PlaneWaveAlongThreeFourEvolvesAsTheRowWaveFive) {
  Forcing none;
  none.USTRM = 0.0;
  none.QSRC = 0.0;
  // Small waves: the harmonics that one grid keeps and the other truncates (the row keeps 5m for
  // m <= 6, the plane (3m, 4m) for m <= 8) stay below 1e-12 of the fields.
  const double a = 5e-4;
  for (const auto& [order, scheme] : {std::pair{1, Scheme::rk4}, std::pair{2, Scheme::rk4}, std::pair{3, Scheme::rk4},
                                      std::pair{3, Scheme::etdrk4}}) {
    const Params row = grid(6, order, 1), plane = grid(6, order, 128);
    const State a1 = advance(row, waves([](double x, double) { return 5.0 * x; }, a), none, false, scheme, 5);
    const State b = advance(plane, waves([](double x, double y) { return 3.0 * x + 4.0 * y; }, a), none, false,
                            scheme, 5);
    const double size = largest(a1);
    const int nx = plane.points_x(), ny = plane.points_y();
    double worst = 0.0;
    for (std::size_t field = 0; field < 4; ++field) {
      const auto& ra = *a1.fields()[field];
      const auto& pb = *b.fields()[field];
      for (int m = -6; m <= 6; ++m) {
        const int c = (3 * m + nx) % nx, r = (4 * m + ny) % ny, i = (5 * m + row.points_x()) % row.points_x();
        worst = std::max(worst, std::abs(pb[static_cast<std::size_t>(r * nx + c)] - ra[static_cast<std::size_t>(i)]));
      }
    }
    EXPECT_LT(worst, 1e-12 * size) << "order " << order << (scheme == Scheme::rk4 ? " rk4" : " etdrk4");
  }
}

// The budget's slope terms across: a steep wave along y, (kx, ky) = (0, 5), has the energies of the
// row's wave 5 (per unit length in y) at order 3; both grids keep the same harmonics, 5m <= 16.
TEST(Plane, BudgetOfAWaveAcrossIsTheRowBudget) {
  Forcing none;
  none.USTRM = 0.0;
  none.QSRC = 0.0;
  const auto budget = [&](const Params& P, const Profiles& f) {
    const GridFields g = sample(P, f);
    TwoLayerModel model(P, none, false, g.bottom);
    const State y = model.analyse(g);
    const BoundaryValues& v = model.boundary_values_of(y);
    return two_layer_budget(P, model.wavenumbers(), y, v, model.bottom(), model.workspace());
  };
  const double a = 0.01;  // steep enough that the slope terms weigh 1e-3 of the energy
  const TwoLayerBudget row = budget(grid(5, 3, 1), waves([](double x, double) { return 5.0 * x; }, a));
  const TwoLayerBudget plane = budget(grid(5, 3, 64), waves([](double, double y) { return 5.0 * y; }, a));
  const double energy = row.kinetic_upper + row.kinetic_lower + row.potential_surface + row.potential_interface;
  EXPECT_NEAR(plane.kinetic_upper, row.kinetic_upper, 1e-12 * energy);
  EXPECT_NEAR(plane.kinetic_lower, row.kinetic_lower, 1e-12 * energy);
  EXPECT_NEAR(plane.potential_surface, row.potential_surface, 1e-12 * energy);
  EXPECT_NEAR(plane.potential_interface, row.potential_interface, 1e-12 * energy);
  EXPECT_NEAR(plane.volume_upper, row.volume_upper, 1e-12 * row.volume_upper);
  // An interfacial tension's surface energy T/2 integral |grad zeta|^2 takes the slope across as the
  // row takes the slope along: 25 T/2 of the mean square of zeta, here a third of the interface's.
  const auto with_tension = [&](const Params& P, const Profiles& f) {
    const GridFields g = sample(P, f);
    TwoLayerModel model(P, none, false, g.bottom);
    const State y = model.analyse(g);
    return two_layer_budget(P, model.wavenumbers(), y, model.boundary_values_of(y), model.bottom(), model.workspace(),
                            0.002);
  };
  const TwoLayerBudget row_t = with_tension(grid(5, 3, 1), waves([](double x, double) { return 5.0 * x; }, a));
  const TwoLayerBudget plane_t = with_tension(grid(5, 3, 64), waves([](double, double y) { return 5.0 * y; }, a));
  EXPECT_GT(row_t.potential_interface, 1.2 * row.potential_interface);
  EXPECT_NEAR(plane_t.potential_interface, row_t.potential_interface, 1e-12 * energy);
}

TEST(Plane, ObliqueModesHaveTheTwoLayerFrequenciesOfTheirWavenumber) {
  Forcing none;
  none.USTRM = 0.0;
  none.QSRC = 0.0;
  const double h1 = 0.5, h2 = 1.0, r = 0.9;
  struct Mode {
    int kx, ky;
    double ly;
  };
  for (const Mode mode : {Mode{2, 3, kTwoPi}, Mode{3, -1, kTwoPi}, Mode{-1, 2, 3.0}, Mode{0, 4, 9.0}}) {
    Params P = grid(4, 1, 16, mode.ly);
    const std::vector<double> flat(static_cast<std::size_t>(P.points()));
    TwoLayerModel model(P, none, false, flat);
    const int nx = P.points_x(), ny = P.points_y();
    const auto at = static_cast<std::size_t>(((mode.ky + ny) % ny) * nx + (mode.kx + nx) % nx);
    const auto mirror = static_cast<std::size_t>(((ny - mode.ky) % ny) * nx + (nx - mode.kx) % nx);
    // The 4x4 map of the order-1 rates on the mode's amplitudes (eta, phi, zeta, psi).
    cplx L[4][4];
    for (int c = 0; c < 4; ++c) {
      State y(static_cast<std::size_t>(P.points()));
      (*y.fields()[static_cast<std::size_t>(c)])[at] = 1.0;
      (*y.fields()[static_cast<std::size_t>(c)])[mirror] = 1.0;
      const State& d = model.evaluate_rates(y, 0.0);
      for (int row = 0; row < 4; ++row) L[row][c] = (*d.fields()[static_cast<std::size_t>(row)])[at];
    }
    // w^2 are the eigenvalues of K G, d(eta, zeta)/dt = K (phi, psi), d(phi, psi)/dt = -G (eta, zeta).
    const cplx a = L[0][1] * -L[1][0] + L[0][3] * -L[3][0], b = L[0][1] * -L[1][2] + L[0][3] * -L[3][2];
    const cplx c = L[2][1] * -L[1][0] + L[2][3] * -L[3][0], d = L[2][1] * -L[1][2] + L[2][3] * -L[3][2];
    const cplx tr = a + d, s = std::sqrt(tr * tr - 4.0 * (a * d - b * c));
    const double k = std::hypot(mode.kx, kTwoPi / mode.ly * mode.ky);
    const double c1 = 1.0 / std::tanh(k * h1), c2 = 1.0 / std::tanh(k * h2);
    const double A = r + c1 * c2, B = k * (c1 + c2), C = (1.0 - r) * k * k;
    const double fast = (B + std::sqrt(B * B - 4.0 * A * C)) / (2.0 * A), slow = C / (A * fast);
    EXPECT_NEAR(((tr + s) / 2.0).real(), fast, 1e-12 * fast) << mode.kx << "," << mode.ky;
    EXPECT_NEAR(((tr - s) / 2.0).real(), slow, 1e-11 * fast) << mode.kx << "," << mode.ky;
  }
}

// Runge-Kutta's limit on a plane counts the fastest kept wave in every direction: on 16 x 64 points
// (LY = 2 pi) the kept band reaches |ky| = 16 across but |kx| = 4 along, so the limit at order 1 is
// 2 sqrt(2)/sqrt(|(4, 16)|), not the row's sqrt(8/4). A surface wave (0, 16) holds at 0.97 of it and
// grows at the row's limit, 2 times above (by about 28 a step: three steps are shown).
TEST(Plane, TimeStepLimitFollowsTheLargestKeptWavenumber) {
  Forcing none;
  none.USTRM = 0.0;
  none.QSRC = 0.0;
  const auto across = [](double, double y) { return 1e-4 * std::cos(16.0 * y); };
  const auto zero = [](double, double) { return 0.0; };
  const Profiles wave{across, zero, zero, zero, zero};
  Params P = grid(3, 1, 64);
  const GridFields g = sample(P, wave);
  TwoLayerModel model(P, none, false, g.bottom);
  const StepLimit limit = step_limit(twolayer::Scheme::rk4, step_figures(model, 0.0, model.analyse(g)));
  EXPECT_NEAR(limit.dt, 2.0 * std::numbers::sqrt2 / std::sqrt(std::hypot(4.0, 16.0)), 1e-14);
  for (double dt : {0.97 * limit.dt, std::sqrt(8.0 / 4.0)}) {
    P.DT = dt;
    const State end = advance(P, wave, none, false, Scheme::rk4, dt < limit.dt ? 200 : 3);
    const double start = 1e-4 / 2.0;  // the coefficient of each of the pair (0, +-16)
    if (dt < limit.dt)
      EXPECT_LE(largest(end), start * (1.0 + 1e-12)) << "DT " << dt;
    else
      EXPECT_GT(largest(end), 100.0 * start) << "DT " << dt;
  }
}

}  // namespace
}  // namespace twolayer
