/*
 * Builds and solves complete boundary-value problems for the bvp tests. BvpProblem owns a grid,
 * the state spectra, the elevation powers and the coefficient arrays, and solve() hands them to
 * BVP. form_powers fills the powers from ETA, ZETA and BOTTOM, so it must follow any change of
 * those and come before solve. The free functions turn grid values into kept spectra and sum a
 * pair's modes directly at displaced heights, which gives references that do not go through the
 * solver.
 */
#include "tests/bvp/bvp_problem.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer::testing {
namespace {

// Column 1 holds the grid values of the spectrum. Column j is column j-1 times column 1,
// transformed back to a spectrum, cleared outside the kept band and transformed to the grid again,
// so each power is truncated before the next factor is applied.
void fill_powers(const Params& p, std::span<const cplx> spectrum, ColumnArray<double>& pow) {
  const int n = p.points();
  std::vector<cplx> w(spectrum.begin(), spectrum.begin() + n);
  FourierTransform T(p.log2n());
  FAST(T, w, 1.0);
  for (int x = 0; x < n; ++x) pow.column(1)[x] = w[x].real();
  for (int j = 2; j <= pow.count(); ++j) {
    for (int x = 0; x < n; ++x) w[x] = pow.column(j - 1)[x] * pow.column(1)[x];
    FAST(T, w, -1.0);
    clear_band(p, std::span<cplx>(w));
    FAST(T, w, 1.0);
    for (int x = 0; x < n; ++x) pow.column(j)[x] = w[x].real();
  }
}

}  // namespace

BvpProblem::BvpProblem(int m, int columns, double hupper, double hlower, double rhor)
    : grid(m, columns, hupper, hlower, rhor),
      POTFS(grid.p.NDX),
      PSI(grid.p.NDX),
      ETA(grid.p.NDX),
      ZETA(grid.p.NDX),
      BOTTOM(grid.p.NDX),
      ETAPOW(grid.p.NDX, columns),
      ZETAPOW(grid.p.NDX, columns),
      BOTPOW(grid.p.NDX, columns),
      C(grid.p.NDX, columns),
      ws(grid.p) {}

void BvpProblem::form_powers() {
  fill_powers(P(), ETA, ETAPOW);
  fill_powers(P(), ZETA, ZETAPOW);
  fill_powers(P(), BOTTOM, BOTPOW);
}

void BvpProblem::solve() {
  BVP(P(), grid.WKTAB, POTFS, PSI, Boundaries{{ETA, ETAPOW}, {ZETA, ZETAPOW}, {BOTTOM, BOTPOW}}, C, ws);
}

std::vector<cplx> kept_spectrum(const Params& p, std::vector<cplx> grid_values) {
  FourierTransform T(p.log2n());
  FAST(T, grid_values, -1.0);
  clear_band(p, std::span<cplx>(grid_values));
  return grid_values;
}

std::vector<double> grid_points(const Params& p) {
  std::vector<double> x(static_cast<std::size_t>(p.points()));
  for (int i = 0; i < p.points(); ++i) x[i] = 2.0 * std::numbers::pi * i / p.points();
  return x;
}

std::vector<double> evaluate_pair(const Params& p, std::span<const cplx> A, std::span<const cplx> B,
                                  std::span<const double> s, int dx, int dz) {
  const auto x = grid_points(p);
  std::vector<double> out(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    cplx sum = 0.0;
    // For each kept index, the signed wavenumber k weights the exact cosh/sinh profile at height
    // s[n] by (ik)^dx and by the phase e^{ikx_n}; only the real part of the sum is returned.
    for_each_kept(p, [&](int i) {
      const double k = wavenumber(p, i);
      const double ch = std::cosh(k * s[n]);
      const double sh = std::sinh(k * s[n]);
      // d^dz/ds^dz of cosh(ks), sinh(ks): k^dz times cosh or sinh, swapped for odd dz.
      const cplx profile = std::pow(k, dz) * (dz % 2 == 0 ? A[i] * ch + B[i] * sh : A[i] * sh + B[i] * ch);
      cplx ik_power = 1.0;
      for (int q = 0; q < dx; ++q) ik_power *= cplx(0.0, k);
      sum += ik_power * profile * std::polar(1.0, k * x[n]);
    });
    out[n] = sum.real();
  }
  return out;
}

}  // namespace twolayer::testing
