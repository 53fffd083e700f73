#pragma once
// Right-hand sides of the evolution equations of the free surface (RIGHTS) and of the interface
// (RIGHTI): linear wave terms, the forcing flow on the displaced boundary and, when the
// perturbation order is above 1, the nonlinear wave terms. Each reads the state and the boundary
// values and writes its two fields of the rates, on the kept modes only. The forcing comes as its
// grid tables with their constants, built once for a run.

#include <span>

#include "evolution/forcing.hpp"
#include "evolution/state.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

// rates.ETA = d ETA/dt and rates.POTFS = d POTFS/dt, from y.ETA, y.POTFS and b.VSURF.
void RIGHTS(const Params& P, const WavenumberTable& WKTAB, const ForcingGrid& G, double TIME, const State& y,
            const BoundaryValues& b, State& rates, Workspace& ws);

// rates.ZETA = d ZETA/dt and rates.PSI = d PSI/dt, from y.ZETA and the interface values of b.
void RIGHTI(const Params& P, const WavenumberTable& WKTAB, const ForcingGrid& G, double TIME, const State& y,
            const BoundaryValues& b, State& rates, Workspace& ws);

}  // namespace twolayer
