// The field routines against exact harmonic potentials: on a displaced boundary the result must
// approach the exact potential or vertical velocity, with an error that is the first Taylor term
// left out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/workspace.hpp"
#include "tests/fields/field_routines.hpp"
#include "tests/fields/harmonic_modes.hpp"
#include "tests/support/spectra.hpp"

namespace twolayer {
namespace {

using testing::field_derivative;
using testing::FieldRoutine;
using testing::HarmonicMode;
using testing::kFieldRoutines;
using testing::SmallGrid;
using testing::still_level;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Boundary displacement D(x) = mean + amplitude * cos(x + 0.7): a constant, or one smooth wave
// whose powers stay inside the kept band.
struct Displacement {
  double mean;
  double amplitude;
  double at(double x) const { return mean + amplitude * std::cos(x + 0.7); }
};

struct Geometry {
  const char* name;
  int m;
  double hupper;
  double hlower;
};

struct Outcome {
  double error;      // largest grid difference between the result and the exact field
  double next_term;  // largest grid value of the first Taylor term left out
  bool band_clear;   // the truncated band of the result is exactly zero
  bool finite;
};

// Evaluates `r` at order M with the modes placed in amplitude column J only, and compares its
// grid values with the exact field on the displaced boundary.
Outcome evaluate(const Geometry& geo, const FieldRoutine& r, const std::vector<HarmonicMode>& modes, int J,
                 const Displacement& D, int M) {
  const SmallGrid g(geo.m, M, geo.hupper, geo.hlower, 0.5);
  const Params& P = g.p;
  const int n = g.n();
  const auto un = static_cast<std::size_t>(n);

  // Amplitudes: NaN in the truncated band, which the routines must never read.
  ColumnArray<cplx> A(un, M), B(un, M);
  for (int j = 1; j <= M; ++j) {
    clear_band(P, A.column(j));
    clear_band(P, B.column(j));
    for (int i = band_begin(P); i < band_end(P); ++i) A.column(j)[i] = B.column(j)[i] = cplx(kNaN, kNaN);
  }
  for (const HarmonicMode& mode : modes) {
    const auto i = static_cast<std::size_t>(mode.q >= 0 ? mode.q : n + mode.q);
    A.column(J)[i] += mode.A;
    B.column(J)[i] += mode.B;
  }
  // Powers of the displacement on the grid; the last column is beyond any term of order M.
  ColumnArray<double> POWERS(un, M);
  std::vector<double> x(un);
  for (int i = 0; i < n; ++i) {
    x[i] = 2.0 * std::numbers::pi * i / n;
    for (int L = 1; L < M; ++L) POWERS.column(L)[i] = std::pow(D.at(x[i]), L);
    POWERS.column(M)[i] = kNaN;
  }

  Workspace ws(P);
  std::vector<cplx> out(un, cplx(kNaN, kNaN));
  r.call(P, g.WKTAB, ModePair(A, B), POWERS, out, ws);

  Outcome o{0.0, 0.0, true, true};
  for (int i = band_begin(P); i < band_end(P); ++i) o.band_clear = o.band_clear && out[i] == cplx{};
  for (const cplx& v : out) o.finite = o.finite && std::isfinite(v.real()) && std::isfinite(v.imag());

  FAST(ws.fft, out, 1.0);
  const double z0 = still_level(P, r.level);
  const int K = M - J + 1;  // power of the first term left out
  double factorial = 1.0;
  for (int L = 2; L <= K; ++L) factorial *= L;
  for (int i = 0; i < n; ++i) {
    const double d = D.at(x[i]);
    const double exact = field_derivative(P, r.layer, modes, r.s, x[i], z0 + d);
    o.error = std::max(o.error, std::abs(out[i] - exact));
    const double next = std::pow(d, K) / factorial * field_derivative(P, r.layer, modes, K + r.s, x[i], z0);
    o.next_term = std::max(o.next_term, std::abs(next));
  }
  return o;
}

struct ConvergenceCase {
  const char* name;
  Geometry geometry;
  std::vector<HarmonicMode> modes;
  Displacement displacement;
  int max_order;  // the smooth displacement's harmonics stay within the kept band up to this order
};

std::vector<ConvergenceCase> convergence_cases() {
  const Geometry regular{"HUPPER 0.7, HLOWER 1.3", 4, 0.7, 1.3};
  // |k| * h = 800 at k = -4: the cosh entries of the wavenumber table are infinite there.
  const Geometry deep{"HUPPER = HLOWER = 200", 3, 200.0, 200.0};
  const HarmonicMode lone_positive{2, {0.8, -0.3}, {0.4, 0.9}};
  const HarmonicMode lone_negative{-3, {-0.5, 0.6}, {0.7, 0.2}};
  // A real potential: the conjugate partner of a sinh-type amplitude changes sign with q.
  const cplx a{0.6, 0.4}, b{-0.3, 0.5};
  const std::vector<HarmonicMode> real_pair{{1, a, b}, {-1, std::conj(a), -std::conj(b)}};
  const Displacement flat{0.15, 0.0};
  const Displacement wave{0.03, 0.12};
  return {
      {"k = 2, constant displacement", regular, {lone_positive}, flat, 8},
      {"k = 2, smooth displacement", regular, {lone_positive}, wave, 6},
      {"k = -3, constant displacement", regular, {lone_negative}, flat, 8},
      {"k = -3, smooth displacement", regular, {lone_negative}, wave, 6},
      {"real k = +-1, constant displacement", regular, real_pair, flat, 8},
      {"real k = +-1, smooth displacement", regular, real_pair, wave, 6},
      {"deep layers, k = -4, constant displacement", deep, {{-4, {0.3, -0.7}, {0.5, 0.5}}}, {0.1, 0.0}, 6},
  };
}

// Order by order, the error is the first omitted term of the Taylor series (to within the terms
// after it, a factor close to 1): each order gains one more power of |k| D / (L+1).
TEST(FieldTaylorSeries, ErrorIsTheFirstOmittedTermAtEveryOrder) {
  for (const ConvergenceCase& c : convergence_cases()) {
    for (const FieldRoutine& r : kFieldRoutines) {
      for (int M = 1; M <= c.max_order; ++M) {
        const Outcome o = evaluate(c.geometry, r, c.modes, 1, c.displacement, M);
        SCOPED_TRACE(std::string(r.name) + ", " + c.name + ", " + c.geometry.name + ", M = " + std::to_string(M));
        ASSERT_TRUE(o.finite);
        EXPECT_TRUE(o.band_clear);
        EXPECT_GT(o.error, 0.7 * o.next_term);
        EXPECT_LT(o.error, 1.4 * o.next_term);
      }
    }
  }
}

// Amplitudes of order J take only the powers L <= M - J: the error of order J data at order M is
// the term of power M - J + 1.
TEST(FieldTaylorSeries, HigherOrderAmplitudesTakeFewerTerms) {
  const ConvergenceCase c = convergence_cases()[1];
  for (const FieldRoutine& r : kFieldRoutines) {
    for (int J = 2; J <= 4; ++J) {
      for (int M = J; M <= 6; ++M) {
        const Outcome o = evaluate(c.geometry, r, c.modes, J, c.displacement, M);
        SCOPED_TRACE(std::string(r.name) + ", J = " + std::to_string(J) + ", M = " + std::to_string(M));
        EXPECT_GT(o.error, 0.7 * o.next_term);
        EXPECT_LT(o.error, 1.4 * o.next_term);
      }
    }
  }
}

TEST(FieldTaylorSeries, DeepLayersHaveInfiniteCoshEntries) {
  const SmallGrid g(3, 1, 200.0, 200.0, 0.5);
  const int n = g.n();
  EXPECT_TRUE(std::isinf(g.WKTAB.cosh_h1[static_cast<std::size_t>(n - 4)]));
  EXPECT_TRUE(std::isinf(g.WKTAB.cosh_h2[static_cast<std::size_t>(n - 4)]));
}

}  // namespace
}  // namespace twolayer
