#pragma once
// The wavenumber table WKTAB: for every spectral index, the wavenumber and the hyperbolic factors
// of the two layers that the modal solution and its re-expansions use (h1 = HUPPER, h2 = HLOWER):
//   k, cosh(k h1), tanh(k h1), cosh(k h2), tanh(k h2).
// In the truncated band k = 0, so cosh = 1 and tanh = 0 there. For |k| h beyond about 710 the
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
  std::vector<double> cosh_h1, tanh_h1;  // upper layer
  std::vector<double> cosh_h2, tanh_h2;  // lower layer
};

}  // namespace twolayer
