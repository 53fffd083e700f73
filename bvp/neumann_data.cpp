#include <algorithm>
#include <span>

#include "bvp/bvp.hpp"
#include "bvp/series_terms.hpp"
#include "spectral/indexing.hpp"
#include "spectral/real_transform.hpp"

namespace twolayer {
namespace {

// The vertical velocity's series on the boundary, - sum_{p=1}^{J-1} e^p/p! d_z^(p+1) phi^(J-p), its
// summands handed to `products` after whatever terms it holds.
void add_vertical_series(const Params& P, std::span<const double> k, int JORD, const ModePair& COEF,
                         std::span<double> vz, series::GridProducts& products) {
  double fac = 1.0;
  for (int p = 1; p <= JORD - 1; ++p) {
    fac /= p;
    const bool use_b = (p + 1) % 2 == 1;
    series::scaled_modes(P, fac, p + 1, false, k, use_b ? COEF.B.column(JORD - p) : COEF.A.column(JORD - p),
                         products.term());
    products.add(vz, p, -1.0);
  }
}

// The slope of the boundary along one direction (`along`: the table's kx or ky) on the grid, alone
// (a flat boundary must give exactly zero data), through a real transform: its grid values in the
// first half of SLOPE, the transform's room in the second; SLOPE_SPECTRUM is work.
std::span<double> slope_on_grid(const Params& P, std::span<const double> along, std::span<const cplx> ELEVSPEC,
                                std::span<cplx> SLOPE_SPECTRUM, std::span<cplx> SLOPE, Workspace& ws) {
  const int n = P.points();
  series::scaled_modes(P, 1.0, 1, true, along, ELEVSPEC, SLOPE_SPECTRUM);
  clear_band(P, SLOPE_SPECTRUM);
  const auto slope = series::first_real_grid(SLOPE, n);
  synthesise_real(P, ws.fft, SLOPE_SPECTRUM, slope, SLOPE.subspan(static_cast<std::size_t>(n / 2)));
  return slope;
}

// The same condition on a plane grid, d_z phi - grad e . grad phi = 0: the horizontal velocity's
// series along x and along y, each times its slope of the boundary. The x-z form below is the
// plane form with the y terms absent; it stays apart so that its arithmetic is that of one row.
void plane_no_flux_datum(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW,
                         std::span<const cplx> ELEVSPEC, int JORD, const ModePair& COEF, std::span<cplx> DATUM,
                         Workspace& ws) {
  const int n = P.points();
  const std::span<const double> k = WKTAB.k;
  ScratchFrame frame(ws);
  const auto VELOCITIES = frame.take();
  const auto ACROSS = frame.take();
  const auto SLOPE_SPECTRUM = frame.take();
  const auto SLOPE = frame.take();
  const auto ux = series::first_real_grid(VELOCITIES, n);   // horizontal velocity along x
  const auto vz = series::second_real_grid(VELOCITIES, n);  // minus the vertical velocity's series
  const auto uy = series::first_real_grid(ACROSS, n);       // horizontal velocity along y
  std::fill(ux.begin(), ux.end(), 0.0);
  std::fill(vz.begin(), vz.end(), 0.0);
  std::fill(uy.begin(), uy.end(), 0.0);
  {
    series::GridProducts products(P, ELEVPOW, ws);
    // sum_{p=1}^{J-1} e^(p-1)/(p-1)! grad d_z^(p-1) phi^(J-p): i (kx, ky) |k|^(p-1) times A or B.
    double fac = 1.0;
    for (int p = 1; p <= JORD - 1; ++p) {
      if (p > 1) fac /= p - 1;
      const auto family = (p - 1) % 2 == 1 ? COEF.B.column(JORD - p) : COEF.A.column(JORD - p);
      series::directional_modes(P, fac, p - 1, WKTAB.kx, k, family, products.term());
      products.add(ux, p - 1, +1.0);
      series::directional_modes(P, fac, p - 1, WKTAB.ky, k, family, products.term());
      products.add(uy, p - 1, +1.0);
    }
    add_vertical_series(P, k, JORD, COEF, vz, products);
    products.finish();
  }
  const auto ex = slope_on_grid(P, WKTAB.kx, ELEVSPEC, SLOPE_SPECTRUM, SLOPE, ws);
  for (int x = 0; x < n; ++x) ux[x] = ux[x] * ex[x] + vz[x];
  const auto ey = slope_on_grid(P, WKTAB.ky, ELEVSPEC, SLOPE_SPECTRUM, SLOPE, ws);
  for (int x = 0; x < n; ++x) ux[x] += uy[x] * ey[x];
  series::analyse_into(P, ws.fft, ux, DATUM);
}

}  // namespace

// The no-flux condition d_z phi - e_x d_x phi = 0 on z = level + e, moved to the still level: the
// horizontal velocity on the boundary (a Taylor series in e) times the slope e_x, minus the Taylor
// series of the vertical velocity. The 2J - 2 summands are synthesised two to a transform, the
// slope on its own (a flat boundary must give exactly zero data), and the whole datum analysed
// once: J - 1 transforms and two of half the length.
void BVPPHI(const Params& P, const WavenumberTable& WKTAB, Columns<const double> ELEVPOW, std::span<const cplx> ELEVSPEC,
            int JORD, const ModePair& COEF, std::span<cplx> DATUM, Workspace& ws) {
  if (P.plane()) {
    plane_no_flux_datum(P, WKTAB, ELEVPOW, ELEVSPEC, JORD, COEF, DATUM, ws);
    return;
  }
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
    add_vertical_series(P, k, JORD, COEF, vz, products);
    products.finish();
  }

  const auto ex = slope_on_grid(P, WKTAB.kx, ELEVSPEC, SLOPE_SPECTRUM, SLOPE, ws);  // kx is k on a row
  for (int x = 0; x < n; ++x) ux[x] = ux[x] * ex[x] + vz[x];
  series::analyse_into(P, ws.fft, ux, DATUM);
}

}  // namespace twolayer
