#include "diagnostics/bottom_expansion.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "bvp/bvp.hpp"
#include "io/run_settings.hpp"
#include "model/boundary_powers.hpp"
#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {
namespace {

// Orders measured: enough for the late terms to settle into their rate (a ridge's settle by
// order 8, a ripple's alternate between its wavenumber and the flow's and need a few more).
constexpr int kMeasuredOrders = 12;
// The grids the measurement uses: the run's between 1024 and 4096 points. Not coarser, so that a
// coarse grid's band, which cuts the cascade of the bottom's harmonics that a steep bottom's late
// terms carry, does not hide a divergence; not finer, for its memory and time at the start.
constexpr int kSmallestCheckExponent = 9;   // 1024 points
constexpr int kLargestCheckExponent = 11;   // 4096 points
// Terms below this share of the flow over a flat bottom are rounding.
constexpr double kRounding = 1e-12;
// A test flow reaches the bottom while k h2 <= 3 (1/cosh 3 = 0.1 of its size at the interface).
constexpr double kReachingDepth = 3.0;

double ratio(double over, double under) {
  if (over == 0.0) return 0.0;
  return under > 0.0 ? over / under : std::numeric_limits<double>::infinity();
}

// The spectrum of the bottom on the check's grid Q: the coefficients of P's grid whose
// wavenumbers Q keeps.
std::vector<cplx> on_check_grid(const Params& P, std::span<const cplx> BOTTOM, const Params& Q) {
  std::vector<cplx> b(static_cast<std::size_t>(Q.points()));
  for_each_kept(Q, [&](int i) {
    const int k = wavenumber(Q, i);
    if (std::abs(k) <= P.kmax())
      b[static_cast<std::size_t>(i)] = BOTTOM[static_cast<std::size_t>(k >= 0 ? k : P.points() + k)];
  });
  return b;
}

// Largest |beta| on P's grid (the mean level included: a uniform raise too comes nearer the
// interface).
double largest_height(const Params& P, std::span<const cplx> BOTTOM) {
  std::vector<cplx> values(BOTTOM.begin(), BOTTOM.end());
  FourierTransform T(P.log2n());
  FAST(T, values, 1.0);
  double m = 0.0;
  for (const cplx& v : values) m = std::max(m, std::abs(v.real()));
  return m;
}

}  // namespace

int BottomReach::converged_order() const {
  const int highest = static_cast<int>(change.size());  // change[M] holds M <= highest - 1
  if (diverges()) return 0;
  if (highest < 3) return 2;  // nothing measured: a flat bottom at the still level
  int from = highest - 1;
  while (from >= 2 && change[static_cast<std::size_t>(from)] <= kBottomChangeLimit) --from;
  if (from < highest - 1) return from + 1;
  // Beyond the measured orders the change falls by `rate` per order.
  double c = change.back();
  for (int M = highest; M <= kMaxOrder; ++M) {
    c *= rate;
    if (c <= kBottomChangeLimit) return M;
  }
  return 0;
}

double bottom_steepness(const Params& P, std::span<const cplx> BOTTOM) {
  double sum = 0.0;
  for_each_kept(P, [&](int i) { sum += std::abs(wavenumber(P, i)) * std::abs(BOTTOM[static_cast<std::size_t>(i)]); });
  return sum;
}

namespace {

// One section of a plane's bottom as one row's: its values, measured under layers scaled by
// `scale` (a period of 2 pi / scale taken to 2 pi).
BottomReach section_reach(std::vector<double> values, double scale, const Params& P, int order) {
  for (double& v : values) v *= scale;
  const auto n = static_cast<unsigned>(values.size());
  const Params row = grid_params(std::countr_zero(n) - 1, 1, scale * P.HUPPER, scale * P.HLOWER, P.RHOR);
  std::vector<cplx> spectrum(values.begin(), values.end());
  FourierTransform T(row.log2n());
  FAST(T, spectrum, -1.0);
  clear_band<cplx>(row, spectrum);
  return bottom_reach(row, spectrum, order);
}

// The index of the line (of `lines` lines of `length` values, `step` apart along a line and
// `stride` apart between lines) with the largest sum of |differences| between neighbours.
int steepest_line(const std::vector<double>& grid, int lines, int length, int stride, int step) {
  int best = 0;
  double largest = -1.0;
  for (int l = 0; l < lines; ++l) {
    double variation = 0.0;
    for (int i = 0; i < length; ++i) {
      const double a = grid[static_cast<std::size_t>(l * stride + i * step)];
      const double b = grid[static_cast<std::size_t>(l * stride + ((i + 1) % length) * step)];
      variation += std::abs(b - a);
    }
    if (variation > largest) {
      largest = variation;
      best = l;
    }
  }
  return best;
}

BottomReach plane_bottom_reach(const Params& P, std::span<const cplx> BOTTOM, int order) {
  const int nx = P.points_x(), ny = P.points_y();
  std::vector<cplx> values(BOTTOM.begin(), BOTTOM.end());
  FourierTransform T(P);
  FAST(T, values, 1.0);
  std::vector<double> grid(values.size());
  for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = values[i].real();
  const int row = steepest_line(grid, ny, nx, nx, 1), column = steepest_line(grid, nx, ny, 1, nx);
  std::vector<double> along(grid.begin() + row * nx, grid.begin() + (row + 1) * nx), across(static_cast<std::size_t>(ny));
  for (int r = 0; r < ny; ++r) across[static_cast<std::size_t>(r)] = grid[static_cast<std::size_t>(r * nx + column)];
  BottomReach a = section_reach(along, 1.0, P, order);
  const BottomReach b = section_reach(across, 2.0 * std::numbers::pi / P.LY, P, order);
  a.steepness = std::max(a.steepness, b.steepness);
  a.height = std::max(a.height, b.height);
  a.rate = std::max(a.rate, b.rate);
  a.change.resize(std::max(a.change.size(), b.change.size()), 0.0);
  for (std::size_t m = 0; m < b.change.size(); ++m) a.change[m] = std::max(a.change[m], b.change[m]);
  return a;
}

}  // namespace

BottomReach bottom_reach(const Params& P, std::span<const cplx> BOTTOM, int order) {
  if (P.plane()) return plane_bottom_reach(P, BOTTOM, order);
  BottomReach reach;
  reach.steepness = bottom_steepness(P, BOTTOM);
  reach.height = P.HLOWER > 0.0 ? largest_height(P, BOTTOM) / P.HLOWER : 0.0;
  if (std::all_of(BOTTOM.begin(), BOTTOM.end(), [](const cplx& b) { return b == cplx{}; })) return reach;

  const int K = std::max(kMeasuredOrders, order + 2);
  const int m = std::clamp(P.grid_exponent(), kSmallestCheckExponent, kLargestCheckExponent);
  const Params Q = grid_params(m, K, P.HUPPER, P.HLOWER, P.RHOR);
  const auto n = static_cast<std::size_t>(Q.points());
  const WavenumberTable WKTAB(Q);
  Workspace ws(Q);
  ModalCoefficients C(n, K);
  ColumnArray<double> still(n, K), BOTPOW(n, K);
  const std::vector<cplx> B = on_check_grid(P, BOTTOM, Q);
  elevation_powers(Q, B, BOTPOW, ws);
  const std::vector<cplx> none(n);
  const Boundaries boundaries{{none, still}, {none, still}, {B, BOTPOW}};
  std::vector<cplx> PSI(n), effect(n);
  std::vector<double> term(static_cast<std::size_t>(K) + 1), sum(static_cast<std::size_t>(K) + 1);
  reach.change.assign(static_cast<std::size_t>(K), 0.0);

  for (int kt = 1; kt <= Q.kmax() / 2 && (kt == 1 || kt * P.HLOWER <= kReachingDepth); kt *= 2) {
    // The test flow: psi = cos(kt x) on the still interface, the surface potential zero.
    std::fill(PSI.begin(), PSI.end(), cplx{});
    PSI[static_cast<std::size_t>(kt)] = PSI[n - static_cast<std::size_t>(kt)] = 0.5;
    BVP(Q, WKTAB, none, PSI, boundaries, C, ws);
    std::fill(effect.begin(), effect.end(), cplx{});
    for (int J = 1; J <= K; ++J) {
      // The interface's vertical velocity of order J, d/dz of the lower layer's potential there;
      // the bottom's effect is the sum of orders 2 .. J.
      double t = 0.0, s = 0.0;
      const auto A = C.lower.A.column(J), Bc = C.lower.B.column(J);
      for_each_kept(Q, [&](int i) {
        const auto u = static_cast<std::size_t>(i);
        const cplx w = WKTAB.k[u] * (A[u] * WKTAB.tanh_h2[u] + Bc[u] / WKTAB.cosh_h2[u]);
        if (J >= 2) effect[u] += w;
        t += std::norm(w);
        s += std::norm(effect[u]);
      });
      term[static_cast<std::size_t>(J)] = std::sqrt(t);
      sum[static_cast<std::size_t>(J)] = std::sqrt(s);
    }
    // Terms below the rounding of the flow itself say nothing (a bottom the flow barely reaches).
    for (int J = 2; J <= K; ++J)
      if (term[static_cast<std::size_t>(J)] <= kRounding * term[1]) term[static_cast<std::size_t>(J)] = 0.0;
    // Two orders at a time: a ripple's terms alternate between the flow's wavenumbers and its own.
    const auto pair = [&](int J) {
      return term[static_cast<std::size_t>(J)] + term[static_cast<std::size_t>(J - 1)];
    };
    reach.rate = std::max(reach.rate, std::sqrt(ratio(pair(K), pair(K - 2))));
    for (int M = 2; M < K; ++M)
      reach.change[static_cast<std::size_t>(M)] =
          std::max(reach.change[static_cast<std::size_t>(M)],
                   ratio(term[static_cast<std::size_t>(M + 1)], sum[static_cast<std::size_t>(M)]));
  }
  return reach;
}

BottomReach bottom_reach_of_grid(std::span<const double> bottom, double hupper, double hlower, double rhor) {
  const auto n = static_cast<unsigned>(bottom.size());
  const int log2n = std::countr_zero(n);
  const Params P = grid_params(log2n - 1, 1, hupper, hlower, rhor);
  std::vector<cplx> spectrum(bottom.begin(), bottom.end());
  FourierTransform T(log2n);
  FAST(T, spectrum, -1.0);
  clear_band<cplx>(P, spectrum);
  return bottom_reach(P, spectrum);
}

namespace {

std::string figure(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The rate of falling terms; below 0.01 the late terms are rounding, or nearly.
std::string falling(const BottomReach& reach) {
  return reach.rate < 0.01 ? "its terms fall by a factor below 0.01 per order"
                           : "its terms fall by a factor " + figure("%.2g", reach.rate) + " per order";
}

// The bottom's figures, for every message.
std::string figures(const BottomReach& reach) {
  return "its steepness k|beta| (summed over its wavenumbers) is " + figure("%.3g", reach.steepness) +
         ", its height " + figure("%.3g", reach.height) + " of the lower layer's depth";
}

std::string divergence(const BottomReach& reach) {
  return "the bottom's expansion about its mean level diverges: its terms grow by a factor " +
         figure("%.3g", reach.rate) + " per order (" + figures(reach) +
         "), and a higher order does not make the bottom's effect more accurate (docs/nonlinear.md)";
}

std::string converging_from(int from) {
  return from > 0 ? "order " + std::to_string(from) + " or more converges it to " +
                        figure("%g", 100.0 * kBottomChangeLimit) + " %"
                  : "no order up to " + std::to_string(kMaxOrder) + " converges it to " +
                        figure("%g", 100.0 * kBottomChangeLimit) + " %";
}

}  // namespace

std::string bottom_reach_warning(const BottomReach& reach, int order) {
  if (reach.diverges()) return divergence(reach);
  const int from = reach.converged_order();
  if (from != 0 && order >= from) return {};
  const auto M = static_cast<std::size_t>(order);
  const double change = M < reach.change.size() ? reach.change[M] : 0.0;
  return "at order " + std::to_string(order) + " the bottom's effect has not converged: order " +
         std::to_string(order + 1) + " would change it by " + figure("%.2g", 100.0 * change) +
         " % (" + falling(reach) + "; " + figures(reach) + "); " +
         converging_from(from) + " (docs/nonlinear.md)";
}

std::string bottom_reach_advice(const BottomReach& reach) {
  if (reach.diverges()) return divergence(reach);
  const int from = reach.converged_order();
  if (from == 2) return {};
  const std::string falls = " (" + falling(reach) + "; " + figures(reach) + ") (docs/nonlinear.md)";
  const std::string limit = figure("%g", 100.0 * kBottomChangeLimit) + " %";
  if (from == 0)
    return "no order up to " + std::to_string(kMaxOrder) + " converges the bottom's effect to " + limit + falls;
  return "the bottom's effect converges to " + limit + " only from order " + std::to_string(from) + " on" + falls;
}

void warn_if_bottom_beyond_expansion(const Params& P, std::span<const cplx> BOTTOM, std::FILE* warnings) {
  if (P.order() < 2) return;
  const std::string w = bottom_reach_warning(bottom_reach(P, BOTTOM, P.order()), P.order());
  if (!w.empty()) std::fprintf(warnings, "twolayer: warning: %s\n", w.c_str());
}

}  // namespace twolayer
