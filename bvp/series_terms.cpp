#include "bvp/series_terms.hpp"

#include <algorithm>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer::series {

void add_power_times_synthesis(const Params& P, Columns<const double> ELEVPOW, int n, double sign, std::span<cplx> WRK,
                               std::span<cplx> GRID) {
  clear_band(P, WRK);
  FAST(WRK, P.log2n(), +1.0);
  const int points = P.points();
  if (n == 0) {
    for (int x = 0; x < points; ++x) GRID[x] = cplx(GRID[x].real() + sign * WRK[x].real(), 0.0);
    return;
  }
  const auto e = ELEVPOW.column(n);
  for (int x = 0; x < points; ++x) GRID[x] = cplx(GRID[x].real() + sign * e[x] * WRK[x].real(), 0.0);
}

void analyse_into(const Params& P, std::span<cplx> GRID, std::span<cplx> DATUM) {
  FAST(GRID, P.log2n(), -1.0);
  std::fill(DATUM.begin(), DATUM.end(), cplx{});
  for_each_kept(P, [&](int i) { DATUM[i] = GRID[i]; });
}

}  // namespace twolayer::series
