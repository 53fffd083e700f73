#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "bvp/bvp.hpp"
#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::max_abs;
using testing::max_abs_diff;
using testing::random_real_spectrum;
using testing::SmallGrid;

constexpr double eps = std::numeric_limits<double>::epsilon();

// A field given by a few Fourier modes (wavenumber, coefficient), as one writes it by hand.
using Modes = std::vector<std::pair<int, cplx>>;

// The real field c e^{ikx} + conj(c) e^{-ikx}.
Modes real_mode(int k, cplx c) { return {{k, c}, {-k, std::conj(c)}}; }
Modes scaled(Modes a, cplx f) {
  for (auto& [k, c] : a) c *= f;
  return a;
}
// Products and derivatives of mode lists, done on the wavenumbers directly.
Modes times(const Modes& a, const Modes& b) {
  Modes out;
  for (const auto& [ka, ca] : a)
    for (const auto& [kb, cb] : b) out.emplace_back(ka + kb, ca * cb);
  return out;
}
Modes dx(Modes a) {
  for (auto& [k, c] : a) c *= cplx(0.0, k);
  return a;
}
Modes operator+(Modes a, const Modes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The spectrum of a mode list on the grid of p; modes outside the kept band are dropped.
std::vector<cplx> spectrum(const Params& p, const Modes& modes) {
  std::vector<cplx> s(static_cast<std::size_t>(p.points()));
  for (const auto& [k, c] : modes)
    if (std::abs(k) <= p.kmax()) s[static_cast<std::size_t>(k >= 0 ? k : p.points() + k)] += c;
  return s;
}

// Grid values of a mode list (exact for modes within the grid's resolution).
std::vector<double> on_grid(const Params& p, const Modes& modes) {
  std::vector<double> g(static_cast<std::size_t>(p.points()));
  for (int x = 0; x < p.points(); ++x)
    for (const auto& [k, c] : modes) g[x] += (c * std::polar(1.0, 2.0 * std::numbers::pi * k * x / p.points())).real();
  return g;
}

// An elevation e and the inputs the data routines take from it.
struct Elevation {
  Modes e;
  ColumnArray<double> pow;  // column n: e^n on the grid
  std::vector<cplx> spectrum_of_e;
  Elevation(const Params& p, Modes modes, int columns) : e(std::move(modes)), pow(p.points(), columns) {
    Modes power = e;
    for (int n = 1; n <= columns; ++n, power = times(power, e)) {
      const auto g = on_grid(p, power);
      std::copy(g.begin(), g.end(), pow.column(n).begin());
    }
    spectrum_of_e = spectrum(p, e);
  }
};

// A pair (A, B) about a level with some modes per order: A has the symmetry of a real field, B
// the opposite one (as the sinh family of a real potential).
struct Pair {
  ColumnArray<cplx> A, B;
  std::vector<Modes> a, b;  // per order
  Pair(const Params& p, int columns) : A(p.points(), columns), B(p.points(), columns), a(columns), b(columns) {}
  void set(const Params& p, int order, int k, cplx ca, cplx cb) {
    a[order - 1] = a[order - 1] + real_mode(k, ca);
    b[order - 1] = b[order - 1] + Modes{{k, cb}, {-k, -std::conj(cb)}};
    A.column(order)[static_cast<std::size_t>(k)] += ca;
    A.column(order)[static_cast<std::size_t>(p.points() - k)] += std::conj(ca);
    B.column(order)[static_cast<std::size_t>(k)] += cb;
    B.column(order)[static_cast<std::size_t>(p.points() - k)] -= std::conj(cb);
  }
  // Mode list of the q-th z-derivative of order m at the level.
  Modes dz(int m, int q) const {
    Modes out = q % 2 == 0 ? a[m - 1] : b[m - 1];
    for (auto& [k, c] : out) c *= std::pow(double(k), q);
    return out;
  }
};

using DirichletRoutine = void (*)(const Params&, const WavenumberTable&, Columns<const double>, int, const ModePair&,
                                  std::span<cplx>, Workspace&);

// Rounding of a few N-point transforms of O(1) values.
constexpr double kTransformRounding = 1e-14;

TEST(BoundaryData, FlatBoundaryGivesZeroData) {
  const SmallGrid g(4, 4, 0.5, 0.5, 0.5);
  std::mt19937 rng(1u);
  ColumnArray<cplx> A(g.n(), 4), B(g.n(), 4);
  for (int j = 1; j <= 4; ++j) {
    const auto a = random_real_spectrum(g.p, rng, 1.0);
    const auto b = random_real_spectrum(g.p, rng, 1.0);
    std::copy(a.begin(), a.end(), A.column(j).begin());
    std::copy(b.begin(), b.end(), B.column(j).begin());
  }
  const ColumnArray<double> flat(g.n(), 4);
  const std::vector<cplx> flat_spectrum(static_cast<std::size_t>(g.n()));
  Workspace scratch(g.p);
  std::vector<cplx> datum(static_cast<std::size_t>(g.n()), cplx(9.0, 9.0));
  for (int J = 2; J <= 4; ++J) {
    for (DirichletRoutine routine : {&BVPPSI, &BVPPHIU, &BVPPHILZ}) {
      routine(g.p, g.WKTAB, flat, J, ModePair(A, B), datum, scratch);
      EXPECT_EQ(max_abs(datum), 0.0) << "J = " << J;
    }
    BVPPHI(g.p, g.WKTAB, flat, flat_spectrum, J, ModePair(A, B), datum, scratch);
    EXPECT_EQ(max_abs(datum), 0.0) << "J = " << J;
  }
}

// Sinusoidal elevations times one mode of order 1 (and one of order 2 for J = 3): the data are
// confined to the sum and difference wavenumbers, with amplitudes from the products written on
// the wavenumbers; sums beyond N/4 are lost. N = 32, so the kept band is |k| <= 8.
struct ProductCase {
  int J;
  int q;   // elevation a cos(qx) + ...
  int k1;  // the mode of order 1
};
const ProductCase kProducts[] = {{2, 2, 3}, {2, 4, 6}, {2, 3, 3}, {3, 2, 3}, {3, 1, 5}};

struct ProductSetup {
  SmallGrid g{4, 3, 0.5, 0.5, 0.5};
  Elevation elev;
  Pair pair;
  Workspace scratch{g.p};
  std::vector<cplx> datum;
  explicit ProductSetup(const ProductCase& c)
      : elev(g.p, real_mode(c.q, 0.15) + real_mode(1, cplx(0.0, 0.02)), 2),
        pair(g.p, 3),
        datum(static_cast<std::size_t>(g.n()), cplx(9.0, 9.0)) {
    pair.set(g.p, 1, c.k1, cplx(0.7, -0.2), cplx(-0.3, 0.5));
    if (c.J == 3) pair.set(g.p, 2, 2, cplx(0.1, 0.4), cplx(0.6, 0.25));
  }
  void expect(const Modes& expected, const char* name, const ProductCase& c) {
    EXPECT_LT(max_abs_diff(datum, spectrum(g.p, expected)), kTransformRounding)
        << name << " J = " << c.J << " q = " << c.q << " k1 = " << c.k1;
  }
};

TEST(BoundaryData, DirichletSeriesOfSinusoidalElevation) {
  for (const ProductCase& c : kProducts) {
    ProductSetup s(c);
    const Modes& e = s.elev.e;
    // - e d_z phi^(J-1) - e^2/2 d_z^2 phi^(J-2)
    Modes expected = scaled(times(e, s.pair.dz(c.J - 1, 1)), -1.0);
    if (c.J == 3) expected = expected + scaled(times(times(e, e), s.pair.dz(1, 2)), -0.5);
    BVPPSI(s.g.p, s.g.WKTAB, s.elev.pow, c.J, ModePair(s.pair.A, s.pair.B), s.datum, s.scratch);
    s.expect(expected, "BVPPSI", c);
    BVPPHIU(s.g.p, s.g.WKTAB, s.elev.pow, c.J, ModePair(s.pair.A, s.pair.B), s.datum, s.scratch);
    s.expect(expected, "BVPPHIU", c);
  }
}

TEST(BoundaryData, NeumannSeriesOfSinusoidalElevation) {
  for (const ProductCase& c : kProducts) {
    ProductSetup s(c);
    const Modes& e = s.elev.e;
    const Modes ex = dx(e);
    // e_x [d_x phi^(J-1) + e d_x d_z phi^(J-2)] - e d_z^2 phi^(J-1) - e^2/2 d_z^3 phi^(J-2)
    Modes expected = times(ex, dx(s.pair.dz(c.J - 1, 0))) + scaled(times(e, s.pair.dz(c.J - 1, 2)), -1.0);
    if (c.J == 3)
      expected =
          expected + times(ex, times(e, dx(s.pair.dz(1, 1)))) + scaled(times(times(e, e), s.pair.dz(1, 3)), -0.5);
    BVPPHI(s.g.p, s.g.WKTAB, s.elev.pow, s.elev.spectrum_of_e, c.J, ModePair(s.pair.A, s.pair.B), s.datum, s.scratch);
    s.expect(expected, "BVPPHI", c);
  }
}

// The horizontal-derivative companion: + e/1! (i k B) + e^2/2! (i k A) for the family of a pair
// whose B has the symmetry of a real field.
TEST(BoundaryData, HorizontalDerivativeSeriesOfSinusoidalElevation) {
  const SmallGrid g(4, 3, 0.5, 0.5, 0.5);
  const Elevation elev(g.p, real_mode(2, 0.15), 2);
  ColumnArray<cplx> A(g.n(), 2), B(g.n(), 2);
  const cplx a1(0.7, -0.2), b2(-0.3, 0.5);
  A.column(1)[3] = a1;
  A.column(1)[g.n() - 3] = std::conj(a1);
  B.column(2)[1] = b2;
  B.column(2)[g.n() - 1] = std::conj(b2);
  Workspace scratch(g.p);
  std::vector<cplx> datum(static_cast<std::size_t>(g.n()));
  BVPPHILZ(g.p, g.WKTAB, elev.pow, 3, ModePair(A, B), datum, scratch);
  const Modes expected =
      times(elev.e, dx(real_mode(1, b2))) + scaled(times(times(elev.e, elev.e), dx(real_mode(3, a1))), 0.5);
  EXPECT_LT(max_abs_diff(datum, spectrum(g.p, expected)), kTransformRounding);
}

// The surface routine reads the mean mode of B as the slope of a linear part; the interface
// routine gives that mode nothing. Their difference at J = 2 is - B_0 e.
TEST(BoundaryData, SurfaceSeriesReadsMeanSlope) {
  const SmallGrid g(4, 2, 0.5, 0.5, 0.5);
  const Elevation elev(g.p, real_mode(2, 0.15) + real_mode(5, cplx(0.0, 0.1)), 1);
  ColumnArray<cplx> A(g.n(), 1), B(g.n(), 1);
  B.column(1)[0] = 0.4;
  Workspace scratch(g.p);
  std::vector<cplx> surface(static_cast<std::size_t>(g.n())), interface(static_cast<std::size_t>(g.n()));
  BVPPHIU(g.p, g.WKTAB, elev.pow, 2, ModePair(A, B), surface, scratch);
  BVPPSI(g.p, g.WKTAB, elev.pow, 2, ModePair(A, B), interface, scratch);
  EXPECT_LT(max_abs(interface), kTransformRounding);
  EXPECT_LT(max_abs_diff(surface, spectrum(g.p, scaled(elev.e, -0.4))), kTransformRounding);
}

}  // namespace
}  // namespace twolayer
