#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bvp/bvp.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::random_real_spectrum;
using testing::SmallGrid;

constexpr double eps = std::numeric_limits<double>::epsilon();

struct Geometry {
  int m;
  double hupper, hlower, rhor;
};

// Shallow and thin layers on small grids; the deep run geometry (h1 = 1, h2 = 10) on the full grid,
// where cosh(k h) overflows to +inf for most of the kept wavenumbers (k up to 1024).
const Geometry kGeometries[] = {
    {3, 0.4, 0.6, 0.0}, {3, 0.4, 0.6, 0.8},   {4, 2.0, 0.05, 0.5},
    {4, 0.1, 0.2, 1.0}, {11, 1.0, 10.0, 0.0}, {11, 1.0, 10.0, 0.97},
};

struct Solution {
  ModalCoefficients C;
  ColumnArray<cplx>&CUA = C.upper.A, &CUB = C.upper.B, &CLA = C.lower.A, &CLB = C.lower.B, &CSA = C.surface.A,
  &CSB = C.surface.B;
  explicit Solution(std::size_t n, int columns = 1) : C(n, columns) {}
  void solve(const SmallGrid& g, int J, const std::vector<cplx>& P, const std::vector<cplx>& Q,
             const std::vector<cplx>& S, const std::vector<cplx>& D) {
    SOLVIE(g.p, J, g.WKTAB, OrderData{P, Q, S, D}, C);
  }
};

struct Data {
  std::vector<cplx> P, Q, S, D;
};

Data random_data(const Params& p, unsigned seed) {
  std::mt19937 rng(seed);
  return {random_real_spectrum(p, rng, 1.0), random_real_spectrum(p, rng, 1.0), random_real_spectrum(p, rng, 1.0),
          random_real_spectrum(p, rng, 1.0)};
}

// |a - b| relative to the magnitudes that were combined: rounding of a handful of operations.
void expect_balance(cplx lhs, cplx rhs, double magnitude, const char* what, int k) {
  EXPECT_LE(std::abs(lhs - rhs), 16 * eps * magnitude) << what << " at k = " << k;
}

TEST(Solvie, FourConditionsHoldModeByMode) {
  for (const Geometry& geo : kGeometries) {
    SCOPED_TRACE(::testing::Message() << "m = " << geo.m << " h1 = " << geo.hupper << " h2 = " << geo.hlower
                                      << " r = " << geo.rhor);
    const SmallGrid g(geo.m, 1, geo.hupper, geo.hlower, geo.rhor);
    const Data d = random_data(g.p, 5u);
    Solution s(g.p.NDX);
    s.solve(g, 1, d.P, d.Q, d.S, d.D);
    const double r = geo.rhor;
    for_each_kept(g.p, [&](int i) {
      const int k = wavenumber(g.p, i);
      const cplx cua = s.CUA.column(1)[i], cub = s.CUB.column(1)[i];
      const cplx cla = s.CLA.column(1)[i], clb = s.CLB.column(1)[i];
      for (cplx c : {cua, cub, cla, clb, s.CSA.column(1)[i], s.CSB.column(1)[i]})
        ASSERT_TRUE(std::isfinite(c.real()) && std::isfinite(c.imag())) << "k = " << k;
      if (k == 0) return;
      // Conditions at the still levels, with 1/cosh and tanh of the table (1/inf = 0 exactly).
      const double ic1 = 1.0 / g.WKTAB.cosh_h1[i], t1 = g.WKTAB.tanh_h1[i];
      const double ic2 = 1.0 / g.WKTAB.cosh_h2[i], t2 = g.WKTAB.tanh_h2[i];
      expect_balance(cua, d.S[i], std::abs(d.S[i]), "surface potential", k);
      const cplx upper_at_interface = cua * ic1 - cub * t1;
      expect_balance(cla - r * upper_at_interface, d.P[i],
                     std::abs(cla) + r * (std::abs(cua * ic1) + std::abs(cub * t1)), "interface combination", k);
      const cplx lower_slope = cla * t2 + clb * ic2;  // d/dz phi_l at the interface, over k
      expect_balance(double(k) * (cub - lower_slope), d.Q[i],
                     std::abs(double(k)) * (std::abs(cub) + std::abs(cla * t2) + std::abs(clb * ic2)), "velocity jump",
                     k);
      expect_balance(double(k) * clb, d.D[i], std::abs(d.D[i]), "bottom velocity", k);
    });
  }
}

// With no interface datum and no velocity data the surface sees one still column of fluid: below
// a layer of depth h1 if the lower layer carries no inertia (r = 0), or of the whole depth H if
// the two layers are one fluid (r = 1). The surface slope k CSB is then k tanh(k h) times the
// surface potential (the one-layer Dirichlet-to-Neumann operator), for shallow and deep layers.
TEST(Solvie, SurfaceSlopeIsOneLayerDirichletToNeumann) {
  struct Case {
    Geometry geo;
    int tanh_column;  // 5: tanh(k h1), 10: tanh(k H) with H = h1 + h2
  };
  for (const Case& c : {Case{{4, 0.3, 0.5, 0.0}, 5}, Case{{4, 0.3, 0.5, 1.0}, 10}, Case{{11, 1.0, 10.0, 0.0}, 5},
                        Case{{11, 1.0, 10.0, 1.0}, 10}}) {
    const SmallGrid g(c.geo.m, 1, c.geo.hupper, c.geo.hlower, c.geo.rhor);
    std::mt19937 rng(9u);
    const auto S = random_real_spectrum(g.p, rng, 1.0);
    const std::vector<cplx> zero(static_cast<std::size_t>(g.n()));
    Solution s(g.p.NDX);
    s.solve(g, 1, zero, zero, S, zero);
    for_each_kept(g.p, [&](int i) {
      const double depth = c.tanh_column == 5 ? c.geo.hupper : c.geo.hupper + c.geo.hlower;
      const cplx expected = std::tanh(wavenumber(g.p, i) * depth) * S[i];
      EXPECT_LE(std::abs(s.CSB.column(1)[i] - expected), 16 * eps * std::abs(S[i]))
          << "r = " << c.geo.rhor << " m = " << c.geo.m << " k = " << wavenumber(g.p, i);
    });
  }
}

TEST(Solvie, MeanModeHoldsBothDirichletDataAndIgnoresVelocityData) {
  const double r = 0.7;
  const SmallGrid g(3, 1, 0.4, 0.6, r);
  Data d = random_data(g.p, 11u);
  d.Q[0] = 123.0;  // the mean mode of the velocity data has no effect
  d.D[0] = -45.0;
  Solution s(g.p.NDX);
  s.solve(g, 1, d.P, d.Q, d.S, d.D);
  EXPECT_EQ(s.CUA.column(1)[0], d.S[0]);
  EXPECT_EQ(s.CSA.column(1)[0], d.S[0]);
  EXPECT_NEAR(std::abs(s.CLA.column(1)[0] - r * s.CUA.column(1)[0] - d.P[0]), 0.0, 4 * eps);
  EXPECT_EQ(s.CUB.column(1)[0], cplx(0.0));
  EXPECT_EQ(s.CLB.column(1)[0], cplx(0.0));
  EXPECT_EQ(s.CSB.column(1)[0], cplx(0.0));
}

// Data of a real field: the cosh families keep the conjugate symmetry, the sinh families (odd in
// k through tanh and 1/k) are the negated conjugates at -k.
TEST(Solvie, RealFieldSymmetry) {
  for (const Geometry& geo : {kGeometries[1], kGeometries[5]}) {
    const SmallGrid g(geo.m, 1, geo.hupper, geo.hlower, geo.rhor);
    const Data d = random_data(g.p, 21u);
    Solution s(g.p.NDX);
    s.solve(g, 1, d.P, d.Q, d.S, d.D);
    const int n = g.n();
    for (int k = 1; k <= g.p.kmax(); ++k) {
      auto check = [&](const ColumnArray<cplx>& c, double parity, const char* name) {
        const cplx plus = c.column(1)[k], minus = c.column(1)[n - k];
        EXPECT_LE(std::abs(minus - parity * std::conj(plus)), 4 * eps * std::abs(plus)) << name << " k = " << k;
      };
      check(s.CUA, 1.0, "CUA");
      check(s.CLA, 1.0, "CLA");
      check(s.CSA, 1.0, "CSA");
      check(s.CUB, -1.0, "CUB");
      check(s.CLB, -1.0, "CLB");
      check(s.CSB, -1.0, "CSB");
    }
  }
}

TEST(Solvie, WritesOnlyItsColumnOnTheKeptBand) {
  const SmallGrid g(3, 2, 0.4, 0.6, 0.5);
  const Data d = random_data(g.p, 3u);
  Solution s(g.p.NDX, 2);
  const cplx sentinel(7.0, -7.0);
  for (ColumnArray<cplx>* a : {&s.CUA, &s.CUB, &s.CLA, &s.CLB, &s.CSA, &s.CSB})
    std::fill(a->data().begin(), a->data().end(), sentinel);
  s.solve(g, 2, d.P, d.Q, d.S, d.D);
  for (ColumnArray<cplx>* a : {&s.CUA, &s.CUB, &s.CLA, &s.CLB, &s.CSA, &s.CSB}) {
    for (int i = 0; i < g.n(); ++i) {
      EXPECT_EQ(a->column(1)[i], sentinel);
      EXPECT_EQ(a->column(2)[i] == sentinel, !is_kept(g.p, i)) << "index " << i;
    }
  }
}

}  // namespace
}  // namespace twolayer
