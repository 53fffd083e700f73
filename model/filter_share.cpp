/*
 * Measures how much of the initial state's linear energy, and of the bottom's mean square, lies
 * above the filter's damped_from() wavenumber, and turns each share above kFilteredShareLimit into
 * warning text. share_of visits every kept element except element 0 and weighs each one by an
 * amount the caller supplies. It sums the part above the threshold and fills bins of ceil(|k|) to
 * find where 99 % of the total is reached. filtered_share_warnings runs both measures, and warning
 * and remedy word the result.
 */
#include "model/filter_share.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "model/linear_propagators.hpp"
#include "spectral/indexing.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer {
namespace {

// |k| of element i: on a plane grid the length of (kx, ky).
double wavenumber_length(const Params& P, int i) {
  // Element i sits at column i % nx and row i / nx; on a plane grid the row's wavenumber is scaled
  // by 2 pi / LY before it is combined with kx.
  const int nx = P.points_x();
  const double kx = wavenumber(P, i % nx);
  if (!P.plane()) return std::abs(kx);
  return std::hypot(kx, 2.0 * std::numbers::pi / P.LY * wavenumber_y(P, i / nx));
}

// The share above `from` and the |k| below which 99 % lies, from the amount at each kept element.
template <class Amount>
FilteredShare share_of(const Params& P, double from, Amount amount) {
  // Whole-wavenumber bins of |k| (rounded up), up to the kept band's longest |k|.
  std::vector<double> bins(static_cast<std::size_t>(std::ceil(largest_kept_wavenumber(P) * std::numbers::sqrt2)) + 2,
                           0.0);
  // Element 0, the mean mode, is skipped, so a state holding only its mean gives a total of 0.
  double total = 0.0, above = 0.0;
  for_each_kept(P, [&](int i) {
    if (i == 0) return;
    const double k = wavenumber_length(P, i);
    const double a = amount(i, k);
    total += a;
    if (k > from) above += a;
    // The bin index is ceil(|k|), so |k| = 2.3 lands in bin 3. The bins reach past
    // largest_kept_wavenumber times sqrt 2, which covers a plane grid's diagonal.
    bins[static_cast<std::size_t>(std::ceil(k))] += a;
  });
  // The negated test also catches a NaN total, and returns share 0 and keep 0.
  if (!(total > 0.0)) return {};
  FilteredShare s{above / total, 0.0};
  // beyond is the amount above bin b. For total 100 and bins {0, 50, 45, 5}, beyond falls to 50,
  // then 5, then 0 <= 1, so keep is 3.
  double beyond = total;
  for (std::size_t b = 0; b < bins.size(); ++b) {
    beyond -= bins[b];
    if (beyond <= (1.0 - 0.99) * total) {
      s.keep = static_cast<double>(b);
      break;
    }
  }
  return s;
}

std::string percent(double share) {
  char text[32];
  // A share of 0.01234 prints as "1.23 %".
  std::snprintf(text, sizeof text, "%.3g %%", 100.0 * share);
  return text;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// "--filter-cut 300 keeps 99 % of it undamped" or the grid that would.
std::string remedy(const Params& P, const SpectralFilter& filter, double keep) {
  const FilterSettings& f = filter.settings();
  // The cut is scaled by this ratio. For damped_from 200 at cut 300, start is about 0.667, so keep
  // 150 asks for ceil(225) = 225.
  const double start = filter.damped_from() / f.cut;  // where the damped band starts, per unit cut
  const double cut = std::ceil(keep / start);
  const double band = largest_kept_wavenumber(P);
  // When the current grid's kept band reaches that cut, only the cut is suggested.
  if (cut <= band)
    return "--filter-cut " + number(cut) + " keeps 99 % of it below the damped band (|k| <= " + number(keep) + ")";
  // The grid (along x, a power of two) whose kept band holds that cut: N/4 >= cut.
  int points = P.points_x();
  while (points / 4 < cut && points < (1 << 30)) points *= 2;
  // points is the current x size, doubled until a quarter of it reaches cut and stopped at 2^30.
  // With 512 points and cut 225 it becomes 1024, since 256 >= 225.
  return "a grid of " + std::to_string(points) + " points" + (P.plane() ? " along x (and y alike)" : "") +
         " with --filter-cut " + number(cut) + " keeps 99 % of it below the damped band (|k| <= " + number(keep) + ")";
}

std::string warning(const Params& P, const SpectralFilter& filter, const FilteredShare& s, const char* what) {
  const FilterSettings& f = filter.settings();
  // The message names the share, the filter's shape and cut, the damped band and the grid size,
  // then the remedy for s.keep.
  return percent(s.share) + " of " + what + " lies where the filter damps (" +
         filter_shape_name(f.shape) + ", cut " + number(f.cut) + ": |k| > " + number(filter.damped_from()) +
         " on the " + (P.plane() ? std::to_string(P.points_x()) + " x " + std::to_string(P.points_y()) + " grid"
                                 : std::to_string(P.points_x()) + "-point grid") +
         "); " + remedy(P, filter, s.keep) + " (docs/nonlinear.md)";
}

}  // namespace

FilteredShare filtered_energy_share(const Params& P, const SpectralFilter& filter, const State& y, double tension) {
  const double r = P.RHOR;
  // Each kept element's linear energy comes from its coupling at |k| with the given interfacial
  // tension.
  return share_of(P, filter.damped_from(), [&](int i, double k) {
    const auto m = static_cast<std::size_t>(i);
    return mode_energy(mode_coupling(P, k, tension), r, y.ETA[m], y.POTFS[m], y.ZETA[m], y.PSI[m]);
  });
}

FilteredShare filtered_bottom_share(const Params& P, const SpectralFilter& filter, std::span<const cplx> bottom) {
  // The bottom's amount per element is |b|^2, so bottom must cover every kept element.
  return share_of(P, filter.damped_from(),
                  [&](int i, double) { return std::norm(bottom[static_cast<std::size_t>(i)]); });
}

std::vector<std::string> filtered_share_warnings(const Params& P, const SpectralFilter& filter, const State& y,
                                                 std::span<const cplx> bottom, double tension) {
  std::vector<std::string> out;
  // With a filter that is neither active nor damping, no shares are computed and the list stays
  // empty.
  if (!filter.active() && !filter.damps()) return out;
  const FilteredShare energy = filtered_energy_share(P, filter, y, tension);
  // Each share is tested on its own, so there are up to two warnings, the energy's first.
  if (energy.share > kFilteredShareLimit) out.push_back(warning(P, filter, energy, "the initial energy"));
  const FilteredShare ground = filtered_bottom_share(P, filter, bottom);
  if (ground.share > kFilteredShareLimit) out.push_back(warning(P, filter, ground, "the bottom's spectrum"));
  return out;
}

}  // namespace twolayer
