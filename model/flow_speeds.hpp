#pragma once
// The flow speeds that decide the stability of a nonlinear run (docs/nonlinear.md):
//   surface   the largest horizontal velocity on the free surface, max |d phi/dx|: the Doppler
//             shift k u of the shortest waves it carries enters the Runge-Kutta limit;
//   jump      the largest jump of the horizontal velocity across the interface,
//             max |d/dx (upper potential - lower potential)| on the interface: the interface is
//             Kelvin-Helmholtz unstable above k_KH = (1 - r^2)/(r jump^2).
// Both are tangential derivatives along the displaced boundary, the horizontal velocity to leading
// order in the slope. One paired transform gives both; nothing is allocated.

#include <span>

#include "evolution/state.hpp"
#include "spectral/params.hpp"
#include "spectral/wavenumbers.hpp"
#include "spectral/workspace.hpp"

namespace twolayer {

struct FlowSpeeds {
  double surface = 0.0;
  double jump = 0.0;
};

// POTFS: the surface potential; PUPI, PLOI: the upper and lower potentials on the interface (empty
// spans: the jump is not formed and stays 0).
FlowSpeeds flow_speeds(const Params& P, const WavenumberTable& WKTAB, std::span<const cplx> POTFS,
                       std::span<const cplx> PUPI, std::span<const cplx> PLOI, Workspace& ws);

// The wavenumber above which the interface between layers of density ratio r with a velocity
// jump dU is Kelvin-Helmholtz unstable: where k^2 r dU^2/(1 + r) = k (1 - r) + T k^3, without
// tension T (1 - r^2)/(r dU^2); infinite when it is stable at every wavenumber (dU = 0, r = 0,
// r >= 1, or T >= r^2 dU^4/(4 (1 - r) (1 + r)^2)).
double kelvin_helmholtz_wavenumber(double r, double jump, double tension = 0.0);

}  // namespace twolayer
