#include <algorithm>
#include <span>

#include "bvp/bvp.hpp"
#include "bvp/series_terms.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_transform.hpp"

namespace twolayer {

// The no-flux condition d_z phi - e_x d_x phi = 0 on z = level + e, moved to the still level: the
// horizontal velocity on the boundary (a Taylor series in e) times the slope e_x, minus the Taylor
// series of the vertical velocity. The 2J - 2 summands are synthesised two to a transform, the
// slope on its own (a flat boundary must give exactly zero data), and the whole datum analysed
// once: J - 1 transforms and two of half the length.
void BVPPHI(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, std::span<const cplx> ELEVSPEC,
            int JORD, const ModePair& COEF, std::span<cplx> DATUM, Workspace& ws) {
  const int n = P.points();
  const std::span<const double> k = WKTAB.k;
  ScratchFrame frame(ws);
  const auto VELOCITIES = frame.take();
  const auto SLOPE_SPECTRUM = frame.take();
  const auto SLOPE = frame.take();
  const auto ux = series::first_real_grid(VELOCITIES, n);   // horizontal velocity on the boundary
  const auto vz = series::second_real_grid(VELOCITIES, n);  // minus the vertical velocity's series
  std::fill(ux.begin(), ux.end(), 0.0);
  std::fill(vz.begin(), vz.end(), 0.0);
  {
    series::GridProducts products(P, ELEVPOW, ws);
    // Horizontal velocity: sum_{p=1}^{J-1} e^(p-1)/(p-1)! d_x d_z^(p-1) phi^(J-p), the summand
    // i k^p times A (p-1 even) or B (p-1 odd).
    double fac = 1.0;
    for (int p = 1; p <= JORD - 1; ++p) {
      if (p > 1) fac /= p - 1;
      const bool use_b = (p - 1) % 2 == 1;
      series::scaled_modes(P, fac, p, true, k, use_b ? COEF.B.column(JORD - p) : COEF.A.column(JORD - p),
                           products.term());
      products.add(ux, p - 1, +1.0);
    }
    // Vertical velocity: - sum_{p=1}^{J-1} e^p/p! d_z^(p+1) phi^(J-p).
    fac = 1.0;
    for (int p = 1; p <= JORD - 1; ++p) {
      fac /= p;
      const bool use_b = (p + 1) % 2 == 1;
      series::scaled_modes(P, fac, p + 1, false, k, use_b ? COEF.B.column(JORD - p) : COEF.A.column(JORD - p),
                           products.term());
      products.add(vz, p, -1.0);
    }
    products.finish();
  }

  // The slope e_x on the grid, through a transform of half the length: its grid values in the
  // first half of SLOPE, the room of the transform in the second.
  series::scaled_modes(P, 1.0, 1, true, k, ELEVSPEC, SLOPE_SPECTRUM);
  clear_band(P, SLOPE_SPECTRUM);
  const auto slope = series::first_real_grid(SLOPE, n);
  synthesise_real(P, ws.fft, SLOPE_SPECTRUM, slope, SLOPE.subspan(static_cast<std::size_t>(n / 2)));
  for (int x = 0; x < n; ++x) ux[x] = ux[x] * slope[x] + vz[x];
  series::analyse_into(P, ws.fft, ux, DATUM);
}

}  // namespace twolayer
