#pragma once
// Right-hand sides of the evolution equations of the free surface (RIGHTS) and of the interface
// (RIGHTI): linear wave terms, the forcing flow on the displaced boundary and, when the
// perturbation order is above 1, the nonlinear wave terms. Only kept modes of the outputs are
// written. The inputs are read only (ETA, ZETA, VSURF, VUPI and VLOI keep writable spans, as the
// routines once took them to the grid and back in place).
//
// The forms with a ForcingGrid take the forcing's grid tables built once for the run (as the
// time loop does); the forms without build them for the one call.

#include <span>

#include "evolution/forcing.hpp"
#include "spectral/columns.hpp"
#include "spectral/params.hpp"
#include "spectral/scratch.hpp"

namespace twolayer {

// d ETA/dt and d POTFS/dt.
void RIGHTS(const Params& P, std::span<cplx> DETA, std::span<cplx> DPOTFS, std::span<cplx> ETA,
            std::span<const cplx> POTFS, std::span<cplx> VSURF, Columns<const double> WKTAB, const Forcing& F,
            double TIME, Scratch& scratch);
void RIGHTS(const Params& P, std::span<cplx> DETA, std::span<cplx> DPOTFS, std::span<cplx> ETA,
            std::span<const cplx> POTFS, std::span<cplx> VSURF, Columns<const double> WKTAB, const Forcing& F,
            const ForcingGrid& G, double TIME, Scratch& scratch);

// d ZETA/dt and d PSI/dt.
void RIGHTI(const Params& P, std::span<cplx> DZETA, std::span<cplx> DPSI, std::span<cplx> ZETA, std::span<cplx> VUPI,
            std::span<cplx> VLOI, std::span<const cplx> PUPI, std::span<const cplx> PLOI, Columns<const double> WKTAB,
            const Forcing& F, double TIME, Scratch& scratch);
void RIGHTI(const Params& P, std::span<cplx> DZETA, std::span<cplx> DPSI, std::span<cplx> ZETA, std::span<cplx> VUPI,
            std::span<cplx> VLOI, std::span<const cplx> PUPI, std::span<const cplx> PLOI, Columns<const double> WKTAB,
            const Forcing& F, const ForcingGrid& G, double TIME, Scratch& scratch);

}  // namespace twolayer
