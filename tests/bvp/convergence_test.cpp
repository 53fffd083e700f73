#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "bvp/bvp.hpp"
#include "tests/bvp/bvp_problem.hpp"

namespace twolayer {
namespace {

using testing::BvpProblem;
using testing::evaluate_pair;
using testing::grid_points;
using testing::kept_spectrum;
using testing::max_abs_diff;

constexpr int kOrders = 6;

// Spectrum of a real field sum_j a_j cos(k_j x + theta_j), or of its grid values f(x_n).
struct Wave {
  int k;
  double amplitude, phase;
};
template <class F>
std::vector<cplx> spectrum_of(const Params& p, F f) {
  const auto x = grid_points(p);
  std::vector<cplx> g(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) g[n] = f(x[n]);
  return kept_spectrum(p, g);
}
double waves(const std::vector<Wave>& w, double x) {
  double s = 0.0;
  for (const Wave& c : w) s += c.amplitude * std::cos(c.k * x + c.phase);
  return s;
}

// Sum of columns 1..M of an order array.
std::vector<cplx> partial_sum(const ColumnArray<cplx>& a, int M) {
  std::vector<cplx> s(a.extent());
  for (int J = 1; J <= M; ++J)
    for (std::size_t i = 0; i < s.size(); ++i) s[i] += a.column(J)[i];
  return s;
}

// With r = 1 the two layers are one fluid of depth H = h1 + h2 on a flat bottom, and
//   phi = sum_j a_j cosh(k_j (z + H)) / cosh(k_j H) cos(k_j x + theta_j)
// is an exact potential: harmonic, no flow through the bottom, continuous across any interface,
// so PSI = phi_l - phi_u = 0 for every interface elevation. Given its values on a displaced free
// surface, the expansion must return its values at z = 0, the error falling with each order like
// a power of the surface steepness.
struct ExactHarmonic {
  static constexpr double h1 = 0.6, h2 = 0.9, H = h1 + h2;
  const std::vector<Wave> potential{{1, 1.0, 0.0}, {2, 0.5, 0.7}};
  const std::vector<Wave> surface{{1, 0.1, 0.0}, {2, 0.02, 0.4}, {3, 0.01, -1.2}};

  double phi(double x, double z) const {
    double s = 0.0;
    for (const Wave& w : potential)
      s += w.amplitude * std::cosh(w.k * (z + H)) / std::cosh(w.k * H) * std::cos(w.k * x + w.phase);
    return s;
  }

  // Errors of the potential at z = 0 after 1..kOrders orders.
  std::vector<double> errors(const std::vector<Wave>& interface) const {
    BvpProblem b(5, kOrders, h1, h2, 1.0);
    b.ETA = spectrum_of(b.P(), [&](double x) { return waves(surface, x); });
    b.ZETA = spectrum_of(b.P(), [&](double x) { return waves(interface, x); });
    b.POTFS = spectrum_of(b.P(), [&](double x) { return phi(x, waves(surface, x)); });
    b.form_powers();
    b.solve();
    const auto still = spectrum_of(b.P(), [&](double x) { return phi(x, 0.0); });
    std::vector<double> e;
    for (int M = 1; M <= kOrders; ++M) e.push_back(max_abs_diff(partial_sum(b.CSA, M), still));
    return e;
  }
};

TEST(Convergence, ExactHarmonicPotentialFromDisplacedSurface) {
  const ExactHarmonic problem;
  const auto flat = problem.errors({});
  const auto wavy = problem.errors({{1, 0.05, 0.3}, {2, 0.03, 0.0}});
  // Surface slope about 0.17: each order gains a factor 5 to 15 (5.7e-2 at order 1, 3.0e-6 at 6).
  for (int M = 2; M <= kOrders; ++M) EXPECT_LT(flat[M - 1], flat[M - 2] / 4.0) << "order " << M;
  // The interface data vanish at every order for one fluid, whatever the interface elevation.
  for (int M = 1; M <= kOrders; ++M) EXPECT_LT(std::abs(wavy[M - 1] - flat[M - 1]), 1e-13) << "order " << M;
}

// Two layers of different density over a rippled bottom, with all three boundaries displaced. The
// sums of orders 1..M, evaluated on the displaced boundaries themselves (exact hyperbolic functions
// of the height above each still level), must satisfy the four exact conditions with residuals
// that fall with each order.
TEST(Convergence, ConditionsOnDisplacedBoundaries) {
  const double r = 0.8;
  BvpProblem b(6, kOrders, 0.5, 0.7, r);
  const Params& p = b.P();
  b.POTFS = spectrum_of(p, [](double x) { return waves({{1, 0.3, 0.0}, {2, 0.1, 1.0}}, x); });
  b.PSI = spectrum_of(p, [](double x) { return waves({{1, -0.2, 0.5}, {3, 0.05, 0.0}}, x); });
  b.ETA = spectrum_of(p, [](double x) { return waves({{1, 0.06, 0.0}, {2, 0.015, 0.4}}, x); });
  b.ZETA = spectrum_of(p, [](double x) { return waves({{1, 0.05, 1.3}, {3, 0.01, 0.0}}, x); });
  b.BOTTOM = spectrum_of(p, [](double x) { return waves({{2, 0.04, -0.6}, {1, 0.02, 0.0}}, x); });
  b.form_powers();
  b.solve();

  const std::vector<cplx> none(b.POTFS.size());
  const auto heights = [&](const std::vector<cplx>& e) {
    return evaluate_pair(p, e, none, std::vector<double>(b.n()), 0, 0);
  };
  const auto slope = [&](const std::vector<cplx>& e) {
    return evaluate_pair(p, e, none, std::vector<double>(b.n()), 1, 0);
  };
  const auto eta = heights(b.ETA), zeta = heights(b.ZETA), beta = heights(b.BOTTOM);
  const auto zeta_x = slope(b.ZETA), beta_x = slope(b.BOTTOM);
  const auto potfs = heights(b.POTFS), psi = heights(b.PSI);

  auto largest = [&](auto residual_at) {
    double m = 0.0;
    for (int n = 0; n < b.n(); ++n) m = std::max(m, std::abs(residual_at(n)));
    return m;
  };
  std::vector<std::array<double, 4>> residuals;
  for (int M = 1; M <= kOrders; ++M) {
    const auto csa = partial_sum(b.CSA, M), csb = partial_sum(b.CSB, M);
    const auto cpa = partial_sum(b.CPA, M), cpb = partial_sum(b.CPB, M);
    const auto cda = partial_sum(b.CDA, M), cdb = partial_sum(b.CDB, M);
    const auto cba = partial_sum(b.CBA, M), cbb = partial_sum(b.CBB, M);
    const auto upper = evaluate_pair(p, csa, csb, eta, 0, 0);         // phi_u on the surface
    const auto combination = evaluate_pair(p, cpa, cpb, zeta, 0, 0);  // phi_l - r phi_u on the interface
    const auto jump_z = evaluate_pair(p, cda, cdb, zeta, 0, 1);       // d_z (phi_u - phi_l) there
    const auto jump_x = evaluate_pair(p, cda, cdb, zeta, 1, 0);       // d_x (phi_u - phi_l) there
    const auto lower_z = evaluate_pair(p, cba, cbb, beta, 0, 1);      // d_z phi_l on the bottom
    const auto lower_x = evaluate_pair(p, cba, cbb, beta, 1, 0);      // d_x phi_l there
    const double surface = largest([&](int n) { return upper[n] - potfs[n]; });
    const double interface = largest([&](int n) { return combination[n] - psi[n]; });
    const double jump = largest([&](int n) { return jump_z[n] - zeta_x[n] * jump_x[n]; });
    const double bottom = largest([&](int n) { return lower_z[n] - beta_x[n] * lower_x[n]; });
    residuals.push_back({surface, interface, jump, bottom});
  }
  // The Dirichlet and Neumann series alternate in how much an order gains, so compare every second
  // order: each pair of orders gains at least a factor 20 (30 to 150 observed) on every condition.
  const char* names[] = {"surface potential", "interface combination", "velocity jump", "bottom velocity"};
  for (int M = 3; M <= kOrders; ++M)
    for (int c = 0; c < 4; ++c)
      EXPECT_LT(residuals[M - 1][c], residuals[M - 3][c] / 20.0) << names[c] << " after order " << M;
}

// A bottom raised uniformly by c is a flat bottom at z = -(h1 + h2 - c): the exact potentials are
// the order-1 solution of a lower layer c thinner. The expansion about the still bottom level must
// converge to it, order by order: the sum of orders 1..M is the Taylor polynomial of degree M - 1
// in c of the exact solution, whose terms (k c)^n/n! for k c = 2.4 grow up to n = 2 before they
// fall. A wrong factorial or sign in any order's bottom term would stop the convergence there.
TEST(Convergence, RaisedBottomConvergesToTheThinnerLowerLayer) {
  constexpr int kHighOrder = 14;
  const double h1 = 0.6, h2 = 1.5, r = 0.8, c = 0.6;
  const std::vector<Wave> surface_potential{{1, 0.4, 0.0}, {2, 0.2, 0.9}, {4, 0.05, -0.3}};
  const std::vector<Wave> interface_potential{{1, -0.3, 0.5}, {3, 0.1, 0.0}, {4, 0.04, 1.1}};
  auto set_potentials = [&](BvpProblem& b) {
    b.POTFS = spectrum_of(b.P(), [&](double x) { return waves(surface_potential, x); });
    b.PSI = spectrum_of(b.P(), [&](double x) { return waves(interface_potential, x); });
  };

  BvpProblem thinner(5, 1, h1, h2 - c, r);
  set_potentials(thinner);
  thinner.form_powers();
  thinner.solve();

  BvpProblem raised(5, kHighOrder, h1, h2, r);
  set_potentials(raised);
  raised.BOTTOM = spectrum_of(raised.P(), [&](double) { return c; });
  raised.form_powers();
  raised.solve();

  // The vertical-velocity amplitudes at the surface and about the interface (the potentials
  // themselves are fixed by the Dirichlet data at every order).
  std::vector<double> errors;
  for (int M = 1; M <= kHighOrder; ++M) {
    const double surface = max_abs_diff(partial_sum(raised.CSB, M), thinner.CSB.column(1));
    const double jump = max_abs_diff(partial_sum(raised.CDB, M), thinner.CDB.column(1));
    const double combination = max_abs_diff(partial_sum(raised.CPB, M), thinner.CPB.column(1));
    errors.push_back(std::max({surface, jump, combination}));
  }
  // The exact solution is analytic in c within about the lower layer's depth, so the error falls
  // geometrically once the factorials win: by at least a factor 2 every two orders from order 4
  // (a factor 9 to 17 is seen), and below 1e-4 of the order-1 error by order 14 (1.4e-7 is seen).
  // A factorial that is wrong from order 6 on leaves 1e-3 of it there.
  for (int M = 6; M <= kHighOrder; ++M) EXPECT_LT(errors[M - 1], errors[M - 3] / 2.0) << "after order " << M;
  EXPECT_LT(errors[kHighOrder - 1], 1e-4 * errors[0]);
}

}  // namespace
}  // namespace twolayer
