#pragma once
// The evaluation chain of one Runge-Kutta stage: from the state at model time TIME to its four
// time derivatives. The order carries data: FRES gives the elevation powers that BVP and the
// field routines expand about; BVP gives the modal coefficients of both layers; the four interface
// evaluations feed RIGHTI; VELO feeds RIGHTS.

#include <span>
#include <vector>

#include "model/model_state.hpp"
#include "evolution/forcing.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// What every stage of a run uses unchanged: the window factors (empty: no window) and the grid
// tables of the forcing.
struct StageTables {
  std::vector<double> WINDOW;
  ForcingGrid forcing;
};

// Builds the tables once before the time loop, with the transform plans the stages use, and
// forms the powers of the bottom in S.BOTPOW (the bottom never moves, so the stages do not form
// them again).
StageTables prepare_stages(const Params& P, const Forcing& F, bool window, ModelState& S);

// Writes S.DETA, S.DPOTFS, S.DZETA, S.DPSI (and the intermediate arrays of S: at order 1 the
// power tables are not formed, as no routine reads them when every expansion stops at the still
// levels). The form without tables builds its own and forms all three power tables.
void evaluate_rates(const Params& P, const Forcing& F, const StageTables& T, double TIME, ModelState& S);
void evaluate_rates(const Params& P, const Forcing& F, double TIME, ModelState& S);

// The vertical velocity on the free surface of the current state, into S.VSURF (through the
// elevation powers and the modal coefficients, which it overwrites): what the energy check needs
// between steps.
void evaluate_surface_velocity(const Params& P, ModelState& S);

// Stage ISTAGE = 1..4 of a time step: conditions the state, advances TIME by DT/2 before stages 2
// and 4, forms the stage state (SUMA), evaluates the rates and stores the increment (UPFR). The
// step ends with SUMA(5) after stage 4.
void run_stage(const Params& P, const Forcing& F, const StageTables& T, int ISTAGE, double& TIME, ModelState& S);

}  // namespace twolayer
