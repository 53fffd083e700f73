#pragma once
// The evaluation chain of one Runge-Kutta stage: from the state at model time TIME to its four
// time derivatives. The order carries data: FRES gives the elevation powers that BVP and the
// field routines expand about; BVP gives the modal coefficients of both layers; the four interface
// evaluations feed RIGHTI; VELO feeds RIGHTS.

#include "driver/model_state.hpp"
#include "evolution/forcing.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// Writes S.DETA, S.DPOTFS, S.DZETA, S.DPSI (and every intermediate array of S). RIGHTS and RIGHTI
// take ETA and ZETA to the grid and back, which changes them only by rounding.
void evaluate_rates(const Params& P, const Forcing& F, double TIME, ModelState& S);

// The vertical velocity on the free surface of the current state, into S.VSURF (through the
// elevation powers and the modal coefficients, which it overwrites): what the energy check needs
// between steps.
void evaluate_surface_velocity(const Params& P, ModelState& S);

}  // namespace twolayer
