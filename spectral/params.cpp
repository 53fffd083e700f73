/*
 * Fills the size table of a Params from the grid exponent and the order, and builds a complete
 * context for a given grid and layer geometry.
 */
#include "spectral/params.hpp"

namespace twolayer {

void derive_sizes(Params& p, int m, int order) {
  // For m = 3: quarter = 4, N = 16, so NUMB[5] = 12 (3N/4) and NUMB[7] = 16.
  const int quarter = 1 << (m - 1);  // 2^(m-1) = N/4
  p.NUMB[0] = order;
  p.NUMB[1] = m;
  p.NUMB[2] = m + 1;
  p.NUMB[3] = quarter + 1;
  p.NUMB[4] = quarter + 2;
  p.NUMB[5] = 3 * quarter;
  p.NUMB[6] = 3 * quarter + 1;
  p.NUMB[7] = 4 * quarter;
  p.NUMB[8] = 4 * quarter + 1;
  p.NUMB[9] = quarter;
}

Params grid_params(int m, int order, double hupper, double hlower, double rhor) {
  Params p;
  derive_sizes(p, m, order);
  // points() reads NUMB[7], so derive_sizes must run first; with the default NY = 1 this gives N.
  p.NDX = p.points();
  p.NDP = order;
  p.HUPPER = hupper;
  p.HLOWER = hlower;
  p.RHOR = rhor;
  return p;
}

}  // namespace twolayer
