#pragma once
// Potentials and vertical velocities on the displaced boundaries, by Taylor expansion about the
// still levels: the spectrum of
//   sum_{J=1}^{M} sum_{L=0}^{M-J} D^L/L! d^(L+s)/dz^(L+s) phi^(J)   at the still level,
// with D the boundary displacement (its powers from FRES), s = 0 for a potential and s = 1 for a
// vertical velocity, M the perturbation order. Every vertical derivative of a mode is a closed-form
// multiple of its amplitude; every product with a power of D is formed on the grid. Results are
// zero in the truncated band.

#include <span>

#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/scratch.hpp"

namespace twolayer {

// Upper layer on the free surface z = eta.
void PHIS(const Params& P, Columns<const cplx> CUA, Columns<const cplx> CUB, Columns<const double> ETAPOW,
          std::span<cplx> PSURF, Columns<const double> WKTAB, Scratch& scratch);
void VELO(const Params& P, Columns<const cplx> CUA, Columns<const cplx> CUB, Columns<const double> ETAPOW,
          std::span<cplx> VSURF, Columns<const double> WKTAB, Scratch& scratch);

// Upper layer on the interface z = -HUPPER + zeta.
void PHIU(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CUA,
          Columns<const cplx> CUB, std::span<cplx> PUPI, Scratch& scratch);
void VELOU(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CUA,
           Columns<const cplx> CUB, std::span<cplx> VUPI, Scratch& scratch);

// Lower layer on the interface z = -HUPPER + zeta.
void PHIL(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CLA,
          Columns<const cplx> CLB, std::span<cplx> PLOI, Scratch& scratch);
void VELOL(const Params& P, Columns<const double> ZETAPOW, Columns<const double> WKTAB, Columns<const cplx> CLA,
           Columns<const cplx> CLB, std::span<cplx> VLOI, Scratch& scratch);

}  // namespace twolayer
