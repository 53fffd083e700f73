#include "model/boundary_powers.hpp"

#include <algorithm>

#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_pairs.hpp"

namespace twolayer {
namespace {

// Grid values of one elevation into column 1 of its table.
void grid_values(const Params& P, FourierTransform& T, std::span<const cplx> ELEV, std::span<cplx> work,
                 std::span<double> grid) {
  const int n = P.points();
  std::copy_n(ELEV.begin(), n, work.begin());
  FAST(T, work, +1.0);
  for (int i = 0; i < n; ++i) grid[i] = work[i].real();
}

}  // namespace

BoundaryPowers::BoundaryPowers(std::size_t extent, int orders)
    : ETAPOW(extent, orders), ZETAPOW(extent, orders), BOTPOW(extent, orders) {}

void FRES(const Params& P, const State& y, std::span<const cplx> BOTTOM, BoundaryPowers& powers, Workspace& ws) {
  elevation_powers(P, y.ETA, powers.ETAPOW, ws);
  elevation_powers(P, y.ZETA, powers.ZETAPOW, ws);
  elevation_powers(P, BOTTOM, powers.BOTPOW, ws);
}

void moving_boundary_powers(const Params& P, const State& y, BoundaryPowers& powers, Workspace& ws) {
  const std::span<const cplx> ETA = y.ETA, ZETA = y.ZETA;
  const Columns<double> ETAPOW = powers.ETAPOW, ZETAPOW = powers.ZETAPOW;
  const int n = P.points();
  ScratchFrame frame(ws);
  const std::span<cplx> work = frame.take();
  const std::span<double> eta = ETAPOW.column(1);
  const std::span<double> zeta = ZETAPOW.column(1);
  // The two real elevations share one transform for their grid values.
  synthesise_pair(P, ws.fft, ETA, ZETA, work);
  for (int i = 0; i < n; ++i) {
    eta[i] = work[i].real();
    zeta[i] = work[i].imag();
  }

  // Power j = power j-1 times the elevation, dealiased; the two real products share one transform
  // each way (the band is symmetric in k, so clearing it keeps them apart).
  for (int j = 2; j <= P.order() - 1; ++j) {
    const std::span<const double> eta_previous = ETAPOW.column(j - 1);
    const std::span<const double> zeta_previous = ZETAPOW.column(j - 1);
    for (int i = 0; i < n; ++i) work[i] = cplx(eta_previous[i] * eta[i], zeta_previous[i] * zeta[i]);
    FAST(ws.fft, work, -1.0);
    clear_band(P, work);
    FAST(ws.fft, work, +1.0);
    const std::span<double> eta_power = ETAPOW.column(j);
    const std::span<double> zeta_power = ZETAPOW.column(j);
    for (int i = 0; i < n; ++i) {
      eta_power[i] = work[i].real();
      zeta_power[i] = work[i].imag();
    }
  }
}

void elevation_powers(const Params& P, std::span<const cplx> ELEV, Columns<double> POWERS, Workspace& ws) {
  const int n = P.points();
  ScratchFrame frame(ws);
  const std::span<cplx> work = frame.take();
  const std::span<double> grid = POWERS.column(1);
  grid_values(P, ws.fft, ELEV, work, grid);

  // Power j = power j-1 times the elevation, dealiased.
  for (int j = 2; j <= P.order() - 1; ++j) {
    const std::span<const double> previous = POWERS.column(j - 1);
    for (int i = 0; i < n; ++i) work[i] = cplx(previous[i] * grid[i], 0.0);
    FAST(ws.fft, work, -1.0);
    clear_band(P, work);
    FAST(ws.fft, work, +1.0);
    const std::span<double> power = POWERS.column(j);
    for (int i = 0; i < n; ++i) power[i] = work[i].real();
  }
}

}  // namespace twolayer
