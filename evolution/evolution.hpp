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

// rates.ETA = d ETA/dt and rates.POTFS = d POTFS/dt, from y.ETA, y.POTFS and b.VSURF. When
// `forcing` is given, the forcing flow's own terms of those two rates (stream and source, what the
// rates hold beyond the free waves') are also written to its ETA and POTFS, kept band: the energy
// budget charges them with their work. The rates are the same either way.
void RIGHTS(const Params& P, const WavenumberTable& WKTAB, const ForcingGrid& G, double TIME, const State& y,
            const BoundaryValues& b, State& rates, Workspace& ws, State* forcing = nullptr);

// rates.ZETA = d ZETA/dt and rates.PSI = d PSI/dt, from y.ZETA and the interface values of b; the
// forcing flow's terms to forcing->ZETA and forcing->PSI when it is given, as RIGHTS does.
void RIGHTI(const Params& P, const WavenumberTable& WKTAB, const ForcingGrid& G, double TIME, const State& y,
            const BoundaryValues& b, State& rates, Workspace& ws, State* forcing = nullptr);

}  // namespace twolayer
