/*
 * Writes the two text records of a step: ETA's coefficients to unit 11, preceded on step 1 by a
 * header of the grid exponent and point count, and the grid values of ETA and ZETA to unit 16.
 */
#include "driver/output.hpp"

#include <algorithm>

#include "spectral/fast.hpp"

namespace twolayer {

void WRIT(const Params& P, int ISTEP, std::span<const cplx> ETA, RecordWriter& unit11) {
  if (ISTEP == 1) unit11.put(static_cast<long>(P.grid_exponent())).put(static_cast<long>(P.points())).end_record();
  const int n = P.points();
  for (int i = 0; i < n; ++i) unit11.put(ETA[i]);
  unit11.end_record();
}

void write_grid_record(const Params& P, std::span<const cplx> ETA, std::span<const cplx> ZETA,
                       std::span<cplx> OUTETA, std::span<cplx> OUTZETA, RecordWriter& unit16) {
  // The transforms work on the copies, so ETA and ZETA keep their coefficients; OUTETA and OUTZETA
  // must be at least as long.
  std::copy(ETA.begin(), ETA.end(), OUTETA.begin());
  std::copy(ZETA.begin(), ZETA.end(), OUTZETA.begin());
  FAST(OUTETA, P.log2n(), +1.0);
  FAST(OUTZETA, P.log2n(), +1.0);
  const int n = P.points();
  for (int i = 0; i < n; ++i) unit16.put(OUTETA[i].real()).put(OUTZETA[i].real());
  unit16.end_record();
}

}  // namespace twolayer
