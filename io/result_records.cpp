#include "io/result_records.hpp"

#include <algorithm>

#include "spectral/fast.hpp"

namespace twolayer {

void write_spectrum_header(const Params& P, RecordWriter& unit11) {
  unit11.put(static_cast<long>(P.grid_exponent())).put(static_cast<long>(P.points())).end_record();
}

void WRIT(const Params& P, int ISTEP, std::span<const cplx> ETA, RecordWriter& unit11) {
  if (ISTEP == 1) write_spectrum_header(P, unit11);
  unit11.put(ETA.first(static_cast<std::size_t>(P.points())));
  unit11.end_record();
}

void write_grid_record(const Params& P, FourierTransform& T, std::span<const cplx> ETA, std::span<const cplx> ZETA, std::span<cplx> OUTETA,
                       std::span<cplx> OUTZETA, RecordWriter& unit16) {
  std::copy(ETA.begin(), ETA.end(), OUTETA.begin());
  std::copy(ZETA.begin(), ZETA.end(), OUTZETA.begin());
  FAST(T, OUTETA, +1.0);
  FAST(T, OUTZETA, +1.0);
  // The record interleaves the two grids: OUTETA takes the value of ZETA at each point in its
  // imaginary part (unused otherwise), so that its doubles are the record's numbers in order.
  const int n = P.points();
  for (int i = 0; i < n; ++i) OUTETA[i].imag(OUTZETA[i].real());
  // std::complex<double> is layout-compatible with double[2].
  unit16.put(std::span<const double>(reinterpret_cast<const double*>(OUTETA.data()), 2 * static_cast<std::size_t>(n)));
  unit16.end_record();
}

}  // namespace twolayer
