#include <algorithm>
#include <span>

#include "bvp/bvp.hpp"
#include "bvp/series_terms.hpp"
#include "spectral/fast.hpp"
#include "spectral/indexing.hpp"

namespace twolayer {

// The no-flux condition d_z phi - e_x d_x phi = 0 on z = level + e, moved to the still level: the
// horizontal velocity on the boundary (a Taylor series in e) times the slope e_x, minus the Taylor
// series of the vertical velocity. 2J + 1 transforms: J - 1 syntheses per series, the slope, and
// one analysis per series.
void BVPPHI(const Params& P, Columns<const double> WKTAB, Columns<const double> ELEVPOW, std::span<const cplx> ELEVSPEC,
            int JORD, Columns<const cplx> COEFA, Columns<const cplx> COEFB, std::span<cplx> DATUM, Scratch& scratch) {
  using series::dz;
  ScratchFrame frame(scratch);
  const auto WRK = frame.take();
  const auto UX = frame.take();
  const auto SLOPE = frame.take();
  const auto VZ = frame.take();
  const int n = P.points();
  std::fill(UX.begin(), UX.begin() + n, cplx{});
  std::fill(VZ.begin(), VZ.begin() + n, cplx{});
  const auto k = WKTAB.column(1);

  // Horizontal velocity on the boundary: sum_{p=1}^{J-1} e^(p-1)/(p-1)! d_x d_z^(p-1) phi^(J-p).
  double fac = 1.0;
  for (int p = 1; p <= JORD - 1; ++p) {
    if (p > 1) fac /= p - 1;
    const auto a = COEFA.column(JORD - p);
    const auto b = COEFB.column(JORD - p);
    for_each_kept(P, [&](int i) { WRK[i] = fac * cplx(0.0, k[i]) * dz(p - 1, k[i], a[i], b[i]); });
    series::add_power_times_synthesis(P, ELEVPOW, p - 1, +1.0, WRK, UX);
  }

  for_each_kept(P, [&](int i) { SLOPE[i] = cplx(0.0, k[i]) * ELEVSPEC[i]; });
  clear_band(P, SLOPE);
  FAST(SLOPE, P.log2n(), +1.0);
  for (int x = 0; x < n; ++x) UX[x] = cplx(UX[x].real() * SLOPE[x].real(), 0.0);
  FAST(UX, P.log2n(), -1.0);

  // Vertical velocity: - sum_{p=1}^{J-1} e^p/p! d_z^(p+1) phi^(J-p).
  fac = 1.0;
  for (int p = 1; p <= JORD - 1; ++p) {
    fac /= p;
    const auto a = COEFA.column(JORD - p);
    const auto b = COEFB.column(JORD - p);
    for_each_kept(P, [&](int i) { WRK[i] = fac * dz(p + 1, k[i], a[i], b[i]); });
    series::add_power_times_synthesis(P, ELEVPOW, p, -1.0, WRK, VZ);
  }
  FAST(VZ, P.log2n(), -1.0);

  std::fill(DATUM.begin(), DATUM.end(), cplx{});
  for_each_kept(P, [&](int i) { DATUM[i] = UX[i] + VZ[i]; });
}

}  // namespace twolayer
