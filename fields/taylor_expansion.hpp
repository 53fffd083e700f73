#pragma once
// The evaluation shared by the six field routines: a field of one layer on a displaced boundary,
// expanded in a Taylor series about the boundary's still level,
//   sum_{J=1}^{M} sum_{L=0}^{M-J} D^L/L! d^(L+s)phi^(J)/dz^(L+s)   at the still level,
// with D the displacement, s = 0 for the potential and s = 1 for the vertical velocity.
// Only terms of total order J + L <= M enter.

#include <span>

#include "bvp/modal_coefficients.hpp"
#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

// The modes of one order seen from a still level. A mode of wavenumber k is a combination of
// exp(kz) and exp(-kz), so its d-th vertical derivative at the level is k^d times one of two
// amplitudes: `even` for even d (d = 0: the value itself) and `odd` for odd d. The routine writes
// both at every kept index from the layer's amplitude pair (A, B) of that order.
using LevelModes = void (*)(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> A,
                            std::span<const cplx> B, std::span<cplx> even, std::span<cplx> odd);

// Writes into F the spectrum of the expansion above, kept band only (the truncated band is zero).
// The terms of power L of the displacement are summed over the orders in spectral space; the
// term of power 0 is taken as it is, the others are synthesised two at a time, multiplied on the
// grid by POWERS column L (the grid values of D^L) and accumulated; one analysis at the end.
// Order 1 makes no transform. s selects the potential (0) or the vertical velocity (1).
void expand_about_level(const Params& P, const WavenumberTable& WKTAB, LevelModes modes, int s, const ModePair& AB,
                        Columns<const double> POWERS, std::span<cplx> F, Workspace& ws);

}  // namespace twolayer
