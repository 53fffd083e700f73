#pragma once
// The wavenumber table WKTAB, (NDX, 10), one row per spectral index:
//   1 k, 2 k*HUPPER, 3 sinh, 4 cosh, 5 tanh of column 2, 6 k*HLOWER, 7 sinh, 8 cosh, 9 tanh of
//   column 6, 10 tanh(k*HLOWER + k*HUPPER).
// In the truncated band k = 0, so the row is 0, 0, 0, 1, 0, 0, 0, 1, 0, 0. For |k|*h beyond about
// 710 the sinh and cosh entries are infinite; the routines that read them use only 1/cosh, which
// is then exactly 0, and the tanh entries, which stay finite.

#include "spectral/columns.hpp"
#include "spectral/params.hpp"

namespace twolayer {

void fill_wavenumber_table(const Params& p, Columns<double> WKTAB);

}  // namespace twolayer
