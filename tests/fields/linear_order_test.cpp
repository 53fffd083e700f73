// The field routines at order 1, where the power arrays play no part: each result is the spectrum
// of the real part of the field at the still level.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "spectral/indexing.hpp"
#include "spectral/workspace.hpp"
#include "tests/fields/field_routines.hpp"
#include "tests/fields/harmonic_modes.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::FieldRoutine;
using testing::kFieldRoutines;
using testing::mode_derivative;
using testing::SmallGrid;
using testing::still_level;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rounding of one synthesis and one analysis of N points: a few ulps per butterfly stage of the
// largest grid value, which the sum of the moduli of the spectrum bounds.
double transform_rounding(const Params& P, std::span<const cplx> spectrum) {
  double sum = 0.0;
  for_each_kept(P, [&](int i) { sum += std::abs(spectrum[i]); });
  return 8.0 * std::numeric_limits<double>::epsilon() * P.log2n() * sum;
}

// Amplitudes without the conjugate symmetry of a real field, NaN in the truncated band.
ColumnArray<cplx> random_amplitudes(const Params& P, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ColumnArray<cplx> a(static_cast<std::size_t>(P.points()), 1);
  const auto c = a.column(1);
  for (int i = 0; i < P.points(); ++i) c[i] = is_kept(P, i) ? cplx(u(rng), u(rng)) : cplx(kNaN, kNaN);
  return a;
}

std::vector<cplx> call(const SmallGrid& g, const FieldRoutine& r, const ColumnArray<cplx>& A,
                       const ColumnArray<cplx>& B) {
  const auto n = static_cast<std::size_t>(g.n());
  ColumnArray<double> POWERS(n, 1);  // not read at order 1
  std::fill(POWERS.data().begin(), POWERS.data().end(), kNaN);
  Workspace ws(g.p);
  std::vector<cplx> out(n, cplx(kNaN, kNaN));
  r.call(g.p, g.WKTAB, ModePair(A, B), POWERS, out, ws);
  return out;
}

// The result is the Hermitian part (X(k) + conj(X(-k)))/2 of the level spectrum X, the value or
// slope of every mode at the still level (here from the exact exponential form of the modes).
// A velocity has nothing at k = 0, however large the constant part of the potential.
TEST(FieldLinearOrder, HermitianPartOfTheLevelSpectrum) {
  struct Geometry {
    const char* name;
    double hupper, hlower;
  };
  for (const Geometry geo : {Geometry{"HUPPER 0.7, HLOWER 1.3", 0.7, 1.3}, Geometry{"deep layers", 1.0e3, 1.0e3}}) {
    const SmallGrid g(4, 1, geo.hupper, geo.hlower, 0.5);
    const Params& P = g.p;
    const int n = g.n();
    std::mt19937 rng(7);
    ColumnArray<cplx> A = random_amplitudes(P, rng);
    const ColumnArray<cplx> B = random_amplitudes(P, rng);
    A.column(1)[0] = 25.0;
    for (const FieldRoutine& r : kFieldRoutines) {
      SCOPED_TRACE(std::string(r.name) + ", " + geo.name);
      std::vector<cplx> X(static_cast<std::size_t>(n));
      for_each_kept(P, [&](int i) {
        const testing::HarmonicMode mode{wavenumber(P, i), A.column(1)[i], B.column(1)[i]};
        X[i] = mode_derivative(P, r.layer, mode, r.s, still_level(P, r.level));
      });
      const auto out = call(g, r, A, B);
      const double tol = transform_rounding(P, X);
      for_each_kept(P, [&](int i) {
        const int minus = (n - i) % n;  // index of -k
        const cplx expected = 0.5 * (X[i] + std::conj(X[minus]));
        EXPECT_LT(std::abs(out[i] - expected), tol) << "k = " << wavenumber(P, i);
      });
      for (int i = band_begin(P); i < band_end(P); ++i) EXPECT_EQ(out[i], cplx{}) << "band index " << i;
      if (r.s == 1) {
        EXPECT_LT(std::abs(out[0]), tol);
      }
    }
  }
}

// A single unit value or slope at k = 1, nothing at k = -1: the real part of the field is
// cos x, so 1/2 at k = 1 and at k = -1.
TEST(FieldLinearOrder, UnitAmplitudeAtWavenumberOneSplitsInHalves) {
  const SmallGrid g(3, 1, 0.7, 1.3, 0.5);
  const auto n = static_cast<std::size_t>(g.n());
  // PHIS and PHIL read the value amplitude itself; VELOU reads k times the sinh amplitude.
  const struct {
    const FieldRoutine& routine;
    bool unit_in_B;
  } cases[] = {{kFieldRoutines[0], false}, {kFieldRoutines[4], false}, {kFieldRoutines[3], true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine.name);
    ColumnArray<cplx> A(n, 1), B(n, 1);
    (c.unit_in_B ? B : A).column(1)[1] = 1.0;
    const auto out = call(g, c.routine, A, B);
    const double tol = 8.0 * std::numeric_limits<double>::epsilon() * g.p.log2n();
    for (std::size_t i = 0; i < n; ++i) {
      const double expected = (i == 1 || i == n - 1) ? 0.5 : 0.0;
      EXPECT_LT(std::abs(out[i] - expected), tol) << "index " << i;
    }
  }
}

// As the upper layer thins to nothing the interface meets the free surface: 1/cosh(k*HUPPER)
// -> 1 and tanh(k*HUPPER) -> 0, so PHIU gives what PHIS gives, to within k*HUPPER*|CUB|.
TEST(FieldLinearOrder, ThinUpperLayerPutsSurfacePotentialOnInterface) {
  for (const double hupper : {0.0, 1.0e-9}) {
    SCOPED_TRACE("HUPPER = " + std::to_string(hupper));
    const SmallGrid g(4, 1, hupper, 1.3, 0.5);
    std::mt19937 rng(11);
    const ColumnArray<cplx> A = random_amplitudes(g.p, rng);
    const ColumnArray<cplx> B = random_amplitudes(g.p, rng);
    const auto psurf = call(g, kFieldRoutines[0], A, B);
    const auto pupi = call(g, kFieldRoutines[2], A, B);
    const double tol = transform_rounding(g.p, A.column(1)) + g.p.kmax() * hupper * std::sqrt(2.0);
    EXPECT_LT(testing::max_abs_diff(pupi, psurf), tol);
  }
}

}  // namespace
}  // namespace twolayer
