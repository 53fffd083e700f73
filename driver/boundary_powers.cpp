/*
 * Fills the grid tables of powers of the surface, interface and bottom elevations that the
 * boundary-value solution expands about. Column 1 of each table holds the elevation's grid values
 * and column j its j-th power, built one multiplication at a time. Each elevation works in its own
 * array taken from the frame.
 */
#include "driver/boundary_powers.hpp"

#include <algorithm>
#include <array>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {

void FRES(const Params& P, std::span<const cplx> ETA, std::span<const cplx> ZETA, std::span<const cplx> BOTTOM,
          Columns<double> ETAPOW, Columns<double> ZETAPOW, Columns<double> BOTPOW, Scratch& scratch) {
  const int n = P.points();
  const std::size_t size = static_cast<std::size_t>(n);
  const int M = P.log2n();
  const std::array<std::span<const cplx>, 3> elevations{ETA, ZETA, BOTTOM};
  const std::array<Columns<double>, 3> tables{ETAPOW, ZETAPOW, BOTPOW};

  ScratchFrame frame(scratch);
  for (std::size_t e = 0; e < 3; ++e) {
    const std::span<cplx> work = frame.take();
    const Columns<double> table = tables[e];

    std::copy_n(elevations[e].begin(), size, work.begin());
    FAST(work, M, +1.0);
    const std::span<double> grid = table.column(1);
    for (int i = 0; i < n; ++i) grid[i] = work[i].real();

    // Power j = power j-1 times the elevation, dealiased.
    for (int j = 2; j <= P.order() - 1; ++j) {
      const std::span<const double> previous = table.column(j - 1);
      for (int i = 0; i < n; ++i) work[i] = cplx(previous[i] * grid[i], 0.0);
      FAST(work, M, -1.0);
      clear_band(P, work);
      FAST(work, M, +1.0);
      const std::span<double> power = table.column(j);
      for (int i = 0; i < n; ++i) power[i] = work[i].real();
    }
  }
}

}  // namespace twolayer
