#pragma once
// SMOT: a sharp low-pass filter applied to a pair of spectra. Every element whose wavenumber
// magnitude |k| (column 1 of WKTAB) reaches FAC * N/4 is set to zero in both spectra; a mode exactly
// at the cut-off is removed. FAC = 1 removes only k = +-N/4, FAC > 1 removes nothing, FAC <= 0
// removes everything, the mean and the truncated band (k = 0 in the table) included.

#include <span>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"

namespace twolayer {

void SMOT(const Params& P, double FAC, std::span<cplx> SPEC1, std::span<cplx> SPEC2, const WavenumberTable& WKTAB);

}  // namespace twolayer
