/*
 * Fills the per-mode wavenumber columns of a row or plane grid, with the cosh and tanh of each
 * layer depth times |k|, and gives the largest kept wavenumber. Elements of rows outside the kept
 * band get kx = ky = 0, so k = 0 there.
 */
#include "spectral/wavenumbers.hpp"

#include <cmath>
#include <numbers>

#include "spectral/indexing.hpp"

namespace twolayer {

WavenumberTable::WavenumberTable(const Params& P) {
  const auto n = static_cast<std::size_t>(P.points());
  for (auto* column : {&k, &kx, &ky, &cosh_h1, &tanh_h1, &cosh_h2, &tanh_h2}) column->resize(n);
  const int nx = P.points_x();
  const double across = 2.0 * std::numbers::pi / P.LY;
  for (std::size_t i = 0; i < n; ++i) {
    const int row = static_cast<int>(i) / nx;
    const bool kept = is_kept_row(P, row);
    kx[i] = kept ? wavenumber(P, static_cast<int>(i) % nx) : 0.0;
    ky[i] = kept ? across * wavenumber_y(P, row) : 0.0;
    // On a row k is kx itself, signed; on a plane it is the length of (kx, ky).
    const double wavenumber_i = P.plane() ? std::hypot(kx[i], ky[i]) : kx[i];
    k[i] = wavenumber_i;
    cosh_h1[i] = std::cosh(P.HUPPER * wavenumber_i);
    tanh_h1[i] = std::tanh(P.HUPPER * wavenumber_i);
    cosh_h2[i] = std::cosh(P.HLOWER * wavenumber_i);
    tanh_h2[i] = std::tanh(P.HLOWER * wavenumber_i);
  }
}

double largest_kept_wavenumber(const Params& P) {
  const double along = P.kmax();
  if (!P.plane()) return along;
  // On a plane, the corner of the kept band, where both components are at their largest.
  return std::hypot(along, 2.0 * std::numbers::pi / P.LY * P.kmax_y());
}

}  // namespace twolayer
