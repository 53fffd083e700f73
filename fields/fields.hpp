#pragma once
// Potentials and vertical velocities on the displaced boundaries, by Taylor expansion about the
// still levels: the spectrum of
//   sum_{J=1}^{M} sum_{L=0}^{M-J} D^L/L! d^(L+s)/dz^(L+s) phi^(J)   at the still level,
// with D the boundary displacement (its powers from FRES), s = 0 for a potential and s = 1 for a
// vertical velocity, M the perturbation order. Every vertical derivative of a mode is a closed-form
// multiple of its amplitude; every product with a power of D is formed on the grid. Results are
// zero in the truncated band.

#include <span>

#include "bvp/modal_coefficients.hpp"
#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

// Every routine takes the table, the modal pair of its layer (bvp/modal_coefficients.hpp), the
// grid powers of the boundary's displacement and the output spectrum, in that order.

// Upper layer (pair CUA, CUB) on the free surface z = eta (powers of eta).
void PHIS(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ETAPOW,
          std::span<cplx> PSURF, Workspace& ws);
void VELO(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ETAPOW,
          std::span<cplx> VSURF, Workspace& ws);

// Upper layer (pair CUA, CUB) on the interface z = -HUPPER + zeta (powers of zeta).
void PHIU(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ZETAPOW,
          std::span<cplx> PUPI, Workspace& ws);
void VELOU(const Params& P, const WavenumberTable& WKTAB, const ModePair& upper, Columns<const double> ZETAPOW,
           std::span<cplx> VUPI, Workspace& ws);

// Lower layer (pair CLA, CLB) on the interface z = -HUPPER + zeta (powers of zeta).
void PHIL(const Params& P, const WavenumberTable& WKTAB, const ModePair& lower, Columns<const double> ZETAPOW,
          std::span<cplx> PLOI, Workspace& ws);
void VELOL(const Params& P, const WavenumberTable& WKTAB, const ModePair& lower, Columns<const double> ZETAPOW,
           std::span<cplx> VLOI, Workspace& ws);

}  // namespace twolayer
