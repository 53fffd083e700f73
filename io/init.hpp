#pragma once
// INIT: reads the input deck, fills the parameter block, the wavenumber table and the initial
// state, and refuses a deck the run cannot use.
//
// Deck records (list-directed): 1 (u, m) with N = 2^(m+1); 2 (NDIV, NSTEP); 3 (v, TREF) with
// DT = TREF/NDIV; 4 (HUPPER, HLOWER, RHOR); then N records of grid values (eta, phi, zeta, psi, b)
// at the grid points x = 2 pi (i-1)/N, i = 1..N. Each check runs before the next record is read.

#include "io/list_input.hpp"
#include "model/model_state.hpp"
#include "evolution/forcing.hpp"
#include "spectral/params.hpp"

namespace twolayer {

// P.NDX and P.NDP are the run's array sizes on entry and are kept; everything else of P is filled
// here (NUMB(1) = NDP). S must have been sized from the same NDX and NDP. Throws RunError with the
// reason when the deck is refused, short or malformed.
void INIT(Params& P, ListReader& deck, const Forcing& F, ModelState& S, double& TREF);

}  // namespace twolayer
