#pragma once
// The wavenumber table WKTAB: for every spectral index, the wavenumber and the hyperbolic factors
// of the two layers that the modal solution and its re-expansions use (h1 = HUPPER, h2 = HLOWER):
//   k, cosh(k h1), tanh(k h1), cosh(k h2), tanh(k h2),
// and the wave vector (kx, ky) that horizontal derivatives multiply by. k is the wavenumber of the
// vertical structure: |(kx, ky)| on a plane grid, and on a single row the signed kx itself (a mode
// of -k is the mirror of the mode of k, so the signed value gives the same fields and keeps the
// x-z model's arithmetic). kx counts waves per 2 pi; ky = (2 pi/LY) times the waves per period LY.
// In the truncated band k = kx = ky = 0, so cosh = 1 and tanh = 0 there. For |k| h beyond about 710 the
// cosh entries are infinite; the routines that read them use only 1/cosh, which is then exactly
// 0, and the tanh entries, which stay finite.

#include <vector>

#include "spectral/params.hpp"

namespace twolayer {

struct WavenumberTable {
  WavenumberTable() = default;
  // For the grid and the layer thicknesses of P.
  explicit WavenumberTable(const Params& P);

  std::vector<double> k;
  std::vector<double> kx, ky;  // the wave vector; ky is zero on a single row
  std::vector<double> cosh_h1, tanh_h1;  // upper layer
  std::vector<double> cosh_h2, tanh_h2;  // lower layer
};

// The largest |(kx, ky)| of the kept band: NX/4 on a single row, |(NX/4, (2 pi/LY) NY/4)| on a
// plane grid. The stiffest linear wave and the time-step limit follow it.
double largest_kept_wavenumber(const Params& P);

}  // namespace twolayer
